/*
 * Reads and saves the tax groups' rates, the group of each category and the declaration profile,
 * which is kept as one JSON text under a settings key. A request first passes through from_json,
 * which checks shape and types, then through SaveTaxConfig, which checks the values against the
 * stored groups and writes everything in one transaction. Reading, checking and writing the
 * profile share eachProfileField, so a field added there reaches all three.
 */
#include "features/tax/config.h"

#include <map>
#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "base/fold.h"
#include "base/json_fields.h"
#include "db/audit.h"
#include "features/catalogue/menu.h"
#include "features/settings/settings.h"

namespace brimvex::tax {

using nlohmann::json;

namespace {

constexpr int64_t kMaxRateBP = 2000;
constexpr size_t kMaxGroupName = 120;
constexpr size_t kMaxProfileText = 200;
constexpr const char* kProfileKey = "tax_profile";

// The profile's fields in the declaration's order, cycle among them.
template <typename P, typename F>
void eachProfileField(P& p, F&& f) {
  // P may be const or not, which lets to_json read the fields and the other callers fill them. The
  // strings are the JSON keys of both the stored setting and the request, so changing one makes
  // profiles already stored lose that field on reading.
  f("taxpayer_name", p.taxpayer_name);
  f("tax_code", p.tax_code);
  f("shop_name", p.shop_name);
  f("address", p.address);
  f("phone", p.phone);
  f("email", p.email);
  f("industry", p.industry);
  f("bank_account", p.bank_account);
  f("area", p.area);
  f("cycle", p.cycle);
  f("tax_office", p.tax_office);
}

// A missing key and an explicit null both read as empty text.
std::string text(const json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return "";
  return it->get<std::string>();  // a number or a list is a bad body
}

std::vector<TaxGroup> readGroups(db::Conn& c) {
  std::vector<TaxGroup> out;
  db::Stmt q = c.Query("SELECT code, name, vat_bp, pit_bp, sort, note FROM tax_groups ORDER BY sort, code");
  while (q.Next()) out.push_back({q.Text(0), q.Text(1), q.Int(2), q.Int(3), q.Int(4), q.Text(5)});
  return out;
}

// The stored profile; a value that is not a JSON object reads as an empty profile.
TaxProfile storedProfile(db::Conn& c) {
  TaxProfile p;
  std::string raw = settings::setting(c, kProfileKey);
  if (raw.empty()) return p;
  // The false argument turns off exceptions: broken text gives a discarded value, which is not an
  // object and so falls into the empty profile below.
  json j = json::parse(raw, nullptr, false);
  if (!j.is_object()) return p;
  eachProfileField(p, [&](const char* key, std::string& v) {
    auto it = j.find(key);
    // A stored field of another type is skipped and stays empty, unlike in a request, where text()
    // throws on it.
    if (it != j.end() && it->is_string()) v = it->get<std::string>();
  });
  return p;
}

std::string trimmed(const std::string& s) { return std::string(base::TrimSpace(s)); }

// Checks and normalises a profile as it will be stored.
TaxProfile checkedProfile(TaxProfile p) {
  eachProfileField(p, [](const char* key, std::string& v) {
    // The cycle is normalised below instead: everything except "month" becomes "quarter", so it
    // needs no length check.
    if (std::string_view(key) == "cycle") return;
    v = trimmed(v);
    if (base::RuneCount(v) > kMaxProfileText) throw base::UserInvalid("Thông tin tờ khai tối đa 200 ký tự mỗi ô");
  });
  // An empty code is accepted, so the profile can be saved before the number is known; the report
  // then carries a warning.
  if (!p.tax_code.empty() && !validMST(p.tax_code))
    throw base::UserInvalid("Mã số thuế gồm 10 hoặc 12 chữ số (hoặc 10 số-3 số)");
  if (p.cycle != "month") p.cycle = "quarter";
  return p;
}

}  // namespace

void to_json(json& j, const TaxGroup& g) {
  j = json{{"code", g.code}, {"name", g.name}, {"vat_bp", g.vat_bp},
           {"pit_bp", g.pit_bp}, {"sort", g.sort}, {"note", g.note}};
}

void to_json(json& j, const TaxCategoryMap& c) {
  j = json{{"id", c.id}, {"name", c.name}, {"tax_group", c.tax_group}};
}

void to_json(json& j, const TaxProfile& p) {
  j = json::object();
  eachProfileField(p, [&](const char* key, const std::string& v) { j[key] = v; });
}

void from_json(const json& j, TaxProfile& p) {
  if (!j.is_object()) throw base::Error(base::ErrBadJSON);
  // Every field is overwritten, so a key left out of the request clears that field rather than
  // keeping the stored one.
  eachProfileField(p, [&](const char* key, std::string& v) { v = text(j, key); });
}

void to_json(json& j, const TaxConfig& c) {
  j = json{{"groups", c.groups}, {"categories", c.categories}, {"profile", c.profile}};
}

void from_json(const json& j, TaxConfigSave& c) {
  if (!j.is_object()) throw base::Error(base::ErrBadJSON);
  // A missing or null list counts as empty, which means no change to that part; any other value
  // that is not an array is a bad body.
  auto list = [&](const char* key) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return json::array();
    if (!it->is_array()) throw base::Error(base::ErrBadJSON);
    return *it;
  };
  for (const json& g : list("groups")) {
    if (!g.is_object()) throw base::Error(base::ErrBadJSON);
    TaxGroup out;
    out.code = text(g, "code");
    out.name = text(g, "name");
    // The save operation answers an out-of-range rate with its own sentence.
    out.vat_bp = base::IntField(g, "vat_bp", base::kIntMin, base::kIntMax);
    out.pit_bp = base::IntField(g, "pit_bp", base::kIntMin, base::kIntMax);
    c.groups.push_back(std::move(out));
  }
  for (const json& m : list("categories")) {
    if (!m.is_object()) throw base::Error(base::ErrBadJSON);
    c.categories.push_back({base::IntField(m, "id", 0, base::kIntMax), text(m, "name"), text(m, "tax_group")});
  }
  auto p = j.find("profile");
  // The optional stays unset for a missing or null profile, and SaveTaxConfig then leaves the
  // setting alone.
  if (p != j.end() && !p->is_null()) c.profile = p->get<TaxProfile>();
}

