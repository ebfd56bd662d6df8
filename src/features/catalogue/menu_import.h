#pragma once
// Menu import: a parsed upload planned against the current menu (what would be created, updated or
// left alone, and which rows are wrong), and applied whole in one transaction with one audit row.
// Dishes and groups the file does not mention are never touched.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/errors.h"
#include "db/store.h"
#include "formats/menuio/reader.h"

namespace brimvex::catalogue {

// One dish row of the file as it will be applied.
struct ImportItem {
  int row = 0;
  std::string category;  // as typed
  std::string name;      // as typed
  int64_t price = 0;
  std::optional<int64_t> old_price;  // only for a matched dish whose price changes
  std::string station;               // the station the dish will have (own, else its category's)
  std::vector<std::string> groups;   // as typed
  bool hidden = false;
  std::string action;  // "create", "update", "unchanged"; empty for a row with errors
  std::vector<std::string> changes;
  std::vector<std::string> errors;
};

// One option group of the file.
struct ImportGroup {
  int row = 0;  // its first row
  std::string name;
  bool multi = false;
  bool required = false;
  std::vector<std::string> options;  // "L (+5.000đ)"
  std::string action;                // "create", "update", "unchanged"; empty with errors
  std::vector<std::string> errors;
};

struct ImportSummary {
  std::vector<std::string> new_categories;  // names as typed
  int create_items = 0;
  int update_items = 0;
  int unchanged = 0;  // dish rows
  int create_groups = 0;
  int update_groups = 0;
  int error_rows = 0;  // dish rows with errors plus groups with errors
};

struct ImportPreview {
  std::vector<ImportItem> items;
  std::vector<ImportGroup> groups;
  std::vector<std::string> errors;  // file-level
  ImportSummary summary;
  bool ok = false;
};

void to_json(nlohmann::json& j, const ImportItem& it);
void to_json(nlohmann::json& j, const ImportGroup& g);
void to_json(nlohmann::json& j, const ImportSummary& s);
void to_json(nlohmann::json& j, const ImportPreview& p);

// The refusal of ApplyImport for a plan with errors: kind invalid, and the plan it made, which the
// answer carries as "preview" so that the owner sees which rows are wrong.
class ImportRefused : public base::UserError {
 public:
  ImportRefused(const std::string& msg, ImportPreview plan);
  ImportPreview plan;
};

// Plans the file against the menu as it is now; writes nothing. Throws only database errors.
ImportPreview PlanImport(db::Store& s, const menuio::File& f);
// Plans again inside one transaction and applies the plan with a "menu_import" audit row by the
// staff member. A plan with errors throws ImportRefused and writes nothing. Returns the applied plan.
ImportPreview ApplyImport(db::Store& s, const menuio::File& f, int64_t staff);

}  // namespace brimvex::catalogue
