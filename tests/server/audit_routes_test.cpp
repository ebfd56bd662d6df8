/*
 * Checks the audit list and the audit check by calling the two route functions directly with a
 * hand-built request and a given staff member. SetUp leaves two entries an hour apart, so the
 * order, the summaries, the counts and the staff filter can be told from the answer. Refusals
 * covers bad actions, bad periods and callers who are not the owner. The last test compares rows
 * without a hash with an entry written through AuditEvent.
 */
#include "server/audit_routes.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "store/audit.h"
#include "testkit/testkit.h"

using namespace brimvex;
using nlohmann::json;
using server::Request;
using server::Staff;

namespace {

struct AuditRoutesTest : ::testing::Test {
  testkit::TestStore st;
  Staff owner{1, "Chủ quán", "owner", true, {}};
  Staff cashier{2, "Lan", "cashier", true, {}};

  void SetUp() override {
    st->Write([](store::Tx& tx) {
      tx.Exec("INSERT INTO staff(id, name, role, pin_hash) VALUES(1,'Chủ quán','owner','x'),(2,'Lan','cashier','x')");
      // The later entry belongs to the owner and the earlier one to the cashier, so finding the
      // price change at entries[0] proves that the newest comes first.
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
    r.target = r.query.empty() ? r.path : r.path + "?" + r.query;
    return r;
  }
};

}  // namespace

TEST_F(AuditRoutesTest, AnswersThePeriodEntriesCountsAndMenu) {
  auto w = server::auditLog(*st, get("/api/audit", "from=2025-03-01&to=2025-03-01"), owner);
  ASSERT_EQ(w.status, 200) << w.body;
  ASSERT_EQ(w.body.back(), '\n');
  json j = json::parse(w.body);
  EXPECT_EQ(j["from"], "2025-03-01");
  EXPECT_EQ(j["to"], "2025-03-01");
  ASSERT_EQ(j["entries"].size(), 2u);
  EXPECT_EQ(j["entries"][0]["summary"], "Sửa giá");
  // Built from the detail's qty and item, as that entry has no summary of its own.
  EXPECT_EQ(j["entries"][1]["summary"], "1 × Trà");
  ASSERT_EQ(j["staff_counts"].size(), 1u);
  EXPECT_EQ(j["staff_counts"][0]["cancel_amount"], 15000);
  ASSERT_EQ(j["actions"].size(), 60u);
  EXPECT_EQ(j["actions"][0], (json{{"action", "cancel_item"}, {"label", "Huỷ món"}}));
  EXPECT_EQ(j["actions"][59], (json{{"action", "wallet"}, {"label", "Ví điện tử (mã QR)"}}));

  auto mine = json::parse(server::auditLog(*st, get("/api/audit", "from=2025-03-01&staff_id=1"), owner).body);
  EXPECT_EQ(mine["entries"].size(), 1u);
  // A staff_id that is not a number drops the filter instead of failing, so both entries return.
  auto junk = json::parse(server::auditLog(*st, get("/api/audit", "from=2025-03-01&staff_id=abc"), owner).body);
  EXPECT_EQ(junk["entries"].size(), 2u);
}

TEST_F(AuditRoutesTest, Refusals) {
  struct Case {
    std::string query;
    int status;
    std::string error, message;
  };
  // The period is judged before the action: the last case has both wrong and answers bad_period.
  // Its span, 2025-01-01 to 2026-01-03, is 367 days apart, or 368 counting both ends, so it is
  // over the limit either way.
  for (const Case& c : std::vector<Case>{
           {"from=2025-03-01&action=promotion", 400, "bad_action", "Loại việc không hợp lệ"},
           {"from=2025-03-01&action=x", 400, "bad_action", "Loại việc không hợp lệ"},
           {"from=2025-03-02&to=2025-03-01", 400, "bad_period", "Khoảng ngày không hợp lệ (tối đa 366 ngày)"},
           {"from=2025-01-01&to=2026-01-03&action=x", 400, "bad_period", "Khoảng ngày không hợp lệ (tối đa 366 ngày)"},
       }) {
    auto w = server::auditLog(*st, get("/api/audit", c.query), owner);
    EXPECT_EQ(w.status, c.status) << c.query;
    EXPECT_EQ(json::parse(w.body), (json{{"error", c.error}, {"message", c.message}})) << c.query;
  }
  for (const Staff& who : {cashier, Staff{}}) {
    for (auto w :
         {server::auditLog(*st, get("/api/audit"), who), server::auditVerify(*st, get("/api/audit/verify"), who)}) {
      EXPECT_EQ(w.status, 403);
      EXPECT_EQ(json::parse(w.body)["error"], "forbidden");
    }
  }
}

TEST_F(AuditRoutesTest, VerifyAnswersTheCheck) {
  // Rows inserted by hand carry no hash yet, so the chain is broken at the first of them.
  auto w = server::auditVerify(*st, get("/api/audit/verify"), owner);
  ASSERT_EQ(w.status, 200);
  json j = json::parse(w.body);
  EXPECT_EQ(j["ok"], false);
  EXPECT_EQ(j["broken_id"], 1);
  EXPECT_EQ(j["rows"], 2);

  // An entry written through AuditEvent in an empty store gets id 1 and a valid place in the
  // chain, so the check passes and head_id names that entry.
  testkit::TestStore fresh;
  store::AuditEvent(*fresh, 0, std::nullopt, "settings", 0, json::object());
  j = json::parse(server::auditVerify(*fresh, get("/api/audit/verify"), owner).body);
  EXPECT_EQ(j["ok"], true);
  EXPECT_FALSE(j.contains("broken_id"));
  EXPECT_EQ(j["head_id"], 1);
}
