/*
 * BillShop fills a fresh store in its constructor and keeps the new row ids in fields. Tests hand
 * those ids to the real order functions, then read the outcome back from the tables or the audit
 * log. The free helpers build payments and turn a thrown error into text that can be compared.
 */
#pragma once
// A small shop for the bill-lifecycle tests: one table, a drink and a dish, a cashier and an owner
// whose PIN is 246810, and a fake clock.
#include <gtest/gtest.h>

#include <string>

#include "base/errors.h"
#include "features/bills/orders.h"
#include "features/bills/orders_change.h"
#include "features/staff/staff.h"
#include "testkit/clock.h"
#include "testkit/testkit.h"

namespace brimvex::billtest {

using namespace brimvex::bills;

inline constexpr const char* kOwnerPIN = "246810";

struct BillShop : testkit::TestStore {
  testkit::FakeClock clock{*base::ParseRFC3339("2026-12-18T03:00:00Z")};
  int64_t cashier = 0, owner = 0, coffee = 0, rice = 0, fish = 0;

  BillShop() {
    store->SetClock(clock);
    cashier = Insert("INSERT INTO staff(name, role, pin_hash) VALUES('Lan','cashier','-')");
    // The owner's row holds a real hash of kOwnerPIN, while the cashier's holds only a dash, so
    // PIN checks need the owner.
    owner = Insert("INSERT INTO staff(name, role, pin_hash) VALUES('Chủ','owner','" + staff::HashPIN(kOwnerPIN) + "')");
    // Ids are written out here because the items below name categories 1 and 2 by number.
    Sql("INSERT INTO areas(id, name) VALUES(1, 'Trong nhà');"
        "INSERT INTO tables(id, area_id, name) VALUES(1, 1, 'Bàn 1');"
        "INSERT INTO categories(id, name, station) VALUES(1, 'Đồ uống', 'bar'), (2, 'Món chính', 'kitchen');");
    coffee = Insert("INSERT INTO items(category_id, name, price) VALUES(1, 'Cà phê sữa', 25000)");
    rice = Insert("INSERT INTO items(category_id, name, price) VALUES(2, 'Cơm gà', 45000)");
    fish = Insert("INSERT INTO items(category_id, name, price, price_mode) VALUES(2, 'Cá chẽm', 450000, 'weight')");
  }
  nlohmann::json Detail(const std::string& action) {
    // The highest id is the newest entry, so repeated actions give the latest detail. The action
    // is pasted into the SQL and must not contain a quote.
    return nlohmann::json::parse(
        Text("SELECT detail FROM audit_log WHERE action='" + action + "' ORDER BY id DESC LIMIT 1"));
  }
  int64_t Audits(const std::string& action) {
    return Int("SELECT COUNT(*) FROM audit_log WHERE action='" + action + "'");
  }
  // A takeaway bill with the lines (item, qty).
  int64_t Bill(std::initializer_list<std::pair<int64_t, int64_t>> lines) {
    // Table 0 means no table.
    int64_t id = OpenOrder(*store, 0, cashier);
    for (auto [item, qty] : lines) AddItem(*store, id, item, qty, {}, "", cashier);
    return id;
  }
  int64_t LastLine(int64_t bill) {
    return Int("SELECT MAX(id) FROM order_items WHERE order_id=" + std::to_string(bill));
  }
  void Prebill(int64_t bill) {
    // Marks the bill as pre-printed directly in its row, without printing. The count is set to 1,
    // not raised, so a second call refreshes the time and total but leaves 1.
    int64_t total = GetOrder(*store, bill).total;
    store->Write([&](db::Tx& tx) {
      tx.Exec("UPDATE orders SET prebill_printed_at=?, prebill_total=?, prebill_count=1 WHERE id=?",
              base::ts(clock.get()), total, bill);
    });
  }
  void Later(int seconds) { clock.advance(std::chrono::seconds(seconds)); }
};

// The text of what the call throws ("(ok)" when nothing).
template <typename F>
std::string Thrown(F&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    // Only exceptions derived from std::exception become text; others pass through to the test.
    return e.what();
  }
  return "(ok)";
}

inline Payment Cash(int64_t amount, int64_t received = 0) {
  Payment p;
  p.method = "cash";
  p.amount = amount;
  p.received = received;
  return p;
}
inline Payment Other(const std::string& method, int64_t amount) {
  Payment p;
  p.method = method;
  p.amount = amount;
  return p;
}

}  // namespace brimvex::billtest
