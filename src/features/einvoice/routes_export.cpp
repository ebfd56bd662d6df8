// The e-invoices of a period as a workbook.
#include <algorithm>

#include "features/einvoice/routes_shared.h"
#include "features/settings/settings.h"
#include "formats/workbook/xlsx.h"
#include "http/answers.h"
#include "http/period.h"

namespace brimvex::einvoice {

using workbook::XCell;
using workbook::XRow;

// Each row carries its status in a column, so invoices that failed or were cancelled stay visible
// in the workbook.
http::Response exportInvoices(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto p = http::period(w, r, d.store.now());
  if (!p) return w;
  auto rows = EInvoices(d.store, *p, "");
  std::reverse(rows.begin(), rows.end());  // oldest first
  std::vector<XRow> out;
  int64_t issued = 0;
  for (const EInvoice& e : rows) {
    // Only issued invoices count: 100000 issued and 50000 failed give a total of 100000.
    if (e.status == "issued") issued += e.amount;
    // These twelve cells must keep the order of the twelve headings and widths below; a new column
    // has to be added in all three places.
    out.push_back({base::FmtDateTime(e.paid_at), e.code, e.issued_at ? base::FmtDateTime(*e.issued_at) : "", e.series,
                   e.number, e.tax_code, e.lookup_code, e.buyer_tax_code, e.buyer_name, e.amount,
                   StatusLabel(e.status), e.error + e.cancel_reason});
  }
  const std::string sheet = "Hoá đơn điện tử";
  workbook::XLSX x;
  std::string title = "Hoá đơn điện tử — " + settings::GetSettings(d.store).shop_name + " · từ " +
                      http::viDate(p->from) + " đến " + http::viDate(p->to);
  // Column 10, counted from one, is the amount; the list is left empty when there are no rows.
  int next = x.sheet(sheet, true, title,
                     {"Thanh toán lúc", "Mã hoá đơn", "Phát hành lúc", "Ký hiệu", "Số HĐĐT", "Mã CQT", "Mã tra cứu",
                      "MST người mua", "Người mua", "Số tiền (VND)", "Trạng thái", "Lỗi / lý do huỷ"},
                     {17, 15, 17, 10, 12, 22, 16, 15, 24, 15, 20, 40}, out,
                     out.empty() ? std::vector<int>{} : std::vector<int>{10});
  // The blanks after the label bring the total to column 10, under the amounts.
  x.totalRow(sheet, next, {"Tổng đã phát hành", "", "", "", "", "", "", "", "", issued}, {10});
  return http::sendXLSX(x.bytes(), "hoa-don-dien-tu-" + p->from + "-" + p->to + ".xlsx");
}

}  // namespace brimvex::einvoice
