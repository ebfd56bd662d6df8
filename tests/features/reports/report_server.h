/*
 * Prepares staff, tables and one menu item on a test server and keeps a token for each role, so a
 * test can add bills and then fetch a report as either person. The bill method writes through the
 * store, past the till's own operations, while get goes through the server. Staff have to be added
 * before the logins, which need their ids.
 */
#pragma once
// A signed-in owner and cashier over real HTTP, with closed bills written straight into the tables.
#include <optional>
#include <string>

#include "testkit/signin_fixture.h"

namespace brimvex::reporttest {

struct ReportServer : testkit::SigninServer {
  std::string owner, cashier;
  int64_t ownerID = 0, lan = 0;
  int n = 0;

  ReportServer() {
    clock.set(*base::ParseRFC3339("2026-03-05T03:00:00Z"));  // 10:00 shop time
    ownerID = addStaff("Chủ quán", "owner", "482915");
    lan = addStaff("Lan", "cashier", "739164");
    owner = login(ownerID, "482915").token();
    cashier = login(lan, "739164").token();
    st.Sql(
        "INSERT INTO areas(id, name) VALUES(1, 'Trong nhà');"
        "INSERT INTO tables(id, area_id, name) VALUES(1, 1, 'Bàn 1'), (2, 1, 'Bàn 2');"
        "INSERT INTO categories(id, name, station) VALUES(1, 'Đồ uống', 'bar');"
        "INSERT INTO items(id, category_id, name, price) VALUES(1, 1, 'Cà phê sữa', 25000);");
  }

  // A bill of one line of `qty` coffees, closed at `closed` (UTC), paid in cash when paid.
  int64_t bill(const std::string& closed, int64_t qty, int64_t by, const std::string& status = "paid",
               int64_t table = 1, int64_t guests = 0) {
    // One counter feeds both the code and daily_no, which keeps codes unique within a server: the
    // first bill, closed on 2026-02-03, becomes 20260203-1001. The date part is the UTC date, not
    // the shop day.
    int k = ++n;
    return st->Write([&](db::Tx& tx) {
      tx.Exec(
          "INSERT INTO orders(code, kind, table_id, status, opened_by, opened_at, closed_at, daily_no, guests)"
          " VALUES(?,?,?,?,?,?,?,?,?)",
          closed.substr(0, 4) + closed.substr(5, 2) + closed.substr(8, 2) + "-" + std::to_string(1000 + k),
          table ? "dine_in" : "takeaway", table ? std::optional<int64_t>(table) : std::nullopt, status, by, closed,
          status == "open" ? std::nullopt : std::optional<std::string>(closed), k, guests);
      int64_t id = tx.LastInsertId();
      tx.Exec(
          "INSERT INTO order_items(order_id, item_id, name, station, unit_price, qty, status, created_by, created_at,"
          " sent_at) VALUES(?, 1, 'Cà phê sữa', 'bar', 25000, ?, 'sent', ?, ?, ?)",
          id, qty, by, closed, closed);
      // A paid bill is paid in full, so 3 coffees bring 75,000; with any other status the order
      // keeps its line but gets no payment.
      if (status == "paid")
        tx.Exec("INSERT INTO payments(order_id, method, amount, created_by, created_at) VALUES(?, 'cash', ?, ?, ?)",
                id, qty * 25000, by, closed);
      return id;
    });
  }
  testkit::Reply get(const std::string& path, const std::string& token) { return call("GET", path, nullptr, token); }
};

}  // namespace brimvex::reporttest
