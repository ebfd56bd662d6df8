/*
 * Checks how a report's from and to dates are read from a query, and how an ISO date is turned
 * into day/month/year. period() either returns both dates and leaves the Response body empty, or
 * returns nothing and writes a 400 with a JSON error into it. The current time is passed in, so
 * the results don't depend on the day the tests run.
 */
#include "http/period.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace brimvex;
using http::Request;
using http::Response;

namespace {

Request query(std::string q) {
  Request r;
  r.method = "GET";
  r.path = "/api/reports";
  r.query = std::move(q);
  r.target = r.path + "?" + r.query;
  return r;
}

}  // namespace

TEST(ReportPeriod, DefaultsAndLimits) {
  struct Case {
    std::string query;
    bool ok;
    std::string from = "", to = "";
  };
  const std::string today = "2025-03-10";
  // 03:00 UTC is 10:00 in the shop, so both have the same date here.
  const base::Time now = base::ParseRFC3339("2025-03-10T03:00:00Z").value();
  // A missing "from" becomes today, while a missing "to" copies "from", not today. Of a repeated
  // key the first value counts.
  for (const Case& c : std::vector<Case>{
           {"", true, today, today},
           {"from=2025-03-01", true, "2025-03-01", "2025-03-01"},
           {"to=2025-03-12", true, today, "2025-03-12"},
           {"to=2025-03-09", false},                                             // before today
           {"from=2025-01-01&to=2026-01-02", true, "2025-01-01", "2026-01-02"},  // 366 days apart
           {"from=2025-01-01&to=2026-01-03", false},
           {"from=2025-03-02&to=2025-03-01", false},
           {"from=01%2F03%2F2025", false},
           {"from=2025-02-30", false},
           {"from=2025-03-01&from=2025-03-05&to=2025-03-02", true, "2025-03-01", "2025-03-02"},
       }) {
    Response w;
    auto p = http::period(w, query(c.query), now);
    EXPECT_EQ(p.has_value(), c.ok) << c.query;
    if (p) {
      EXPECT_EQ(p->from, c.from) << c.query;
      EXPECT_EQ(p->to, c.to) << c.query;
      EXPECT_EQ(w.body, "") << c.query;
    } else {
      EXPECT_EQ(w.status, 400) << c.query;
      EXPECT_EQ(nlohmann::json::parse(w.body),
                (nlohmann::json{{"error", "bad_period"}, {"message", "Khoảng ngày không hợp lệ (tối đa 366 ngày)"}}))
          << c.query;
    }
  }
}

TEST(ReportPeriod, TodayIsTheShopDate) {
  Response w;
  // 18:30 UTC is already the next day in the shop (UTC+7).
  auto p = http::period(w, query(""), base::ParseRFC3339("2025-03-10T18:30:00Z").value());
  ASSERT_TRUE(p);
  EXPECT_EQ(p->from, "2025-03-11");
  EXPECT_EQ(p->to, p->from);
}

TEST(ReportPeriod, ViDate) {
  EXPECT_EQ(http::viDate("2024-03-07"), "07/03/2024");
  EXPECT_EQ(http::viDate("2024-12-31"), "31/12/2024");
  // Text that isn't exactly a valid YYYY-MM-DD date comes back unchanged, month 13 and a full
  // timestamp included.
  for (const char* same : {"", "2024-3-7", "2024/03/07", "2024-13-01", "2024-03-07T10:00:00Z", "hôm nay"})
    EXPECT_EQ(http::viDate(same), same);
}
