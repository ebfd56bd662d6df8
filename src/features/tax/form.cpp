/*
 * Turns a tax report into the draft of form 01/CNKD and writes that draft as a workbook.
 * buildTaxForm does the sorting and wording once: it puts the report's groups in form order, adds
 * up their revenue and composes the notes. TaxWorkbook then only lays the result out, with
 * FormSheet tracking the current row so that blocks can be added or removed without renumbering.
 * The finished TaxForm keeps a copy of the report, because the layout still reads the taxpayer's
 * details, the period and the tax totals from it.
 */
#include "features/tax/form.h"

#include <cstdio>

#include "base/money.h"
#include "formats/workbook/xlsx.h"

namespace brimvex::tax {

namespace {

using workbook::XCell;
using workbook::XStyle;

// Ties a tax group's code to the form's indicator; group must equal the code in the report's
// groups for a row to appear.
struct Indicator {
  const char* group;
  const char* code;
};
// The array order is the order of the rows on the form, whatever order the report lists its groups
// in.
constexpr Indicator kFormOrder[] = {{"goods", "[28]"}, {"service", "[29]"}, {"fnb", "[30]"}, {"other", "[31]"}};

// Text that does not parse as a date is shown as it came rather than dropped.
std::string shopDate(const std::string& date) {
  auto t = base::ParseShopDate(date);
  return t ? base::FmtDate(*t) : date;
}

// Names the sheet in each book call, so the calls reach the same sheet. Excel forbids a slash in
// sheet names, hence the dash in 01-CNKD.
const char* kSheet = "01-CNKD (nháp)";

const XStyle kMark{.bold = true, .size = 14, .color = 0xB91C1C, .fill = 0xFEE2E2, .center = true, .wrap = true};
const XStyle kBold{.bold = true};
const XStyle kHeading{.bold = true, .size = 13, .center = true, .wrap = true};
const XStyle kWrap{.wrap = true, .top = true};

// Rows of the form sheet, counted from 1 as they are written.
class FormSheet {
 public:
  explicit FormSheet(workbook::XLSX& book) : book_(book) {}
  int row() const { return row_; }
  // Spans columns 1 to 6, the full width of the sheet, and moves to the next row.
  void title(const std::string& text, const XStyle& style) { book_.merge(kSheet, row_++, 1, 6, text, style); }
  void blank() { ++row_; }
  // The label sits in column 1 and the value is merged over 3 to 6. Only the second call advances
  // row_, so both land on the same row.
  void field(const std::string& label, const std::string& value) {
    book_.put(kSheet, row_, 1, label, kBold);
    book_.merge(kSheet, row_++, 3, 6, value);
  }
  // styles needs at least as many entries as values, since both are read with the same index.
  void cells(const std::vector<XCell>& values, const std::vector<XStyle>& styles) {
    for (size_t i = 0; i < values.size(); ++i) book_.put(kSheet, row_, int(i) + 1, values[i], styles[i]);
    ++row_;
  }