std::vector<TaxGroup> TaxGroups(db::Store& s) {
  return s.Read([](db::Reader& r) { return readGroups(r); });
}

TaxConfig TaxConfigGet(db::Store& s) {
  return s.Read([](db::Reader& r) {
    TaxConfig c;
    c.groups = readGroups(r);
    db::Stmt q = r.Query("SELECT id, name, tax_group FROM categories ORDER BY sort, id");
    while (q.Next()) c.categories.push_back({q.Int(0), q.Text(1), q.Text(2)});
    c.profile = storedProfile(r);
    TaxProfile& p = c.profile;
    if (p.cycle.empty()) p.cycle = "quarter";
    // Defaults are filled only in the returned copy, so later changes to the shop settings show
    // through until the profile is saved with its own values. The shop settings are read only when
    // one of the three fields is empty.
    if (p.shop_name.empty() || p.address.empty() || p.phone.empty()) {
      settings::Settings shop = settings::GetSettings(r);
      if (p.shop_name.empty()) p.shop_name = shop.shop_name;
      if (p.address.empty()) p.address = shop.shop_address;
      if (p.phone.empty()) p.phone = shop.shop_phone;
    }
    if (p.industry.empty()) p.industry = "Dịch vụ ăn uống";
    return c;
  });
}

void SaveTaxConfig(db::Store& s, int64_t doer, const TaxConfigSave& in) {
  std::map<std::string, TaxGroup> stored;
  // The stored groups serve three uses: they define which codes are valid, supply the old rates
  // for the audit text and give the fallback names.
  for (TaxGroup& g : TaxGroups(s)) stored.emplace(g.code, std::move(g));

  std::vector<TaxGroup> groups;
  std::vector<std::string> changes;
  for (const TaxGroup& g : in.groups) {
    auto it = stored.find(g.code);
    if (it == stored.end()) throw base::UserInvalid("Nhóm thuế không tồn tại: " + g.code);
    if (g.vat_bp < 0 || g.vat_bp > kMaxRateBP || g.pit_bp < 0 || g.pit_bp > kMaxRateBP)
      throw base::UserInvalid("Tỷ lệ thuế từ 0% đến 20%");
    const TaxGroup& old = it->second;
    TaxGroup next = g;
    next.name = trimmed(g.name);
    // An empty or overlong name does not fail the save; the old name is kept.
    if (next.name.empty() || base::RuneCount(next.name) > kMaxGroupName) next.name = old.name;
    // Both rates are written out even when one changed: VAT going from 300 to 500 with PIT at 150
    // gives "fnb: GTGT 3%→5%, TNCN 1,5%→1,5%". A change of name alone adds nothing here, so the
    // audit entry is not flagged.
    if (g.vat_bp != old.vat_bp || g.pit_bp != old.pit_bp)
      changes.push_back(g.code + ": GTGT " + fmtBP(old.vat_bp) + "→" + fmtBP(g.vat_bp) + ", TNCN " +
                        fmtBP(old.pit_bp) + "→" + fmtBP(g.pit_bp));
    groups.push_back(std::move(next));
  }
  // Categories are checked against the stored groups, not the submitted ones, so a request may
  // move a category to a group it does not list.
  for (const TaxCategoryMap& m : in.categories)
    if (!stored.count(m.tax_group)) throw base::UserInvalid("Chọn nhóm thuế cho danh mục " + m.name);
  std::optional<TaxProfile> profile;
  if (in.profile) profile = checkedProfile(*in.profile);

  std::string summary = "Cài đặt thuế";
  if (!changes.empty()) {
    summary += " — đổi tỷ lệ ";
    for (size_t i = 0; i < changes.size(); ++i) summary += (i ? "; " : "") + changes[i];
  }
  s.Write([&](db::Tx& tx) {
    for (const TaxGroup& g : groups)
      tx.Exec("UPDATE tax_groups SET name=?, vat_bp=?, pit_bp=? WHERE code=?", g.name, g.vat_bp, g.pit_bp, g.code);
    for (const TaxCategoryMap& m : in.categories)
      catalogue::setCategoryTaxGroupTx(tx, m.id, m.tax_group);
    if (profile) settings::setSetting(tx, kProfileKey, json(*profile).dump());
    // Written in the same transaction as the changes, so neither can be stored without the other.
    db::auditTx(tx, doer, std::nullopt, "tax", 0,
                json{{"summary", summary}, {"changes", changes}, {"flagged", !changes.empty()}});
  });
}

bool validMST(const std::string& code) {
  size_t digits = 0;
  for (char ch : code) {
    // "0123456789-001" counts as 13 digits. Any character other than a digit or a dash, a space
    // included, fails the code.
    if (ch == '-') continue;
    if (ch < '0' || ch > '9') return false;
    ++digits;
  }
  return digits == 10 || digits == 12 || digits == 13;
}

std::string fmtBP(int64_t bp) {
  std::string sign = bp < 0 ? "-" : "";
  // Negating as unsigned also works for the smallest int64_t, whose positive value does not fit
  // the signed type.
  uint64_t v = bp < 0 ? uint64_t(0) - uint64_t(bp) : uint64_t(bp);
  std::string out = sign + std::to_string(v / 100);
  if (uint64_t rest = v % 100) {
    std::string frac = {char('0' + rest / 10), char('0' + rest % 10)};
    // Only the last digit can be dropped, as a remainder of 0 never gets here: 150 has "50" and
    // becomes "1,5%", while 105 has "05" and stays "1,05%".
    if (frac.back() == '0') frac.pop_back();
    out += "," + frac;
  }
  return out + "%";
}

}  // namespace brimvex::tax
