// The book of a period or of one shift's drawer, and the records' JSON.
#include <functional>
#include <nlohmann/json.hpp>

#include "features/cashbook/cashbook.h"
#include "features/cashbook/rows.h"
#include "features/stock/suppliers.h"

namespace brimvex::cashbook {

using nlohmann::json;

// Reads the columns by position, 0 to 20, so it depends on the column order of kEntrySelect, the
// select that both CashEntries and GetCashEntry run. A column added, dropped or moved there has to
// be matched here, or values land in the wrong fields.
CashEntry entryRow(const db::Stmt& q) {
  CashEntry e;
  e.id = q.Int(0);
  // A stored time that does not parse becomes the default Time and does not throw, so one such row
  // cannot stop the whole list from loading.
  e.at = base::ParseRFC3339(q.Text(1)).value_or(base::Time{});
  e.kind = q.Text(2);
  e.category_id = q.Int(3);
  e.category = q.Text(4);
  e.system = q.Text(5);
  e.amount = q.Int(6);
  e.method = q.Text(7);
  e.drawer = q.Int(8) != 0;
  e.shift_id = q.Int(9);
  e.note = q.Text(10);
  e.photo = q.Text(11);
  e.staff_id = q.Int(12);
  e.staff = q.Text(13);
  e.supplier_id = q.Int(14);
  e.supplier = q.Text(15);
  e.stock_in_id = q.Int(16);
  e.ref = q.Text(17);
  // The presence of a void time is what marks the entry voided. The flag is set before parsing, so
  // an entry whose void time cannot be parsed still counts as voided, with voided_at left empty.
  if (auto at = q.OptText(18)) {
    e.voided = true;
    e.voided_at = base::ParseRFC3339(*at);
  }
  e.voided_by = q.Text(19);
  e.void_reason = q.Text(20);
  return e;
}

namespace {

// Which entries a book holds: a WHERE condition over cash_entries `e` and its two arguments.
struct Scope {
  // Holds only the literal conditions written in CashEntries; the shift id and the time bounds
  // travel as bound arguments through query.
  std::string where;
  // Binds the scope's own arguments to the SQL it is given, two for a period and one for a shift.
  // A statement run through it must contain the scope's condition and add no placeholders of its
  // own.
  std::function<db::Stmt(db::Conn&, const std::string&)> query;
};

// Must run after b.entries is filled, because truncated compares the full count with the size of
// that list.
void sumTotals(db::Conn& c, const Scope& sc, CashBook& b) {
  // The sums overlap and are not meant to be added together. A 50,000 cash expense from the drawer
  // and a 200,000 transfer to a supplier give expense 250,000, supplier_paid 200,000, cash_out
  // 50,000, transfer_out 200,000 and drawer_out 50,000. CASE without ELSE gives NULL, which SUM
  // skips, and COALESCE turns a sum over no rows into 0.
  db::Stmt t = sc.query(c,
                        "SELECT COALESCE(SUM(CASE WHEN kind = 'income' THEN amount END), 0),"
                        " COALESCE(SUM(CASE WHEN kind = 'income' AND drawer = 1 THEN amount END), 0),"
                        " COALESCE(SUM(CASE WHEN kind = 'expense' THEN amount END), 0),"
                        " COALESCE(SUM(CASE WHEN kind = 'expense' AND (supplier_id IS NOT NULL OR stock_in_id IS NOT"
                        " NULL) THEN amount END), 0),"
                        " COALESCE(SUM(CASE WHEN kind = 'expense' AND method = 'cash' THEN amount END), 0),"
                        " COALESCE(SUM(CASE WHEN kind = 'expense' AND method <> 'cash' THEN amount END), 0),"
                        " COALESCE(SUM(CASE WHEN kind = 'expense' AND drawer = 1 THEN amount END), 0)"
                        " FROM cash_entries e WHERE e.voided_at IS NULL AND " +
                            sc.where);
  if (t.Next()) {
    b.income = t.Int(0);
    b.drawer_in = t.Int(1);
    b.expense = t.Int(2);
    b.supplier_paid = t.Int(3);
    b.cash_out = t.Int(4);
    b.transfer_out = t.Int(5);
    b.drawer_out = t.Int(6);
  }
  // Categories sharing a name and kind share a total; the newest entry's group comes first among
  // equal amounts.
  db::Stmt g = sc.query(c,
                        "SELECT c.name, e.kind, SUM(e.amount) FROM cash_entries e"
                        " JOIN cash_categories c ON c.id = e.category_id WHERE e.voided_at IS NULL AND " +
                            sc.where + " GROUP BY c.name, e.kind ORDER BY SUM(e.amount) DESC, MAX(e.at) DESC, MAX(e.id) DESC");
  while (g.Next()) b.by_category.push_back({g.Text(0), g.Text(1), g.Int(2)});
  // Voided entries are counted here, unlike in the totals, because the list holds them too. With
  // 2,300 entries in a period and 2,000 listed, truncated becomes true; leaving voided ones out
  // could hide a cut list.
  db::Stmt n = sc.query(c, "SELECT COUNT(*) FROM cash_entries e WHERE " + sc.where);
  if (n.Next()) b.entry_count = n.Int(0);
  b.truncated = b.entry_count > int64_t(b.entries.size());
}

}  // namespace

CashBook CashEntries(db::Store& s, const base::Period& p, int64_t shiftID) {
  CashBook b;
  Scope sc;
  std::string order;
  if (shiftID >= 1) {
    sc.where = "e.shift_id = ?1 AND e.drawer = 1";
    sc.query = [shiftID](db::Conn& c, const std::string& sql) { return c.Query(sql, shiftID); };
    order = " ORDER BY e.id DESC";
  } else {
    // Computed before the read, so a bad period throws before any query runs.
    auto bounds = p.Bounds();
    b.period = p;
    // The end is exclusive, so an entry exactly on the boundary of two adjoining periods falls in
    // the later one only.
    sc.where = "e.at >= ?1 AND e.at < ?2";
    sc.query = [bounds](db::Conn& c, const std::string& sql) { return c.Query(sql, bounds.first, bounds.second); };
    // The limit cuts the list alone, since sumTotals runs its own statements without it. The id
    // settles the order of entries with the same time.
    order = " ORDER BY e.at DESC, e.id DESC LIMIT " + std::to_string(kMaxListed);
  }
  return s.Read([&](db::Reader& r) {
    db::Stmt q = sc.query(r, std::string(kEntrySelect) + " WHERE " + sc.where + order);
    while (q.Next()) b.entries.push_back(entryRow(q));
    sumTotals(r, sc, b);
    b.supplier_due = stock::supplierDue(r);
    return b;
  });
}

}  // namespace brimvex::cashbook
