#pragma once
// The household business's tax setup: four tax groups with their VAT and PIT rates, the group of
// every menu category, and the taxpayer's declaration details (the setting `tax_profile`).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "db/store.h"

namespace brimvex::tax {

struct TaxGroup {
  std::string code;  // "fnb", "goods", "service" or "other"
  std::string name;
  int64_t vat_bp = 0;  // basis points, 300 = 3 %
  int64_t pit_bp = 0;
  int64_t sort = 0;
  std::string note;
};

struct TaxCategoryMap {
  int64_t id = 0;  // category id
  std::string name;
  std::string tax_group;  // group code
};

// The declaration details; every field is text, `cycle` is "month" or "quarter".
struct TaxProfile {
  std::string taxpayer_name, tax_code, shop_name, address, phone, email, industry, bank_account, area, cycle,
      tax_office;
};

struct TaxConfig {
  std::vector<TaxGroup> groups;
  std::vector<TaxCategoryMap> categories;
  TaxProfile profile;
};

// What the settings dialog sends: only the groups and categories listed change, and the stored
// profile stays as it is when none is sent.
struct TaxConfigSave {
  std::vector<TaxGroup> groups;
  std::vector<TaxCategoryMap> categories;
  std::optional<TaxProfile> profile;
};

void to_json(nlohmann::json& j, const TaxGroup& g);
void to_json(nlohmann::json& j, const TaxCategoryMap& c);
void to_json(nlohmann::json& j, const TaxProfile& p);
void from_json(const nlohmann::json& j, TaxProfile& p);
void to_json(nlohmann::json& j, const TaxConfig& c);
// Strict: integers must be JSON integers, texts JSON strings; `sort` and `note` are ignored.
void from_json(const nlohmann::json& j, TaxConfigSave& c);

// The groups ordered by sort, then code.
std::vector<TaxGroup> TaxGroups(db::Store& s);
// Groups, every category (deleted and system ones too) and the profile with its defaults filled in.
TaxConfig TaxConfigGet(db::Store& s);
// Validates and saves in one audited transaction (action "tax", flagged when a rate changed).
// Throws a UserError of kind invalid input naming the first failed check; nothing is written then.
void SaveTaxConfig(db::Store& s, int64_t doer, const TaxConfigSave& c);

// A tax code of 10, 12 or 13 digits once every "-" is removed.
bool validMST(const std::string& code);
// Basis points as Vietnamese percent text: 150 → "1,5%", 1234 → "12,34%", 0 → "0%".
std::string fmtBP(int64_t bp);

}  // namespace brimvex::tax
