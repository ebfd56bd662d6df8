/*
 * Derives supplier debt on each read from two tables, stock_ins for purchases and cash_entries for
 * payments. The list and the single balance share kPaidSQL as the rule for what counts as a
 * payment; supplierDue spells out the same conditions, so a change to the rule belongs in both
 * places. supplierFor matches a typed name against that same list.
 */
#include "features/stock/suppliers.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "base/fold.h"

namespace brimvex::stock {

void to_json(nlohmann::json& j, const SupTx& t) {
  j = {{"at", base::ts(t.at)}, {"kind", t.kind}, {"id", t.id}, {"amount", t.amount}, {"staff", t.staff}};
  if (!t.method.empty()) j["method"] = t.method;
  if (!t.note.empty()) j["note"] = t.note;
  if (t.voided) j["voided"] = true;
}

void to_json(nlohmann::json& j, const Supplier& s) {
  j = {{"id", s.id},       {"name", s.name}, {"phone", s.phone},     {"note", s.note},
       {"active", s.active}, {"purchased", s.purchased}, {"paid", s.paid}, {"balance", s.balance}};
  if (s.last_at) j["last_at"] = base::ts(*s.last_at);
  if (!s.history.empty()) j["history"] = s.history;
}

namespace {

// Refers to an outer row aliased s, so it works only inside a query that reads suppliers under
// that alias. Without COALESCE a supplier with no payments would give NULL and turn the whole
// subtraction into NULL.
constexpr const char* kPaidSQL =
    "COALESCE((SELECT SUM(amount) FROM cash_entries WHERE supplier_id = s.id AND kind = 'expense'"
    " AND voided_at IS NULL), 0)";

// Text that does not parse becomes the default time, so the row still appears in the history.
base::Time parsed(const std::string& text) { return base::ParseRFC3339(text).value_or(base::Time{}); }

}  // namespace

std::vector<Supplier> suppliersIn(db::Conn& c) {
  std::vector<Supplier> out;
  db::Stmt q = c.Query(std::string("SELECT s.id, s.name, s.phone, s.note, s.active,"
                                   " COALESCE((SELECT SUM(total) FROM stock_ins WHERE supplier_id = s.id), 0), ") +
                       kPaidSQL +
                       ", (SELECT MAX(at) FROM stock_ins WHERE supplier_id = s.id)"
                       " FROM suppliers s ORDER BY s.active DESC, s.name COLLATE NOCASE, s.id");
  while (q.Next()) {
    Supplier s;
    s.id = q.Int(0);
    s.name = q.Text(1);
    s.phone = q.Text(2);
    s.note = q.Text(3);
    s.active = q.Int(4) != 0;
    s.purchased = q.Int(5);
    s.paid = q.Int(6);
    s.balance = s.purchased - s.paid;
    if (auto at = q.OptText(7)) s.last_at = base::ParseRFC3339(*at);
    out.push_back(std::move(s));
  }
  // The balance is computed after the query, so the debt order is applied here. The sort must be
  // stable to keep the query's name and id order among equal balances.
  std::stable_sort(out.begin(), out.end(), [](const Supplier& a, const Supplier& b) {
    if (a.active != b.active) return a.active;
    return a.balance > b.balance;
  });
  return out;
}

std::vector<Supplier> Suppliers(db::Store& s) {
  return s.Read([](db::Reader& r) { return suppliersIn(r); });
}

int64_t supplierBalance(db::Conn& c, int64_t id) {
  return c.QueryInt(std::string("SELECT COALESCE((SELECT SUM(total) FROM stock_ins WHERE supplier_id = s.id), 0) - ") +
                        kPaidSQL + " FROM suppliers s WHERE s.id = ?",
                    id)
      .value_or(0);
}

std::vector<SupTx> supplierHistory(db::Conn& c, int64_t id) {
  std::vector<SupTx> out;
  // Both halves must give the same eight columns in the same order, since the loop reads them by
  // position. The limit applies to the merged rows, so many payments can push older stock-ins out.
  db::Stmt q = c.Query(
      "SELECT at, 'stock_in', i.id, total, '', note, COALESCE(st.name, ''), 0 FROM stock_ins i"
      " LEFT JOIN staff st ON st.id = i.staff_id WHERE i.supplier_id = ?1"
      " UNION ALL SELECT at, 'payment', e.id, amount, method, note, COALESCE(st.name, ''), voided_at IS NOT NULL"
      " FROM cash_entries e LEFT JOIN staff st ON st.id = e.staff_id WHERE e.supplier_id = ?1 AND e.kind = 'expense'"
      " ORDER BY 1 DESC, 3 DESC LIMIT 300",
      id);
  while (q.Next()) {
    out.push_back({parsed(q.Text(0)), q.Text(1), q.Int(2), q.Int(3), q.Text(4), q.Text(5), q.Text(6), q.Int(7) != 0});
  }
  return out;
}

int64_t supplierDue(db::Conn& c) {
  return c.QueryInt(
              "SELECT COALESCE((SELECT SUM(total) FROM stock_ins WHERE supplier_id IS NOT NULL), 0)"
              " - COALESCE((SELECT SUM(amount) FROM cash_entries WHERE supplier_id IS NOT NULL AND kind = 'expense'"
              " AND voided_at IS NULL), 0)")
      .value_or(0);
}

// Each stock-in keeps its own copy of the name beside the id, and this brings the copies in line.
void renameSupplierTx(db::Tx& tx, int64_t supplierID, const std::string& name) {
  tx.Exec("UPDATE stock_ins SET supplier = ? WHERE supplier_id = ?", name, supplierID);
}

bool supplierFor(db::Store& s, std::string& name, int64_t& id) {
  if (id > 0) {
    auto stored = s.Read([&](db::Reader& r) { return r.QueryText("SELECT name FROM suppliers WHERE id = ?", id); });
    if (!stored) throw base::UserInvalid("Nhà cung cấp không tồn tại");
    name = *stored;
    return false;
  }
  if (name.empty()) return false;
  std::string key = base::Lower(name);
  // Inactive suppliers match too. When two names are equal but for case, the list order decides:
  // the active one wins, then the one owed more.
  for (const auto& sup : Suppliers(s)) {
    if (base::Lower(sup.name) == key) {
      id = sup.id;
      name = sup.name;
      return false;
    }
  }
  return true;
}

}  // namespace brimvex::stock
