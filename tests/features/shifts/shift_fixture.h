#pragma once
// The bill shop with money moving through its drawer: sales at any price, paid by any method, by
// either of two cashiers, and fixture rows for what other parts of the shop put in the drawer.
#include <string>

#include "features/bills/orders_change.h"
#include "features/shifts/shifts.h"
#include "testkit/bill_fixture.h"

namespace brimvex::shifttest {

using namespace brimvex::billtest;
using billtest::kOwnerPIN;

struct ShiftShop : BillShop {
  int64_t cashier2 = Insert("INSERT INTO staff(name, role, pin_hash) VALUES('Hoa','cashier','-')");

  // A takeaway bill of one line at the price, opened by the cashier.
  int64_t Sale(int64_t price) {
    int64_t item = Insert("INSERT INTO items(category_id, name, price) VALUES(1, 'Món " + std::to_string(price) +
                          "', " + std::to_string(price) + ")");
    return Bill({{item, 1}});
  }
  // Sells at the price and pays it in full with one payment; returns the payment id.
  int64_t Paid(int64_t price, Payment p, int64_t by = 0) {
    int64_t bill = Sale(price);
    p.amount = price;
    Pay(*store, bill, {p}, by ? by : cashier);
    return Int("SELECT MAX(id) FROM payments");
  }
  int64_t PaidCash(int64_t price, int64_t received = 0, int64_t by = 0) { return Paid(price, Cash(price, received), by); }
  int64_t PaidBy(const std::string& method, int64_t price, int64_t by = 0, bool pending = false) {
    Payment p = Other(method, price);
    p.pending = pending;
    return Paid(price, p, by);
  }
  // A cash-book drawer entry of the shift, as the cash book writes them.
  void DrawerEntry(int64_t shift, const std::string& kind, int64_t amount, bool voided = false,
                   const std::string& method = "cash", int drawer = 1) {
    Sql("INSERT INTO cash_entries(at, kind, category_id, amount, method, drawer, shift_id, staff_id, voided_at)"
        " VALUES('2026-12-18T03:00:00Z', '" + kind + "', (SELECT MIN(id) FROM cash_categories WHERE kind='" + kind +
        "'), " + std::to_string(amount) + ", '" + method + "', " + std::to_string(drawer) + ", " +
        std::to_string(shift) + ", " + std::to_string(cashier) + ", " + (voided ? "'2026-12-18T04:00:00Z'" : "NULL") +
        ")");
  }
  void Deposit(int64_t shift, int64_t amount, const std::string& method) {
    Sql("INSERT INTO reservations(name, at, deposit, deposit_method, deposit_shift_id, created_by) VALUES('Khách',"
        " '2026-12-18T10:00:00Z', " + std::to_string(amount) + ", '" + method + "', " + std::to_string(shift) + ", " +
        std::to_string(cashier) + ")");
  }
};

}  // namespace brimvex::shifttest
