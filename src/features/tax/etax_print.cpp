/*
 * Builds the accountant's guide as one HTML string, appended from top to bottom in reading order.
 * The view's fields are walked twice: those without money form the line of choices, and those with
 * money fill the table. The second walk also gathers the form lines for the legend beneath. Values
 * become HTML through esc, m or vi at the point where they are appended, so helpers returning
 * plain text must be wrapped by their caller.
 */
#include "features/tax/etax_print.h"

#include <algorithm>
#include <sstream>

#include "features/tax/form.h"

namespace brimvex::tax {

namespace printing {
std::string m(int64_t v) { return esc(fmtThousands(v)); }
}  // namespace printing

namespace {

using printing::esc;
using printing::m;
using printing::vi;

// Returns plain text, which the caller escapes. A status other than the three tested reads as
// filed. With a recording, the date follows, and the reference if there is one, as in "đã nộp ngày
// 20/04/2026 · mã 123".
std::string statusText(const EtaxItem& it) {
  std::string s;
  if (it.status == "open") s = "kỳ chưa kết thúc (số liệu đến hôm nay)";
  else if (it.status == "due") s = "chờ khai";
  else if (it.status == "overdue") s = "QUÁ HẠN";
  else s = "đã nộp";
  if (it.submission) {
    s += " ngày " + viDate(it.submission->submitted_on);
    if (!it.submission->reference.empty()) s += " · mã " + it.submission->reference;
  }
  return s;
}

// Only the label is escaped here. valueHTML goes in as it is, so that it can carry tags such as
// <b>, and each caller must escape the data inside it.
void headRow(std::string& h, const std::string& label, const std::string& valueHTML) {
  h += "<tr><th>" + esc(label) + "</th><td>" + valueHTML + "</td></tr>\n";
}

}  // namespace

// Extraction skips repeated blanks and leaves second empty for a one-word line, hence the test
// before second[0]. "2 Doanh thu" gives "2", while "1.1 (a) Doanh thu" gives "1.1 (a)".
std::string etaxShortRow(const std::string& row) {
  std::istringstream words(row);
  std::string first, second;
  words >> first >> second;
  if (!second.empty() && second[0] == '(') return first + " " + second;
  return first;
}

std::string EtaxPrintPage(const EtaxView& v, base::Time now) {
  const EtaxItem& it = v.item;
  const TaxProfile& p = v.profile;
  std::string h;
  // Reserves room up front to spare repeated reallocation; a longer page still grows normally.
  h.reserve(16384);
  h += "<!doctype html>\n<html lang=\"vi\"><head><meta charset=\"utf-8\">\n<title>Khai " + esc(it.form) + " — " +
       esc(it.label) + " (nháp)</title>\n";
  h += kPrintStyle;
  h += "</head><body>\n<div class=\"toolbar\"><button id=\"printBtn\" type=\"button\">In / Lưu PDF</button>"
       "<span>Một trang cho kế toán kiểm tra — BrimVEX không nộp tờ khai.</span></div>\n";
  h += "<div class=\"mark\">" + esc(v.draft) + "</div>\n";
  h += "<h1>Khai thuế " + esc(it.label) + " — mẫu " + esc(it.form) + "</h1>\n";
  h += "<div class=\"sub\">" + esc(v.form_name) + " · " + esc(v.form_basis) + " · lập lúc " +
       esc(base::FmtTimeDay(now).substr(0, 5) + " " + base::FmtDate(now)) + "</div>\n";

  h += "<table class=\"head\">\n";
  headRow(h, "Người nộp thuế", esc(p.taxpayer_name) + " · MST <b>" + esc(p.tax_code) + "</b>");
  headRow(h, "Cửa hàng", esc(p.shop_name) + " · " + esc(p.tax_office));
  headRow(h, "Kỳ", vi(it.from) + " – " + vi(it.to));
  headRow(h, "Hạn nộp", vi(it.due) + (it.due_shifted.empty() ? "" : " (lùi sang " + vi(it.due_shifted) + ")"));
  headRow(h, "Doanh thu kỳ", m(it.revenue) + " đ · " + std::to_string(v.bills) + " hoá đơn");
  headRow(h, "Thuế phải nộp", v.no_tax ? "0 — vẫn phải thông báo doanh thu" : m(v.tax_due) + " đ");
  headRow(h, "Trạng thái", esc(statusText(it)));
  h += "</table>\n";

  h += "<p class=\"chosen\"><b>Chọn trên tờ khai:</b> ";
  // Puts the separator before each choice except the first one printed, even when money fields
  // were skipped ahead of it.
  bool first = true;
  for (const EtaxField& f : v.fields) {
    if (f.money) continue;
    h += (first ? "" : " · ") + (f.code.empty() ? "" : esc(f.code) + " ") + esc(f.label) + ": " + esc(f.text);
    first = false;
  }
  h += "</p>\n";

  h += "<table class=\"boxes\">\n<tr><th>Chỉ tiêu</th><th>Nội dung trên tờ khai</th><th>Dòng</th><th>Số BrimVEX</th>"
       "<th>Ai điền</th></tr>\n";
  // A vector with a linear search keeps the lines in the order the form shows them, each once.
  std::vector<std::string> rows;
  for (const EtaxField& f : v.fields) {
    // Stands before the money test, so a line used only by a field without money still gets its
    // legend entry.
    if (!f.row.empty() && std::find(rows.begin(), rows.end(), f.row) == rows.end()) rows.push_back(f.row);
    if (!f.money) continue;
    // Fields the owner types in are bold and marked "Chủ hộ nhập"; the others are there for
    // comparison. The std::string wrapper is needed because two character pointers cannot be
    // joined with +.
    h += std::string(f.input ? "<tr class=\"total\">" : "<tr>") + "<td>" + esc(f.code) + "</td><td>" + esc(f.label) +
         "</td><td>" + esc(etaxShortRow(f.row)) + "</td><td class=\"n\">" + m(f.value) + "</td><td>" +
         (f.input ? "Chủ hộ nhập" : "Đối chiếu") + "</td></tr>\n";
  }
  h += "</table>\n";
  // Without any form line the list is omitted, so no empty element is printed.
  if (!rows.empty()) {
    h += "<ul class=\"legend\">\n";
    for (const std::string& r : rows) h += "<li><b>" + esc(etaxShortRow(r)) + "</b> = " + esc(r) + "</li>\n";
    h += "</ul>\n";
  }

  h += "<h2>Các bước trên eTax Mobile</h2>\n<ol class=\"steps\">\n";
  for (const EtaxStep& s : v.steps) h += "<li><b>" + esc(s.title) + "</b> — " + esc(s.detail) + "</li>\n";
  h += "</ol>\n";
  if (!v.notes.empty()) {
    h += "<h2>Ghi chú</h2>\n<ul class=\"notes\">\n";
    for (const std::string& n : v.notes) h += "<li>" + esc(n) + "</li>\n";
    h += "</ul>\n";
  }
  h += "<p class=\"closing\">Doanh thu là tổng các hoá đơn đã thanh toán trong kỳ (sau giảm giá), cùng cơ sở với báo cáo "
       "và sổ S1a-HKD. Tỷ lệ thuế, mức trừ 1 tỷ đồng và mức giảm 30% là số ước tính — cần kế toán xác nhận.</p>\n";
  // The button's behaviour comes from a file because kPrintPolicy allows scripts from the
  // program's own origin only; an inline script or onclick would be blocked under it.
  h += "<script type=\"module\" src=\"/taxprint.js\"></script>\n</body></html>\n";
  return h;
}

}  // namespace brimvex::tax
