#pragma once
// The shared look of every workbook export: a title in A1, a styled header row 3, data from row 4,
// money columns as "#,##0", an optional total row and frozen header rows.
// The workbook library stays inside workbook.cpp.
#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>


namespace brimvex::workbook {

// One cell value: empty, text, number, or a formula with the value it shows (the library does not
// calculate formulas, so readers see the cached value).
struct XCell {
  enum class Kind { kEmpty, kText, kNumber, kFormula };
  Kind kind = Kind::kEmpty;
  std::string text;  // the text, or the formula ("=SUM(B4:B9)")
  double number = 0;

  XCell() = default;
  XCell(std::string s) : kind(Kind::kText), text(std::move(s)) {}
  XCell(const char* s) : kind(Kind::kText), text(s) {}
  template <std::integral T>
  XCell(T v) : kind(Kind::kNumber), number(double(v)) {}
  XCell(double v) : kind(Kind::kNumber), number(v) {}
  static XCell Formula(std::string formula, double cached) {
    XCell c;
    c.kind = Kind::kFormula;
    c.text = std::move(formula);
    c.number = cached;
    return c;
  }
};

using XRow = std::vector<XCell>;

// The look of one cell of a free-form sheet. `kind` picks one of the shared styles, which then
// stands alone; otherwise the fields combine.
struct XStyle {
  enum class Kind { kOwn, kHead, kMoney, kTotal, kTotMoney };
  Kind kind = Kind::kOwn;
  bool bold = false;
  bool italic = false;
  double size = 0;     // font points; 0 keeps the default
  uint32_t color = 0;  // font colour 0xRRGGBB; 0 keeps the default
  uint32_t fill = 0;   // solid background 0xRRGGBB; 0 for none
  bool center = false;
  bool wrap = false;
  bool top = false;    // aligned to the top of the cell
  bool money = false;  // "#,##0"

  static XStyle Shared(Kind k) {
    XStyle s;
    s.kind = k;
    return s;
  }
};

// Printing of a free-form sheet; header and footer in the spreadsheet's own codes ("&C", "&P").
struct XPage {
  std::string header;
  std::string footer;
  bool portrait = true;
  bool fit_width = true;  // one page wide, as many pages tall as needed
};

// A workbook being built. Rows and columns count from 1; column 1 is A.
class XLSX {
 public:
  XLSX();  // a new workbook with the five styles (title, head, money, total, totMoney)
  ~XLSX();
  XLSX(XLSX&&) noexcept;
  XLSX& operator=(XLSX&&) noexcept;

  // Adds one titled table sheet (`first` names the workbook's first sheet) and returns the first
  // row after the data, where a total row may go. widths are in characters, per column from A.
  int sheet(const std::string& name, bool first, const std::string& title, const std::vector<std::string>& headers,
            const std::vector<double>& widths, const std::vector<XRow>& rows, const std::vector<int>& money_cols);
  // Writes a total row on the named sheet: values from column A with a top border, money columns
  // formatted as money.
  void totalRow(const std::string& sheet, int row, const XRow& values, const std::vector<int>& money_cols);
  // Adds an empty sheet for cells put one by one (a form rather than a table).
  void formSheet(const std::string& name, const std::vector<double>& widths);
  // Puts one value on a form sheet; row and col count from 1.
  void put(const std::string& sheet, int row, int col, const XCell& value, const XStyle& style = {});
  // Merges columns first..last of a row into one cell holding the value.
  void merge(const std::string& sheet, int row, int first, int last, const XCell& value, const XStyle& style = {});
  void rowHeight(const std::string& sheet, int row, double points);
  // Freezes the rows above `row` and the columns left of `col` (both from 1) of a form sheet.
  void freeze(const std::string& sheet, int row, int col);
  void page(const std::string& sheet, const XPage& page);
  // The finished workbook file. Ends the workbook: later calls return the same bytes and later
  // sheets are lost. Throws when the workbook cannot be written (a bad sheet name included).
  std::string bytes();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A new workbook with the five styles.
XLSX newXLSX();

}  // namespace brimvex::workbook
