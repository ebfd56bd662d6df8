#pragma once
// The bank routes: the owner's settings, transaction list and manual resolution on the shop
// network, and the two provider webhooks, which belong on the public table only.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/clock.h"
#include "features/bank/apply.h"
#include "features/bank/poller.h"
#include "http/feature.h"
#include "http/route.h"

namespace brimvex::bank {

// The relay's view of the shop, for the webhook addresses and the shop id of public paths.
struct OnlineInfo {
  bool enabled = false;
  std::string status;       // "online" while connected
  std::string public_base;  // without a trailing "/"
  std::string shop_id;      // empty until the shop has a relay identity
};

// Refused webhook calls counted per address: one audit row per address and window.
class HookRefusals {
 public:
  static constexpr std::chrono::minutes kWindow{10};
  static constexpr size_t kMaxAddresses = 4096;
  // True when this refusal opens a new window for the address (and so is audited).
  bool firstInWindow(const std::string& ip, base::TimePoint now);

 private:
  std::mutex mu_;
  std::map<std::string, base::TimePoint> since_;
};

struct RouteDeps {
  ApplyDeps apply;
  std::function<OnlineInfo()> online;
  std::shared_ptr<Poller> poller;
  std::shared_ptr<HookRefusals> refusals = std::make_shared<HookRefusals>();
};
// The /api/bank routes of the shop network.
http::Routes Routes(const RouteDeps& deps);
// POST /hook/{shop}/sepay and /casso, for the public table reached through the relay tunnel.
http::Routes HookRoutes(const RouteDeps& deps);

// The relay's view of the shop for the webhooks. Empty until the relay lands: then the settings give
// the switch and the address, and without a public shop id every /hook/ call is answered 404.
// Tests set their own.
struct RelayView {
  std::function<OnlineInfo()> info;
};
// The feature as the server composes it: it owns the Poller, which it runs every minute, and the
// RelayView; the webhooks go to the public table.
http::Feature Feature(const ApplyDeps& apply);

// "" unset; "••••" for 1 to 4 bytes; else "••••" and the last four bytes.
std::string Masked(const std::string& secret);

}  // namespace brimvex::bank
