/*
 * Checks the sales summary, the bill list and the yearly revenue notice over HTTP, and the hooks
 * through which other features add figures to the summary. SalesServer seeds five bills on two
 * days, and the expected codes and sums are derived from them; the notice test seeds its own bills
 * on a plain ReportServer. Each test owns its server, so data and hooks do not carry over. Tests
 * that move the clock log in again before the next request, so that the token belongs to the new
 * time.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "features/reports/hooks.h"
#include "report_server.h"

using namespace brimvex;
using nlohmann::json;
using reporttest::ReportServer;

namespace {

// Today (5 March) two paid bills by different staff, one cancelled and one still open; one paid the day before.
struct SalesServer : ReportServer {
  // Codes number the bills in order of creation, 1001 to 1005, so a call inserted in the middle
  // would change the codes expected below. At 25000 a piece the paid quantities give 75000 for
  // today (2 + 1) and 100000 for the day before (4).
  SalesServer() {
    bill("2026-03-05T01:00:00Z", 2, lan);
    bill("2026-03-05T02:00:00Z", 1, ownerID, "paid", 2);
    bill("2026-03-05T02:30:00Z", 3, lan, "cancelled");
    bill("2026-03-05T02:40:00Z", 1, lan, "open", 0);
    bill("2026-03-04T05:00:00Z", 4, lan);
  }
};

// Keeps the order of the list, so comparing the result checks the sorting as well as the
// selection.
std::vector<std::string> codes(const json& list) {
  std::vector<std::string> out;
  for (const auto& b : list) out.push_back(b["code"]);
  return out;
}

}  // namespace

TEST(SalesRoutes, RefusalsAnswerTheirCodes) {
  SalesServer s;
  struct Case {
    std::string path;
    bool owner;
    int status;
    std::string error;
  };
  // Dates need two-digit parts and must exist in the calendar, and 2025-03-01 to 2026-03-03 is 367
  // days. Status accepts neither `open` nor upper case. A limit must be a whole number within
  // range, with no trailing text, and `after` must name a known bill.
  const Case cases[] = {
      {"/api/reports/summary", false, 403, "forbidden"},
      {"/api/reports/bills", false, 403, "forbidden"},
      {"/api/reports/summary?from=2026-03-05&to=2026-03-04", true, 400, "bad_period"},
      {"/api/reports/summary?from=2025-03-01&to=2026-03-03", true, 400, "bad_period"},
      {"/api/reports/bills?from=2026-3-5", true, 400, "bad_period"},
      {"/api/reports/bills?to=2026-02-30", true, 400, "bad_period"},
      {"/api/reports/bills?status=open", true, 400, "invalid"},
      {"/api/reports/bills?status=PAID", true, 400, "invalid"},
      {"/api/reports/bills?limit=0", true, 400, "invalid"},
      {"/api/reports/bills?limit=1001", true, 400, "invalid"},
      {"/api/reports/bills?limit=2x", true, 400, "invalid"},
      {"/api/reports/bills?limit=5&after=999999", true, 400, "invalid"},
      {"/api/reports/bills?limit=5&after=abc", true, 400, "invalid"},
  };
  for (const Case& c : cases) {
    auto r = s.get(c.path, c.owner ? s.owner : s.cashier);
    EXPECT_EQ(r.status, c.status) << c.path << " " << r.body;
    EXPECT_EQ(r.error(), c.error) << c.path;
    if (c.error == "bad_period") {
      EXPECT_EQ(r.message(), "Khoảng ngày không hợp lệ (tối đa 366 ngày)");
    }
  }
  // The longest period accepted: 366 days after `from`.
  EXPECT_EQ(s.get("/api/reports/summary?from=2025-03-04&to=2026-03-05", s.owner).status, 200);
}

TEST(SalesRoutes, SummaryOfTheQueryPeriodWithTheMeter) {
  SalesServer s;
  auto today = s.get("/api/reports/summary", s.owner);
  ASSERT_EQ(today.status, 200) << today.body;
  json j = today.json();
  EXPECT_EQ(j["from"], "2026-03-05");
  EXPECT_EQ(j["to"], "2026-03-05");
  EXPECT_EQ(j["bills"], 2) << "the cancelled and the open bill never count";
  EXPECT_EQ(j["revenue"], 75000);
  EXPECT_EQ(j["voided_bills"], 1);
  ASSERT_TRUE(j.contains("meter"));
  EXPECT_EQ(j["meter"]["year"], 2026);
  // The sum is 75000 + 100000: the meter runs from the start of the year and is not narrowed to
  // the queried day.
  EXPECT_EQ(j["meter"]["year_to_date"], 175000) << "both days of March, at the server's clock";

  auto both = s.get("/api/reports/summary?from=2026-03-04&to=2026-03-05", s.owner).json();
  EXPECT_EQ(both["revenue"], 175000);
  EXPECT_EQ(both["by_day"].size(), 2u);

  auto one = s.get("/api/reports/summary?from=2026-03-04", s.owner).json();
  EXPECT_EQ(one["to"], "2026-03-04") << "`to` defaults to `from`";
  EXPECT_EQ(one["revenue"], 100000);

  auto quiet = s.get("/api/reports/summary?from=2026-03-01", s.owner).json();
  EXPECT_EQ(quiet["revenue"], 0);
  EXPECT_EQ(quiet["bills"], 0);
  ASSERT_EQ(quiet["by_day"].size(), 1u);
  // The whole object is compared, so a day without sales needs its zero row, and an extra field in
  // it would fail too.
  EXPECT_EQ(quiet["by_day"][0], (json{{"date", "2026-03-01"}, {"bills", 0}, {"revenue", 0}}));
}

TEST(SalesRoutes, BillListFiltersByStatusAndStaff) {
  SalesServer s;
  const std::string lan = std::to_string(s.lan), owner = std::to_string(s.ownerID);
  struct Case {
    std::string query;
    std::vector<std::string> codes;  // newest first
  };
  // The open bill 1004 is missing from all of these lists. A staff_id that is not entirely a
  // number is ignored and filters nothing, unlike a malformed limit, which is refused.
  const Case cases[] = {
      {"", {"20260305-1003", "20260305-1002", "20260305-1001"}},
      {"?status=paid", {"20260305-1002", "20260305-1001"}},
      {"?status=cancelled", {"20260305-1003"}},
      {"?staff_id=" + lan, {"20260305-1003", "20260305-1001"}},
      {"?staff_id=" + owner + "&status=cancelled", {}},
      {"?staff_id=abc", {"20260305-1003", "20260305-1002", "20260305-1001"}},
      {"?staff_id=" + lan + "x", {"20260305-1003", "20260305-1002", "20260305-1001"}},
      {"?from=2026-03-04&to=2026-03-05&status=paid&staff_id=" + lan, {"20260305-1001", "20260304-1005"}},
      {"?from=2026-03-01", {}},
  };
  for (const Case& c : cases) {
    auto r = s.get("/api/reports/bills" + c.query, s.owner);
    ASSERT_EQ(r.status, 200) << c.query << " " << r.body;
    ASSERT_TRUE(r.json().is_array()) << c.query << ": `[]`, never null";
    EXPECT_EQ(codes(r.json()), c.codes) << c.query;
  }
  // Pages follow the last bill of the page before; the filters and the count hold across them.
  json page = s.get("/api/reports/bills?limit=2", s.owner).json();
  EXPECT_EQ(codes(page["bills"]), (std::vector<std::string>{"20260305-1003", "20260305-1002"}));
  // With a limit the answer is an object instead of a bare array, and `total` counts all matching
  // bills, not those on the page.
  EXPECT_EQ(page["total"], 3);
  EXPECT_EQ(page["more"], true);
  // The cursor is the id of the page's last bill, not its code; dump() turns the JSON number into
  // query text.
  json rest = s.get("/api/reports/bills?limit=2&after=" + page["bills"][1]["id"].dump(), s.owner).json();
  EXPECT_EQ(codes(rest["bills"]), std::vector<std::string>{"20260305-1001"});
  EXPECT_EQ(rest["more"], false);
  // Lan has two paid bills in these two days, 1001 and 1005, so a page of one leaves one more.
  json lans = s.get("/api/reports/bills?from=2026-03-04&to=2026-03-05&status=paid&limit=1&staff_id=" + lan, s.owner).json();
  EXPECT_EQ(codes(lans["bills"]), std::vector<std::string>{"20260305-1001"});
  EXPECT_EQ(lans["total"], 2);
  EXPECT_EQ(lans["more"], true);

  // Index 1 of the newest-first paid list is bill 1001: two at 25000, opened by Lan.
  json first = s.get("/api/reports/bills?status=paid", s.owner).json()[1];
  EXPECT_EQ(first["staff"], "Lan");
  EXPECT_EQ(first["total"], 50000);
  EXPECT_EQ(first["table"], "Bàn 1");
}

// On 15 January the notice covers the finished year before, and on 10 March the running year. The
// clock is moved twice, each time followed by a new login.
TEST(RevenueNotice, TheYearBeforeInJanuaryAndTheCurrentYearLater) {
  ReportServer s;
  s.clock.set(*base::ParseRFC3339("2026-01-15T03:00:00Z"));
  s.owner = s.login(s.ownerID, "482915").token();
  // 40000 pieces at 25000 land exactly on the limit, which must not yet count as over it.
  s.bill("2025-06-10T05:00:00Z", 40000, s.lan);  // exactly 1,000,000,000
  s.bill("2026-01-02T05:00:00Z", 2, s.lan);
  json jan = s.get("/api/reports/revenue-notice", s.owner).json();
  // The full comparison pins every field. 31 January 2026 is a Saturday, so the shifted due date
  // is Monday 2 February, while days_left still counts to the unshifted date: 31 - 15 = 16.
  EXPECT_EQ(jan, (json{{"year", 2025},
                       {"from", "2025-01-01"},
                       {"to", "2025-12-31"},
                       {"through", "2025-12-31"},
                       {"complete", true},
                       {"revenue", 1000000000},
                       {"bills", 1},
                       {"form", "01/TKN-CNKD"},
                       {"due", "2026-01-31"},
                       {"due_shifted", "2026-02-02"},
                       {"days_left", 16},
                       {"over_limit", false},
                       {"ytd_year", 2026},
                       {"ytd", 50000},
                       {"ytd_bills", 1},
                       {"s1a_url", "/api/reports/so-doanh-thu.xlsx?from=2025-01-01&to=2025-12-31"},
                       {"copy_text", "1000000000"}}));
  s.bill("2025-06-11T05:00:00Z", 1, s.lan, "paid", 2);
  // Order 3 is the bill just added, the third on this server, and another bill created earlier
  // would break that id. Its single piece now costs 1, which brings 2025 to 1000000001.
  s.st.Sql("UPDATE order_items SET unit_price=1 WHERE order_id=3");
  EXPECT_TRUE(s.get("/api/reports/revenue-notice", s.owner).json()["over_limit"]) << "one đồng above the limit";

  s.clock.set(*base::ParseRFC3339("2026-03-10T03:00:00Z"));
  s.owner = s.login(s.ownerID, "482915").token();
  json mar = s.get("/api/reports/revenue-notice", s.owner).json();
  EXPECT_EQ(mar["year"], 2026);
  EXPECT_FALSE(mar["complete"]);
  EXPECT_EQ(mar["through"], "2026-03-10");
  // The reported year is also the current one here, so both figures cover the same bills.
  EXPECT_EQ(mar["ytd"], mar["revenue"]);
  EXPECT_EQ(mar["revenue"], 50000);
  EXPECT_EQ(mar["due"], "2027-01-31");
  // 296 days from 10 March to 31 December, plus 31 in January.
  EXPECT_EQ(mar["days_left"], 327);
  EXPECT_EQ(s.get("/api/reports/revenue-notice?year=2025", s.owner).json()["revenue"], 1000000001);

  // 2027 lies after the clock's year. Trailing text and a minus sign are refused, not cut off.
  for (const char* bad : {"1999", "2027", "abc", "2025x", "-2025"}) {
    auto r = s.get(std::string("/api/reports/revenue-notice?year=") + bad, s.owner);
    EXPECT_EQ(r.status, 400) << bad;
    EXPECT_EQ(r.error(), "bad_year") << bad;
    EXPECT_EQ(r.message(), "Năm không hợp lệ") << bad;
  }
  // A fresh token at the moved clock leaves the role as the reason for the 403.
  s.cashier = s.login(s.lan, "739164").token();
  EXPECT_EQ(s.get("/api/reports/revenue-notice", s.cashier).status, 403);
}

TEST(SalesRoutes, FiguresOfTheAreasAboveComeFromTheirHooksAndAreEmptyWithout) {
  // No hook is set on this store, so the customer count is zero and the lists are empty, not
  // missing.
  SalesServer plain;
  json bare = plain.get("/api/reports/summary", plain.owner).json();
  EXPECT_EQ(bare["customers"]["customers"], 0);
  EXPECT_EQ(bare["buffet"], json::array());
  EXPECT_TRUE(reports::lowStockLines(*plain.st).empty());

  SalesServer s;
  // Hooks belong to one store: setting them through this reference affects `s` and leaves `plain`
  // alone.
  reports::Hooks& h = reports::HooksOf(*s.st);
  std::string asked;
  // The lambda writes to `asked` by reference, so the variable has to live as long as requests can
  // reach the hook.
  h.customerStats = [&](db::Store&, const std::string& from, const std::string& to) {
    asked = from + " " + to;
    reports::CustomerStats c;
    c.customers = 4;
    return c;
  };
  h.buffetReport = [](db::Store&, const std::string&, const std::string&) {
    return std::vector<reports::BuffetTotal>{{1, "Lẩu", 2, 3, 1, 0, 0, 0}};
  };
  h.lowStockLines = [](db::Store&) { return std::vector<std::string>{"Sữa đặc: 1 hộp"}; };
  json j = s.get("/api/reports/summary", s.owner).json();
  EXPECT_EQ(j["customers"]["customers"], 4);
  EXPECT_FALSE(asked.empty());
  EXPECT_EQ(j["buffet"][0]["name"], "Lẩu");
  // Low stock lines are not read from the summary here; the function is called directly and must
  // pass on the hook's list.
  EXPECT_EQ(reports::lowStockLines(*s.st), std::vector<std::string>{"Sữa đặc: 1 hộp"});
}
