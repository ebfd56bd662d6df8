/*
 * Follows the printing after a payment in two places: PrintJobs in memory and the payment_prints
 * table, which survives a restart. The row is written with the payment, marked just before the
 * receipt goes out, and closed by FinishPaymentPrint, which also ends the job in memory. After a
 * restart the map is empty, so UnfinishedPaymentPrints and StoredPrintStatus work from the table.
 */
#include "features/printing/print_status.h"

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "base/time.h"

namespace brimvex::printing {

void PrintJobs::start(int64_t orderID, base::TimePoint now) {
  std::lock_guard lock(mu_);
  for (auto it = jobs_.begin(); it != jobs_.end();) {
    // Old jobs go only when another one starts; there is no timer. One started at 12:00:00
    // survives a start at 12:30:00 and goes at any later one.
    if (now - it->second.started > std::chrono::seconds(1800))
      it = jobs_.erase(it);
    else
      ++it;
  }
  // Replaces an earlier job of the same bill, so get does not show the old result while the new
  // print runs.
  jobs_[orderID] = Job{"printing", "{}", now};
}

void PrintJobs::finish(int64_t orderID, const nlohmann::json& result, base::TimePoint) {
  std::lock_guard lock(mu_);
  auto it = jobs_.find(orderID);
  if (it == jobs_.end()) return;
  it->second.state = "done";
  // Anything but an object is stored as "{}", which get relies on when it parses the text and
  // walks its keys.
  it->second.result = result.is_object() ? result.dump() : "{}";
}

nlohmann::json PrintJobs::get(int64_t orderID) {
  std::lock_guard lock(mu_);
  auto it = jobs_.find(orderID);
  if (it == jobs_.end()) return nlohmann::json{{"state", "none"}};
  nlohmann::json out{{"state", it->second.state}, {"order_id", orderID}};
  nlohmann::json result = nlohmann::json::parse(it->second.result);
  // Copied last, so a result key named "state" or "order_id" would replace the one set above.
  for (const auto& [k, v] : result.items()) out[k] = v;
  return out;
}

void RecordPaymentPrintTx(db::Tx& tx, const PaymentPrint& job) {
  // A bill has one row. Recording it again resets receipt, state and result, so marks of the
  // earlier run cannot pass for the new one's.
  tx.Exec(
      "INSERT INTO payment_prints(order_id, staff_id, sender, cash, send, bank, created_at) VALUES(?,?,?,?,?,?,?)"
      " ON CONFLICT(order_id) DO UPDATE SET staff_id=excluded.staff_id, sender=excluded.sender, cash=excluded.cash,"
      " send=excluded.send, bank=excluded.bank, receipt='', state='printing', result='{}',"
      " created_at=excluded.created_at",
      job.order_id, job.staff, job.sender, int64_t(job.cash), int64_t(job.send), int64_t(job.bank),
      base::ts(tx.store.now()));
}

void MarkReceiptSending(db::Store& s, int64_t orderID) {
  s.Write([&](db::Tx& tx) { tx.Exec("UPDATE payment_prints SET receipt='sending' WHERE order_id=?", orderID); });
}

void FinishPaymentPrint(db::Store& s, PrintJobs& jobs, int64_t orderID, const nlohmann::json& result) {
  std::string text = result.is_object() ? result.dump() : "{}";
  // A failed write is not let out, so the job in memory still ends and the till sees "done". The
  // row stays 'printing' and UnfinishedPaymentPrints will list it.
  try {
    s.Write([&](db::Tx& tx) {
      tx.Exec("UPDATE payment_prints SET state='done', result=? WHERE order_id=?", text, orderID);
    });
  } catch (const std::exception& e) {
    base::Log("after payment {}: the end of its printing: {}", orderID, e.what());
  }
  jobs.finish(orderID, result, s.clock().Now());
}

std::vector<PaymentPrint> UnfinishedPaymentPrints(db::Store& s) {
  return s.Read([](db::Reader& r) {
    std::vector<PaymentPrint> out;
    db::Stmt q = r.Query(
        "SELECT order_id, staff_id, sender, cash, send, bank, receipt, created_at FROM payment_prints"
        " WHERE state='printing' ORDER BY order_id");
    while (q.Next()) {
      // Filled by position: the SELECT's columns and the fields of PaymentPrint must keep the same
      // order.
      PaymentPrint p{q.Int(0), q.Int(1), q.Text(2), q.Int(3) != 0, q.Int(4) != 0, q.Int(5) != 0,
                     q.Text(6) == "sending", base::Time{}};
      // An unreadable time becomes the zero time, so the job is still listed.
      p.created_at = base::ParseRFC3339(q.Text(7)).value_or(base::Time{});
      out.push_back(std::move(p));
    }
    return out;
  });
}

nlohmann::json StoredPrintStatus(db::Store& s, int64_t orderID) {
  return s.Read([&](db::Reader& r) {
    db::Stmt q = r.Query("SELECT state, result FROM payment_prints WHERE order_id=?", orderID);
    if (!q.Next()) return nlohmann::json{{"state", "none"}};
    nlohmann::json out{{"state", q.Text(0)}, {"order_id", orderID}};
    // Parses without throwing: unreadable text gives a value that is no object, and the answer
    // keeps just state and order_id.
    nlohmann::json result = nlohmann::json::parse(q.Text(1), nullptr, false);
    if (result.is_object())
      for (const auto& [k, v] : result.items()) out[k] = v;
    return out;
  });
}

}  // namespace brimvex::printing
