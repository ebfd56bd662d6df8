/*
 * Reads and edits suppliers, and pays their debts as cash-book expenses. Debts are not stored
 * here: totals, history and balance come from the stock side, and a payment lowers the balance by
 * adding a cash entry that carries the supplier id. Saving and paying each do their checks against
 * the database, their change and their audit row inside one write transaction. Input that can be
 * judged without the database, such as the lengths of a supplier's fields, is refused before that
 * transaction starts.
 */
#include "features/cashbook/suppliers.h"

#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "base/json_fields.h"
#include "base/fold.h"
#include "base/money.h"
#include "db/audit.h"
#include "features/cashbook/cashbook.h"

namespace brimvex::cashbook {

using nlohmann::json;

// Picks the supplier out of the full list, so its totals are computed exactly as in the list
// itself. The history is read in the same Read and is filled in for the one match.
stock::Supplier GetSupplier(db::Store& s, int64_t id) {
  return s.Read([&](db::Reader& r) {
    for (auto& sup : stock::suppliersIn(r)) {
      if (sup.id != id) continue;
      sup.history = stock::supplierHistory(r, id);
      return sup;
    }
    throw base::Error(base::ErrNotFound);
  });
}

void from_json(const json& j, SupplierInput& in) {
  if (!j.is_object()) throw base::Error(base::ErrBadJSON);
  auto text = [&](const char* key) { return j.contains(key) && !j[key].is_null() ? j[key].get<std::string>() : ""; };
  in.name = text("name");
  in.phone = text("phone");
  in.note = text("note");
  // Left unset when missing or null, which SaveSupplier needs in order to tell "keep the flag"
  // from an explicit false.
  if (j.contains("active") && !j["active"].is_null()) in.active = j["active"].get<bool>();
}

int64_t SaveSupplier(db::Store& s, int64_t id, int64_t staffID, const SupplierInput& in) {
  std::string name = base::CleanLine(in.name), phone = base::CleanLine(in.phone), note = base::CleanNote(in.note);
  // The name and note are counted in characters, the phone in bytes. Lengths are taken after
  // cleaning, so a name that cleans to nothing is refused as empty.
  size_t n = base::RuneCount(name);
  if (n == 0 || n > 80 || phone.size() > 20 || base::RuneCount(note) > 200)
    throw base::UserInvalid("Tên nhà cung cấp 1–80 ký tự, SĐT tối đa 20, ghi chú 200");
  std::string key = base::Lower(name);
  return s.Write([&](db::Tx& tx) {
    // Leaving out the row's own id lets a supplier be saved again under its present name. On
    // create the id is 0, so the new name is compared with the whole register.
    db::Stmt q = tx.Query("SELECT id, name FROM suppliers WHERE id <> ?", id);
    while (q.Next())
      if (base::Lower(q.Text(1)) == key) throw base::UserInvalid("Đã có nhà cung cấp “" + name + "”");
    int64_t out = id;
    if (id > 0) {
      // An unset active is bound as null, and COALESCE then keeps the stored flag. Zero updated
      // rows means that the id does not exist.
      if (tx.Exec("UPDATE suppliers SET name = ?, phone = ?, note = ?, active = COALESCE(?, active) WHERE id = ?",
                  name, phone, note, in.active, id) == 0)
        throw base::Error(base::ErrNotFound);
      // Belongs in this transaction so that the register and the stock-ins change name together.
      stock::renameSupplierTx(tx, id, name);
    } else {
      tx.Exec("INSERT INTO suppliers(name, phone, note) VALUES(?,?,?)", name, phone, note);
      out = tx.LastInsertId();
    }
    db::auditTx(tx, staffID, std::nullopt, "supplier", 0,
                json{{"supplier_id", out}, {"name", name}, {"summary", "Nhà cung cấp " + name}});
    return out;
  });
}

int64_t PaySupplier(db::Store& s, int64_t id, int64_t amount, const std::string& method, bool drawer,
                    const std::string& note, int64_t staffID) {
  CashInput in = systemExpense(amount, method, drawer, note);
  in.supplier_id = id;
  return s.Write([&](db::Tx& tx) {
    // Looked up first so that an unknown supplier is answered as not found rather than as a
    // payment larger than its debt. The name is also needed for the summary.
    auto name = tx.QueryText("SELECT name FROM suppliers WHERE id = ?", id);
    if (!name) throw base::Error(base::ErrNotFound);
    in.category_id = systemCategoryTx(tx, "supplier");
    check(in);
    // Read here, in the payment's own transaction: no other payment can slip in before the insert.
    int64_t balance = stock::supplierBalance(tx, id);
    // Paying the exact debt is allowed: with 500000 owed, 500000 passes and the summary reports 0
    // left, while 500001 is refused.
    if (amount > balance) throw base::UserInvalid("Số tiền lớn hơn số nợ (" + base::fmtVND(balance) + "đ)");
    int64_t entry = addCashTx(tx, staffID, in);
    std::string summary = "Trả nợ " + *name + " " + base::fmtVND(amount) + "đ (" + methodLabel(method) +
                          "), còn nợ " + base::fmtVND(balance - amount) + "đ";
    db::auditTx(tx, staffID, std::nullopt, "supplier", 0,
                json{{"supplier_id", id}, {"entry_id", entry}, {"amount", amount}, {"method", method},
                     {"summary", summary}});
    return entry;
  });
}

}  // namespace brimvex::cashbook
