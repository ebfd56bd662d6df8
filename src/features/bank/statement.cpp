// Reading statements. The workbook reader's unpack limits and cell caps bound what a small file
// may inflate to; the transaction cap bounds the rest.
#include "features/bank/statement.h"

#include <algorithm>
#include <map>

#include "base/crypto.h"
#include "base/fold.h"
#include "base/text.h"
#include "formats/menuio/reader.h"
#include "formats/menuio/rows.h"

namespace brimvex::bank {

namespace {

using Row = std::vector<std::string>;

// Turns a bank statement, workbook or CSV, into a list of incoming transactions. readTable reduces
// both formats to rows of text, ParseStatement finds the header row by comparing normalised cells
// with these alias lists, and the rows below it are filtered and converted one by one. Aliases
// must be written as NormHead returns text: lower case, no accents, single blanks. Their order is
// a preference, because findCol tries the first alias on all columns before it moves to the next.
const std::vector<std::string> kDate = {"ngay giao dich", "ngay gd", "ngay hach toan", "ngay",
                                        "transaction date", "date", "thoi gian", "posting date"};
const std::vector<std::string> kCredit = {"so tien ghi co", "ghi co", "phat sinh co", "tien vao",
                                          "credit amount", "credit", "co"};
const std::vector<std::string> kDebit = {"so tien ghi no", "ghi no", "phat sinh no", "tien ra",
                                         "debit amount", "debit", "no"};
const std::vector<std::string> kAmount = {"so tien", "amount", "so tien giao dich", "gia tri"};
const std::vector<std::string> kMemo = {"noi dung", "dien giai", "mo ta", "chi tiet", "description",
                                        "remark", "narrative", "noi dung giao dich", "transaction details"};
const std::vector<std::string> kRef = {"so tham chieu", "ma giao dich", "ma gd", "so but toan",
                                       "reference", "transaction id", "ref", "so ct"};
const char* kTotals[] = {"tong", "total", "cong phat sinh", "so du dau", "so du cuoi", "opening balance",
                         "closing balance"};

std::optional<size_t> findCol(const Row& heads, const std::vector<std::string>& aliases) {
  // Exact matches come first, by alias order and not column order: with the heads "ngay" and "ngay
  // giao dich", the date column is the second.
  for (const auto& a : aliases)
    for (size_t i = 0; i < heads.size(); ++i)
      if (heads[i] == a) return i;
  for (const auto& a : aliases) {
    // One-word aliases are left out of the partial search, since short ones such as "co" or "no"
    // occur inside unrelated heads; "noi dung" contains "no". A head like "so tien ghi co vnd" is
    // still found through "so tien ghi co".
    if (a.find(' ') == std::string::npos) continue;
    for (size_t i = 0; i < heads.size(); ++i)
      if (heads[i].find(a) != std::string::npos) return i;
  }
  return std::nullopt;
}

// The separator by its counts in the first 4 KiB: ";" over ",", then a tab over ",", else ",".
char separatorOf(std::string_view text) {
  std::string_view head = text.substr(0, 4096);
  auto n = [&](char c) { return std::count(head.begin(), head.end(), c); };
  if (n(';') > n(',')) return ';';
  if (n('\t') > n(',')) return '\t';
  return ',';
}

// Lenient CSV: a quote inside an unquoted field is text, rows may differ in length; cells and their
// bytes are capped as the workbook reader caps them.
std::vector<Row> readCSV(std::string_view text) {
  // The byte order mark would otherwise count as text of the first cell, and a quote right after
  // it would no longer open a quoted field.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const char sep = separatorOf(text);
  std::vector<Row> rows;
  Row row;
  std::string field;
  bool quoted = false, atStart = true;
  auto endField = [&] {
    // Cells past the cap are dropped while the row goes on, so the columns before it keep their
    // positions.
    if (row.size() < size_t(menuio::kMaxCells)) row.push_back(std::move(field));
    field.clear();
    atStart = true;
  };
  auto endRow = [&] {
    endField();
    // A blank line arrives as one empty cell and is dropped here.
    if (!(row.size() == 1 && row[0].empty())) rows.push_back(std::move(row));
    row.clear();
  };
  auto add = [&](char c) {
    if (field.size() < menuio::kCellByteCap) field += c;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c != '"') {
        // Inside quotes a doubled quote stands for one, and a single quote ends the quoted part.
        // Separators and line ends in between are plain text, so "a;""b""" in quotes reads as
        // a;"b".
        add(c);
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        add('"');
        ++i;
      } else {
        quoted = false;
      }
      continue;
    }
    if (c == '"' && atStart) {
      quoted = true;
      atStart = false;
    } else if (c == sep) {
      endField();
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      endRow();
    } else {
      add(c);
      atStart = false;
    }
  }
  // Keeps a last line that has no line end.
  if (!field.empty() || !row.empty()) endRow();
  return rows;
}

