/*
 * Builds the tax estimate of a month or quarter from recorded revenue. TaxReportFor reads the paid
 * days from 1 January to the period's end, splits them into earlier and current revenue, lets
 * groupRevenue divide the current part among the tax groups, and hands it all to estimate, which
 * does the arithmetic without touching the database. Two rules hold the figures together: group
 * revenues add up to the paid revenue, and the groups' PIT bases add up to the revenue above the
 * yearly threshold. TaxYearFor only sums revenue per period and computes no tax.
 */
#include "features/tax/estimate.h"

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "base/money.h"
#include "features/reports/paid_days.h"
#include "features/tax/muldiv.h"

namespace brimvex::tax {

using nlohmann::json;

namespace {

// The zero padding matters beyond display: these dates are compared as text, in SQL and in
// TaxReportFor.
std::string isoDate(std::chrono::year_month_day d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", int(d.year()), unsigned(d.month()), unsigned(d.day()));
  return buf;
}

std::string printed(const char* format, int a, int b) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, a, b);
  return buf;
}

// Where a group's PIT base would be cut short by truncation: the row with the largest revenue,
// the first one in group order on a tie.
TaxGroupRow* largestRevenue(std::vector<TaxGroupRow>& rows) {
  TaxGroupRow* best = nullptr;
  for (TaxGroupRow& r : rows)
    if (!best || r.revenue > best->revenue) best = &r;
  return best;
}

// Reads the period, the profile and the year-to-date figures, so it must run after estimate has
// set them.
void addWarnings(TaxReport& r) {
  if (!r.above)
    r.warnings.push_back("Doanh thu luỹ kế năm " + std::to_string(r.period.year) + " (" + base::fmtVND(r.ytd) +
                         "đ) chưa vượt 1 tỷ đồng: chưa phải nộp thuế GTGT, TNCN; vẫn phải thông báo doanh thu "
                         "thực tế theo hạn.");
  // True only in the period that crosses the threshold: the year was at or below it before and is
  // above it now.
  if (r.above && r.ytd_before <= kThreshold)
    r.warnings.push_back("Kỳ này doanh thu luỹ kế vượt 1 tỷ đồng: bắt đầu kê khai, nộp thuế; đăng ký hoá đơn điện "
                         "tử trong 30 ngày kể từ cuối kỳ (cần kế toán xác nhận).");
  if (r.ytd > kReduceLimit) r.warnings.push_back("Doanh thu năm vượt 10 tỷ đồng: không được giảm 30% thuế TNCN.");
  if (r.ytd > kIncomeMethodWarn)
    r.warnings.push_back("Doanh thu năm trên 3 tỷ đồng: thuế TNCN có thể phải tính theo thu nhập (doanh thu − chi "
                         "phí) × 15–17% thay vì tỷ lệ trên doanh thu — cần kế toán xác nhận.");
  if (r.profile.taxpayer_name.empty() || r.profile.tax_code.empty())
    r.warnings.push_back("Chưa nhập tên người nộp thuế / mã số thuế (Cài đặt thuế).");
}

}  // namespace

void to_json(json& j, const TaxPeriod& p) {
  j = json{{"kind", p.kind}, {"year", p.year}, {"n", p.n}, {"from", p.from}, {"to", p.to}, {"label", p.label}};
}

void to_json(json& j, const TaxGroupRow& r) {
  // The group's own fields must come first, because this assignment replaces the whole object.
  j = r.group;
  j["revenue"] = r.revenue;
  j["pit_base"] = r.pit_base;
  j["vat"] = r.vat;
  j["pit"] = r.pit;
  j["pit_cut"] = r.pit_cut;
  j["pit_due"] = r.pit_due;
  j["categories"] = r.categories;
}

void to_json(json& j, const TaxReport& r) {
  j = json{{"period", r.period},         {"profile", r.profile},       {"groups", r.groups},
           {"revenue", r.revenue},       {"unassigned", r.unassigned}, {"ytd_before", r.ytd_before},
           {"ytd", r.ytd},               {"threshold", r.threshold},   {"above", r.above},
           {"reduce_limit", r.reduce_limit}, {"reduction_pct", r.reduction_pct}, {"vat", r.vat},
           {"pit", r.pit},               {"pit_cut", r.pit_cut},       {"pit_due", r.pit_due},
           {"total", r.total},           {"bills", r.bills},           {"warnings", r.warnings},
           {"draft", r.draft}};
}

void to_json(json& j, const TaxYear& y) {
  j = json{{"year", y.year},
           {"revenue", y.revenue},
           {"threshold", y.threshold},
           {"periods", y.periods},
           {"by_period", y.by_period}};
}

