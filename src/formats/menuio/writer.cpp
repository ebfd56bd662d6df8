/*
 * Turns menu data into the bytes of an .xlsx workbook by way of a temporary folder on disk. Book
 * owns that folder and the library's workbook, writeSheets fills the dish and option sheets, and
 * Book::bytes closes the workbook, reads the file back and removes the folder. ExportWith and
 * Template share writeSheets, so real exports and the template have the same columns. Sheets must
 * be filled before bytes is called, because closing frees the workbook; a throw on the way leaves
 * the cleanup to Book's destructor.
 */
#include "formats/menuio/writer.h"

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include <stdlib.h>
#include <xlsxwriter.h>

#include "base/files.h"

namespace brimvex::menuio {

namespace fs = std::filesystem;

namespace {

// The library writes to a file: it goes to a private folder (0700) that is removed afterwards.
class Book {
 public:
  Book() {
    // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable string; it then
    // holds the real folder name.
    std::string pattern = (fs::temp_directory_path() / "brimvex-menu-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), "menu workbook folder");
    dir_ = pattern;
    file_ = dir_ + "/menu.xlsx";
    lxw_workbook_options options{};
    // The library's own scratch files go into the same folder, so removing it takes them along.
    options.tmpdir = dir_.data();
    wb_ = workbook_new_opt(file_.c_str(), &options);
    if (!wb_) {
      // A constructor that throws gets no destructor call, so the folder has to be removed here.
      removeDir();
      throw std::runtime_error("menu workbook: cannot create");
    }
  }
  ~Book() {
    // Still set only when bytes was not reached, for example after a failed write; the workbook is
    // then freed without producing a file.
    if (wb_) lxw_workbook_free(wb_);
    removeDir();
  }
  // A copy would free the same workbook and delete the same folder twice.
  Book(const Book&) = delete;
  Book& operator=(const Book&) = delete;

  lxw_workbook* wb() { return wb_; }

  // The library returns null for a name it refuses, such as a duplicate or one that is too long.
  // The sheet belongs to the workbook and must not be freed by the caller.
  lxw_worksheet* sheet(const char* name) {
    lxw_worksheet* ws = workbook_add_worksheet(wb_, name);
    if (!ws) throw std::runtime_error(std::string("menu workbook: cannot add sheet ") + name);
    return ws;
  }

  // Ends the workbook and returns the file's bytes.
  std::string bytes() {
    lxw_error err = workbook_close(wb_);  // frees the workbook whatever the outcome
    // Cleared before the error is checked, since the throw below still runs the destructor, which
    // would free the workbook again.
    wb_ = nullptr;
    if (err != LXW_NO_ERROR) throw std::runtime_error(std::string("menu workbook: ") + lxw_strerror(err));
    std::string data = base::ReadFile(file_);
    removeDir();
    return data;
  }

 private:
  // Can be called repeatedly: the empty dir_ marks the folder as gone. Failures go into ec instead
  // of being thrown, because the destructor calls this too.
  void removeDir() {
    if (dir_.empty()) return;
    std::error_code ec;
    fs::remove_all(dir_, ec);
    dir_.clear();
  }

  std::string dir_;
  std::string file_;
  lxw_workbook* wb_ = nullptr;
};

void check(lxw_error err) {
  if (err != LXW_NO_ERROR) throw std::runtime_error(std::string("menu workbook: ") + lxw_strerror(err));
}

// An empty text without a format writes no cell at all; with a format it still becomes a blank
// styled cell.
void text(lxw_worksheet* ws, int row, int col, const std::string& s, lxw_format* f = nullptr) {
  if (s.empty() && !f) return;
  check(worksheet_write_string(ws, lxw_row_t(row), lxw_col_t(col), s.c_str(), f));
}

void number(lxw_worksheet* ws, int row, int col, int64_t v, lxw_format* f = nullptr) {
  check(worksheet_write_number(ws, lxw_row_t(row), lxw_col_t(col), double(v), f));
}

// Gives the words the guide sheet tells people to type. A value not listed here becomes an empty
// cell, which reads as following the category.
std::string stationLabel(const std::string& s) {
  if (s == "bar") return "bar";
  if (s == "kitchen") return "bếp";
  // An empty cell means "follow the category", so a dish that prints nowhere says so.
  if (s == "none") return "không in";
  return "";
}

// "fixed" falls through to an empty cell, which the guide defines as a fixed price.
std::string modeLabel(const std::string& m) {
  if (m == "weight") return "cân";
  if (m == "open") return "nhập giá";
  return "";
}

std::string joined(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& s : v) out += (out.empty() ? "" : ", ") + s;
  return out;
}

void writeSheets(Book& book, const std::vector<ExportItem>& items, const std::vector<ExportGroup>& groups,
                 const std::vector<std::string>& channels) {
  lxw_worksheet* dish = book.sheet("Món");
  lxw_worksheet* opts = book.sheet("Tuỳ chọn");

  lxw_format* head = workbook_add_format(book.wb());
  format_set_bold(head);
  format_set_pattern(head, LXW_PATTERN_SOLID);
  format_set_bg_color(head, 0xE2E8F0);
  lxw_format* money = workbook_add_format(book.wb());
  // Affects the display alone: 25000 shows as 25,000 while the cell keeps the number.
  format_set_num_format(money, "#,##0");

  std::vector<std::string> headers = {"Danh mục",
                                      "Tên món",
                                      "Giá",
                                      "Khu chế biến (bar/bếp)",
                                      "Nhóm tuỳ chọn",
                                      "Ẩn (x)",
                                      "Cách tính giá (cố định/cân/nhập giá)",
                                      "Đơn vị cân (kg/100g)",
                                      "Giá tối thiểu"};
  // Channel columns follow the nine fixed ones, so the first is at index 9; the price loop below
  // relies on that offset.
  for (const auto& ch : channels) headers.push_back("Giá " + ch);
  check(worksheet_set_row(dish, 0, LXW_DEF_ROW_HEIGHT, head));
  for (size_t c = 0; c < headers.size(); ++c) text(dish, 0, int(c), headers[c], head);

  int row = 1;
  for (const auto& it : items) {
    text(dish, row, 0, it.category);
    text(dish, row, 1, it.name);
    number(dish, row, 2, it.price, money);
    text(dish, row, 3, stationLabel(it.station));
    text(dish, row, 4, joined(it.groups));
    text(dish, row, 5, it.hidden ? "x" : "");
    text(dish, row, 6, modeLabel(it.price_mode));
    // The unit is left out for dishes not sold by weight, even if the item carries one.
    text(dish, row, 7, it.price_mode == "weight" ? it.weight_unit : "");
    if (it.min_price > 0) number(dish, row, 8, it.min_price);
    for (size_t c = 0; c < channels.size(); ++c) {
      // A channel without its own price stays blank, while a stored 0 is written. The third
      // channel (c = 2) lands in column 11.
      auto p = it.channel_prices.find(channels[c]);
      if (p != it.channel_prices.end()) number(dish, row, 9 + int(c), p->second);
    }
    ++row;
  }
  // One width per fixed column; adding a fixed header means changing this array, both 9s and the
  // channel offset. Channel columns keep the default width.
  const double dishWidths[] = {18, 28, 12, 22, 28, 8, 30, 18, 14};
  for (int c = 0; c < 9; ++c) check(worksheet_set_column(dish, lxw_col_t(c), lxw_col_t(c), dishWidths[c], nullptr));
  worksheet_freeze_panes(dish, 1, 0);

  const char* optHeaders[] = {"Nhóm", "Kiểu (1/nhiều)", "Bắt buộc (x)", "Tuỳ chọn", "Giá thêm"};
  check(worksheet_set_row(opts, 0, LXW_DEF_ROW_HEIGHT, head));
  for (int c = 0; c < 5; ++c) text(opts, 0, c, optHeaders[c], head);
  row = 1;
  for (const auto& g : groups) {
    for (size_t i = 0; i < g.options.size(); ++i) {
      text(opts, row, 0, g.name);
      // Kind and required flag describe the group, so they stand on its first row and stay blank
      // on the rest. A group without options gets no row.
      if (i == 0) {
        text(opts, row, 1, g.multi ? "nhiều" : "1");
        text(opts, row, 2, g.required ? "x" : "");
      }
      text(opts, row, 3, g.options[i].name);
      number(opts, row, 4, g.options[i].delta);
      ++row;
    }
  }
  const double optWidths[] = {16, 15, 13, 22, 12};
  for (int c = 0; c < 5; ++c) check(worksheet_set_column(opts, lxw_col_t(c), lxw_col_t(c), optWidths[c], nullptr));
}

}  // namespace

std::string ExportWith(const std::vector<ExportItem>& items, const std::vector<ExportGroup>& groups,
                       const std::vector<std::string>& channels) {
  Book book;
  writeSheets(book, items, groups, channels);
  return book.bytes();
}

std::string Template() {
  auto dish = [](const char* cat, const char* name, int64_t price, const char* station,
                 std::vector<std::string> groups) {
    ExportItem it;
    it.category = cat;
    it.name = name;
    it.price = price;
    it.station = station;
    it.groups = std::move(groups);
    // Leaves the pricing column blank in the samples.
    it.price_mode = "fixed";
    return it;
  };
  std::vector<ExportItem> items = {
      dish("Cà phê", "Cà phê sữa", 25000, "bar", {"Đường", "Đá"}),
      dish("Cà phê", "Bạc xỉu", 29000, "bar", {"Size", "Đường", "Đá"}),
      dish("Đồ ăn", "Bánh mì ốp la", 30000, "kitchen", {}),
  };
  std::vector<ExportGroup> groups = {
      {"Size", false, true, {{"M", 0}, {"L", 5000}}},
      {"Đường", false, false, {{"Ít đường", 0}, {"Không đường", 0}}},
      {"Đá", false, false, {{"Ít đá", 0}, {"Không đá", 0}}},
      {"Topping", true, false, {{"Trân châu", 7000}, {"Kem cheese", 10000}}},
  };
  Book book;
  // With no channels, the template's dish sheet has just the nine fixed columns.
  writeSheets(book, items, groups, {});
  lxw_worksheet* guide = book.sheet("Hướng dẫn");
  const char* lines[] = {
      "CÁCH NHẬP THỰC ĐƠN",
      "1. Sheet “Món”: mỗi dòng một món. Danh mục, Tên món và Giá là bắt buộc.",
      "2. Giá ghi 35000, 35.000, 35,000 hoặc 35k đều được.",
      "3. Khu chế biến: “bar” (đồ uống) hoặc “bếp” (đồ ăn). Để trống = theo danh mục.",
      "4. Nhóm tuỳ chọn: tên các nhóm ở sheet “Tuỳ chọn”, cách nhau bằng dấu phẩy (VD: Size, Đường, Đá).",
      "5. Ẩn: ghi x để ẩn món khỏi thực đơn (vẫn giữ trong dữ liệu).",
      "6. Sheet “Tuỳ chọn”: mỗi dòng một lựa chọn. Kiểu: 1 = chọn một, nhiều = chọn nhiều. Bắt buộc: x = khách phải "
      "chọn.",
      "7. Món trùng danh mục + tên (không phân biệt hoa thường, dấu) sẽ được CẬP NHẬT giá; món mới sẽ được THÊM. Món "
      "không có trong file giữ nguyên.",
      "8. Đổi giá không làm thay đổi các hoá đơn cũ.",
      "9. Cách tính giá: để trống = giá cố định; “cân” = Giá là giá 1 kg (hoặc 100 g nếu Đơn vị cân = 100g), thu ngân "
      "nhập cân nặng; “nhập giá” = thu ngân gõ giá lúc bán (hải sản, thời giá).",
      "10. Giá tối thiểu (món nhập giá): bán dưới giá này cần PIN chủ quán.",
  };
  // The count must match the array: a title and ten points, where some points are split over two
  // adjacent literals.
  for (int i = 0; i < 11; ++i) text(guide, i, 0, lines[i]);
  check(worksheet_set_column(guide, 0, 0, 110, nullptr));
  return book.bytes();
}

}  // namespace brimvex::menuio