std::vector<Row> readTable(const std::string& filename, std::string_view bytes) {
  std::vector<Row> rows;
  auto sink = [&](int, std::vector<std::string>& cells) { rows.push_back(std::move(cells)); };
  // Workbooks are zip archives, which begin with "PK", so one saved under another name is still
  // opened as a workbook.
  if (base::LowerASCII(filename).ends_with(".xlsx") || bytes.starts_with("PK")) {
    std::unique_ptr<menuio::Workbook> book;
    try {
      book = menuio::Workbook::Open(bytes, kStatementUnpack, kStatementUnpack);
    } catch (const std::exception&) {
      throw StatementError("không đọc được file Excel");
    }
    if (book->SheetNames().empty()) throw StatementError("file Excel trống");
    try {
      // Sheet 0 is the one read; other sheets are not looked at.
      book->Rows(0, sink);
    } catch (const std::exception& e) {
      throw StatementError(e.what());
    }
    return rows;
  }
  return readCSV(bytes);
}

// An empty index means the column was not found. Once a header is accepted, date, memo and at
// least one of credit and amount are set.
struct Columns {
  std::optional<size_t> date, credit, debit, amount, memo, ref;
};

std::string cell(const Row& r, std::optional<size_t> col) {
  // Rows may be shorter than the header, so a column beyond the end reads as empty.
  if (!col || *col >= r.size()) return "";
  return std::string(base::TrimSpace(r[*col]));
}

bool totalsRow(const Row& r, std::optional<size_t> memo) {
  for (size_t i = 0; i < r.size(); ++i) {
    // The memo is free text, and a payment whose memo starts with "total" must not be taken for a
    // totals row.
    if (memo && i == *memo) continue;
    std::string n = NormHead(r[i]);
    for (const char* t : kTotals)
      if (n.rfind(t, 0) == 0) return true;
  }
  return false;
}

// Twelve digest bytes give an id of 24 hex digits. It depends on the row's content and its
// occurrence, not on the file name or row number.
std::string txnID(const std::string& key, int occurrence) {
  return base::Hex(base::Sha256(key + "|" + std::to_string(occurrence)).substr(0, 12));
}

}  // namespace

