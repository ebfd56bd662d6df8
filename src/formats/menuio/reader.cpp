/*
 * Reads a menu file, CSV or Excel workbook, into a File of dish and option rows, with problems
 * noted as text beside the row or in the file's own list. Parse picks the reader by the extension
 * and feeds a DishSheet or OptionSheet through a sink that cleans the cells first. Each sheet
 * object takes its first non-blank row as the header, lets Columns map headings to keys, and turns
 * later rows into records in the shared File. Bad cells do not stop the parse; a missing required
 * column ends that sheet, and an unreadable workbook or too many rows throws ParseError.
 */
#include "formats/menuio/reader.h"

#include <map>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "base/fold.h"
#include "base/text.h"
#include "formats/menuio/rows.h"

namespace brimvex::menuio {

namespace {

const std::string kTooManyRows = "file có quá nhiều dòng (tối đa " + std::to_string(kMaxRows) + " dòng mỗi sheet)";

// The alias has to be spelled as base::Fold leaves it, since Columns compares it with the folded
// heading.
struct Key {
  const char* key;
  const char* alias;  // folded header text
};

const std::vector<Key> kDishKeys = {
    {"cat", "danh muc"},   {"name", "ten mon"},       {"price", "gia"},
    {"station", "khu che bien"}, {"groups", "nhom tuy chon"}, {"hidden", "an"},
    {"mode", "cach tinh gia"},   {"unit", "don vi can"},      {"minprice", "gia toi thieu"},
};
const std::vector<Key> kOptionKeys = {
    {"group", "nhom"}, {"kind", "kieu"}, {"required", "bat buoc"}, {"option", "tuy chon"}, {"delta", "gia them"},
};

bool isBlank(const std::vector<std::string>& cells) {
  for (const auto& c : cells)
    if (!base::TrimSpace(c).empty()) return false;
  return true;
}

bool in(const std::string& s, std::initializer_list<const char*> list) {
  for (const char* x : list)
    if (s == x) return true;
  return false;
}

bool yes(const std::string& cell) { return in(base::Fold(cell), {"1", "x", "y", "an", "co", "yes", "true"}); }

// "trống" -> "Trống": the price reader's texts begin with an ASCII letter.
std::string capitalFirst(std::string s) {
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = char(s[0] - 'a' + 'A');
  return s;
}

bool tooLong(const std::string& name) { return base::RuneCount(name) > kMaxNameRunes; }

// The header row and the column of each key.
class Columns {
 public:
  explicit Columns(const std::vector<Key>& keys) : keys_(keys) {}

  void set(const std::vector<std::string>& cells) {
    cells_ = cells;
    taken_.assign(cells.size(), false);
    for (size_t i = 0; i < cells.size(); ++i) {
      const Key* best = nullptr;
      std::string folded = base::Fold(cells[i]);
      for (const Key& k : keys_) {
        std::string_view a = k.alias;
        // A heading may go on after the alias, but only with a blank or a bracket: "gia (vnd)"
        // matches "gia", "giam gia" does not.
        bool match = folded == a || (folded.size() > a.size() && folded.compare(0, a.size(), a) == 0 &&
                                     (folded[a.size()] == ' ' || folded[a.size()] == '('));
        // The longest alias wins: "gia toi thieu" also begins with "gia ", but 13 characters beat
        // 3, so it is the minimum price and not the price.
        if (match && (!best || std::string_view(best->alias).size() < a.size())) best = &k;
      }
      // The leftmost column keeps a key. With "Giá" already found, "Giá GrabFood" matches "gia"
      // too but stays untaken, which is what lets DishSheet read it as a channel; the plain price
      // column must therefore stand to its left.
      if (best && !col_.count(best->key)) {
        col_[best->key] = i;
        taken_[i] = true;
      }
    }
  }
  bool has(const char* key) const { return col_.count(key) > 0; }
  bool taken(size_t i) const { return taken_[i]; }
  const std::vector<std::string>& header() const { return cells_; }

