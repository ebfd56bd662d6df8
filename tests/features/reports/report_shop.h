/*
 * Turns small specs into rows for report tests; the defaults describe a plain paid takeaway bill
 * of 5 March 2026. Bill comes first, because Line and Pay need its id and read times from its row.
 * Sale runs the three in that order for the common case, and Audit adds log rows independently of
 * them. The methods do not compare the parts with each other, so a test has to pass lines,
 * discounts and payments that fit together.
 */
#pragma once
// A shop whose bills are written straight into the tables, so every state a report meets (capped
// discounts, voided and merged bills, lines sent, done or cancelled by anyone) is one line to set up.
#include <optional>
#include <string>

#include "db/audit.h"
#include "testkit/clock.h"
#include "testkit/testkit.h"

namespace brimvex::reporttest {

// Tests fill this with designated initializers, which C++ accepts only in declaration order, so
// moving a field can break callers. Bill stores a 0 in table, channel or merged_into and an empty
// discount_type as NULL, but an empty app_code as an empty text.
struct BillSpec {
  std::string status = "paid";
  std::string closed = "2026-03-05T05:00:00Z";  // 12:00 shop time on 5 March
  std::string opened = "";                       // default: the closing time
  int64_t table = 0;
  int64_t staff = 1;
  std::string discount_type;  // "", "amount" or "percent"
  int64_t discount_value = 0;
  int64_t promo = 0;
  int64_t redeem = 0;
  int64_t channel = 0;
  std::string app_code;
  // In basis points, so 2500 is 25 %. Bill takes it from here and does not look it up in the
  // channel, so a channel bill has to set both.
  int64_t commission_bp = 0;
  int64_t merged_into = 0;
};

// Status and times are independent: status "sent" does not fill sent_at, so a test that needs the
// time sets both.
struct LineSpec {
  int64_t item = 1;
  std::string name = "Cà phê sữa";
  std::string station = "bar";
  int64_t price = 25000;
  int64_t qty = 1;
  std::string status = "new";
  std::string created = "";  // default: the bill's opening time
  std::string sent, done, cancelled;
  int64_t done_by = 0, cancelled_by = 0, created_by = 1;
  std::string reason;
  bool stock_done = false;
  int64_t weight_g = 0;
  bool timed = false;  // a time-charge line
};

struct ReportShop : testkit::TestStore {
  // 17:00 shop time on 5 March, five hours after the default closing time.
  testkit::FakeClock clock{*base::ParseRFC3339("2026-03-05T10:00:00Z")};
  // These have to match the ids in the constructor's inserts, as does kGrab below, because bills
  // and audit rows refer to them by number.
  static constexpr int64_t kLan = 1, kMinh = 2, kOwner = 3;  // cashier, waiter, owner
  static constexpr int64_t kGrab = 9;                         // a delivery channel at 25 %
  int bills = 0;

  ReportShop() {
    store->SetClock(clock);
    Sql("INSERT INTO staff(id, name, role, pin_hash) VALUES(1,'Lan','cashier','-'), (2,'Minh','waiter','-'),"
        " (3,'Chủ','owner','-');"
        "INSERT INTO areas(id, name) VALUES(1, 'Trong nhà');"
        "INSERT INTO tables(id, area_id, name) VALUES(1, 1, 'Bàn 1');"
        "INSERT INTO categories(id, name, station) VALUES(1, 'Đồ uống', 'bar'), (2, 'Món chính', 'kitchen');"
        "INSERT INTO items(id, category_id, name, price) VALUES(1, 1, 'Cà phê sữa', 25000), (2, 2, 'Cơm gà', 45000),"
        " (3, 1, 'Nước suối', 10000);"
        "INSERT INTO channels(id, name, commission_bp) VALUES(9, 'Grab test', 2500);");
  }

