#pragma once
// The menu workbook (export) and the import template, in the layout the reader recognises.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace brimvex::menuio {

struct ExportItem {
  std::string Category;
  std::string Name;
  int64_t Price = 0;
  std::string Station;  // "bar", "kitchen", "none", or empty = follows the category
  std::vector<std::string> Groups;
  bool Hidden = false;
  std::string PriceMode;  // "fixed", "weight", "open" or empty
  std::string WeightUnit;
  int64_t MinPrice = 0;
  std::map<std::string, int64_t> ChannelPrices;  // channel name -> the dish's own price there
};

struct ExportOption {
  std::string Name;
  int64_t Delta = 0;
};

struct ExportGroup {
  std::string Name;
  bool Multi = false;
  bool Required = false;
  std::vector<ExportOption> Options;
};

// The menu workbook: sheets "Món" and "Tuỳ chọn", one price column per channel name.
// Throws std::runtime_error when the workbook cannot be written.
std::string ExportWith(const std::vector<ExportItem>& items, const std::vector<ExportGroup>& groups,
                       const std::vector<std::string>& channels);

// The import template: sample rows and the guide sheet "Hướng dẫn".
std::string Template();

}  // namespace brimvex::menuio
