// The cash book's records as JSON.
#include <nlohmann/json.hpp>

#include "base/json_fields.h"
#include "features/cashbook/cashbook.h"

namespace brimvex::cashbook {

using nlohmann::json;

namespace {

std::string textField(const json& j, const char* key) {
  // A missing key and an explicit null both read as empty text. A value of another type makes the
  // JSON library throw, so a number is not turned into text.
  if (!j.contains(key) || j.at(key).is_null()) return "";
  return j.at(key).get<std::string>();
}
// The caller chooses what a missing or null flag means: on for a category, not from the drawer for
// an entry.
bool boolField(const json& j, const char* key, bool missing) {
  if (!j.contains(key) || j.at(key).is_null()) return missing;
  return j.at(key).get<bool>();
}

}  // namespace

void to_json(json& j, const CashCategory& c) {
  j = {{"id", c.id}, {"name", c.name}, {"kind", c.kind}, {"system", c.system}, {"sort", c.sort}, {"active", c.active}};
}

// The system tag and sort are not read. SaveCashCategories takes the tag from the stored row and
// the sort from the position in the list, so neither can be set through the body.
void from_json(const json& j, CashCategory& c) {
  if (!j.is_object()) throw base::Error(base::ErrBadJSON);
  c.id = base::IntField(j, "id", base::kIntMin, base::kIntMax);
  c.name = textField(j, "name");
  c.kind = textField(j, "kind");
  c.active = boolField(j, "active", true);
}

// The supplier and stock-in links and the posting key are left untouched, so a request cannot link
// an entry or take a key that system postings rely on. Ranges are wide open here because check and
// addCashTx judge the values.
void from_json(const json& j, CashInput& in) {
  if (!j.is_object()) throw base::Error(base::ErrBadJSON);
  in.kind = textField(j, "kind");
  in.category_id = base::IntField(j, "category_id", base::kIntMin, base::kIntMax);
  in.amount = base::IntField(j, "amount", base::kIntMin, base::kIntMax);
  in.method = textField(j, "method");
  in.drawer = boolField(j, "drawer", false);
  in.note = textField(j, "note");
}

// The fields in the first block are present for every entry. The ones after it are left out when 0
// or empty, so a reader must take a missing key as "none", for example no shift_id on an entry
// outside the drawer.
void to_json(json& j, const CashEntry& e) {
  j = {{"id", e.id},         {"at", base::ts(e.at)}, {"kind", e.kind},     {"category_id", e.category_id},
       {"category", e.category}, {"amount", e.amount}, {"method", e.method}, {"drawer", e.drawer},
       {"note", e.note},     {"staff_id", e.staff_id}, {"staff", e.staff}, {"voided", e.voided}};
  if (!e.system.empty()) j["system"] = e.system;
  if (e.shift_id) j["shift_id"] = e.shift_id;
  if (!e.photo.empty()) j["photo"] = e.photo;
  if (e.supplier_id) j["supplier_id"] = e.supplier_id;
  if (!e.supplier.empty()) j["supplier"] = e.supplier;
  if (e.stock_in_id) j["stock_in_id"] = e.stock_in_id;
  if (!e.ref.empty()) j["ref"] = e.ref;
  // Tests the parsed time, not the flag, so an entry can be sent as voided without a voided_at
  // when the stored time did not parse.
  if (e.voided_at) j["voided_at"] = base::ts(*e.voided_at);
  if (!e.voided_by.empty()) j["voided_by"] = e.voided_by;
  if (!e.void_reason.empty()) j["void_reason"] = e.void_reason;
}

void to_json(json& j, const CatTotal& t) { j = {{"category", t.category}, {"kind", t.kind}, {"amount", t.amount}}; }

// Both lists are set as empty arrays first, so a book without rows sends [] for them; with the
// loops alone the keys would be missing.
void to_json(json& j, const CashBook& b) {
  j = {{"from", b.period.from},
       {"to", b.period.to},
       {"entries", json::array()},
       {"income", b.income},
       {"expense", b.expense},
       {"supplier_paid", b.supplier_paid},
       {"cash_out", b.cash_out},
       {"transfer_out", b.transfer_out},
       {"drawer_out", b.drawer_out},
       {"drawer_in", b.drawer_in},
       {"by_category", json::array()},
       {"supplier_due", b.supplier_due},
       {"entry_count", b.entry_count},
       {"truncated", b.truncated}};
  for (const auto& e : b.entries) j["entries"].push_back(e);
  for (const auto& t : b.by_category) j["by_category"].push_back(t);
}

}  // namespace brimvex::cashbook
