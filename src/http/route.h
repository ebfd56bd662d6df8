#pragma once
// A route as a feature declares it, beside its handler: pattern, access level, body limits and
// how the frame treats it.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "http/http.h"

namespace brimvex::http {

enum class Access : int {
  kPublic = 0,    // anyone on the shop network
  kDisplay = 1,   // a paired customer display; the handler checks the display cookie
  kSetup = 2,     // the first-run setup wizard
  kStaff = 3,     // any signed-in staff member
  kCashier = 4,   // an owner or a cashier
  kOwner = 5,     // an owner
  kOwnerPIN = 6,  // an owner who typed the PIN within the last 30 minutes
  // The kitchen and bar screen: any signed-in member, or a kiosk device set up for a screen, which
  // the frame lets through without a session for the handler's wrapper to check.
  kStation = 7,
};

inline constexpr Access kPublic = Access::kPublic;
inline constexpr Access kDisplay = Access::kDisplay;
inline constexpr Access kSetup = Access::kSetup;
inline constexpr Access kStaff = Access::kStaff;
inline constexpr Access kCashier = Access::kCashier;
inline constexpr Access kOwner = Access::kOwner;
inline constexpr Access kOwnerPIN = Access::kOwnerPIN;
inline constexpr Access kStation = Access::kStation;

inline constexpr uint64_t kMiB = uint64_t(1) << 20;

// The parameter the idempotency wrapper sets to the request's key on the key's first run; the
// handler hands the key to its change, which records it in its own transaction.
inline constexpr const char* kIdemKeyParam = "idempotency_key";
// An idempotent route's answer for a change that committed while its own answer was lost, rebuilt
// from the id the change recorded with the key.
using Replay = std::function<Response(Request&, int64_t resourceID)>;

struct Route {
  std::string pattern;  // "POST /api/orders/{id}/items"; a path ending in "/" covers its subtree
  Access access = kPublic;
  Handler handler;
  uint64_t max_body = kMiB;                        // largest request body accepted
  std::chrono::milliseconds body_deadline{60000};  // longest time reading the body may take
  bool idempotent = false;    // a repeated Idempotency-Key answers the stored result
  // A file upload: while the disk is nearly full its body is refused unread, and a body over the
  // limit reaches the handler without its bytes, so that the handler's own refusal answers.
  bool disk_upload = false;
  // Long work (a whole period read, a file decoded or built): the handler runs on the heavy lane,
  // so that the till's cheap answers never wait behind it.
  bool heavy = false;
  Replay replay;  // required for an idempotent route
};

using Routes = std::vector<Route>;

// The handler that runs fn with the route set's dependencies (copied in; they hold references).
template <typename Deps>
Handler bind(const Deps& deps, Response (*fn)(const Deps&, Request&)) {
  return [deps, fn](Request& r) { return fn(deps, r); };
}

}  // namespace brimvex::http
