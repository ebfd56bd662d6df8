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
