// Adding and voiding entries, and reading one back.
#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "base/fold.h"
#include "base/money.h"
#include "db/audit.h"
#include "features/cashbook/cashbook.h"
#include "features/cashbook/rows.h"
#include "features/shifts/shifts.h"

namespace brimvex::cashbook {

using nlohmann::json;

namespace {

// SQLite's extended code for a UNIQUE constraint (the posting key).
constexpr int kUniqueViolation = 2067;

std::string cashSummary(const CashInput& in, const std::string& category) {
  std::string s = (in.kind == "expense" ? "Chi " : "Thu ") + base::fmtVND(in.amount) + "đ · " + category + " · " +
                  methodLabel(in.method);
  if (in.drawer) s += in.kind == "expense" ? " (từ két)" : " (vào két)";
  return s;
}

// "DD/MM HH:MM" in shop time.
std::string dayMinute(base::Time t) {
  // Keeps the first five characters and everything from the space on, dropping the year:
  // "02/01/2006 15:04" becomes "02/01 15:04".
  std::string full = base::FmtDateTime(t);  // "02/01/2006 15:04"
  return full.substr(0, 5) + full.substr(10);
}

}  // namespace

std::string methodLabel(const std::string& method) { return method == "cash" ? "tiền mặt" : "chuyển khoản"; }

// Leaves category_id at 0 and checks nothing. The caller has to set the category before addCashTx,
// which looks it up and applies the input rules.
CashInput systemExpense(int64_t amount, const std::string& method, bool drawer, const std::string& note) {
  CashInput in;
  in.kind = "expense";
  in.amount = amount;
  in.method = method;
  in.drawer = drawer;
  in.note = note;
  return in;
}

// Changes its argument: the cleaned note is what gets measured, stored and audited. The rules run
// in order, so input with several faults is answered with the first one only.
void check(CashInput& in) {
  in.note = base::CleanNote(in.note);
  if (in.kind != "expense" && in.kind != "income") throw base::UserInvalid("Chọn thu hoặc chi");
  // The amount carries no sign, as the kind says which way the money goes. Zero, negative amounts
  // and anything above kMaxAmount are refused.
  if (in.amount < 1 || in.amount > kMaxAmount) throw base::UserInvalid("Số tiền phải lớn hơn 0");
  if (in.method != "cash" && in.method != "transfer") throw base::UserInvalid("Chọn tiền mặt hoặc chuyển khoản");
  if (in.drawer && in.method != "cash") throw base::UserInvalid("Chỉ tiền mặt mới lấy từ két");
  if (base::RuneCount(in.note) > 300) throw base::UserInvalid("Ghi chú tối đa 300 ký tự");
}

// Checks the input itself, so callers that come with their own transaction get the same rules as
// AddCashEntry. The category and the open shift are read in that transaction too, next to the
// insert that depends on them.
int64_t addCashTx(db::Tx& tx, int64_t staffID, CashInput in) {
  check(in);
  db::Stmt cat = tx.Query("SELECT kind, active FROM cash_categories WHERE id = ?", in.category_id);
  // A category that does not exist and one that is switched off get the same answer.
  if (!cat.Next() || cat.Int(1) == 0) throw base::UserInvalid("Chọn danh mục");
  if (cat.Text(0) != in.kind) throw base::UserInvalid("Danh mục không khớp loại thu/chi");
  std::optional<int64_t> shift;
  // Only a drawer entry is tied to a shift. For other entries, cash included, shift_id stays NULL
  // and they do not appear in a shift's book.
  if (in.drawer) {
    try {
      shift = shifts::currentShiftTx(tx);
    } catch (const base::Error& e) {
      // Only the missing open shift is reworded for the user; other errors pass through unchanged.
      if (!e.Is(base::ErrNotFound)) throw;
      throw base::UserInvalid("Chưa mở ca: tiền lấy từ két phải thuộc một ca đang mở");
    }
  }
  // Absent links must be stored as NULL, not 0: the supplier_paid sum tests IS NOT NULL, and a
  // stored 0 would count an ordinary expense as a supplier payment.
  auto orNull = [](int64_t v) { return v > 0 ? std::optional<int64_t>(v) : std::nullopt; };
  try {
    // An empty posting key is stored as NULL as well. SQLite treats NULLs as distinct under
    // UNIQUE, so entries without a key never collide, while two empty strings would.
    tx.Exec(
        "INSERT INTO cash_entries(at, kind, category_id, amount, method, drawer, shift_id, note, staff_id,"
        " supplier_id, stock_in_id, ref) VALUES(?,?,?,?,?,?,?,?,?,?,?,?)",
        base::ts(tx.store.now()), in.kind, in.category_id, in.amount, in.method, in.drawer, shift, in.note, staffID,
        orNull(in.supplier_id), orNull(in.stock_in_id),
        in.ref.empty() ? std::nullopt : std::optional<std::string>(in.ref));
  } catch (const db::DbError& e) {
    // Reached when the posting key is already in the book, which is how a repeated system posting
    // is stopped.
    if (e.code == kUniqueViolation) throw base::UserInvalid("Khoản này đã được ghi vào sổ");
    throw;
  }
  return tx.LastInsertId();
}

int64_t AddCashEntry(db::Store& s, int64_t staffID, CashInput in, const db::IdemClaim& claim) {
  // Refuses bad input before any database work and cleans the note in this copy, which the audit
  // row below uses as its reason.
  check(in);
  // The name is wanted only for the audit text. An unknown id gives an empty name here and is
  // refused later by addCashTx.
  std::string category = s.Read([&](db::Reader& r) {
    return r.QueryText("SELECT name FROM cash_categories WHERE id = ?", in.category_id).value_or("");
  });
  return s.Write([&](db::Tx& tx) {
    int64_t id = addCashTx(tx, staffID, in);
    db::auditTx(tx, staffID, std::nullopt, "cashbook", 0,
                json{{"entry_id", id},
                     {"kind", in.kind},
                     {"category", category},
                     {"amount", in.amount},
                     {"method", in.method},
                     {"drawer", in.drawer},
                     {"reason", in.note},
                     {"summary", cashSummary(in, category)}});
    // Comes after the insert because the claim records the new entry's id, from which the route
    // can repeat its answer to a retried request.
    db::claimTx(tx, claim, id);
    return id;
  });
}

void VoidCashEntry(db::Store& s, int64_t entryID, const std::string& reasonIn, int64_t staffID) {
  std::string reason = base::CleanLine(reasonIn);
  if (reason.empty() || base::RuneCount(reason) > 200) throw base::UserInvalid("Nhập lý do huỷ");
  // Gives the not found error and the old amount, category and time for the audit summary. It is
  // read outside the transaction, so its voided flag alone does not settle the matter.
  CashEntry e = GetCashEntry(s, entryID);
  if (e.voided) throw base::UserInvalid("Khoản này đã huỷ");
  s.Write([&](db::Tx& tx) {
    // The condition on voided_at decides between two voids of one entry: the later one changes no
    // row and gets the refusal below. A posting key K on entry 12 becomes K:void:12, which frees K
    // for a new posting and stays unique through the id.
    int64_t changed = tx.Exec(
        "UPDATE cash_entries SET voided_at = ?, voided_by = ?, void_reason = ?,"
        " ref = CASE WHEN ref IS NULL THEN NULL ELSE ref || ':void:' || id END"
        " WHERE id = ? AND voided_at IS NULL",
        base::ts(tx.store.now()), staffID, reason, entryID);
    if (changed == 0) throw base::UserInvalid("Khoản này đã huỷ");
    std::string summary = "Huỷ khoản " + std::string(e.kind == "expense" ? "chi " : "thu ") +
                          base::fmtVND(e.amount) + "đ (" + e.category + ", " + dayMinute(e.at) + ")";
    db::auditTx(tx, staffID, std::nullopt, "cashbook", 0,
                json{{"entry_id", entryID},
                     {"void", true},
                     {"amount", e.amount},
                     {"category", e.category},
                     {"reason", reason},
                     {"flagged", true},
                     {"summary", summary}});
  });
}

CashEntry GetCashEntry(db::Store& s, int64_t entryID) {
  return s.Read([&](db::Reader& r) {
    db::Stmt q = r.Query(std::string(kEntrySelect) + " WHERE e.id = ?", entryID);
    if (!q.Next()) throw base::Error(base::ErrNotFound);
    return entryRow(q);
  });
}

// Reads the old name and stores the new one in a single transaction, so the caller gets exactly
// the name it replaced and can remove that file afterwards.
std::string SetCashPhoto(db::Store& s, int64_t entryID, const std::string& file) {
  return s.Write([&](db::Tx& tx) {
    auto former = tx.QueryText("SELECT photo FROM cash_entries WHERE id = ?", entryID);
    if (!former) throw base::Error(base::ErrNotFound);
    tx.Exec("UPDATE cash_entries SET photo = ? WHERE id = ?", file, entryID);
    return *former;
  });
}

}  // namespace brimvex::cashbook
