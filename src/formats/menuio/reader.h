#pragma once
// Reading an uploaded menu (a workbook or a CSV text) into rows the import planner can check.
// Pure: nothing here touches the database.
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace brimvex::menuio {

inline constexpr int kMaxRows = 5000;         // rows read from one sheet or CSV text
inline constexpr int kMaxCells = 50;          // cells kept per row
inline constexpr size_t kMaxCellRunes = 500;  // code points kept per cell
inline constexpr uint64_t kUnpackLimit = 64ull << 20;  // unpacked bytes of a workbook and of one part

// The limits of the menu forms, applied to imports as well.
inline constexpr size_t kMaxNameRunes = 80;
inline constexpr size_t kMaxChannelNameRunes = 40;
inline constexpr int64_t kMaxPrice = 100'000'000;
inline constexpr int64_t kMaxDelta = 10'000'000;
inline constexpr int kMaxOptions = 50;

// One dish row.
struct ItemRow {
  int row = 0;  // sheet row number (CSV: number among the records read)
  std::string category;
  std::string name;
  int64_t price = 0;
  std::string station;  // "bar", "kitchen", "none", or empty = follow the category
  std::vector<std::string> groups;
  bool hidden = false;
  std::string price_mode;   // "fixed", "weight", "open"
  std::string weight_unit;  // "kg", "100g"
  int64_t min_price = 0;
  std::map<std::string, int64_t> channel_prices;  // channel name -> price; -1 = blank cell
  std::vector<std::string> errors;
};

// One option row.
struct OptionRow {
  int row = 0;
  std::string group;
  std::string kind;  // "1", "nhiều", or empty when not given
  bool required = false;
  std::string option;
  int64_t delta = 0;  // may be negative
  std::vector<std::string> errors;
};

// A parsed upload. Problems of content are in errors and in the rows' errors.
struct File {
  std::vector<ItemRow> items;
  std::vector<OptionRow> options;
  std::vector<std::string> errors;  // file-level errors
  bool has_station = false;
  bool has_groups = false;
  bool has_hidden = false;
  bool has_pricing = false;
  std::vector<std::string> channels;  // channel names of the dish sheet's header, in column order

  // Item rows plus option rows that carry errors.
  int ErrorRows() const;
};

void to_json(nlohmann::json& j, const ItemRow& r);
void to_json(nlohmann::json& j, const OptionRow& r);
void to_json(nlohmann::json& j, const File& f);  // items, options, errors

// The upload cannot be read at all; what() is the Vietnamese message for the owner.
class ParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A price typed by a person: value, or a Vietnamese error ("trống", "không đọc được giá “…”").
struct Price {
  int64_t value = 0;
  std::string error;
  bool ok() const { return error.empty(); }
};
Price ParsePrice(std::string_view text);

// Reads an upload: a name ending in ".csv" (any case) is CSV, anything else a workbook.
// Throws ParseError when the file cannot be read.
File Parse(std::string_view filename, std::string_view bytes);

}  // namespace brimvex::menuio