TaxPeriod NewTaxPeriod(const std::string& kind, int year, int n) {
  using namespace std::chrono;
  if (year < 2020 || year > 2100) throw base::UserInvalid("Năm không hợp lệ");
  TaxPeriod p{kind, year, n, "", "", ""};
  if (kind == "quarter") {
    if (n < 1 || n > 4) throw base::UserInvalid("Quý 1–4");
    // Quarter 2 runs from month 3*2-2 = 4 to month 3*2 = 6, that is from 04-01 to 06-30. The
    // calendar type finds the last day, so leap years need no case of their own.
    p.from = isoDate(std::chrono::year{year} / month(unsigned(3 * n - 2)) / 1);
    p.to = isoDate(std::chrono::year{year} / month(unsigned(3 * n)) / last);
    p.label = printed("Quý %d/%d", n, year);
  } else if (kind == "month") {
    if (n < 1 || n > 12) throw base::UserInvalid("Tháng 1–12");
    p.from = isoDate(std::chrono::year{year} / month(unsigned(n)) / 1);
    p.to = isoDate(std::chrono::year{year} / month(unsigned(n)) / last);
    p.label = printed("Tháng %02d/%d", n, year);
  } else {
    throw base::UserInvalid("Chọn tháng hoặc quý");
  }
  return p;
}

// Scales the line values so that they add up to what was paid. Lines of 600 and 400 with 950 paid
// leave a difference of -50, shared as -30 and -20, which gives 570 and 380.
std::map<std::string, int64_t> spreadDifference(const std::map<std::string, int64_t>& lines, int64_t paid) {
  int64_t total = 0;
  for (const auto& [code, value] : lines) total += value;
  std::map<std::string, int64_t> out;
  // With no line total there is nothing to share by, and the division below would be by zero, so
  // the whole payment goes to "fnb".
  if (total == 0) {
    if (paid != 0) out["fnb"] = paid;
    return out;
  }
  int64_t difference = paid - total, shared = 0;
  const std::string* largest = nullptr;
  for (const auto& [code, value] : lines) {
    int64_t share = mulDiv(difference, value, total);
    out[code] = value + share;
    shared += share;
    if (!largest || value > lines.at(*largest)) largest = &code;
  }
  // What rounding left over goes to the largest group, or to the first code in map order on a tie.
  // With three lines of 100 and 301 paid, shares that round to 0 leave 1, and the first code gets
  // 101.
  out[*largest] += difference - shared;
  return out;
}

TaxReport estimate(const TaxPeriod& period, const TaxProfile& profile, const std::vector<TaxGroup>& groups,
                   const GroupRevenue& in, int64_t ytdBefore) {
  TaxReport r;
  r.period = period;
  r.profile = profile;
  r.revenue = in.paid;
  r.unassigned = in.difference;
  r.bills = in.bills;
  r.ytd_before = ytdBefore;
  r.ytd = ytdBefore + r.revenue;
  // Strictly greater: a year exactly at the threshold still owes nothing.
  r.above = r.ytd > kThreshold;
  r.reduction_pct = period.year == 2026 || period.year == 2027 ? kReductionPct : 0;

  // The part of this period's revenue above the yearly threshold.
  int64_t base = std::max<int64_t>(0, r.revenue - std::max<int64_t>(0, kThreshold - ytdBefore));
  // PIT base given out so far. With a threshold of 1000, 900 earned before and 300 now, 100 is
  // still free and the base to give out is 200; two groups of 150 then get 100 each.
  int64_t handed = 0;
  for (const TaxGroup& g : groups) {
    TaxGroupRow row;
    row.group = g;
    if (auto it = in.revenue.find(g.code); it != in.revenue.end()) row.revenue = it->second;
    if (auto it = in.names.find(g.code); it != in.names.end()) row.categories = it->second;
    if (r.above && row.revenue > 0) {
      // Once the year is above the threshold, VAT falls on the group's whole revenue of the
      // period, while PIT falls only on its share of the base.
      row.vat = halfUpBP(row.revenue, g.vat_bp);
      // The cap keeps rounding from handing out more than the base holds.
      if (r.revenue > 0) row.pit_base = std::min(mulDiv(row.revenue, base, r.revenue), base - handed);
    }
    handed += row.pit_base;
    r.groups.push_back(std::move(row));
  }
  // Whatever the shares left over goes to the row with the most revenue. If a base of 200 over
  // three equal groups came out as 66 each, the first would get the missing 2.
  if (r.above && handed != base)
    if (TaxGroupRow* row = largestRevenue(r.groups)) row->pit_base += base - handed;

  // A year exactly at the limit still gets the reduction. Above it the report keeps its
  // reduction_pct, but every cut is 0.
  bool cut = r.reduction_pct > 0 && r.ytd <= kReduceLimit;
  for (TaxGroupRow& row : r.groups) {
    row.pit = row.pit_base > 0 ? halfUpBP(row.pit_base, row.group.pit_bp) : 0;
    // Adding 50 rounds half up: a PIT of 5 at 30 percent gives (150 + 50) / 100 = 2, leaving 3
    // due. The totals add these rounded rows, so they agree with the table.
    row.pit_cut = cut ? (row.pit * r.reduction_pct + 50) / 100 : 0;
    row.pit_due = row.pit - row.pit_cut;
    r.vat += row.vat;
    r.pit += row.pit;
    r.pit_cut += row.pit_cut;
    r.pit_due += row.pit_due;
  }
  r.total = r.pit_due + r.vat;
  addWarnings(r);
  return r;
}