 private:
  workbook::XLSX& book_;
  int row_ = 1;
};

}  // namespace

std::string fmtThousands(int64_t v) { return base::fmtVND(v); }

// The month is padded to two digits so that slugs of one year sort in order: thang03 comes before
// thang11. Any kind other than "month" is written as a quarter.
std::string periodSlug(const TaxPeriod& p) {
  char buf[32];
  if (p.kind == "month") std::snprintf(buf, sizeof buf, "%d-thang%02d", p.year, p.n);
  else std::snprintf(buf, sizeof buf, "%d-quy%d", p.year, p.n);
  return buf;
}

// Pure assembly: the taxes come ready from the report, and only total_revenue is added up here.
TaxForm buildTaxForm(const TaxReport& r, base::Time now) {
  TaxForm f;
  f.report = r;
  f.created = base::FmtDateTime(now);
  f.kind = r.period.kind == "month" ? "Tháng" : "Quý";
  for (const Indicator& ind : kFormOrder) {
    for (const TaxGroupRow& g : r.groups) {
      // A group whose code is not in kFormOrder gets no row and adds nothing to total_revenue.
      // Groups without revenue still get their row.
      if (g.group.code != ind.group) continue;
      // The values follow the member order of TaxFormRow. The tax is pit_due, after the reduction,
      // while pit_base counts only once the year is above the threshold.
      f.rows.push_back({g.group.name, ind.code, g.revenue, g.vat, r.above ? g.pit_base : 0, g.pit_due,
                        fmtBP(g.group.vat_bp), fmtBP(g.group.pit_bp), g.categories});
      f.total_revenue += g.revenue;
    }
  }
  std::string year = std::to_string(r.period.year);
  f.notes.push_back(
      "Doanh thu = tổng các hoá đơn đã thanh toán trong kỳ (sau giảm giá, đã gồm thuế GTGT nếu có), cùng cơ sở với "
      "sổ S1a-HKD của BrimVEX.");
  f.notes.push_back("Doanh thu luỹ kế năm " + year + " trước kỳ: " + fmtThousands(r.ytd_before) +
                    "đ; đến hết kỳ: " + fmtThousands(r.ytd) + "đ. Ngưỡng không chịu thuế: 1 tỷ đồng/năm.");
  f.notes.push_back(
      "Thuế GTGT tính trên toàn bộ doanh thu khi doanh thu năm vượt 1 tỷ; thuế TNCN tính trên phần doanh thu vượt "
      "1 tỷ (phương pháp tỷ lệ trên doanh thu).");
  // Without a reduction the note is left out, since it asks for an extra form to be filed.
  if (r.reduction_pct > 0)
    f.notes.push_back("Giảm " + std::to_string(r.reduction_pct) + "% thuế TNCN năm " + year +
                      " (NQ 43/2026/QH16, NĐ 398/2026): đã giảm " + fmtThousands(r.pit_cut) +
                      "đ — kê khai kèm Mẫu số 01 của NĐ 398/2026.");
  for (const std::string& w : r.warnings) f.notes.push_back(w);
  f.notes.push_back(
      "Số chỉ tiêu ([28]–[32]) theo bố cục mẫu 01/CNKD; đối chiếu với mẫu hiện hành trên eTax/HTKK trước khi nộp — "
      "cần kế toán xác nhận.");
  return f;
}

std::string TaxWorkbook(const TaxForm& f) {
  const TaxReport& r = f.report;
  const TaxProfile& p = r.profile;
  workbook::XLSX book;
  book.formSheet(kSheet, {46, 9, 18, 16, 18, 16});
  FormSheet s(book);
  // Row 1 is the draft mark written by the next call; its large wrapped text needs the extra
  // height.
  book.rowHeight(kSheet, 1, 36);
  s.title(f.mark, kMark);
  s.title("TỜ KHAI THUẾ ĐỐI VỚI HỘ KINH DOANH, CÁ NHÂN KINH DOANH (Mẫu số 01/CNKD)", kHeading);
  s.title("Hộ kinh doanh nộp thuế theo phương pháp kê khai — số liệu lập tự động từ BrimVEX lúc " + f.created +
              ". KHÔNG nộp tờ khai này: dùng để đối chiếu và nhập vào eTax/HTKK.",
          kWrap);
  s.blank();
  s.field("[01] Kỳ tính thuế", r.period.label + " (" + shopDate(r.period.from) + " – " + shopDate(r.period.to) + ")");
  s.field("[02] Lần đầu / [03] Bổ sung lần thứ", "Lần đầu");
  s.field("[04] Người nộp thuế", p.taxpayer_name);
  s.field("[05] Tên cửa hàng/thương hiệu", p.shop_name);
  s.field("[06] Tài khoản ngân hàng", p.bank_account);
  s.field("[07] Mã số thuế", p.tax_code);
  s.field("[08] Ngành nghề kinh doanh", p.industry);
  s.field("[09] Diện tích kinh doanh (m²)", p.area);
  s.field("[12] Địa chỉ kinh doanh", p.address);
  s.field("[17] Điện thoại", p.phone);
  s.field("[19] Email", p.email);
  s.blank();
  s.title("A. KÊ KHAI THUẾ GIÁ TRỊ GIA TĂNG (GTGT), THUẾ THU NHẬP CÁ NHÂN (TNCN)", kBold);

  XStyle head = XStyle::Shared(XStyle::Kind::kHead), money = XStyle::Shared(XStyle::Kind::kMoney);
  XStyle total = XStyle::Shared(XStyle::Kind::kTotal), totMoney = XStyle::Shared(XStyle::Kind::kTotMoney);
  s.cells({"Nhóm ngành nghề", "Mã chỉ tiêu", "Doanh thu tính thuế GTGT (đ)", "Số thuế GTGT (đ)",
           "Doanh thu tính thuế TNCN (đ)", "Số thuế TNCN (đ)"},
          {head, head, head, head, head, head});
  // Totals of the rows as printed. pit adds amounts after the reduction, so it is comparable with
  // r.pit_due below and not with r.pit.
  int64_t vat = 0, pitRev = 0, pit = 0;
  for (const TaxFormRow& row : f.rows) {
    s.cells({row.name + " (GTGT " + row.vat_bp + ", TNCN " + row.pit_bp + ")", row.code, row.vat_rev, row.vat,
             row.pit_rev, row.pit},
            {kWrap, {}, money, money, money, money});
    vat += row.vat;
    pitRev += row.pit_rev;
    pit += row.pit;
  }
  s.cells({"Tổng cộng", "[32]", f.total_revenue, vat, pitRev, pit}, {total, total, totMoney, totMoney, totMoney, totMoney});
  s.blank();
  // The empty middle cell keeps the amount in column 3, under the revenue column. Three cells need
  // three styles, also in the plain case.
  auto amount = [&](const std::string& label, int64_t v, bool last) {
    s.cells({label, XCell(), v}, last ? std::vector<XStyle>{totMoney, totMoney, totMoney}
                                      : std::vector<XStyle>{{}, {}, money});
  };
  amount("Thuế TNCN trước giảm (đ)", r.pit, false);
  amount("Giảm " + std::to_string(r.reduction_pct) + "% thuế TNCN (NQ 43/2026/QH16) (đ)", r.pit_cut, false);
  amount("Thuế TNCN phải nộp (đ)", r.pit_due, false);
  amount("Thuế GTGT phải nộp (đ)", r.vat, false);
  amount("TỔNG SỐ THUẾ ƯỚC TÍNH (đ)", r.total, true);
  s.blank();
  s.title("Ghi chú", kBold);
  for (const std::string& note : f.notes) {
    // The height must be set before title(), which moves row() on to the next line.
    book.rowHeight(kSheet, s.row(), 30);
    s.title("• " + note, kWrap);
  }
  s.blank();
  s.title(f.mark, kMark);
  // Excel header codes: &C, &L and &R choose the centre, left and right part, &K sets the colour,
  // and &P/&N print the page number and page count. The mark thus repeats on every printed page.
  book.page(kSheet, {"&C&\"-,Bold\"&KB91C1C" + f.mark, "&L" + f.mark + "&RTrang &P/&N", true, true});

  // One line per pair of group and category, taken from the report's groups. A group with two
  // categories gives two lines, and one with none gives no line.
  std::vector<workbook::XRow> mapping;
  for (const TaxGroupRow& g : r.groups)
    for (const std::string& c : g.categories) mapping.push_back({g.group.name, c});
  book.sheet("Danh mục → nhóm thuế", false, "Danh mục món thuộc từng nhóm ngành nghề", {"Nhóm thuế", "Danh mục"},
             {60, 30}, mapping, {});
  return book.bytes();
}

}  // namespace brimvex::tax
