// Opening bills: codes, daily numbers and the current shift.
#include <cstdio>
#include <nlohmann/json.hpp>

#include "base/fold.h"
#include "db/audit.h"
#include "base/errors.h"
#include "features/bills/errors.h"
#include "features/bills/room.h"
#include "features/bills/orders.h"
#include "features/shifts/shifts.h"

namespace brimvex::bills {

namespace {

// "YYYYMMDD" of the shop day.
std::string shopDay(base::Time t) {
  std::string d = base::ShopDate(t);
  std::string out;
  // Dropping the dashes turns 2024-05-09 into 20240509. The queries in openOrderTx rely on that
  // width: eight digits, the dash at position 9, the number from position 10.
  for (char c : d)
    if (c != '-') out += c;
  return out;
}

}  // namespace

// A missing bill throws here, so callers such as AddCombo and payWith only have to compare the
// result with "open".
std::string orderStatus(db::Tx& tx, int64_t orderId) {
  auto status = tx.QueryText("SELECT status FROM orders WHERE id=?", orderId);
  if (!status) throw base::Error(base::ErrNotFound);
  return *status;
}

// Must run inside the caller's write transaction, because the next numbers come from a read that
// the INSERT below depends on. A tableId of 0 or less opens a takeaway bill.
int64_t openOrderTx(db::Tx& tx, int64_t tableId, int64_t staff) {
  checkOpenRoomTx(tx);
  base::Time now = tx.store.now();
  std::string day = shopDay(now);
  // The day's codes are those starting with day "-". The highest number of the day, not the count:
  // a bill gone from the day would make count + 1 repeat a code that is still there. Each maximum
  // is one seek: the number on orders_day_number, the daily number on orders_daily_no.
  int64_t lastNo = 0, lastDaily = 0;
  {
    db::Stmt q = tx.Query(
        "SELECT (SELECT MAX(CAST(substr(code,10) AS INTEGER)) FROM orders WHERE substr(code,1,9)=?),"
        " (SELECT MAX(daily_no) FROM orders WHERE substr(code,1,8)=? AND daily_no IS NOT NULL"
        " AND substr(code,9,1)='-')",
        day + "-", day);
    q.Next();
    // On the first bill of a day both maxima are NULL and count as 0, which gives number 0001 and
    // daily number 1.
    lastNo = q.OptInt(0).value_or(0);
    lastDaily = q.OptInt(1).value_or(0);
  }
  char code[48];
  // After 20240509-0041 comes 20240509-0042. Past 9999 the number simply grows wider, and the CAST
  // in the query keeps 10000 above 9999, which a text comparison would not.
  std::snprintf(code, sizeof code, "%s-%04lld", day.c_str(), static_cast<long long>(lastNo + 1));

  std::optional<int64_t> shift;
  try {
    shift = shifts::currentShiftTx(tx);
  } catch (const base::Error& e) {
    // A bill may open with no shift running: shift_id stays NULL, and payWith takes or opens a
    // shift when the bill is paid. Other errors still stop the opening.
    if (!e.Is(base::ErrNotFound)) throw;
  }

  std::optional<int64_t> table;
  if (tableId > 0) table = tableId;
  try {
    tx.Exec("INSERT INTO orders(code, kind, table_id, shift_id, opened_by, opened_at, daily_no) VALUES(?,?,?,?,?,?,?)",
            std::string(code), table ? "dine_in" : "takeaway", table, shift, staff, base::ts(now), lastDaily + 1);
  } catch (const db::DbError& e) {
    std::string msg = e.what();
    // Both words have to be in the message, so a clash on another column, such as the code, is
    // passed on instead of being reported as a busy table.
    if (msg.find("UNIQUE") != std::string::npos && msg.find("table_id") != std::string::npos) throw base::Error(bills::ErrTableBusy);
    throw;
  }
  return tx.LastInsertId();
}

int64_t OpenOrder(db::Store& s, int64_t tableId, int64_t staff, const KeyClaim& claim) {
  return s.Write([&](db::Tx& tx) {
    int64_t id = openOrderTx(tx, tableId, staff);
    // The key is claimed in the transaction that creates the bill, so the claim and the bill it
    // names are written together.
    claimKeyTx(tx, claim, id);
    return id;
  });
}

int64_t OpenChannelOrder(db::Store& s, int64_t channelId, const std::string& appCode, const std::string& customerName,
                         int64_t staff, const KeyClaim& claim) {
  std::string code = base::CleanLine(appCode);
  std::string customer = base::CleanLine(customerName);
  // The limits apply to the cleaned text: a code of 40 passes and one of 41 is refused, before a
  // transaction is started.
  if (base::RuneCount(code) > 40 || base::RuneCount(customer) > 60) throw base::UserInvalid("Mã đơn hoặc tên khách quá dài");

  return s.Write([&](db::Tx& tx) {
    std::string name;
    int64_t commission = 0;
    {
      db::Stmt q = tx.Query("SELECT name, commission_bp, active, deleted FROM channels WHERE id=?", channelId);
      if (!q.Next()) throw base::Error(base::ErrNotFound);
      name = q.Text(0);
      commission = q.Int(1);
      if (q.Int(2) == 0 || q.Int(3) != 0) throw base::UserInvalid("Kênh " + name + " đang tắt");
    }

    // Opened without a table, so it gets its code and daily number like a takeaway bill. The
    // UPDATE then copies the channel's commission onto the bill, which keeps the rate read here.
    int64_t id = openOrderTx(tx, 0, staff);
    tx.Exec("UPDATE orders SET channel_id=?, app_code=?, customer_name=?, commission_bp=? WHERE id=?", channelId, code,
            customer, commission, id);
    db::auditTx(tx, staff, std::nullopt, "channel_order", id,
            nlohmann::json{{"channel", name},
                           {"app_code", code},
                           {"customer", customer},
                           {"summary", "Đơn " + name + " " + code + " " + customer}});
    claimKeyTx(tx, claim, id);
    return id;
  });
}

}  // namespace brimvex::bills