  // The cell of the key's column as CleanLine leaves it; empty when there is none.
  std::string cell(const std::vector<std::string>& row, const char* key) const {
    auto it = col_.find(key);
    if (it == col_.end()) return "";
    return at(row, it->second);
  }
  static std::string at(const std::vector<std::string>& row, size_t i) {
    return i < row.size() ? base::CleanLine(row[i]) : std::string();
  }

 private:
  const std::vector<Key>& keys_;
  std::vector<std::string> cells_;
  std::vector<bool> taken_;
  std::map<std::string, size_t> col_;
};

class DishSheet {
 public:
  explicit DishSheet(File& f) : f_(f), cols_(kDishKeys) {}

  void row(int number, const std::vector<std::string>& cells) {
    if (stopped_ || isBlank(cells)) return;
    if (!header_) {
      header_ = number;
      header(cells);
      return;
    }
    f_.items.push_back(item(number, cells));
  }

  void finish() {
    // header_ is still 0 only if no non-blank row came, which relies on row numbers starting above
    // 0.
    if (!header_) f_.errors.push_back("Sheet “Món” không có dữ liệu");
  }

 private:
  void header(const std::vector<std::string>& cells) {
    cols_.set(cells);
    const std::pair<const char*, const char*> required[] = {{"cat", "Danh mục"}, {"name", "Tên món"}, {"price", "Giá"}};
    for (const auto& [key, label] : required)
      if (!cols_.has(key))
        f_.errors.push_back(std::string("Thiếu cột “") + label + "” trong sheet Món (dòng tiêu đề " +
                            std::to_string(header_) + ")");
    // The missing columns are all listed before the sheet stops. The test takes the whole error
    // list, so that list must be empty when the dish sheet starts.
    if (!f_.errors.empty()) {
      stopped_ = true;
      return;
    }
    // An absent column and an empty cell give the same row values; these flags keep the two apart.
    f_.has_station = cols_.has("station");
    f_.has_groups = cols_.has("groups");
    f_.has_hidden = cols_.has("hidden");
    f_.has_pricing = cols_.has("mode");
    for (size_t i = 0; i < cells.size(); ++i) {
      if (cols_.taken(i)) continue;
      std::string h = base::CleanLine(cells[i]);
      if (!base::Fold(h).starts_with("gia ")) continue;
      // The channel is what follows the first blank: "Giá GrabFood" names GrabFood.
      size_t cut = 0;
      // Walks the original heading, not the folded one, so the name keeps its capitals and
      // accents. An empty result of CutRunes also ends the loop.
      while (cut < h.size() && !base::TrimSpace(base::CutRunes(std::string_view(h).substr(cut), 1)).empty())
        cut += base::CutRunes(std::string_view(h).substr(cut), 1).size();
      std::string name(base::TrimSpace(std::string_view(h).substr(cut)));
      if (name.empty() || channelCol_.count(name)) continue;
      if (base::RuneCount(name) > kMaxChannelNameRunes) {
        f_.errors.push_back("Cột “" + h + "”: tên kênh quá dài (tối đa " + std::to_string(kMaxChannelNameRunes) +
                            " ký tự)");
        continue;
      }
      // Both are filled together: item() looks up each name of channels in this map with [], which
      // would quietly give column 0 for an unknown name.
      channelCol_[name] = i;
      f_.channels.push_back(name);
    }
  }