std::pair<int64_t, int64_t> paidTotal(db::Store& s, const std::string& from, const std::string& to) {
  reports::PaidDay sum = reports::PaidTotal(s, base::Period{from, to});
  return {sum.revenue, sum.bills};
}

GroupRevenue groupRevenue(db::Store& s, const std::string& from, const std::string& to) {
  auto [paid, bills] = paidTotal(s, from, to);
  return groupRevenue(s, from, to, paid, bills);
}

// For callers that already know the paid total and the bill count, as TaxReportFor does, so they
// are not queried again.
GroupRevenue groupRevenue(db::Store& s, const std::string& from, const std::string& to, int64_t paid, int64_t bills) {
  GroupRevenue out;
  out.paid = paid;
  out.bills = bills;
  // Called for its check of the dates; the result is not used, since the query compares whole days
  // with both ends included.
  base::Period{from, to}.Bounds();
  std::map<std::string, int64_t> lines;
  int64_t lineTotal = 0;
  s.Read([&](db::Reader& r) {
    // The kept line value per day and dish; a dish or category that is gone still counts, in "fnb"
    // without a name.
    db::Stmt q = r.Query(
        "SELECT COALESCE(c.tax_group,'fnb'), COALESCE(c.name,''), SUM(d.amount)"
        " FROM paid_item_days d LEFT JOIN items i ON i.id=d.item_id LEFT JOIN categories c ON c.id=i.category_id"
        " WHERE d.day>=? AND d.day<=? GROUP BY 1, 2 ORDER BY 1, 2",
        from, to);
    while (q.Next()) {
      std::string code = q.Text(0), name = q.Text(1);
      int64_t sum = q.Int(2);
      lines[code] += sum;
      if (!name.empty()) out.names[code].push_back(name);
      lineTotal += sum;
    }
  });
  // What the bills brought in beyond their lines' value, negative when less was paid. It is
  // reported as unassigned, although spreadDifference has already shared it among the groups.
  out.difference = out.paid - lineTotal;
  out.revenue = spreadDifference(lines, out.paid);
  return out;
}

TaxReport TaxReportFor(db::Store& s, const TaxPeriod& period) {
  TaxConfig config = TaxConfigGet(s);
  int64_t before = 0, paid = 0, bills = 0;
  for (const reports::PaidDay& d : reports::PaidDays(s, base::Period{std::to_string(period.year) + "-01-01", period.to})) {
    // The read ends at the period's last day, so each day not before its start belongs to it. In
    // the first period of a year nothing comes before.
    if (d.date < period.from) {
      before += d.revenue;
    } else {
      paid += d.revenue;
      bills += d.bills;
    }
  }
  GroupRevenue revenue = groupRevenue(s, period.from, period.to, paid, bills);
  return estimate(period, config.profile, config.groups, revenue, before);
}

TaxYear TaxYearFor(db::Store& s, int year, const std::string& kind) {
  TaxYear y;
  y.year = year;
  int count = kind == "month" ? 12 : 4;
  // A kind other than "month" or "quarter", or a year out of range, throws here, before the
  // database is read.
  for (int n = 1; n <= count; ++n) y.periods.push_back(NewTaxPeriod(kind, year, n));
  y.by_period.assign(y.periods.size(), 0);
  for (const reports::PaidDay& d : reports::PaidDays(s, base::Period{y.periods.front().from, y.periods.back().to})) {
    int month = std::stoi(d.date.substr(5, 2));
    // In quarters, month 5 gives (5 - 1) / 3 = 1, the second slot.
    y.by_period[count == 12 ? month - 1 : (month - 1) / 3] += d.revenue;
    y.revenue += d.revenue;
  }
  return y;
}

}  // namespace brimvex::tax
