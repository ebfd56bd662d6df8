#pragma once
// The menu workbook (export) and the import template, in the layout the reader recognises.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace brimvex::menuio {

struct ExportItem {
  std::string category;
  std::string name;
  int64_t price = 0;
  std::string station;  // "bar", "kitchen", "none", or empty = follows the category
  std::vector<std::string> groups;
  bool hidden = false;
  std::string price_mode;  // "fixed", "weight", "open" or empty
  std::string weight_unit;
  int64_t min_price = 0;
  std::map<std::string, int64_t> channel_prices;  // channel name -> the dish's own price there
};

struct ExportOption {
  std::string name;
  int64_t delta = 0;
};

struct ExportGroup {
  std::string name;
  bool multi = false;
  bool required = false;
  std::vector<ExportOption> options;
};

// The menu workbook: sheets "Món" and "Tuỳ chọn", one price column per channel name.
// Throws std::runtime_error when the workbook cannot be written.
std::string ExportWith(const std::vector<ExportItem>& items, const std::vector<ExportGroup>& groups,
                       const std::vector<std::string>& channels);

// The import template: sample rows and the guide sheet "Hướng dẫn".
std::string Template();

}  // namespace brimvex::menuio