std::string NormHead(std::string_view text) {
  std::string folded = base::Fold(text);
  std::string out;
  bool blank = false;
  for (char c : folded) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!keep) {
      // A gap is just remembered and written before the next kept character, so runs shrink to one
      // blank and none is left at the end: "so tien (vnd)" becomes "so tien vnd".
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// Reads amounts with either dots or commas as grouping and rounds to whole units. A leading minus
// or enclosing brackets make the result negative, so "(1.000)" gives -1000. Text without a digit
// gives no value.
std::optional<int64_t> ParseVND(std::string_view text) {
  std::string_view t = base::TrimSpace(text);
  bool negative = t.starts_with("-") || (t.starts_with("(") && t.ends_with(")"));
  std::string kept;
  for (char c : t)
    if ((c >= '0' && c <= '9') || c == '.' || c == ',') kept += c;
  if (kept.find_first_of("0123456789") == std::string::npos) return std::nullopt;
  size_t dot = kept.rfind('.'), comma = kept.rfind(',');
  size_t sep = std::string::npos;
  if (dot != std::string::npos && comma != std::string::npos) {
    // With both marks present the later one is the decimal mark: "1.234,50" splits into 1234 and
    // 50 and rounds to 1235.
    sep = std::max(dot, comma);
  } else if (dot != std::string::npos || comma != std::string::npos) {
    char c = dot != std::string::npos ? '.' : ',';
    size_t at = dot != std::string::npos ? dot : comma;
    // A lone mark is decimal just when at most two digits follow it. "12.5" becomes 13, while
    // "1.500" is 1500 and "1.234.567" is 1234567.
    if (std::count(kept.begin(), kept.end(), c) == 1 && kept.size() - at - 1 <= 2) sep = at;
  }
  std::string whole, frac;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i == sep) continue;
    if (kept[i] == '.' || kept[i] == ',') continue;
    (sep != std::string::npos && i > sep ? frac : whole) += kept[i];
  }
  if (whole.size() > 15) return std::nullopt;  // past any amount a statement can hold
  int64_t v = whole.empty() ? 0 : std::stoll(whole);
  // Halves away from zero: only the first fraction digit decides.
  if (!frac.empty() && frac[0] >= '5') ++v;
  return negative ? -v : v;
}

std::vector<BankTxn> ParseStatement(const std::string& filename, std::string_view bytes) {
  std::vector<Row> rows = readTable(filename, bytes);
  Columns c;
  // rows.size() stands for "no header found" until the loop sets a real index.
  size_t header = rows.size();
  for (size_t i = 0; i < rows.size() && i < size_t(kHeaderRows); ++i) {
    Row heads;
    for (const auto& h : rows[i]) heads.push_back(NormHead(h));
    Columns f{findCol(heads, kDate), findCol(heads, kCredit), findCol(heads, kDebit),
              findCol(heads, kAmount), findCol(heads, kMemo),   findCol(heads, kRef)};
    // Title and account lines above the table lack this combination of heads, so the search passes
    // over them. The first row that has it wins.
    if (f.date && f.memo && (f.credit || f.amount)) {
      c = f;
      header = i;
      break;
    }
  }
  if (header == rows.size())
    throw StatementError("không tìm thấy dòng tiêu đề (cần cột Ngày, Số tiền / Ghi có, Nội dung)");

  std::vector<BankTxn> out;
  std::map<std::string, int> seen;
  for (size_t i = header + 1; i < rows.size(); ++i) {
    const Row& r = rows[i];
    std::string date = cell(r, c.date), memo = cell(r, c.memo);
    // A credit column is preferred, because a general amount column may also hold outgoing money.
    auto amount = ParseVND(cell(r, c.credit ? c.credit : c.amount));
    if (!amount || *amount <= 0 || date.find_first_of("0123456789") == std::string::npos || totalsRow(r, c.memo))
      continue;
    // With an amount column and no credit column, a positive debit marks the row as money going
    // out.
    if (c.debit && !c.credit) {
      auto debit = ParseVND(cell(r, c.debit));
      if (debit && *debit > 0) continue;
    }
    std::string ref = cell(r, c.ref);
    if (int(out.size()) >= kMaxStatementTxns) throw StatementError("file quá nhiều dòng (tối đa 20.000)");
    std::string key = date + "|" + std::to_string(*amount) + "|" + memo + "|" + ref;
    // Two identical rows in one file get occurrences 1 and 2 and so different ids. Reading the
    // same file again repeats the numbering and yields the same ids.
    int occurrence = ++seen[key];
    out.push_back(BankTxn{"import", txnID(key, occurrence), *amount, memo, "", ref, date, "import"});
  }
  if (out.empty()) throw StatementError("không có khoản tiền vào nào trong file");
  return out;
}

}  // namespace brimvex::bank