  // Reads the whole row even when cells are wrong: each problem adds a text to errors and the row
  // is still returned, so one pass shows the problems of a row together.
  ItemRow item(int number, const std::vector<std::string>& cells) {
    ItemRow r;
    r.row = number;
    auto& errs = r.errors;
    r.category = base::CollapseSpace(cols_.cell(cells, "cat"));
    r.name = base::CollapseSpace(cols_.cell(cells, "name"));
    if (r.category.empty()) errs.push_back("Thiếu danh mục");
    else if (tooLong(r.category)) errs.push_back("Tên danh mục quá dài (tối đa 80 ký tự)");
    if (r.name.empty()) errs.push_back("Thiếu tên món");
    else if (tooLong(r.name)) errs.push_back("Tên món quá dài (tối đa 80 ký tự)");

    std::string price = cols_.cell(cells, "price");
    if (price.empty()) {
      errs.push_back("Thiếu giá");
    } else if (Price p = ParsePrice(price); !p.ok()) {
      errs.push_back(capitalFirst(p.error));
    } else if (p.value < 0) {
      // ParsePrice accepts a minus sign, so the range is checked here; a value out of range leaves
      // price at its default.
      errs.push_back("Giá không được âm");
    } else if (p.value > kMaxPrice) {
      errs.push_back("Giá phải từ 0 đến 100.000.000đ");
    } else {
      r.price = p.value;
    }

    std::string station = base::Fold(cols_.cell(cells, "station"));
    if (station.empty()) {
    } else if (in(station, {"bar", "pha che", "do uong", "quay bar"})) {
      r.station = "bar";
    } else if (in(station, {"bep", "do an", "nha bep", "kitchen"})) {
      r.station = "kitchen";
    } else if (in(station, {"khong in", "none"})) {
      // Written by the export for dishes that print no ticket.
      r.station = "none";
    } else {
      errs.push_back("Khu chế biến phải là “bar” hoặc “bếp”");
    }

    std::string groups = cols_.cell(cells, "groups");
    size_t start = 0;
    // Runs one step past the end so that the last name is stored too: "A, B;;C" gives A, B and C,
    // the empty piece being dropped. The marks are ASCII, so byte steps cannot split a letter.
    for (size_t i = 0; i <= groups.size(); ++i) {
      if (i < groups.size() && groups[i] != ',' && groups[i] != ';' && groups[i] != '\n') continue;
      std::string g(base::TrimSpace(std::string_view(groups).substr(start, i - start)));
      if (!g.empty()) r.groups.push_back(std::move(g));
      start = i + 1;
    }

    r.hidden = yes(cols_.cell(cells, "hidden"));

    std::string mode = base::Fold(cols_.cell(cells, "mode"));
    // The empty string is in the list, so a missing column or an empty cell means a fixed price.
    if (in(mode, {"", "fixed", "co dinh", "gia co dinh"})) r.price_mode = "fixed";
    else if (in(mode, {"kg", "can", "can ky", "weight", "theo kg", "theo can"})) r.price_mode = "weight";
    else if (in(mode, {"nhap", "open", "nhap gia", "thoi gia", "gia thoi gia"})) r.price_mode = "open";
    else errs.push_back("Cách tính giá phải là “cố định”, “cân” hoặc “nhập giá”");

    std::string unitCell = cols_.cell(cells, "unit"), unit;
    // Drops blanks inside the unit as well, so "100 g" compares as "100g". If CutRunes gives
    // nothing, one byte is taken, so the loop still moves on.
    for (size_t i = 0; i < unitCell.size();) {
      std::string_view cp = base::CutRunes(std::string_view(unitCell).substr(i), 1);
      if (cp.empty()) cp = std::string_view(unitCell).substr(i, 1);
      if (!base::TrimSpace(cp).empty()) unit.append(cp);
      i += cp.size();
    }
    unit = base::Fold(unit);
    if (unit.empty() || unit == "kg") r.weight_unit = "kg";
    else if (unit == "100g" || unit == "lang") r.weight_unit = "100g";
    else errs.push_back("Đơn vị cân phải là “kg” hoặc “100g”");

    for (const auto& ch : f_.channels) {
      std::string cell = Columns::at(cells, channelCol_[ch]);
      if (cell.empty()) {
        // -1 stands for an empty cell, as 0 is a valid price. An unreadable price gets no entry,
        // only an error.
        r.channel_prices[ch] = -1;
        continue;
      }
      Price p = ParsePrice(cell);
      if (p.ok() && p.value >= 0 && p.value <= kMaxPrice) r.channel_prices[ch] = p.value;
      else errs.push_back("Giá " + ch + " không hợp lệ");
    }

    std::string minPrice = cols_.cell(cells, "minprice");
    if (!minPrice.empty()) {
      Price p = ParsePrice(minPrice);
      if (!p.ok() || p.value < 0 || p.value > kMaxPrice) errs.push_back("Giá tối thiểu không hợp lệ");
      else r.min_price = p.value;
    }

    if (!r.category.empty() && !r.name.empty()) {
      // The 0x1F byte keeps the two parts apart; without it "ab" with "c" and "a" with "bc" would
      // share a key. emplace keeps the first row number, so a third copy also points to the first.
      std::string key = base::Fold(r.category) + '\x1f' + base::Fold(r.name);
      auto [it, fresh] = firstRow_.emplace(key, number);
      if (!fresh) errs.push_back("Trùng với dòng " + std::to_string(it->second) + " (cùng danh mục và tên món)");
    }
    return r;
  }