  int64_t Bill(const BillSpec& b) {
    // The counter keeps codes unique. Their date part is fixed at 20260305 even for bills closed
    // on other days, so the code says nothing about a bill's day.
    int n = ++bills;
    std::string opened = b.opened.empty() ? b.closed : b.opened;
    // A bill with status "open" gets no closed_at although the spec has a closing time; that time
    // then serves only as the default for opened_at.
    return store->Write([&](db::Tx& tx) {
      tx.Exec(
          "INSERT INTO orders(code, kind, table_id, status, opened_by, opened_at, closed_at, discount_type,"
          " discount_value, promo_discount, redeem_amount, channel_id, app_code, commission_bp, merged_into, daily_no)"
          " VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
          "20260305-" + std::to_string(1000 + n), b.table ? "dine_in" : "takeaway",
          b.table ? std::optional<int64_t>(b.table) : std::nullopt, b.status, b.staff, opened,
          b.status == "open" ? std::nullopt : std::optional<std::string>(b.closed),
          b.discount_type.empty() ? std::nullopt : std::optional<std::string>(b.discount_type), b.discount_value,
          b.promo, b.redeem, b.channel ? std::optional<int64_t>(b.channel) : std::nullopt, b.app_code,
          b.commission_bp, b.merged_into ? std::optional<int64_t>(b.merged_into) : std::nullopt, n);
      return tx.LastInsertId();
    });
  }

  int64_t Line(int64_t bill, const LineSpec& l) {
    return store->Write([&](db::Tx& tx) {
      std::string created = l.created.empty()
                                ? tx.QueryText("SELECT opened_at FROM orders WHERE id=?", bill).value_or("")
                                : l.created;
      // Empty texts and zero ids become NULL, so a step that never happened differs from one that
      // was recorded. A NULL cancelled_by, for example, is what the digest shows as "?".
      auto opt = [](const std::string& s) { return s.empty() ? std::nullopt : std::optional<std::string>(s); };
      auto id = [](int64_t v) { return v ? std::optional<int64_t>(v) : std::nullopt; };
      tx.Exec(
          "INSERT INTO order_items(order_id, item_id, name, station, unit_price, qty, status, created_by, created_at,"
          " sent_at, done_at, done_by, cancelled_at, cancelled_by, cancel_reason, stock_done, weight_g)"
          " VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
          bill, l.item, l.name, l.station, l.price, l.qty, l.status, l.created_by, created, opt(l.sent), opt(l.done),
          id(l.done_by), opt(l.cancelled), id(l.cancelled_by), opt(l.reason), l.stock_done ? 1 : 0,
          l.weight_g ? std::optional<int64_t>(l.weight_g) : std::nullopt);
      int64_t line = tx.LastInsertId();
      // The session and the line point at each other, so the line is inserted first and updated
      // afterwards. Its id is already saved above, because LastInsertId below gives the session's.
      if (l.timed) {
        tx.Exec("INSERT INTO time_sessions(order_item_id, status) VALUES(?, 'stopped')", line);
        tx.Exec("UPDATE order_items SET time_session_id=? WHERE id=?", tx.LastInsertId(), line);
      }
      return line;
    });
  }

  // The payment is dated with the bill's closing time and entered by staff 1. For an open bill the
  // subselect yields NULL. Status is left to the column's default.
  void Pay(int64_t bill, const std::string& method, int64_t amount) {
    store->Write([&](db::Tx& tx) {
      tx.Exec("INSERT INTO payments(order_id, method, amount, created_by, created_at) VALUES(?,?,?,1,"
              "(SELECT closed_at FROM orders WHERE id=?))",
              bill, method, amount, bill);
    });
  }

  // An audit row at a chosen time, chained like any other (rows written through the audit writer
  // take the database's own time).
  void Audit(const std::string& at, int64_t staff, const std::string& action, int64_t order,
             const std::string& detail = "{}") {
    store->Write([&](db::Tx& tx) {
      tx.Exec("INSERT INTO audit_log(at, staff_id, action, order_id, detail) VALUES(?,?,?,?,?)", at,
              staff ? std::optional<int64_t>(staff) : std::nullopt, action,
              order ? std::optional<int64_t>(order) : std::nullopt, detail);
    });
    // Runs after the write above has finished, since it works on the whole store and not on that
    // transaction.
    db::chainAudit(*store);
  }

  // A paid bill of one line of the given value, paid in cash.
  int64_t Sale(int64_t value, const std::string& closed, int64_t staff = kLan) {
    // The line and the payment get the same value, so figures taken from lines and figures taken
    // from payments agree.
    int64_t b = Bill({.closed = closed, .staff = staff});
    Line(b, {.price = value, .status = "sent", .sent = closed});
    Pay(b, "cash", value);
    return b;
  }
};

}  // namespace brimvex::reporttest
