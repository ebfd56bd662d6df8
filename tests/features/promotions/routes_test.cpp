// The owner's promotion routes over real loopback HTTP: create, edit and delete with their events,
// and each refusal's exact answer.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "testkit/signin_fixture.h"

namespace brimvex::promotions {
namespace {

using nlohmann::json;
using testkit::Reply;

// A test builds its own server, so promotions, audit rows and events don't carry over from one
// test to the next. Each of the two tokens comes from logging in with the code that staff member
// was added with.
struct Shop : testkit::SigninServer {
  std::string owner, cashier;
  Shop() {
    owner = login(addStaff("Chủ", "owner", "482913"), "482913").token();
    cashier = login(addStaff("Minh", "cashier", "2749"), "2749").token();
    // happyHour() names item 1 in its config, so the item has to exist before a promotion is
    // posted: an unknown id is refused, as the case with item 5 below shows.
    st->Write([](db::Tx& tx) {
      tx.ExecScript("INSERT INTO categories(id, name) VALUES(1, 'Đồ uống');"
                    "INSERT INTO items(id, category_id, name, price) VALUES(1, 1, 'Cà phê sữa', 25000);");
    });
    // Called last, once the logins and the seed rows are done and before a test sends its own
    // requests; the tests then read event counts through published().
    record();
  }
  // Sends a JSON value under the given token; a request without a body passes JSON null. The
  // refusal table calls send() instead, because its bodies are already text.
  Reply as(const std::string& token, const std::string& method, const std::string& path, const json& body = nullptr) {
    return call(method, path, body, token);
  }
};

// A valid body that the tests vary one field at a time. It leaves out active, the dates, weekdays,
// priority and stackable, so the listing after a creation shows what the server fills in for them.
json happyHour() {
  return {{"name", "Happy hour"},
          {"kind", "discount"},
          {"time_from", "14:00"},
          {"time_to", "17:00"},
          {"config", {{"value_type", "percent"}, {"value", 20}, {"item_ids", {1}}}}};
}

TEST(PromotionRoutes, TheOwnerCreatesEditsAndDeletes) {
  Shop s;
  json body = happyHour();
  body["id"] = 77;  // a creation never edits another promotion
  // Neither field may be taken from the client. The listing below must show used_today 0, and a
  // row stored with source "tier" would be missing from the list and answer 404 to the edit.
  body["used_today"] = 9;
  body["source"] = "tier";
  Reply made = s.as(s.owner, "POST", "/api/promotions", body);
  ASSERT_EQ(made.status, 201) << made.body;
  int64_t id = made.json()["id"];
  EXPECT_NE(id, 77);
  EXPECT_EQ(made.json(), (json{{"ok", true}, {"id", id}}));

  Reply list = s.as(s.owner, "GET", "/api/promotions");
  ASSERT_EQ(list.status, 200);
  ASSERT_EQ(list.json().size(), 1u);  // the loyalty rules are not listed
  // The whole object is compared, so a key added to or dropped from the answer fails here too.
  EXPECT_EQ(list.json()[0], (json{{"id", id},
                                  {"name", "Happy hour"},
                                  {"kind", "discount"},
                                  {"active", true},
                                  {"date_from", ""},
                                  {"date_to", ""},
                                  {"weekdays", 127},
                                  {"time_from", "14:00"},
                                  {"time_to", "17:00"},
                                  {"priority", 0},
                                  {"stackable", false},
                                  {"max_per_day", 0},
                                  {"config", {{"value_type", "percent"}, {"value", 20}, {"item_ids", {1}}}},
                                  {"used_today", 0}}));

  // Starts again from the valid body without an id: the path alone says which promotion is edited.
  // The answer has the same form as for a creation, but with status 200 instead of 201.
  json edit = happyHour();
  edit["active"] = false;
  edit["stackable"] = true;
  Reply put = s.as(s.owner, "PUT", "/api/promotions/" + std::to_string(id), edit);
  ASSERT_EQ(put.status, 200) << put.body;
  EXPECT_EQ(put.json(), (json{{"ok", true}, {"id", id}}));
  json got = s.as(s.owner, "GET", "/api/promotions").json()[0];
  EXPECT_EQ(got["active"], false);
  EXPECT_EQ(got["stackable"], true);

  Reply gone = s.as(s.owner, "DELETE", "/api/promotions/" + std::to_string(id));
  ASSERT_EQ(gone.status, 200);
  EXPECT_EQ(gone.json(), (json{{"ok", true}}));
  EXPECT_TRUE(s.as(s.owner, "GET", "/api/promotions").json().empty());
  // One event each for the creation, the edit and the deletion; the listings in between add none.
  EXPECT_EQ(s.published("promotions"), 3);
}

TEST(PromotionRoutes, RefusalsAnswerExactlyAndPublishNothing) {
  Shop s;
  // A loyalty rule that is already in the new database. It exists, yet editing or deleting it
  // through these routes must answer 404, just like id 99.
  int64_t tier = s.count("SELECT MIN(id) FROM promotions WHERE source='tier'");
  // Replaces one key of a valid body and returns it as text, so a case has a single reason to be
  // refused.
  auto with = [](const char* key, json v) {
    json b = happyHour();
    b[key] = std::move(v);
    return b.dump();
  };
  const std::string bad = "Dữ liệu gửi lên không hợp lệ", forbidden = "Bạn không có quyền làm việc này";
  struct Case {
    std::string who, method, path, body;
    int status;
    std::string error, message;
  };
  // Values of the right type that break a rule answer "invalid" with a message of their own:
  // time_to 14:00 equals time_from, and item 5 does not exist. Wrong types answer "bad_json": 2.5
  // for the priority, "20" as a string, or an array as the whole body. Id 0 is malformed (400),
  // while 99 is well formed but unknown (404). The cashier is refused even the listing.
  const Case cases[] = {
      {"owner", "POST", "/api/promotions", with("name", ""), 400, "invalid", "Nhập tên khuyến mãi (tối đa 60 ký tự)"},
      {"owner", "POST", "/api/promotions", with("time_to", "14:00"), 400, "invalid",
       "Khung giờ phải dạng HH:MM, giờ bắt đầu khác giờ kết thúc"},
      {"owner", "POST", "/api/promotions", with("config", {{"value_type", "percent"}, {"value", 20}, {"item_ids", {5}}}),
       400, "invalid", "Món không tồn tại (id 5)"},
      {"owner", "POST", "/api/promotions", with("priority", 2.5), 400, "bad_json", bad},
      {"owner", "POST", "/api/promotions", with("config", {{"value", "20"}}), 400, "bad_json", bad},
      {"owner", "POST", "/api/promotions", with("config", {{"combo_items", {{{"item_id", 1}, {"qty", "2"}}}}}), 400,
       "bad_json", bad},
      {"owner", "POST", "/api/promotions", "[1]", 400, "bad_json", bad},
      {"owner", "PUT", "/api/promotions/" + std::to_string(tier), happyHour().dump(), 404, "not_found", "Không tìm thấy"},
      {"owner", "PUT", "/api/promotions/99", happyHour().dump(), 404, "not_found", "Không tìm thấy"},
      {"owner", "PUT", "/api/promotions/0", happyHour().dump(), 400, "bad_id", "Mã không hợp lệ"},
      {"owner", "DELETE", "/api/promotions/" + std::to_string(tier), "", 404, "not_found", "Không tìm thấy"},
      {"cashier", "GET", "/api/promotions", "", 403, "forbidden", forbidden},
      {"cashier", "POST", "/api/promotions", happyHour().dump(), 403, "forbidden", forbidden},
      {"cashier", "DELETE", "/api/promotions/1", "", 403, "forbidden", forbidden},
  };
  // Counted after the setup, so the loyalty rules and whatever the logins wrote are part of the
  // baseline.
  int64_t rows = s.count("SELECT COUNT(*) FROM promotions"), audits = s.count("SELECT COUNT(*) FROM audit_log");
  // The cases share one server, so a refusal that still wrote a row or sent an event shows up in
  // the counts after the loop. The checks are EXPECT, so one failing case does not hide the
  // others.
  for (const auto& c : cases) {
    Reply r = s.send(c.method, c.path, c.body, c.who == "owner" ? s.owner : s.cashier, {});
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path << " " << c.body << ": " << r.body;
    EXPECT_EQ(r.error(), c.error) << c.path << " " << c.body;
    EXPECT_EQ(r.message(), c.message) << c.path << " " << c.body;
  }
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM promotions"), rows);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM audit_log"), audits);
  EXPECT_EQ(s.published("promotions"), 0);
}

}  // namespace
}  // namespace brimvex::promotions
