/*
 * Builds the sales workbook of a period and returns it as bytes. The figures come from SalesReport
 * and the bill rows from Bills; they fill five sheets in turn: days, items, bills, payment methods
 * and channels. Writing a sheet returns a row number, which places the total row and any notes
 * beneath it. One heading with the shop's name and the period is shared by all the sheets.
 */
#include "features/reports/sales_workbook.h"

#include <fmt/format.h>

#include "features/reports/sales.h"
#include "features/settings/settings.h"
#include "formats/workbook/xlsx.h"

namespace brimvex::reports {

using workbook::XCell;
using workbook::XRow;

namespace {

// A time that did not parse leaves a blank cell.
std::string when(base::Time t) { return t == base::Time{} ? "" : base::FmtDateTime(t); }

void daySheet(workbook::XLSX& x, const Report& rep, const std::string& heading) {
  const std::string name = "Doanh thu theo ngày";
  std::vector<XRow> rows;
  for (const DayTotal& d : rep.by_day) rows.push_back(XRow{dmy(d.date), d.bills, d.revenue});
  // Titles, widths and row cells run in parallel, and the last list names columns counted from 1,
  // here the revenue. Inserting a column means changing all of them.
  int t = x.sheet(name, true, name + " — " + heading, {"Ngày", "Số hoá đơn", "Doanh thu (VND)"}, {14, 13, 18}, rows, {3});
  // The totals are the report's own figures, not a sum of the rows above.
  x.totalRow(name, t, XRow{"Tổng cộng", rep.bills, rep.revenue}, {3});
  workbook::XStyle money;
  money.money = true;
  // The notes start two rows below the total: with the total in row 10 they take rows 12 to 14.
  x.put(name, t + 2, 1, "Giảm giá đã trừ");
  x.put(name, t + 2, 3, rep.discounts, money);
  x.put(name, t + 3, 1, "Món bị huỷ");
  x.put(name, t + 3, 2, rep.cancelled_items);
  x.put(name, t + 3, 3, rep.cancelled_amount, money);
  x.put(name, t + 4, 1, "Hoá đơn bị huỷ");
  x.put(name, t + 4, 2, rep.voided_bills);
}

void billSheet(workbook::XLSX& x, const std::vector<BillRow>& bills, const std::string& heading) {
  std::vector<XRow> rows;
  // Daily number 7 is shown as "007", and 0 as blank. Cancelled bills are listed with their
  // amounts, so the total column can add up to more than the report's revenue.
  for (const BillRow& b : bills)
    rows.push_back(XRow{b.code, b.daily_no > 0 ? fmt::format("{:03}", b.daily_no) : "", b.table, b.staff,
                        when(b.opened_at), when(b.closed_at), b.status == "paid" ? "Đã thanh toán" : "Huỷ", b.items,
                        b.subtotal, b.discount, b.total, b.methods});
  x.sheet("Hoá đơn", false, "Hoá đơn — " + heading,
          {"Mã hoá đơn", "Số", "Bàn", "Nhân viên mở", "Giờ mở", "Giờ đóng", "Trạng thái", "Số món", "Tạm tính",
           "Giảm giá", "Tổng (VND)", "Thanh toán"},
          {16, 6, 12, 16, 17, 17, 14, 8, 12, 11, 13, 34}, rows, {9, 10, 11});
}

}  // namespace

std::string dmy(const std::string& date) {
  auto t = base::ParseShopDate(date);
  // Text that is not a date is returned unchanged.
  return t ? base::FmtDate(*t) : date;
}

std::string SalesWorkbook(db::Store& s, const base::Period& p) {
  Report rep = SalesReport(s, p);
  // An empty filter means no page limit and both statuses, so every closed bill of the period is
  // held in memory.
  std::vector<BillRow> bills = Bills(s, p, BillFilter{});
  settings::Settings shop = settings::GetSettings(s);
  std::string heading = fmt::format("{} · từ {} đến {}", shop.shop_name, dmy(p.from), dmy(p.to));

  workbook::XLSX x = workbook::newXLSX();
  daySheet(x, rep, heading);

  std::vector<XRow> items;
  for (size_t i = 0; i < rep.top_items.size(); i++) {
    const ItemTotal& it = rep.top_items[i];
    // The rank is the position in the report's list, which is already sorted by quantity.
    items.push_back(XRow{int64_t(i + 1), it.name, it.qty, it.revenue});
  }
  x.sheet("Món bán chạy", false, "Món bán chạy (không tính món huỷ; doanh thu trước giảm giá) — " + heading,
          {"STT", "Món", "Số lượng", "Doanh thu (VND)"}, {6, 30, 10, 18}, items, {4});

  billSheet(x, bills, heading);

  std::vector<XRow> methods;
  // Added up here because the report carries no payment totals.
  int64_t payments = 0, paid = 0;
  for (const auto& m : rep.by_method) {
    methods.push_back(XRow{m.label, m.count, m.amount});
    payments += m.count;
    paid += m.amount;
  }
  int t = x.sheet("Thanh toán", false, "Thanh toán theo phương thức — " + heading,
                  {"Phương thức", "Số giao dịch", "Số tiền (VND)"}, {18, 13, 18}, methods, {3});
  x.totalRow("Thanh toán", t, XRow{"Tổng cộng", payments, paid}, {3});

  std::vector<XRow> channels;
  int64_t cb = 0, cr = 0, cc = 0, cn = 0;
  for (const auto& c : rep.by_channel) {
    channels.push_back(XRow{c.name, c.bills, c.revenue, c.commission, c.net});
    cb += c.bills;
    cr += c.revenue;
    cc += c.commission;
    cn += c.net;
  }
  // `t` is reused, so each total row must be written before the next sheet replaces the number.
  t = x.sheet("Kênh bán", false, "Doanh thu theo kênh (app giao hàng: hoa hồng theo % lúc nhận đơn) — " + heading,
              {"Kênh", "Số đơn", "Doanh thu (VND)", "Hoa hồng app", "Thực nhận"}, {22, 10, 18, 16, 18}, channels,
              {3, 4, 5});
  x.totalRow("Kênh bán", t, XRow{"Tổng cộng", cb, cr, cc, cn}, {3, 4, 5});
  return x.bytes();
}

}  // namespace brimvex::reports
