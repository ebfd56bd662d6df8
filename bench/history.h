/*
 * Fills a shop's database with made-up trade through prepared inserts, on a connection it does not
 * close. The constructor reads what the new rows refer to, the highest ids and the last audit
 * hash; day() carries on from these in memory, each audit row building on the id and hash of the
 * one before. So nothing else may add orders, shifts or audit rows while a writer is in use. Write
 * days oldest first if ids are to rise with dates. No transaction is opened here: unless the
 * caller holds one, SQLite commits each insert separately.
 */
#pragma once
// A shop's past written straight into its file, fast: days of paid bills with their lines and
// payments, a closed shift per day, and audit rows chained as the store chains them.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/time.h"
#include "db/audit.h"
#include "raw_sqlite.h"

namespace brimvex::bench {

class HistoryWriter {
 public:
  // Reads the menu, the staff and the audit chain's head from the open connection.
  explicit HistoryWriter(sqlite3* db)
      : db_(db),
        order_(db, "INSERT INTO orders(id, code, kind, table_id, status, shift_id, guests, opened_by, opened_at,"
                   " closed_at, daily_no) VALUES(?,?,?,?,'paid',?,?,?,?,?,?)"),
        line_(db, "INSERT INTO order_items(order_id, item_id, name, station, unit_price, qty, note, status, created_by,"
                  " created_at) VALUES(?,?,?,?,?,?,?,'done',?,?)"),
        payment_(db, "INSERT INTO payments(order_id, method, amount, received, created_by, created_at)"
                     " VALUES(?,?,?,?,?,?)"),
        shift_(db, "INSERT INTO shifts(id, opened_by, opened_at, opening_cash, closed_by, closed_at, counted_cash)"
                   " VALUES(?,?,?,?,?,?,?)"),
        audit_(db, "INSERT INTO audit_log(id, at, staff_id, approved_by, action, order_id, detail, hash)"
                   " VALUES(?,?,?,?,?,?,?,?)") {
    forEach("SELECT i.id, i.name, c.station, i.price FROM items i JOIN categories c ON c.id=i.category_id"
            " WHERE i.active=1 AND i.price_mode='fixed' ORDER BY i.id",
            [&](sqlite3_stmt* s) {
              dishes_.push_back({sqlite3_column_int64(s, 0), text(s, 1), text(s, 2), sqlite3_column_int64(s, 3)});
            });
    forEach("SELECT id, role FROM staff WHERE active=1 ORDER BY id", [&](sqlite3_stmt* s) {
      std::string role = text(s, 1);
      // Rows come in id order, so the lowest active id of each role wins; 0 means none found yet.
      if (role == "owner" && !owner_) owner_ = sqlite3_column_int64(s, 0);
      if (role == "cashier" && !cashier_) cashier_ = sqlite3_column_int64(s, 0);
    });
    forEach("SELECT id FROM tables WHERE active=1 ORDER BY id", [&](sqlite3_stmt* s) {
      tables_.push_back(sqlite3_column_int64(s, 0));
    });
    // An aggregate gives one row even on empty tables, where COALESCE makes both maxima 0 and the
    // new ids start at 1.
    forEach("SELECT COALESCE(MAX(id),0), (SELECT COALESCE(MAX(id),0) FROM shifts) FROM orders", [&](sqlite3_stmt* s) {
      nextOrder_ = sqlite3_column_int64(s, 0) + 1;
      nextShift_ = sqlite3_column_int64(s, 1) + 1;
    });
    // On an empty log the callback does not run and the member defaults stand, so the first row
    // gets id 1.
    forEach("SELECT id, hash FROM audit_log ORDER BY id DESC LIMIT 1", [&](sqlite3_stmt* s) {
      lastAudit_ = sqlite3_column_int64(s, 0);
      prevHash_ = text(s, 1);
    });
    // The dish count is used as a modulus, so it must not be 0. Tables may be missing: each bill
    // is then takeaway.
    if (dishes_.empty() || !owner_ || !cashier_) throw std::runtime_error("history: the shop needs a menu, an owner and a cashier");
  }

