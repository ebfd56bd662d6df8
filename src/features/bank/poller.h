#pragma once
// Fetching recent incoming transactions from the SePay and Casso list APIs, every minute while
// polling is on and on the owner's demand. Each provider is read page by page until a page holds a
// transaction already stored (or runs short), so a busy day is never cut at the first hundred.
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "base/time.h"
#include "features/bank/apply.h"
#include "platform/http_client.h"

namespace brimvex::bank {

struct PollState {
  base::Time last_run{};   // end of the last poll, zero before the first
  std::string last_error;  // "" when it succeeded
};

struct PollOutcome {
  int64_t fresh = 0;  // transactions that were neither duplicates nor ignored
  std::string error;  // the errors joined by "; ", "" when none
};

class Poller {
 public:
  static constexpr int kPageSize = 100;
  // Pages read per provider and poll at most: far beyond a day's transfers of one shop.
  static constexpr int kMaxPages = 50;
  static constexpr std::chrono::seconds kRequestLimit{20};
  static constexpr std::chrono::seconds kTaskLimit{40};
  static constexpr size_t kMaxAnswer = 8 * 1024 * 1024;

  // Bases from BRIMVEX_SEPAY_API / BRIMVEX_CASSO_API, else the providers' own; libcurl client.
  explicit Poller(ApplyDeps apply);
  // Test seams: other bases and another client.
  void Override(std::string sepayBase, std::string cassoBase, std::shared_ptr<platform::HttpClient> client);

  // One poll within limit, whatever the polling switch says.
  PollOutcome Poll(std::chrono::seconds limit = kTaskLimit);
  // The minute's step: polls when bank_poll is on; errors are logged.
  void Tick();
  PollState state() const;

 private:
  struct API {
    std::string sepay, casso;
    std::shared_ptr<platform::HttpClient> client;
  };
  API api() const;

  ApplyDeps apply_;
  mutable std::mutex mu_;  // guards the fields below only; a poll runs without it
  API api_;
  PollState state_;
};

}  // namespace brimvex::bank
