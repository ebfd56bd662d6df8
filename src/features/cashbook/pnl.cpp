// The profit and loss of a range, month by month with a total column.
#include "features/cashbook/pnl.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "features/reports/paid_days.h"
#include "features/stock/cogs.h"

namespace brimvex::cashbook {

using nlohmann::json;
using namespace std::chrono;

namespace {

std::optional<year_month_day> parseDate(const std::string& s) {
  int y = 0;
  unsigned m = 0, d = 0;
  if (s.size() != 10 || std::sscanf(s.c_str(), "%4d-%2u-%2u", &y, &m, &d) != 3) return std::nullopt;
  year_month_day ymd{year{y}, month{m}, day{d}};
  if (!ymd.ok()) return std::nullopt;
  return ymd;
}

std::string dateText(year_month_day d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", int(d.year()), unsigned(d.month()), unsigned(d.day()));
  return buf;
}

}  // namespace

void to_json(json& j, const PnLCol& c) {
  j = {{"label", c.label},
       {"from", c.from},
       {"to", c.to},
       {"revenue", c.revenue},
       {"commission", c.commission},
       {"net_revenue", c.net_revenue},
       {"cogs", c.cogs},
       {"shrink", c.shrink},
       {"gross_profit", c.gross_profit},
       {"purchases", c.purchases},
       {"expenses", json::array()},
       {"expense_total", c.expense_total},
       {"other_income", c.other_income},
       {"net_profit", c.net_profit},
       {"bills", c.bills}};
  for (const auto& e : c.expenses) j["expenses"].push_back(e);
}

void to_json(json& j, const PnL& p) {
  j = {{"from", p.period.from}, {"to", p.period.to}, {"basis", p.basis}, {"months", json::array()},
       {"total", p.total},      {"categories", p.categories}};
  for (const auto& m : p.months) j["months"].push_back(m);
  if (p.categories.empty()) j["categories"] = json::array();
}

std::vector<base::Period> monthsOf(const base::Period& p) {
  std::vector<base::Period> out;
  auto f = parseDate(p.from), t = parseDate(p.to);
  if (!f || !t) return out;
  sys_days cur{*f}, last{*t};
  while (cur <= last) {
    year_month_day c{cur};
    sys_days end{year_month_day_last{c.year(), month_day_last{c.month()}}};
    if (end > last) end = last;
    out.push_back({dateText(c), dateText(year_month_day{end})});
    cur = end + days{1};
  }
  return out;
}

namespace {

// Everything of a column but its sales figures, which must already be in it.
void costsAndBook(db::Store& s, const base::Period& p, const std::string& basis, PnLCol& c) {
  auto bounds = p.Bounds();
  c.from = p.from;
  c.to = p.to;
  c.net_revenue = c.revenue - c.commission;
  s.Read([&](db::Reader& r) {
    c.purchases = stock::purchasesIn(r, bounds);
    if (basis == "recipes") {
      c.cogs = stock::cogsIn(r, bounds);
      c.shrink = stock::shrinkIn(r, bounds);
    } else {
      c.cogs = c.purchases;
    }
    // Payments to suppliers buy goods, which the cost of goods already holds: never an expense here.
    db::Stmt q = r.Query(
        "SELECT c.name, e.kind, SUM(e.amount) FROM cash_entries e JOIN cash_categories c ON c.id = e.category_id"
        " WHERE e.voided_at IS NULL AND e.at >= ? AND e.at < ? AND e.supplier_id IS NULL AND e.stock_in_id IS NULL"
        " GROUP BY c.id, e.kind ORDER BY c.sort, c.id",
        bounds.first, bounds.second);
    while (q.Next()) {
      if (q.Text(1) == "income") {
        c.other_income += q.Int(2);
        continue;
      }
      c.expenses.push_back({q.Text(0), q.Text(1), q.Int(2)});
      c.expense_total += q.Int(2);
    }
  });
  c.gross_profit = c.net_revenue - c.cogs - c.shrink;
  c.net_profit = c.gross_profit + c.other_income - c.expense_total;
}

}  // namespace

PnLCol pnlCol(db::Store& s, const base::Period& p, const std::string& basis) {
  p.Bounds();
  PnLCol c;
  reports::PaidDay sales = reports::PaidTotal(s, p);
  c.revenue = sales.revenue;
  c.commission = sales.commission;
  c.bills = sales.bills;
  costsAndBook(s, p, basis, c);
  return c;
}

PnL PnLFor(db::Store& s, const base::Period& p) {
  p.Bounds();
  PnL out;
  out.period = p;
  out.basis = s.Read([](db::Reader& r) { return stock::hasRecipes(r); }) ? "recipes" : "purchases";
  for (const auto& m : monthsOf(p)) {
    PnLCol col = pnlCol(s, m, out.basis);
    col.label = m.from.substr(5, 2) + "/" + m.from.substr(0, 4);
    for (const auto& e : col.expenses)
      if (std::find(out.categories.begin(), out.categories.end(), e.category) == out.categories.end())
        out.categories.push_back(e.category);
    out.months.push_back(std::move(col));
  }
  // Revenue, commission and bills add up bill by bill, and the months cover the range exactly: the
  // total takes their sums instead of a second sales report over the whole range. The rest of the
  // total column is read over the range itself.
  for (const auto& m : out.months) {
    out.total.revenue += m.revenue;
    out.total.commission += m.commission;
    out.total.bills += m.bills;
  }
  costsAndBook(s, p, out.basis, out.total);
  out.total.label = "Tổng";
  return out;
}

}  // namespace brimvex::cashbook
