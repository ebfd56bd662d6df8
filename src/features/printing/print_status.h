#pragma once
// Status of the background printing after a payment, one job per bill, so the till can show how the
// receipt went: in memory while the job runs, and written down (with the payment, at the receipt
// and at the end) so that a restart finds each job it cut short and what the ones before it did.
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/clock.h"
#include "db/store.h"

namespace brimvex::printing {

class PrintJobs {
 public:
  // Drops jobs started more than 30 minutes before now, then marks the bill's job "printing".
  void start(int64_t orderID, base::TimePoint now);
  // Marks the bill's job "done" with the result (a JSON object); no job, nothing happens.
  void finish(int64_t orderID, const nlohmann::json& result, base::TimePoint now);
  // {"state": "none"} without a job; else state, order_id and every key of the result.
  nlohmann::json get(int64_t orderID);

 private:
  struct Job {
    std::string state;
    std::string result;  // JSON object text; kept as text so this header needs no JSON
    base::TimePoint started;
  };
  std::mutex mu_;  // leaf lock: held only for the map
  std::map<int64_t, Job> jobs_;
};

// A bill's printing after its payment as written down.
struct PaymentPrint {
  int64_t order_id = 0;
  int64_t staff = 0;
  std::string sender;
  bool cash = false;
  bool send = false;
  bool bank = false;
  bool receipt_sent = false;  // the receipt was handed to the printer: whether it printed is unknown
  base::Time created_at{};
};

// Writes the bill's job inside its payment's transaction.
void RecordPaymentPrintTx(db::Tx& tx, const PaymentPrint& job);
// Marks that the receipt goes to the printer now; a job cut short after this never prints it again.
void MarkReceiptSending(db::Store& s, int64_t orderID);
// The job's end with its result (a JSON object): written down (a failure is logged, the job stays
// unended on record) and marked "done" in jobs.
void FinishPaymentPrint(db::Store& s, PrintJobs& jobs, int64_t orderID, const nlohmann::json& result);
// Jobs written down but never ended, oldest first.
std::vector<PaymentPrint> UnfinishedPaymentPrints(db::Store& s);
// {"state": "done", "order_id", every key of the result} of an ended job, {"state": "printing", …}
// of one never ended; {"state": "none"} without a job.
nlohmann::json StoredPrintStatus(db::Store& s, int64_t orderID);

}  // namespace brimvex::printing
