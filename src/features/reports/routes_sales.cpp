/*
 * Answers the owner's HTTP requests for sales figures: a JSON summary, the bill list, two XLSX
 * downloads and the yearly revenue notice. The handlers hold no state of their own; each takes the
 * store from RouteDeps and passes a period on to the report, list or workbook functions. All but
 * the notice read that period from the request first and return the response as the period reader
 * left it when there is none. Bad query values leave as thrown base errors. SalesRoutes ties the
 * handlers to their paths.
 */
#include <charconv>
#include <chrono>
#include <exception>
#include <optional>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "base/log.h"
#include "db/store.h"
#include "features/reports/errors.h"
#include "features/reports/ledger.h"
#include "features/reports/revenue_meter.h"
#include "features/reports/routes.h"
#include "features/reports/sales.h"
#include "features/reports/sales_workbook.h"
#include "http/answers.h"
#include "http/period.h"

namespace brimvex::reports {

using nlohmann::json;

namespace {

http::Response summary(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto p = http::period(w, r, d.store.now());
  if (!p) return w;
  json j = SalesReport(d.store, *p);
  // The meter is a side card: a failed read still sends what it filled.
  std::exception_ptr meterError;
  j["meter"] = Meter(d.store, d.store.now(), meterError);
  if (meterError) {
    // Rethrowing is the way to get at the message of a stored exception. One not derived from
    // std::exception passes this catch and fails the request.
    try {
      std::rethrow_exception(meterError);
    } catch (const std::exception& e) {
      base::Log("report summary: revenue meter: {}", e.what());
    }
  }
  return http::writeJSON(j);
}

// A query value that is a whole decimal number, or none.
std::optional<int64_t> wholeNumber(const std::string& v) {
  int64_t n = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  // "12a" stops at the letter, so `end` falls short and the answer is none; a number beyond int64
  // sets `ec`. "-5" is accepted as -5, so callers check the range themselves.
  if (v.empty() || ec != std::errc() || end != v.data() + v.size()) return std::nullopt;
  return n;
}

// With `limit` (1 to 1000) one page of the list and how many there are in all; `after` names the
// last bill of the page before. `staff_id` absent or not a decimal number lists every member's bills.
http::Response billList(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto p = http::period(w, r, d.store.now());
  if (!p) return w;
  BillFilter f{wholeNumber(r.queryValue("staff_id")).value_or(0), r.queryValue("status")};
  std::string limit = r.queryValue("limit");
  // Without `limit` the answer is a bare array of the whole period and `after` is not read; with
  // it the answer is an object.
  if (limit.empty()) return http::writeJSON(json(Bills(d.store, *p, f)));
  // Text that is no number becomes 0 and is refused by the same range check.
  f.limit = wholeNumber(limit).value_or(0);
  if (f.limit < 1 || f.limit > kMaxBillPage) throw base::Invalid("limit");
  if (std::string after = r.queryValue("after"); !after.empty()) {
    std::optional<int64_t> id = wholeNumber(after);
    if (!id) throw base::Invalid("after");
    f.after = BillCursorAt(d.store, *id);
  }
  f.limit++;  // one more than asked says whether a next page exists
  std::vector<BillRow> bills = Bills(d.store, *p, f);
  // With limit=50 the query asks for 51: 51 rows mean another page, and the extra row is dropped;
  // 50 or fewer mean this is the last. BillCount clears the raised limit and the cursor itself.
  bool more = int64_t(bills.size()) == f.limit;
  if (more) bills.pop_back();
  return http::writeJSON(json{{"bills", bills}, {"total", BillCount(d.store, *p, f)}, {"more", more}});
}

// The period reader takes only YYYY-MM-DD dates, so the file name needs no quoting.
http::Response salesExport(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto p = http::period(w, r, d.store.now());
  if (!p) return w;
  return http::sendXLSX(SalesWorkbook(d.store, *p), "bao-cao-" + p->from + "_" + p->to + ".xlsx");
}

http::Response ledgerExport(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto p = http::period(w, r, d.store.now());
  if (!p) return w;
  return http::sendXLSX(LedgerWorkbook(d.store, *p), "so-doanh-thu-" + p->from + "_" + p->to + ".xlsx");
}

std::string ymdText(std::chrono::year_month_day d) {
  return fmt::format("{:04}-{:02}-{:02}", int(d.year()), unsigned(d.month()), unsigned(d.day()));
}

http::Response revenueNotice(const RouteDeps& d, http::Request& r) {
  using namespace std::chrono;
  base::Time now = d.store.now();
  std::string today = base::ShopDate(now);
  // The offset is added before cutting to whole days, so the date is the shop's; without it the
  // date near midnight would be the UTC one.
  year_month_day todayDate{floor<days>(now + base::kShopOffset)};
  int current = int(todayDate.year());
  int year = revenueNoticeYear(todayDate);
  if (std::string y = r.queryValue("year"); !y.empty()) {
    std::optional<int64_t> asked = wholeNumber(y);
    // The range also makes the narrowing to int below lossless.
    if (!asked || *asked < 2000 || *asked > current) throw base::Error(ErrBadYear);
    year = int(*asked);
  }
  std::string from = fmt::format("{}-01-01", year), to = fmt::format("{}-12-31", year);
  Report rep = SalesReport(d.store, {from, to});
  int64_t ytd = rep.revenue, ytdBills = rep.bills;
  // For the current year the report above doubles as the year to date; a past year needs a second
  // one, from January 1 of this year through today.
  if (year != current) {
    Report sofar = SalesReport(d.store, {fmt::format("{}-01-01", current), today});
    ytd = sofar.revenue;
    ytdBills = sofar.bills;
  }
  YearlyDue due = d.yearlyDue(year);
  std::string dueText = ymdText(due.due);
  // `days_left` counts to the unshifted due date and turns negative once that has passed;
  // `due_shifted` is filled only when the working date differs. Revenue exactly at the limit is
  // not over it.
  return http::writeJSON(json{
      {"year", year},
      {"from", from},
      {"to", to},
      {"through", year == current ? today : to},
      {"complete", year < current},
      {"revenue", rep.revenue},
      {"bills", rep.bills},
      {"form", "01/TKN-CNKD"},
      {"due", dueText},
      {"due_shifted", due.working == due.due ? "" : ymdText(due.working)},
      {"days_left", (sys_days{due.due} - sys_days{todayDate}).count()},
      {"over_limit", rep.revenue > kRevenueLimit},
      {"ytd_year", current},
      {"ytd", ytd},
      {"ytd_bills", ytdBills},
      {"s1a_url", "/api/reports/so-doanh-thu.xlsx?from=" + from + "&to=" + to},
      {"copy_text", std::to_string(rep.revenue)},
  });
}

}  // namespace

// In January the notice still concerns the year just ended: 2025-01-15 gives 2024, 2025-02-01
// gives 2025.
int revenueNoticeYear(std::chrono::year_month_day date) {
  return int(date.year()) - (date.month() == std::chrono::January ? 1 : 0);
}

http::Routes SalesRoutes(const RouteDeps& d) {
  return {
      {.pattern = "GET /api/reports/summary", .access = http::kOwner, .handler = http::bind(d, summary), .heavy = true},
      {.pattern = "GET /api/reports/bills", .access = http::kOwner, .handler = http::bind(d, billList), .heavy = true},
      {.pattern = "GET /api/reports/export.xlsx",
       .access = http::kOwner,
       .handler = http::bind(d, salesExport),
       .heavy = true},
      {.pattern = "GET /api/reports/so-doanh-thu.xlsx",
       .access = http::kOwner,
       .handler = http::bind(d, ledgerExport),
       .heavy = true},
      {.pattern = "GET /api/reports/revenue-notice",
       .access = http::kOwner,
       .handler = http::bind(d, revenueNotice),
       .heavy = true},
  };
}

}  // namespace brimvex::reports
