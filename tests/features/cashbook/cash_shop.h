/*
 * Gives the cash book tests short calls that open a shift, add entries and read the book through
 * the real functions, while suppliers and stock-ins go in by SQL. A shift must be opened before a
 * drawer entry is added, or the entry is refused. The default dates agree, so a stock-in falls on
 * the day that is read back.
 */
#pragma once
// A shop for the cash book: the report shop's staff and bills, plus shifts, suppliers and stock-ins
// written straight into their tables.
#include <functional>
#include <string>

#include "features/cashbook/cashbook.h"
#include "features/reports/report_shop.h"
#include "features/shifts/shifts.h"

namespace brimvex::cashtest {

// The Vietnamese sentence of the UserError fn throws; "" when it throws none.
inline std::string refusal(const std::function<void()>& fn) {
  // Only UserError is caught; any other exception passes through and fails the test.
  try {
    fn();
  } catch (const base::UserError& e) {
    return e.Msg();
  }
  return "";
}

struct CashShop : reporttest::ReportShop {
  static constexpr int64_t kIngredients = 1, kWages = 2, kPower = 3, kRent = 4, kOther = 6, kSupplierCat = 7,
                           kIncome = 8;

  int64_t OpenShift(int64_t opening = 500000) { return shifts::StartShift(*store, kLan, opening); }

  // The defaults need no open shift: a transfer outside the drawer.
  int64_t Add(const std::string& kind, int64_t category, int64_t amount, const std::string& method = "transfer",
              bool drawer = false, const std::string& note = "", int64_t staff = kOwner) {
    return cashbook::AddCashEntry(*store, staff,
                                  {.kind = kind, .category_id = category, .amount = amount, .method = method,
                                   .drawer = drawer, .note = note});
  }
  int64_t Supplier(const std::string& name, bool active = true) {
    return Insert("INSERT INTO suppliers(name, active) VALUES('" + name + "', " + (active ? "1" : "0") + ")");
  }
  int64_t StockIn(int64_t supplier, int64_t total, const std::string& at = "2026-03-05T03:00:00Z") {
    // Supplier 0 stores a NULL id and an empty name.
    return Insert("INSERT INTO stock_ins(at, supplier, supplier_id, total, staff_id) VALUES('" + at + "', " +
                  "COALESCE((SELECT name FROM suppliers WHERE id = " + std::to_string(supplier) + "), ''), " +
                  (supplier ? std::to_string(supplier) : "NULL") + ", " + std::to_string(total) + ", 1)");
  }
  cashbook::CashBook Day(const std::string& from = "2026-03-05", const std::string& to = "") {
    // An empty end date means one single day.
    return cashbook::CashEntries(*store, {from, to.empty() ? from : to}, 0);
  }
};

}  // namespace brimvex::cashtest
