/*
 * Builds a spreadsheet with libxlsxwriter in a private temporary folder and hands the finished
 * file back as bytes. Sheets are added first and then addressed by name; cell writes go through
 * putCell, which takes the library's 0-based positions, so the public methods subtract one from
 * their rows and columns. Looks come from five shared formats or from a cache of formats built on
 * demand. A recorded failure stays silent while building goes on and is thrown by bytes(), which
 * also closes the workbook; after that the other methods change nothing.
 */
#include "formats/workbook/xlsx.h"

#include <stdlib.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <map>
#include <tuple>
#include <stdexcept>
#include <system_error>

#include "base/files.h"

namespace brimvex::workbook {

namespace fs = std::filesystem;

// Owns the folder, the workbook and, through the workbook, every format: the format pointers are
// released with wb and must not be used once it is closed.
struct XLSX::Impl {
  fs::path dir;  // private folder (0700) for the file and the library's own temporary files
  std::string file;
  std::string tmpdir;
  lxw_workbook* wb = nullptr;
  lxw_format* title = nullptr;
  lxw_format* head = nullptr;
  lxw_format* money = nullptr;
  lxw_format* total = nullptr;
  lxw_format* totMoney = nullptr;
  // Formats built for kOwn styles, keyed by every XStyle field except kind, so cells of equal look
  // share one format object.
  std::map<std::tuple<bool, bool, double, uint32_t, uint32_t, bool, bool, bool, bool>, lxw_format*> own;
  bool closed = false;
  std::string result;
  std::string error;  // the first failure that the final write must report

  Impl() {
    std::string pattern = (fs::temp_directory_path() / "brimvex-xlsx-XXXXXX").string();
    // mkdtemp fills in the X characters in place, so it needs the writable string, which then
    // holds the real folder name.
    if (!mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), "workbook folder");
    dir = pattern;
    tmpdir = dir.string();
    file = (dir / "book.xlsx").string();
    lxw_workbook_options options{};
    options.tmpdir = tmpdir.data();
    wb = workbook_new_opt(file.c_str(), &options);
    if (!wb) {
      // A constructor that throws gets no destructor call, so the folder is removed here.
      removeDir();
      throw std::runtime_error("workbook: cannot create");
    }
    title = workbook_add_format(wb);
    format_set_bold(title);
    format_set_font_size(title, 14);
    head = workbook_add_format(wb);
    format_set_pattern(head, LXW_PATTERN_SOLID);
    format_set_bg_color(head, 0xE2E8F0);
    format_set_bottom(head, LXW_BORDER_THIN);
    format_set_bottom_color(head, 0x64748B);
    format_set_text_wrap(head);
    format_set_align(head, LXW_ALIGN_VERTICAL_CENTER);
    money = workbook_add_format(wb);
    format_set_num_format(money, "#,##0");
    total = workbook_add_format(wb);
    format_set_top(total, LXW_BORDER_THIN);
    format_set_top_color(total, 0x64748B);
    totMoney = workbook_add_format(wb);
    format_set_num_format(totMoney, "#,##0");
    format_set_top(totMoney, LXW_BORDER_THIN);
    format_set_top_color(totMoney, 0x64748B);
  }

  ~Impl() {
    // workbook_close already frees the workbook, so it is freed here only when bytes() never ran;
    // in that case no file is written.
    if (wb && !closed) lxw_workbook_free(wb);
    removeDir();
  }

  // Turns a style into a library format. The shared kinds return at once and ignore the other
  // fields; a kOwn style is looked up in the cache and built on first use.
  lxw_format* format(const XStyle& s) {
    switch (s.kind) {
      case XStyle::Kind::kHead: return head;
      case XStyle::Kind::kMoney: return money;
      case XStyle::Kind::kTotal: return total;
      case XStyle::Kind::kTotMoney: return totMoney;
      case XStyle::Kind::kOwn: break;
    }
    auto key = std::make_tuple(s.bold, s.italic, s.size, s.color, s.fill, s.center, s.wrap, s.top, s.money);
    // A style with all fields at their defaults needs no format; null tells the library to use its
    // own default look.
    if (key == decltype(key){}) return nullptr;
    // One emplace serves as lookup and insertion: a new key gets a null placeholder that the last
    // line replaces with the finished format, while a known key returns the format made earlier.
    auto [it, fresh] = own.emplace(key, nullptr);
    if (!fresh) return it->second;
    lxw_format* f = workbook_add_format(wb);
    if (s.bold) format_set_bold(f);
    if (s.italic) format_set_italic(f);
    if (s.size > 0) format_set_font_size(f, s.size);
    if (s.color) format_set_font_color(f, s.color);
    if (s.fill) {
      format_set_pattern(f, LXW_PATTERN_SOLID);
      format_set_bg_color(f, s.fill);
    }
    if (s.center) format_set_align(f, LXW_ALIGN_CENTER);
    if (s.wrap) format_set_text_wrap(f);
    // Top wins over the vertical half of centring: with both center and top set, the text is
    // centred across the cell but sits at its upper edge.
    if (s.top) format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
    else if (s.center) format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
    if (s.money) format_set_num_format(f, "#,##0");
    return it->second = f;
  }