  File& f_;
  Columns cols_;
  int header_ = 0;
  bool stopped_ = false;
  std::map<std::string, size_t> channelCol_;
  std::map<std::string, int> firstRow_;
};

// Works like DishSheet, but has no finish(): an option sheet without rows is no error. Its maps
// carry what is known of a group from row to row, so the checks depend on the row order.
class OptionSheet {
 public:
  explicit OptionSheet(File& f) : f_(f), cols_(kOptionKeys) {}

  void row(int number, const std::vector<std::string>& cells) {
    if (stopped_ || isBlank(cells)) return;
    if (!header_) {
      header_ = true;
      cols_.set(cells);
      const std::pair<const char*, const char*> required[] = {{"group", "Nhóm"}, {"option", "Tuỳ chọn"}};
      for (const auto& [key, label] : required)
        if (!cols_.has(key)) {
          f_.errors.push_back(std::string("Thiếu cột “") + label + "” trong sheet Tuỳ chọn");
          // Set here and not from the error list, which may already hold texts of the dish sheet.
          stopped_ = true;
        }
      return;
    }
    f_.options.push_back(option(number, cells));
  }

 private:
  OptionRow option(int number, const std::vector<std::string>& cells) {
    OptionRow r;
    r.row = number;
    auto& errs = r.errors;
    r.required = yes(cols_.cell(cells, "required"));
    r.group = base::CollapseSpace(cols_.cell(cells, "group"));
    r.option = base::CollapseSpace(cols_.cell(cells, "option"));
    if (r.group.empty()) errs.push_back("Thiếu tên nhóm");
    else if (tooLong(r.group)) errs.push_back("Tên nhóm tuỳ chọn quá dài (tối đa 80 ký tự)");
    if (r.option.empty()) errs.push_back("Thiếu tên tuỳ chọn");
    else if (tooLong(r.option)) errs.push_back("Tên lựa chọn quá dài (tối đa 80 ký tự)");

    std::string kind = base::Fold(cols_.cell(cells, "kind"));
    if (kind.empty()) {
    } else if (in(kind, {"1", "mot", "chon 1", "single"})) {
      r.kind = "1";
    } else if (in(kind, {"n", "nhieu", "multi", "chon nhieu"})) {
      r.kind = "nhiều";
    } else {
      errs.push_back("Kiểu phải là “1” hoặc “nhiều”");
    }

    std::string delta = cols_.cell(cells, "delta");
    if (!delta.empty()) {
      Price p = ParsePrice(delta);
      if (!p.ok()) errs.push_back("Giá thêm: " + p.error);
      else if (p.value < -kMaxDelta || p.value > kMaxDelta) errs.push_back("Giá thêm không hợp lệ");
      else r.delta = p.value;
    }

    std::string group = r.group.empty() ? "" : base::Fold(r.group);
    // The first kind stated for a group binds its later rows; a row whose kind is empty is not
    // compared.
    if (!r.kind.empty() && !r.group.empty()) {
      auto [it, fresh] = kind_.emplace(group, r.kind);
      if (!fresh && it->second != r.kind) errs.push_back("Kiểu khác với dòng trước của nhóm “" + r.group + "”");
    }
    if (!r.group.empty() && !r.option.empty()) {
      auto [it, fresh] = firstRow_.emplace(group + '\x1f' + base::Fold(r.option), number);
      // Only distinct options are counted. The row that goes over kMaxOptions and the distinct
      // ones after it in that group each get the error.
      if (!fresh) errs.push_back("Trùng tuỳ chọn với dòng " + std::to_string(it->second));
      else if (++options_[group] > kMaxOptions) errs.push_back("Tối đa 50 lựa chọn");
    }
    return r;
  }

