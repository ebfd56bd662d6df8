#pragma once
// The e-invoice worker: turns queued outbox rows into issued invoices through the configured
// provider, in a background run every 30 s or when kicked, for one bill right after its payment,
// and on the owner's demand. Run() and RunLocked() are the steps the server's loop and the tests
// call; the loop itself lives in the server.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "db/store.h"
#include "features/bills/hooks.h"
#include "features/einvoice/outbox.h"
#include "features/einvoice/provider.h"

namespace brimvex::einvoice {

class Worker {
 public:
  using Publish = std::function<void(const std::string&, int64_t)>;
  using Notice = std::function<int(const std::string&, const std::string&, const std::string&)>;

  // hc null: the provider makes its own; envBase stands in for an empty base-address setting.
  Worker(db::Store& store, Publish publish, Notice notice, std::shared_ptr<platform::HttpClient> hc = nullptr,
         std::string envBase = "");

  std::string Mode();
  // The provider configuration of the current settings (secrets opened).
  Config Configured();
  bool On() { return Mode() != "off"; }
  // The provider of the current settings; the same client (and its login) while they stay the same.
  // Throws ErrProviderNotConfigured.
  std::shared_ptr<Provider> provider();
  // The provider's name, or the stored setting when none can be built.
  std::string ProviderName();

  // One full background run under the run lock (waits for a run in progress); the number issued.
  int Run(std::chrono::milliseconds limit);
  // One run with the run lock held by the caller: all bills (0) or one, forced (every queued row
  // due). The number issued.
  int RunLocked(std::chrono::milliseconds limit, int64_t orderID, bool forced);
  // The run lock, for the run on demand and the cancel at the provider.
  std::unique_lock<std::mutex> LockRun() { return std::unique_lock(run_); }

  // The hooks of payment. Inside the payment's transaction: queues the bill's e-invoice when the mode
  // and the buyer call for one (whether it did), so a committed payment always has it queued. After
  // the commit: tells the screens of a queued one, and tries it at once unless a run is busy.
  bool QueueTx(db::Tx& tx, const bills::PaidBill& paid);
  bool Queued(int64_t orderID) { return EInvoiceQueued(store_, orderID); }
  void AnnounceQueued(int64_t orderID);
  void TryNow(int64_t orderID);

  // The invoice of a row's bill.
  Invoice Build(const EInvoice& row);

  // Wakes the loop without waiting; a second kick while one is pending is dropped.
  void Kick();
  // Waits up to d for a kick; true when kicked.
  bool WaitKick(std::chrono::milliseconds d);

  // The last recorded run (zero time before the first) and its error text.
  std::pair<base::Time, std::string> LastRun();

 private:
  struct Step {
    bool issued = false;
    bool stop = false;
    std::string message;
  };
  Step issueOne(Provider& p, const EInvoice& row, base::Instant deadline);
  Step refused(const EInvoice& row, const std::string& text);
  void sweep(Provider& p, base::Instant deadline);
  void setRun(const std::string& message);

  db::Store& store_;
  Publish publish_;
  Notice notice_;
  std::shared_ptr<platform::HttpClient> hc_;
  std::string envBase_;

  std::mutex run_;  // one issue run or one cancel at the provider at a time
  std::mutex mu_;   // the fields below
  base::Time lastRun_{};
  std::string lastErr_;
  bool kicked_ = false;
  std::condition_variable kick_;
  Config cached_;
  std::shared_ptr<Provider> provider_;
  base::Time lastSweep_{};
  // After the provider refused the login, runs rest until then (or until the settings change).
  base::Time loginHold_{};
};

// Registers the worker's payment hooks for every road to a paid bill.
void RegisterBillHooks(bills::Hooks& hooks, Worker& worker);

}  // namespace brimvex::einvoice
