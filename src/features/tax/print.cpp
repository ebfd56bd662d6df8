/*
 * Renders the draft form as one HTML page for printing or saving as PDF. TaxPrintPage appends the
 * page to a single string from top to bottom: heading, taxpayer table, group table, tax sums,
 * notes and signature. Text from the form and the profile goes through esc on its way in, while
 * amounts go through m. The draft mark is repeated as a watermark and between the sections, so
 * that a single printed sheet can still be told from a real declaration.
 */
#include "base/text.h"
#include "features/tax/etax_print.h"
#include "features/tax/form.h"

namespace brimvex::tax {

namespace {

using printing::esc;
using printing::m;
using printing::vi;

// code and label are escaped here, but valueHTML goes in raw because some values carry markup,
// such as the bold tax code. The caller must escape any plain text it passes.
void row(std::string& h, const std::string& code, const std::string& label, const std::string& valueHTML) {
  h += "<tr><td>" + esc(code) + "</td><td>" + esc(label) + "</td><td>" + valueHTML + "</td></tr>\n";
}

}  // namespace

std::string TaxPrintPage(const TaxForm& f) {
  const TaxReport& r = f.report;
  const TaxProfile& p = r.profile;
  std::string h;
  // Room for a typical page, to save repeated reallocation; a longer page still grows as needed.
  h.reserve(16384);
  h += "<!doctype html>\n<html lang=\"vi\"><head><meta charset=\"utf-8\">\n<title>Tờ khai 01/CNKD (nháp) — " +
       esc(r.period.label) + "</title>\n";
  h += kPrintStyle;
  h += "</head><body>\n<div class=\"watermark\" aria-hidden=\"true\">" + esc(f.mark) + "</div>\n";
  // The button has no handler in the markup; its id is what a script can find it by.
  h += "<div class=\"toolbar\"><button id=\"printBtn\" type=\"button\">In / Lưu PDF</button>"
       "<span>Bản nháp để kế toán kiểm tra — BrimVEX không nộp tờ khai.</span></div>\n";
  h += "<div class=\"mark\">" + esc(f.mark) + "</div>\n";
  h += "<div class=\"nation\">CỘNG HOÀ XÃ HỘI CHỦ NGHĨA VIỆT NAM<br>Độc lập - Tự do - Hạnh phúc</div>\n";
  h += "<h1>TỜ KHAI THUẾ ĐỐI VỚI HỘ KINH DOANH, CÁ NHÂN KINH DOANH</h1>\n";
  h += "<div class=\"sub\">Mẫu số 01/CNKD — hộ kinh doanh nộp thuế theo phương pháp kê khai · lập từ BrimVEX lúc " +
       esc(f.created) + "</div>\n";

  h += "<table class=\"head\">\n";
  row(h, "[01]", "Kỳ tính thuế", esc(r.period.label) + " (" + vi(r.period.from) + " – " + vi(r.period.to) + ")");
  // Fixed markup, so it is passed without esc; escaping would print &nbsp; as text.
  row(h, "[02]/[03]", "Lần đầu / Bổ sung lần thứ", "[x] Lần đầu &nbsp; [ ] Bổ sung lần thứ: ....");
  row(h, "[04]", "Người nộp thuế", esc(p.taxpayer_name));
  row(h, "[05]", "Tên cửa hàng/thương hiệu", esc(p.shop_name));
  row(h, "[06]", "Tài khoản ngân hàng", esc(p.bank_account));
  row(h, "[07]", "Mã số thuế", "<b>" + esc(p.tax_code) + "</b>");
  row(h, "[08]", "Ngành nghề kinh doanh", esc(p.industry));
  row(h, "[09]", "Diện tích kinh doanh (m²)", esc(p.area));
  row(h, "[12]", "Địa chỉ kinh doanh", esc(p.address));
  row(h, "[17]", "Điện thoại", esc(p.phone));
  row(h, "[19]", "Email", esc(p.email));
  h += "</table>\n";

  h += "<h2>A. KÊ KHAI THUẾ GTGT, THUẾ TNCN <small>(đơn vị: đồng)</small></h2>\n<table class=\"groups\">\n"
       "<tr><th>Nhóm ngành nghề</th><th>Mã chỉ tiêu</th><th>Doanh thu tính thuế GTGT</th><th>Số thuế GTGT</th>"
       "<th>Doanh thu tính thuế TNCN</th><th>Số thuế TNCN</th></tr>\n";
  for (const TaxFormRow& g : f.rows) {
    std::string cats;
    // Names are escaped one by one while joining, giving "A, B" without a leading comma.
    for (const std::string& c : g.categories) cats += (cats.empty() ? "" : ", ") + esc(c);
    // A group without categories gets no label at all. cats is HTML from here on, so the row below
    // adds it unescaped; a second esc would show the tags as text.
    if (!cats.empty()) cats = "<div class=\"cats\">Danh mục: " + cats + "</div>";
    h += "<tr><td>" + esc(g.name) + " (GTGT " + esc(g.vat_bp) + ", TNCN " + esc(g.pit_bp) + ")" + cats + "</td><td>" +
         esc(g.code) + "</td><td class=\"n\">" + m(g.vat_rev) + "</td><td class=\"n\">" + m(g.vat) +
         "</td><td class=\"n\">" + m(g.pit_rev) + "</td><td class=\"n\">" + m(g.pit) + "</td></tr>\n";
  }
  // The two taxes are the report's own totals, with TNCN after the reduction. The TNCN revenue
  // cell is left empty but must stay, or the last amount would slide under the wrong one of the
  // six headings.
  h += "<tr class=\"total\"><td>Tổng cộng</td><td>[32]</td><td class=\"n\">" + m(f.total_revenue) +
       "</td><td class=\"n\">" + m(r.vat) + "</td><td></td><td class=\"n\">" + m(r.pit_due) + "</td></tr>\n</table>\n";

  h += "<table class=\"sums\">\n";
  h += "<tr><td>Thuế TNCN trước giảm</td><td class=\"n\">" + m(r.pit) + "</td></tr>\n";
  // Printed even without a reduction, where it reads "Giảm 0%", so the step from r.pit to
  // r.pit_due stays visible.
  h += "<tr><td>Giảm " + std::to_string(r.reduction_pct) + "% thuế TNCN (NQ 43/2026/QH16)</td><td class=\"n\">" +
       m(r.pit_cut) + "</td></tr>\n";
  h += "<tr><td>" + esc(f.pit_label) + "</td><td class=\"n\">" + m(r.pit_due) + "</td></tr>\n";
  h += "<tr><td>Thuế GTGT phải nộp</td><td class=\"n\">" + m(r.vat) + "</td></tr>\n";
  h += "<tr class=\"total\"><td>TỔNG SỐ THUẾ ƯỚC TÍNH</td><td class=\"n\">" + m(r.total) + "</td></tr>\n</table>\n";
  h += "<div class=\"mark\">" + esc(f.mark) + "</div>\n";

  h += "<h2>Ghi chú</h2>\n<ul class=\"notes\">\n";
  // Notes are plain text, including the report's warnings, so they are escaped like any other
  // value.
  for (const std::string& note : f.notes) h += "<li>" + esc(note) + "</li>\n";
  h += "</ul>\n<div class=\"sign\">NGƯỜI NỘP THUẾ (ký, ghi rõ họ tên)<br><br><br>....................</div>\n";
  h += "<div class=\"mark\">" + esc(f.mark) + "</div>\n";
  // Loaded from a file because the page keeps no inline script. A module script runs after the
  // page has been parsed, so the button exists by then.
  h += "<script type=\"module\" src=\"/taxprint.js\"></script>\n</body></html>\n";
  return h;
}

}  // namespace brimvex::tax