  // The named sheet while the workbook is open; null (with the error kept) otherwise.
  lxw_worksheet* sheet(const std::string& name) {
    if (closed) return nullptr;
    lxw_worksheet* ws = workbook_get_worksheet_by_name(wb, name.c_str());
    if (!ws && error.empty()) error = "workbook: no sheet " + name;
    return ws;
  }

  void removeDir() {
    // The error_code form keeps this from throwing on a file system failure, as the destructor
    // calls it too. A second call after bytes() finds nothing left and does no harm.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

namespace {

// Writes one cell at a 0-based row and column; f may be null for the default look.
void putCell(lxw_worksheet* ws, int row, int col, const XCell& c, lxw_format* f) {
  bool finite = std::isfinite(c.number);
  switch (c.kind) {
    case XCell::Kind::kText:
      worksheet_write_string(ws, row, lxw_col_t(col), c.text.c_str(), f);
      return;
    case XCell::Kind::kNumber:
      // NaN or infinity would make the file unreadable.
      if (finite)
        worksheet_write_number(ws, row, lxw_col_t(col), c.number, f);
      else if (f)
        worksheet_write_blank(ws, row, lxw_col_t(col), f);
      return;
    case XCell::Kind::kFormula:
      // The cached value is stored beside the formula for readers that do not recalculate; NaN or
      // infinity is stored as 0.
      worksheet_write_formula_num(ws, row, lxw_col_t(col), c.text.c_str(), f, finite ? c.number : 0);
      return;
    case XCell::Kind::kEmpty:
      // An empty cell is written only when it has a format, so that its border or fill still
      // shows.
      if (f) worksheet_write_blank(ws, row, lxw_col_t(col), f);
      return;
  }
}

// Money columns count from 1, so callers holding a 0-based column pass c + 1.
bool isMoney(const std::vector<int>& cols, int col) { return std::find(cols.begin(), cols.end(), col) != cols.end(); }

// The highest money column, or 0 for an empty list. Callers use it to widen short rows: a row of 2
// cells with money columns 3 and 5 is treated as 5 columns wide.
int lastMoney(const std::vector<int>& cols) {
  int last = 0;
  for (int c : cols) last = std::max(last, c);
  return last;
}

}  // namespace

XLSX::XLSX() : impl_(std::make_unique<Impl>()) {}
// Defaulted here, where Impl is a complete type, as unique_ptr needs that to delete it. A
// moved-from XLSX has no Impl left and may only be destroyed or assigned to.
XLSX::~XLSX() = default;
XLSX::XLSX(XLSX&&) noexcept = default;
XLSX& XLSX::operator=(XLSX&&) noexcept = default;

XLSX newXLSX() { return XLSX(); }

int XLSX::sheet(const std::string& name, bool first, const std::string& title, const std::vector<std::string>& headers,
                const std::vector<double>& widths, const std::vector<XRow>& rows, const std::vector<int>& money_cols) {
  // Data starts in row 4, so three rows fill 4 to 6 and the result is 7. The same number is
  // returned when the sheet cannot be added, and the caller can carry on until bytes() reports it.
  int next = int(rows.size()) + 4;
  Impl& m = *impl_;
  // The library starts without a default sheet, so the first sheet is simply added under its name.
  (void)first;
  if (m.closed) return next;
  lxw_worksheet* ws = nullptr;
  // Validation also refuses a name the workbook already has, so each sheet name stays unique for
  // the later lookups.
  if (workbook_validate_sheet_name(m.wb, name.c_str()) == LXW_NO_ERROR) ws = workbook_add_worksheet(m.wb, name.c_str());
  if (!ws) {
    if (m.error.empty()) m.error = "workbook: bad sheet name";
    return next;
  }
  worksheet_write_string(ws, 0, 0, title.c_str(), m.title);
  // Index 2 is row 3; row 2 stays blank between title and headers.
  for (size_t i = 0; i < headers.size(); ++i) worksheet_write_string(ws, 2, lxw_col_t(i), headers[i].c_str(), m.head);
  for (size_t i = 0; i < widths.size(); ++i) worksheet_set_column(ws, lxw_col_t(i), lxw_col_t(i), widths[i], nullptr);
  int moneyEnd = lastMoney(money_cols);
  for (size_t r = 0; r < rows.size(); ++r) {
    const XRow& row = rows[r];
    int cols = std::max(int(row.size()), moneyEnd);
    for (int c = 0; c < cols; ++c) {
      lxw_format* f = isMoney(money_cols, c + 1) ? m.money : nullptr;
      putCell(ws, int(r) + 3, c, c < int(row.size()) ? row[c] : XCell(), f);
    }
  }
  // Keeps the title, the blank row and the headers in view while the data scrolls.
  worksheet_freeze_panes(ws, 3, 0);
  return next;
}

// Takes a row counted from 1, such as the one sheet() returned. An unknown sheet is passed over
// here without recording an error, unlike in put.
void XLSX::totalRow(const std::string& sheet, int row, const XRow& values, const std::vector<int>& money_cols) {
  Impl& m = *impl_;
  if (m.closed || row < 1) return;
  lxw_worksheet* ws = workbook_get_worksheet_by_name(m.wb, sheet.c_str());
  if (!ws) return;
  int cols = std::max(int(values.size()), lastMoney(money_cols));
  for (int c = 0; c < cols; ++c) {
    bool money = isMoney(money_cols, c + 1);
    // Past the given values only money columns are written, as bordered blanks. With one value and
    // money column 3, A gets the value, B is skipped and C becomes a blank.
    if (!money && c >= int(values.size())) continue;
    putCell(ws, row - 1, c, c < int(values.size()) ? values[c] : XCell(), money ? m.totMoney : m.total);
  }
}

void XLSX::formSheet(const std::string& name, const std::vector<double>& widths) {
  Impl& m = *impl_;
  if (m.closed) return;
  lxw_worksheet* ws = nullptr;
  if (workbook_validate_sheet_name(m.wb, name.c_str()) == LXW_NO_ERROR) ws = workbook_add_worksheet(m.wb, name.c_str());
  if (!ws) {
    if (m.error.empty()) m.error = "workbook: bad sheet name";
    return;
  }
  for (size_t i = 0; i < widths.size(); ++i) worksheet_set_column(ws, lxw_col_t(i), lxw_col_t(i), widths[i], nullptr);
}

// The sheet is looked up before the position is checked, so an unknown name is recorded even when
// row or col is below 1; a bad position alone writes nothing and records nothing.
void XLSX::put(const std::string& sheet, int row, int col, const XCell& value, const XStyle& style) {
  Impl& m = *impl_;
  lxw_worksheet* ws = m.sheet(sheet);
  if (!ws || row < 1 || col < 1) return;
  putCell(ws, row - 1, col - 1, value, m.format(style));
}

// Needs at least two columns: first 2 and last 4 on row 5 join B5:D5, while last equal to first
// writes nothing, so a single cell goes through put.
void XLSX::merge(const std::string& sheet, int row, int first, int last, const XCell& value, const XStyle& style) {
  Impl& m = *impl_;
  lxw_worksheet* ws = m.sheet(sheet);
  if (!ws || row < 1 || first < 1 || last <= first) return;
  lxw_format* f = m.format(style);
  // The range takes its look from a blank first; the value then fills its first cell.
  worksheet_merge_range(ws, lxw_row_t(row - 1), lxw_col_t(first - 1), lxw_row_t(row - 1), lxw_col_t(last - 1), "", f);
  putCell(ws, row - 1, first - 1, value, f);
}

void XLSX::rowHeight(const std::string& sheet, int row, double points) {
  Impl& m = *impl_;
  lxw_worksheet* ws = m.sheet(sheet);
  if (ws && row >= 1) worksheet_set_row(ws, lxw_row_t(row - 1), points, nullptr);
}

void XLSX::freeze(const std::string& sheet, int row, int col) {
  lxw_worksheet* ws = impl_->sheet(sheet);
  // The arguments name the first cell that scrolls: row 4 with col 1 freezes rows 1 to 3 and no
  // column.
  if (ws && row >= 1 && col >= 1) worksheet_freeze_panes(ws, lxw_row_t(row - 1), lxw_col_t(col - 1));
}

void XLSX::page(const std::string& sheet, const XPage& p) {
  Impl& m = *impl_;
  lxw_worksheet* ws = m.sheet(sheet);
  if (!ws) return;
  // An empty header is left unset. A refused one is recorded only if no earlier failure is, and
  // the remaining page settings are still applied.
  if (!p.header.empty() && worksheet_set_header(ws, p.header.c_str()) != LXW_NO_ERROR && m.error.empty())
    m.error = "workbook: page header too long";
  if (!p.footer.empty() && worksheet_set_footer(ws, p.footer.c_str()) != LXW_NO_ERROR && m.error.empty())
    m.error = "workbook: page footer too long";
  if (p.portrait) worksheet_set_portrait(ws);
  else worksheet_set_landscape(ws);
  worksheet_set_paper(ws, 9);  // A4
  if (p.fit_width) worksheet_fit_to_pages(ws, 1, 0);
}

std::string XLSX::bytes() {
  Impl& m = *impl_;
  if (!m.closed) {
    // Set before closing, so the destructor cannot free the workbook a second time.
    m.closed = true;
    lxw_error err = workbook_close(m.wb);  // frees the workbook whatever the outcome
    m.wb = nullptr;
    // A failure recorded while building takes precedence over one from closing, and the file is
    // read only when neither happened.
    if (m.error.empty() && err != LXW_NO_ERROR) m.error = std::string("workbook: ") + lxw_strerror(err);
    if (m.error.empty()) {
      try {
        m.result = base::ReadFile(m.file);
      } catch (const std::exception& e) {
        m.error = std::string("workbook: ") + e.what();
      }
    }
    // The bytes are in memory by now, so the folder goes on success and failure alike.
    m.removeDir();
  }
  // The error is kept, so each later call throws the same message again.
  if (!m.error.empty()) throw std::runtime_error(m.error);
  return m.result;
}

}  // namespace brimvex::workbook
