/*
 * Opens, edits and lists bar tabs, each a row tied to one bill. Input passes through
 * TabInput::clean before it is written, so phones are stored normalised or empty. OpenTab writes
 * the bill, its guest, the tab row and the audit entry in one transaction. EditTab accepts masked
 * values sent back by staff and puts the stored ones in their place, and it changes a tab only
 * while its bill is open.
 */
#include "features/bar/tabs.h"

#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "base/fold.h"
#include "base/json_fields.h"
#include "base/text.h"
#include "db/audit.h"
#include "features/bar/phone.h"
#include "features/bills/orders.h"
#include "features/bills/writes.h"

namespace brimvex::bar {

using nlohmann::json;

namespace {

constexpr const char* kBadPhone = "Số điện thoại không đúng";

std::string trimmed(const std::string& s) { return std::string(base::TrimSpace(s)); }

}  // namespace

// Absent text fields become "", and clean decides later whether enough was given.
void from_json(const json& j, TabInput& in) {
  if (!j.is_object()) throw base::Error(base::ErrBadJSON);
  in.name = j.value("name", "");
  in.phone = j.value("phone", "");
  in.id_note = j.value("id_note", "");
  in.preauth_note = j.value("preauth_note", "");
  in.table_id = base::IntField(j, "table_id", 0, base::kIntMax);
}

void TabInput::clean() {
  name = base::CleanLine(name);
  id_note = base::CleanLine(id_note);
  preauth_note = base::CleanLine(preauth_note);
  phone = trimmed(phone);
  if (name.empty() && phone.empty()) throw base::UserInvalid("Nhập tên hoặc số điện thoại khách");
  // Notes are shown to every staff member: a card number is kept only by its last four digits.
  id_note = MaskLongNumbers(id_note);
  preauth_note = MaskLongNumbers(preauth_note);
  // Lengths are counted in characters, not bytes, because accented Vietnamese letters take several
  // bytes each.
  if (base::RuneCount(name) > 60 || base::RuneCount(id_note) > 120 || base::RuneCount(preauth_note) > 120)
    throw base::UserInvalid("Tên tối đa 60 ký tự, ghi chú tối đa 120 ký tự");
  if (!phone.empty()) {
    auto mobile = MobilePhone(phone);
    if (!mobile) throw base::UserInvalid(kBadPhone);
    phone = *mobile;
  }
  // Runs after the phone is normalised, so 0912345678 gives the name "***5678". Since name and
  // phone cannot both be empty, the tab ends up with a name.
  if (name.empty()) name = MaskTail(phone);
}

void to_json(json& j, const TabSummary& s) {
  // This assignment replaces the whole object, so the summary's own fields must be added after it.
  j = json(s.tab);
  if (!s.table.empty()) j["table"] = s.table;
  j["items"] = s.items;
  j["total"] = s.total;
  j["paid"] = s.paid;
}

int64_t OpenTab(db::Store& s, int64_t staff, TabInput in) {
  in.clean();
  // A duplicate needs the same phone and the same name, ignoring letter case: two names may share
  // a phone, and two guests may share a name under different phones. Tabs without a phone are
  // compared with each other by name.
  bool dup = s.Read([&](db::Reader& r) {
    db::Stmt q = r.Query(
        "SELECT t.name FROM bar_tabs t JOIN orders o ON o.id = t.order_id WHERE o.status = 'open' AND t.phone = ?",
        in.phone);
    while (q.Next())
      if (base::EqualsIgnoreCase(q.Text(0), in.name)) return true;
    return false;
  });
  if (dup) throw base::UserInvalid("Tab “" + in.name + "” đang mở");
  return s.Write([&](db::Tx& tx) {
    // Table 0 means the bar and skips the check; any other table must exist and be active.
    if (in.table_id > 0 && tx.QueryInt("SELECT id FROM tables WHERE id = ? AND active = 1", in.table_id) == std::nullopt)
      throw base::Error(base::ErrNotFound);
    // The bill comes first because its id becomes the tab row's order_id.
    int64_t id = bills::openOrderTx(tx, in.table_id, staff);
    // An unknown phone is no error: the bill then carries the name without a customer.
    std::optional<int64_t> customer = customerByPhoneTx(tx, in.phone);
    bills::setBillGuestTx(tx, id, customer, in.name);
    tx.Exec(
        "INSERT INTO bar_tabs(order_id, name, phone, id_note, preauth_note, opened_by, opened_at)"
        " VALUES(?,?,?,?,?,?,?)",
        id, in.name, in.phone, in.id_note, in.preauth_note, staff, base::ts(tx.store.now()));
    // The notes themselves stay out of the audit log.
    db::auditTx(tx, staff, std::nullopt, "tab_open", id,
                json{{"summary", "Mở tab " + in.name},
                     {"customer_id", customer ? json(*customer) : json(nullptr)},
                     {"id_note", !in.id_note.empty()},
                     {"preauth", !in.preauth_note.empty()}});
    return id;
  });
}

void EditTab(db::Store& s, int64_t orderId, int64_t staff, TabInput in) {
  // Normalising would reject a "*", so the mask is resolved before clean. With 0912345678 stored,
  // "***5678" brings the full number back; any other masked text is refused, as it cannot tell
  // which number was meant.
  if (in.phone.find('*') != std::string::npos) {
    auto stored = s.Read([&](db::Reader& r) { return r.QueryText("SELECT phone FROM bar_tabs WHERE order_id = ?", orderId); });
    if (!stored || stored->empty() || trimmed(in.phone) != MaskTail(*stored))
      throw base::UserInvalid(kBadPhone);
    in.phone = *stored;
  }
  in.clean();
  s.Write([&](db::Tx& tx) {
    // Staff other than the owner read the ID note masked; sending that back keeps the note.
    auto storedNote = tx.QueryText("SELECT id_note FROM bar_tabs WHERE order_id = ?", orderId);
    // clean has already masked the incoming note, so the stored one is masked the same way before
    // the two are compared.
    if (storedNote && !storedNote->empty() && in.id_note == MaskLongNumbers(*storedNote)) in.id_note = *storedNote;
    int64_t changed = tx.Exec(
        "UPDATE bar_tabs SET name = ?, phone = ?, id_note = ?, preauth_note = ? WHERE order_id = ?"
        " AND EXISTS (SELECT 1 FROM orders o WHERE o.id = bar_tabs.order_id AND o.status = 'open')",
        in.name, in.phone, in.id_note, in.preauth_note, orderId);
    // No row changes when the bill has no tab or is no longer open; both end here, before the bill
    // is renamed or the edit is audited.
    if (changed == 0) throw base::Error(base::ErrNotFound);
    // The bill carries its own copy of the guest's name, which has to follow the tab's.
    bills::nameBillTx(tx, orderId, in.name);
    db::auditTx(tx, staff, std::nullopt, "tab_edit", orderId, json{{"summary", "Sửa tab " + in.name}});
  });
}

std::vector<TabSummary> OpenTabs(db::Store& s) {
  return s.Read([&](db::Reader& r) {
    // Totals for the open bills are fetched once and looked up per row, inside the same read as
    // the tabs.
    auto figures = bills::openOrderFigures(r);
    std::vector<TabSummary> out;
    db::Stmt q = r.Query(
        "SELECT t.order_id, COALESCE(tb.name, ''),"
        " (SELECT COALESCE(SUM(qty), 0) FROM order_items WHERE order_id = o.id AND status <> 'cancelled'),"
        " (SELECT COALESCE(SUM(amount), 0) FROM payments WHERE order_id = o.id)"
        " FROM bar_tabs t JOIN orders o ON o.id = t.order_id LEFT JOIN tables tb ON tb.id = o.table_id"
        " WHERE o.status = 'open' ORDER BY o.id");
    while (q.Next()) {
      TabSummary row;
      int64_t id = q.Int(0);
      auto tab = TabOf(r, id);
      // A tab that cannot be read drops its row and leaves the rest of the list intact.
      if (!tab) continue;
      row.tab = *tab;
      row.table = q.Text(1);
      row.items = q.Int(2);
      row.paid = q.Int(3);
      // A bill without figures keeps a total of 0.
      if (auto f = figures.find(id); f != figures.end()) row.total = f->second.total;
      out.push_back(std::move(row));
    }
    return out;
  });
}

}  // namespace brimvex::bar