  File& f_;
  Columns cols_;
  bool header_ = false;
  bool stopped_ = false;
  std::map<std::string, std::string> kind_;
  std::map<std::string, int> firstRow_;
  std::map<std::string, int> options_;
};

// Cuts cells to their first 500 code points and stops the parse at a non-blank row past the limit.
template <class Sheet>
RowSink sinkFor(Sheet& sheet) {
  return [&sheet](int number, std::vector<std::string>& cells) {
    // ValidUTF8 comes first, as the byte cap of the CSV reader may have cut a letter in half.
    // CutRunes gives a view of that temporary, so the copy into a string has to be made in the
    // same expression.
    for (auto& c : cells) c = std::string(base::CutRunes(base::ValidUTF8(c), kMaxCellRunes));
    if (isBlank(cells)) return;
    // Checked after the blank test, so empty rows past the limit are ignored.
    if (number > kMaxRows) throw ParseError(kTooManyRows);
    sheet.row(number, cells);
  };
}

std::string extension(std::string_view name) {
  auto sep = name.find_last_of("/\\");
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || (sep != std::string_view::npos && dot < sep)) return "";
  return std::string(name.substr(dot));
}

}  // namespace

// Counts rows, not errors: a row with three errors adds 1. Errors of a whole sheet are not
// included.
int File::ErrorRows() const {
  int n = 0;
  for (const auto& r : items) n += !r.errors.empty();
  for (const auto& r : options) n += !r.errors.empty();
  return n;
}

void to_json(nlohmann::json& j, const ItemRow& r) {
  j = nlohmann::json{{"row", r.row},       {"category", r.category},      {"name", r.name},
                     {"price", r.price},   {"station", r.station},        {"groups", r.groups},
                     {"hidden", r.hidden}, {"price_mode", r.price_mode},   {"weight_unit", r.weight_unit},
                     {"min_price", r.min_price}, {"errors", r.errors}};
  if (!r.channel_prices.empty()) j["channel_prices"] = r.channel_prices;
}

void to_json(nlohmann::json& j, const OptionRow& r) {
  j = nlohmann::json{{"row", r.row},       {"group", r.group},   {"kind", r.kind},    {"required", r.required},
                     {"option", r.option}, {"delta", r.delta},   {"errors", r.errors}};
}

void to_json(nlohmann::json& j, const File& f) {
  j = nlohmann::json{{"items", f.items}, {"options", f.options}, {"errors", f.errors}};
}

File Parse(std::string_view filename, std::string_view bytes) {
  File f;
  DishSheet dishes(f);
  // Every other extension, or none, is opened as a workbook. A CSV file holds dishes only.
  if (base::EqualsIgnoreCase(extension(filename), ".csv")) {
    ReadCSV(bytes, sinkFor(dishes));
    dishes.finish();
    return f;
  }
  std::unique_ptr<Workbook> wb;
  try {
    wb = Workbook::Open(bytes, kUnpackLimit, kUnpackLimit);
  } catch (const std::exception& e) {
    throw ParseError(std::string("không mở được file Excel (.xlsx): ") + e.what());
  }
  const auto& names = wb->SheetNames();
  std::optional<size_t> dish, option;
  for (size_t i = 0; i < names.size(); ++i) {
    std::string n = base::Fold(names[i]);
    // The first sheet with a dish name is taken, but the last with an option name; with no dish
    // name at all, sheet 0 is read as dishes.
    if (!dish && in(n, {"mon", "menu", "thuc don"})) dish = i;
    if (in(n, {"options", "tuy chon", "tuy chon them"})) option = i;
  }
  try {
    // Dishes go first: an error left by the option sheet would make DishSheet::header stop.
    wb->Rows(dish.value_or(0), sinkFor(dishes));
    dishes.finish();
    if (option) {
      OptionSheet options(f);
      wb->Rows(*option, sinkFor(options));
    }
  } catch (const ParseError&) {
    throw;
  } catch (const std::exception& e) {
    // Any other std::exception from reading the sheets becomes a ParseError too, so the caller
    // handles one type; the rows read so far are lost with f.
    throw ParseError(e.what());
  }
  return f;
}

}  // namespace brimvex::menuio
