/*
 * Fills one sheet from top to bottom: the form's header in rows 1 to 10, one row per paid day from
 * row 11, then the total, the signature lines and two notes. The day figures come from PaidDays
 * and the shop's name and address from the settings. Everything below the days is placed relative
 * to the total row, so the layout moves down as days are added.
 */
#include "features/reports/ledger.h"

#include <fmt/format.h>

#include "features/reports/paid_days.h"
#include "features/reports/sales_workbook.h"
#include "features/settings/settings.h"
#include "formats/workbook/xlsx.h"

namespace brimvex::reports {

using workbook::XStyle;

namespace {

const std::string kSheet = "S1a-HKD";
constexpr uint32_t kRed = 0xB91C1C;

XStyle style(bool bold, double size, bool center, bool wrap, bool italic = false, uint32_t color = 0) {
  XStyle s;
  s.bold = bold;
  s.size = size;
  s.center = center;
  s.wrap = wrap;
  s.italic = italic;
  s.color = color;
  return s;
}

}  // namespace

std::string LedgerWorkbook(db::Store& s, const base::Period& p) {
  // PaidDays checks the period before it reads, so a bad period throws before any of the sheet is
  // built.
  std::vector<PaidDay> days = PaidDays(s, p);
  settings::Settings shop = settings::GetSettings(s);
  const XStyle bold = style(true, 0, false, false), title = style(true, 14, true, false),
               centred = style(false, 0, true, true), note = style(false, 9, false, true, true),
               warn = style(false, 9, false, true, true, kRed), head = XStyle::Shared(XStyle::Kind::kHead);
  // The style helper has no money flag, so the amount style is set up by itself.
  XStyle money;
  money.money = true;

  workbook::XLSX x = workbook::newXLSX();
  x.formSheet(kSheet, {16, 52, 20});
  x.put(kSheet, 1, 1, "HỘ, CÁ NHÂN KINH DOANH: " + shop.shop_name, bold);
  x.put(kSheet, 1, 3, "Mẫu số S1a-HKD", bold);
  x.put(kSheet, 2, 1, "Địa chỉ: " + shop.shop_address);
  x.put(kSheet, 2, 3, "(Kèm theo Thông tư số 152/2025/TT-BTC ngày 31 tháng 12 năm 2025 của Bộ trưởng Bộ Tài chính)", note);
  // The tax code is printed as 28 dots, not filled from the settings.
  x.put(kSheet, 3, 1, "Mã số thuế: " + std::string(28, '.'));
  x.merge(kSheet, 5, 1, 3, "SỔ DOANH THU BÁN HÀNG HÓA, DỊCH VỤ", title);
  x.merge(kSheet, 6, 1, 3, "Địa điểm kinh doanh: " + shop.shop_address, centred);
  x.merge(kSheet, 7, 1, 3, fmt::format("Kỳ kê khai: từ ngày {} đến ngày {}", dmy(p.from), dmy(p.to)), centred);
  x.put(kSheet, 8, 3, "Đơn vị tính: đồng");
  const char* heads[2][3] = {{"Ngày tháng", "Diễn giải", "Số tiền"}, {"A", "B", "1"}};
  for (int r = 0; r < 2; r++)
    for (int c = 0; c < 3; c++) x.put(kSheet, 9 + r, c + 1, heads[r][c], head);

  // The first row under the two heading rows 9 and 10. The check for an empty period below
  // compares against the same number, so both change together.
  int row = 11;
  int64_t revenue = 0;
  for (const PaidDay& d : days) {
    revenue += d.revenue;
    x.put(kSheet, row, 1, dmy(d.date));
    x.put(kSheet, row, 2, fmt::format("Doanh thu bán hàng ăn uống trong ngày ({} hoá đơn)", d.bills));
    x.put(kSheet, row, 3, d.revenue, money);
    row++;
  }
  // No day was written, so a line saying there was no revenue takes row 11 and the total lands in
  // row 12.
  if (row == 11) {
    x.put(kSheet, row, 2, "Không có doanh thu trong kỳ");
    x.put(kSheet, row, 3, 0);
    row++;
  }
  // With three paid days in rows 11 to 13 the total is in row 14, the date line in 16 and the
  // notes in 21 and 22.
  int t = row;
  x.totalRow(kSheet, t, workbook::XRow{"", "Tổng cộng", revenue}, {3});
  x.put(kSheet, t + 2, 3, "Ngày ..... tháng ..... năm ........", centred);
  x.put(kSheet, t + 3, 3, "NGƯỜI ĐẠI DIỆN HỘ KINH DOANH/", centred);
  x.put(kSheet, t + 4, 3, "CÁ NHÂN KINH DOANH", centred);
  x.put(kSheet, t + 5, 3, "(Ký, ghi rõ họ tên, đóng dấu (nếu có))", centred);
  x.merge(kSheet, t + 7, 1, 3,
          "Ghi chú: Mẫu S1a-HKD là Sổ doanh thu bán hàng hóa, dịch vụ dùng cho nhóm không chịu thuế GTGT, không phải "
          "nộp thuế TNCN (doanh thu từ 1 tỷ đồng/năm trở xuống).",
          note);
  x.rowHeight(kSheet, t + 7, 30);
  x.merge(kSheet, t + 8, 1, 3,
          "BrimVEX tự điền số liệu từ hoá đơn đã thanh toán (theo giờ thanh toán, UTC+7). Bố cục theo mẫu S1a-HKD — CẦN "
          "KẾ TOÁN XÁC NHẬN trước khi nộp/lưu sổ.",
          warn);
  x.rowHeight(kSheet, t + 8, 30);
  x.freeze(kSheet, 11, 1);
  return x.bytes();
}

}  // namespace brimvex::reports
