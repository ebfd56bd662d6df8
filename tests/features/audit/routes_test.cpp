/*
 * Checks the HTTP side of the audit log: how query text becomes a period and filters, which JSON
 * comes back, how refusals are worded, and who may ask. Most tests call a route's handler directly
 * through serve, which is quick but skips the role check. OwnersOnly therefore goes through a
 * sign-in server with real tokens. The verify test compares hand-inserted rows with one written by
 * db::AuditEvent.
 */
#include "features/audit/routes.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "db/audit.h"
#include "http/answers.h"
#include "testkit/signin_fixture.h"

using namespace brimvex;
using nlohmann::json;
using http::Request;

namespace {

// The answer of the audit route with that pattern, a thrown refusal answered as the guard does; the
// role check is not part of it.
http::Response serve(db::Store& s, const std::string& pattern, Request r) {
  // Looks the route up by its full pattern, method included, so renaming a route fails the test
  // instead of calling another handler.
  for (auto& route : audit::Routes({s})) {
    if (route.pattern != pattern) continue;
    try {
      return route.handler(r);
    } catch (const std::exception& e) {
      return http::storeError(e);
    }
  }
  // Records the failure and returns a default response, so the caller carries on to its own
  // checks.
  ADD_FAILURE() << "no route " << pattern;
  return {};
}

struct AuditRoutesTest : ::testing::Test {
  testkit::TestStore st;

  void SetUp() override {
    st->Write([](db::Tx& tx) {
      tx.Exec("INSERT INTO staff(id, name, role, pin_hash) VALUES(1,'Chủ quán','owner','x'),(2,'Lan','cashier','x')");
      tx.Exec(
          "INSERT INTO audit_log(at, staff_id, action, detail) VALUES"
          "('2025-03-01T03:00:00Z', 2, 'cancel_item', '{\"qty\":1,\"item\":\"Trà\",\"amount\":15000}'),"
          "('2025-03-01T04:00:00Z', 1, 'menu', '{\"summary\":\"Sửa giá\"}')");
    });
  }

  static Request get(std::string path, std::string query = "") {
    Request r;
    r.method = "GET";
    r.path = std::move(path);
    r.query = std::move(query);
    // Built from the fields of r, because path and query have already been moved from. The
    // question mark is added only when there is a query.
    r.target = r.query.empty() ? r.path : r.path + "?" + r.query;
    return r;
  }
  http::Response log(const std::string& query) { return serve(*st, "GET /api/audit", get("/api/audit", query)); }
};

}  // namespace

TEST_F(AuditRoutesTest, AnswersThePeriodEntriesCountsAndMenu) {
  auto w = log("from=2025-03-01&to=2025-03-01");
  ASSERT_EQ(w.status, 200) << w.body;
  // The body ends in a newline, which json::parse skips as whitespace.
  ASSERT_EQ(w.body.back(), '\n');
  json j = json::parse(w.body);
  EXPECT_EQ(j["from"], "2025-03-01");
  EXPECT_EQ(j["to"], "2025-03-01");
  ASSERT_EQ(j["entries"].size(), 2u);
  EXPECT_EQ(j["entries"][0]["summary"], "Sửa giá");
  // No bracket follows the item because this detail has no "was".
  EXPECT_EQ(j["entries"][1]["summary"], "1 × Trà");
  ASSERT_EQ(j["staff_counts"].size(), 1u);
  EXPECT_EQ(j["staff_counts"][0]["cancel_amount"], 15000);
  ASSERT_EQ(j["actions"].size(), 60u);
  EXPECT_EQ(j["actions"][0], (json{{"action", "cancel_item"}, {"label", "Huỷ món"}}));
  EXPECT_EQ(j["actions"][59], (json{{"action", "wallet"}, {"label", "Ví điện tử (mã QR)"}}));

  // Leaving out "to" is allowed. A staff id that is no number acts as no filter rather than an
  // error, so "abc" returns both rows.
  auto mine = json::parse(log("from=2025-03-01&staff_id=1").body);
  EXPECT_EQ(mine["entries"].size(), 1u);
  auto junk = json::parse(log("from=2025-03-01&staff_id=abc").body);
  EXPECT_EQ(junk["entries"].size(), 2u);
}

TEST_F(AuditRoutesTest, Refusals) {
  struct Case {
    std::string query;
    int status;
    std::string error, message;
  };
  // The last case breaks two rules at once and expects bad_period: the period is judged before the
  // action.
  for (const Case& c : std::vector<Case>{
           {"from=2025-03-01&action=promotion", 400, "bad_action", "Loại việc không hợp lệ"},
           {"from=2025-03-01&action=x", 400, "bad_action", "Loại việc không hợp lệ"},
           {"from=2025-03-02&to=2025-03-01", 400, "bad_period", "Khoảng ngày không hợp lệ (tối đa 366 ngày)"},
           {"from=2025-01-01&to=2026-01-03&action=x", 400, "bad_period", "Khoảng ngày không hợp lệ (tối đa 366 ngày)"},
       }) {
    auto w = log(c.query);
    EXPECT_EQ(w.status, c.status) << c.query;
    // Comparing the whole object means an extra field in the refusal fails too.
    EXPECT_EQ(json::parse(w.body), (json{{"error", c.error}, {"message", c.message}})) << c.query;
  }
}

// The level keeps everyone but an owner out, over the served routes.
TEST(AuditRoutes, OwnersOnly) {
  testkit::SigninServer s;
  std::string owner = s.login(s.addStaff("Chủ quán", "owner", "246813"), "246813").token();
  std::string cashier = s.login(s.addStaff("Lan", "cashier", "5821"), "5821").token();
  // The same token must work or fail on both paths. A signed-in cashier gets 403, a call without a
  // token 401, so a client can tell a missing right from a missing sign-in.
  for (const char* path : {"/api/audit", "/api/audit/verify"}) {
    EXPECT_EQ(s.call("GET", path, nullptr, owner).status, 200) << path;
    testkit::Reply refused = s.call("GET", path, nullptr, cashier);
    EXPECT_EQ(refused.status, 403) << path;
    EXPECT_EQ(refused.error(), "forbidden") << path;
    EXPECT_EQ(s.call("GET", path).status, 401) << path;
  }
}

TEST_F(AuditRoutesTest, VerifyAnswersTheCheck) {
  // Rows inserted by hand carry no hash yet, so the chain is broken at the first of them.
  auto w = serve(*st, "GET /api/audit/verify", get("/api/audit/verify"));
  ASSERT_EQ(w.status, 200);
  json j = json::parse(w.body);
  EXPECT_EQ(j["ok"], false);
  EXPECT_EQ(j["broken_id"], 1);
  // The row count covers the whole log, not just the part before the break.
  EXPECT_EQ(j["rows"], 2);

  testkit::TestStore fresh;
  // AuditEvent adds the hash as it writes, so a log with this single row passes and its head is id
  // 1.
  db::AuditEvent(*fresh, 0, std::nullopt, "settings", 0, json::object());
  j = json::parse(serve(*fresh, "GET /api/audit/verify", get("/api/audit/verify")).body);
  EXPECT_EQ(j["ok"], true);
  EXPECT_FALSE(j.contains("broken_id"));
  EXPECT_EQ(j["head_id"], 1);
}
