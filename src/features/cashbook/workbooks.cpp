/*
 * Turns a cash book or a profit and loss that has already been computed into workbook bytes;
 * nothing here reads the store. Each builder first collects its rows in memory, hands them to the
 * sheet in one call, and then writes over or adds cells by position. Those positions count rows
 * and columns from 1 and depend on the sheet's layout, so moving a column or a line means changing
 * the numbers that go with it.
 */
#include "features/cashbook/workbooks.h"

#include <numeric>

#include "base/money.h"
#include "formats/workbook/xlsx.h"

namespace brimvex::cashbook {

using workbook::XCell;
using workbook::XRow;
using workbook::XStyle;

namespace {

// "2024-03-07" -> "07/03/2024".
std::string viDate(const std::string& d) {
  if (d.size() != 10) return d;
  return d.substr(8, 2) + "/" + d.substr(5, 2) + "/" + d.substr(0, 4);
}

}  // namespace

std::string cashWorkbookName(const base::Period& p) { return "so-thu-chi-" + p.from + "-" + p.to + ".xlsx"; }
std::string pnlWorkbookName(const base::Period& p) { return "lai-lo-" + p.from + "-" + p.to + ".xlsx"; }

std::string CashWorkbook(const CashBook& b, const std::vector<stock::Supplier>& suppliers) {
  workbook::XLSX x;
  std::vector<XRow> rows;
  for (const auto& e : b.entries) {
    // Every kind other than "income" lands in the expense column, and every method other than
    // "cash" is shown as a transfer. The column that does not apply gets an empty text rather than
    // 0.
    bool income = e.kind == "income";
    std::string method = e.method == "cash" ? "Tiền mặt" : "Chuyển khoản";
    if (e.drawer) method += " (két)";
    rows.push_back({base::FmtDateTime(e.at), e.category, e.supplier, income ? XCell(e.amount) : XCell(""),
                    income ? XCell("") : XCell(e.amount), method, e.note, e.staff,
                    e.voided ? "ĐÃ HUỶ: " + e.void_reason : std::string()});
  }
  const std::string sheet = "Sổ thu chi";
  // The returned row number is where the total line goes. Columns 4 and 5 are the income and
  // expense columns, counted from 1, and are named as money columns only when there are rows.
  int total = x.sheet(sheet, true, "Sổ thu chi " + viDate(b.period.from) + " – " + viDate(b.period.to),
                      {"Thời gian", "Danh mục", "Nhà cung cấp", "Thu (đ)", "Chi (đ)", "Hình thức", "Ghi chú",
                       "Người ghi", "Trạng thái"},
                      {17, 22, 22, 14, 14, 18, 40, 16, 24}, rows, rows.empty() ? std::vector<int>{} : std::vector<int>{4, 5});
  // The totals come from the book and not from the rows above, because a truncated book lists
  // fewer entries than its totals cover. The note below tells the reader so.
  x.totalRow(sheet, total, {"Tổng", "", "", b.income, b.expense}, {4, 5});
  if (b.truncated)
    x.put(sheet, 2, 1,
          "Danh sách chỉ gồm " + base::fmtVND(int64_t(b.entries.size())) + " khoản mới nhất trong " +
              base::fmtVND(b.entry_count) + " khoản của kỳ; dòng Tổng tính trên cả kỳ.");

  std::vector<XRow> sup;
  for (const auto& s : suppliers) sup.push_back({s.name, s.phone, s.purchased, s.paid, s.balance});
  x.sheet("Công nợ NCC", false, "Công nợ nhà cung cấp (đến hiện tại)",
          {"Nhà cung cấp", "SĐT", "Tổng nhập (đ)", "Đã trả (đ)", "Còn nợ (đ)"}, {28, 14, 16, 16, 16}, sup, {3, 4, 5});
  return x.bytes();
}

std::string PnLWorkbook(const PnL& p) {
  // Holds pointers into p, with the total placed after the months, so that every line is filled by
  // one loop over the same columns.
  std::vector<const PnLCol*> cols;
  for (const auto& m : p.months) cols.push_back(&m);
  cols.push_back(&p.total);

  std::vector<std::string> heads{"Khoản mục"};
  std::vector<double> widths{38};
  std::vector<int> money;
  for (size_t i = 0; i < cols.size(); ++i) {
    heads.push_back(cols[i]->label);
    widths.push_back(16);
    // Column 1 holds the labels, so index 0 is sheet column 2. Two months and the total give the
    // money columns 2, 3 and 4.
    money.push_back(int(i) + 2);
  }
  std::vector<XRow> rows;
  // Adds one line: the label, then the value picked from each column. The order of the calls below
  // is the order on the sheet, and the highlighting at the end relies on it.
  auto row = [&](const std::string& label, auto value) {
    XRow r{label};
    for (const PnLCol* c : cols) r.push_back(value(*c));
    rows.push_back(std::move(r));
  };
  row("Doanh thu (sau giảm giá)", [](const PnLCol& c) { return c.revenue; });
  // Deductions are shown negated, here and in the cost lines below, so a reader can add down the
  // column to reach the next sum.
  row("Hoa hồng app giao hàng", [](const PnLCol& c) { return -c.commission; });
  row("Doanh thu thuần", [](const PnLCol& c) { return c.net_revenue; });
  row(p.basis == "recipes" ? "Giá vốn hàng bán (theo công thức)"
                           : "Giá vốn (= tiền nhập hàng trong kỳ, chưa có công thức)",
      [](const PnLCol& c) { return -c.cogs; });
  row("Hao hụt kho (huỷ, lệch kiểm kho)", [](const PnLCol& c) { return -c.shrink; });
  row("LÃI GỘP", [](const PnLCol& c) { return c.gross_profit; });
  for (const auto& name : p.categories) {
    row("Chi phí: " + name, [&](const PnLCol& c) {
      // A month without this category shows 0, which keeps the line as wide as the others. Several
      // expenses under the same name are added together.
      int64_t sum = 0;
      for (const auto& e : c.expenses)
        if (e.category == name) sum += e.amount;
      return -sum;
    });
  }
  row("Tổng chi phí", [](const PnLCol& c) { return -c.expense_total; });
  row("Thu nhập khác", [](const PnLCol& c) { return c.other_income; });
  row("LỢI NHUẬN", [](const PnLCol& c) { return c.net_profit; });
  row("(Tham khảo) Tiền nhập hàng trong kỳ", [](const PnLCol& c) { return c.purchases; });

  workbook::XLSX x;
  const std::string sheet = "Lãi lỗ";
  x.sheet(sheet, true,
          "Báo cáo lãi lỗ " + viDate(p.period.from) + " – " + viDate(p.period.to) +
              " (ước tính quản trị, không thay sổ sách kế toán)",
          heads, widths, rows, money);
  // The three sums stand out: net revenue, gross profit and net profit (the next-to-last row).
  for (size_t i : {size_t(2), size_t(5), rows.size() - 2}) {
    // Row index 0 sits on sheet row 4, so index 2, net revenue, is written to row 6. Net profit is
    // counted from the end because the number of category lines varies: without categories there
    // are 10 rows and it is index 8. A line added before index 5 or after net profit shifts these
    // picks.
    for (size_t c = 0; c < rows[i].size(); ++c)
      x.put(sheet, int(i) + 4, int(c) + 1, rows[i][c], XStyle::Shared(XStyle::Kind::kTotMoney));
  }
  return x.bytes();
}

}  // namespace brimvex::cashbook