  // One shop day (UTC+7 midnight `day`): `bills` paid bills of five lines, each with `auditPerBill`
  // audit rows, inside the shift of the day.
  void day(base::Time day, int bills, int auditPerBill) {
    // The shift runs from 07:00 to 22:00 shop time. It is written with its two audit rows even for
    // zero bills; 333 bills with 10 rows each leave 3,332.
    base::Time opens = day + std::chrono::hours(7);
    std::string code = base::ShopDate(day);
    code.erase(std::remove(code.begin(), code.end(), '-'), code.end());
    int64_t shift = nextShift_++;
    shift_.run(shift, cashier_, base::ts(opens), int64_t(500000), cashier_, base::ts(opens + std::chrono::hours(15)),
               int64_t(500000) + int64_t(bills) * 1000);
    addAudit(opens, cashier_, 0, "shift_open", 0, {{"opening_cash", 500000}});
    for (int b = 0; b < bills; ++b) {
      // Multiplying before dividing keeps the spacing even: of 333 bills, the second opens 162
      // seconds into the shift and the third 324.
      base::Time at = opens + std::chrono::seconds(int64_t(b) * 15 * 3600 / bills);
      int64_t id = nextOrder_++;
      bool dineIn = !tables_.empty() && b % 3 != 0;
      char no[16];
      std::snprintf(no, sizeof no, "-%04d", b + 1);
      order_.run(id, code + no, dineIn ? "dine_in" : "takeaway", Prepared::Null{dineIn ? tables_[size_t(b) % tables_.size()] : 0},
                 shift, int64_t(1 + b % 4), cashier_, base::ts(at), base::ts(at + std::chrono::minutes(40)), int64_t(b + 1));
      int64_t total = 0;
      for (int l = 0; l < 5; ++l) {
        // Each bill continues through the menu where the last stopped: with 7 dishes, b = 1 takes
        // indexes 5, 6, 0, 1, 2 in quantities 2, 3, 1, 2, 3.
        const Dish& d = dishes_[size_t(b * 5 + l) % dishes_.size()];
        int64_t qty = 1 + (b + l) % 3;
        total += d.price * qty;
        line_.run(id, d.id, d.name, d.station, d.price, qty, l == 2 ? "ít đá" : "", cashier_,
                  base::ts(at + std::chrono::minutes(l)));
      }
      // Bills 0, 4, 8 and so on are transfers of the exact total; the rest are cash with 10,000
      // over.
      payment_.run(id, b % 4 ? "cash" : "transfer", total, b % 4 ? total + 10000 : total, cashier_,
                   base::ts(at + std::chrono::minutes(40)));
      // The last argument runs on across bills, so the kinds keep rotating: at 3 rows a bill, b =
      // 1 starts with n = 3, a drawer opening.
      for (int k = 0; k < auditPerBill; ++k) auditOfBill(at + std::chrono::minutes(5 + k), id, total, b * auditPerBill + k);
    }
    // The counted cash must match the shift row above: 833,000 for 333 bills. The difference
    // follows the bill count, not the payments.
    addAudit(opens + std::chrono::hours(15), cashier_, 0, "shift_close", 0,
             {{"counted_cash", 500000 + bills * 1000}, {"difference", bills % 7 ? 0 : -5000}});
  }

  // Counts the rows this writer added, not those already in the log.
  int64_t auditRows() const { return auditRows_; }

 private:
  struct Dish {
    int64_t id;
    std::string name, station;
    int64_t price;
  };

  template <typename F>
  void forEach(const char* sql, F&& row) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) SqliteFail(db_, sql);
    while (sqlite3_step(s) == SQLITE_ROW) row(s);
    sqlite3_finalize(s);
  }
  // Copies the text, because SQLite's pointer lasts only until the next step; NULL becomes an
  // empty string.
  static std::string text(sqlite3_stmt* s, int col) {
    const unsigned char* t = sqlite3_column_text(s, col);
    return t ? reinterpret_cast<const char*>(t) : "";
  }

  // The kinds of rows a day of selling leaves in the log, in turn.
  void auditOfBill(base::Time at, int64_t order, int64_t total, int n) {
    const Dish& d = dishes_[size_t(n) % dishes_.size()];
    switch (n % 5) {
      case 0:
        addAudit(at, cashier_, 0, "cancel_item", order,
                 {{"name", d.name}, {"qty", 1}, {"amount", d.price}, {"reason", "Khách đổi món"}});
        break;
      case 1:
        addAudit(at, cashier_, owner_, "discount", order,
                 {{"type", "amount"}, {"value", 10000}, {"amount", 10000}, {"reason", "Khách quen"}});
        break;
      case 2:
        addAudit(at, cashier_, 0, "prebill", order, {{"total", total}});
        break;
      case 3:
        addAudit(at, cashier_, 0, "drawer_open", 0, {{"reason", "Đổi tiền lẻ"}});
        break;
      default:
        addAudit(at, cashier_, 0, "prebill_edit", order,
                 {{"lines", {{{"name", d.name}, {"qty", 1}}}}, {"before", total}, {"after", total - d.price}});
    }
  }

  void addAudit(base::Time at, int64_t staff, int64_t approver, const std::string& action, int64_t order,
                const nlohmann::json& detail) {
    int64_t id = ++lastAudit_;
    std::string when = base::ts(at), text = detail.dump();
    // The hash takes the same time and detail strings that are stored, so it can be recomputed
    // from the row.
    std::string hash = db::auditHash(prevHash_, id, when, staff, approver, action, order, text);
    audit_.run(id, when, Prepared::Null{staff}, Prepared::Null{approver}, action, Prepared::Null{order}, text, hash);
    prevHash_ = std::move(hash);
    ++auditRows_;
  }

  sqlite3* db_;
  Prepared order_, line_, payment_, shift_, audit_;
  std::vector<Dish> dishes_;
  std::vector<int64_t> tables_;
  int64_t owner_ = 0, cashier_ = 0;
  int64_t nextOrder_ = 1, nextShift_ = 1, lastAudit_ = 0, auditRows_ = 0;
  std::string prevHash_;
};

}  // namespace brimvex::bench
