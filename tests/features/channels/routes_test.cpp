// The channel routes over real loopback HTTP: the owner's create, edit, price list and delete with
// every refusal's exact answer, what a cashier sees, and channel bills priced by the channel.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "testkit/signin_fixture.h"

namespace brimvex::channels {
namespace {

using nlohmann::json;
using testkit::Reply;

// Each test builds a fresh shop, so ids and counts start from the same point. Staff sign in
// through the server for real tokens, while the dishes go straight into the tables without passing
// through a route.
struct Shop : testkit::SigninServer {
  std::string owner, cashier;
  Shop() {
    owner = login(addStaff("Chủ", "owner", "482913"), "482913").token();
    cashier = login(addStaff("Minh", "cashier", "2749"), "2749").token();
    // The prices are picked for their rounding: with a 10% markup 25000 becomes 27 500, exactly
    // half way between thousands, 24990 becomes 27 489, just below the half, and 12345 gives 13
    // 579,5, a half of the smallest unit. Dish 4 is sold by weight, so its 200000 is a price per
    // kg.
    st->Write([](db::Tx& tx) {
      tx.ExecScript(
          "INSERT INTO categories(id, name) VALUES(1, 'Đồ uống');"
          "INSERT INTO items(id, category_id, name, price) VALUES(1, 1, 'Cà phê sữa', 25000), (2, 1, 'Trà đào', 24990),"
          " (3, 1, 'Bạc xỉu', 12345);"
          "INSERT INTO items(id, category_id, name, price, price_mode) VALUES(4, 1, 'Bánh cân', 200000, 'weight');");
    });
    record();
  }
  // Takes the token first so that a test line reads as who does what; call() wants it last.
  Reply as(const std::string& token, const std::string& method, const std::string& path, const json& body = nullptr) {
    return call(method, path, body, token);
  }
  // Finds a channel by its exact name in the owner's list. The match is case-sensitive, so after a
  // rename from "Be Food" to "BE FOOD" a test must look for the new spelling. With all = false the
  // list leaves out channels that are switched off.
  json channel(const std::string& name, bool all = true) {
    for (const auto& c : as(owner, "GET", all ? "/api/channels?all=1" : "/api/channels").json())
      if (c["name"] == name) return c;
    // A missing channel comes back as JSON null. Tests check it with is_null(); reading a field of
    // it through [] yields null again, so a comparison fails instead of throwing.
    return nullptr;
  }
};

// Builds a channel body with rates in hundredths of a percent: 2500 is 25%. It never sets
// "active", so a test that wants a channel switched off must add the field itself.
json input(const std::string& name, int64_t commission = 2500, int64_t markup = 0, int64_t roundTo = 1000) {
  return {{"name", name}, {"commission_bp", commission}, {"markup_bp", markup}, {"round_to", roundTo}};
}

// One channel goes through its whole life here, and each step builds on the one before. The audit
// checks read the newest row, so each must stay right behind the request it is about; another
// audited request in between would be read instead.
TEST(ChannelRoutes, TheOwnerCreatesEditsPricesAndDeletesAChannel) {
  Shop s;
  // The seeded apps come first, by their sort.
  json seeded = s.as(s.cashier, "GET", "/api/channels").json();
  // Asserted rather than expected, because the lines below index into the list.
  ASSERT_EQ(seeded.size(), 3u);
  EXPECT_EQ(seeded[0], (json{{"id", 1}, {"name", "GrabFood"}, {"commission_bp", 2500}, {"markup_bp", 0},
                             {"round_to", 1000}, {"active", true}, {"prices", json::object()}}));
  EXPECT_EQ(seeded[2]["name"], "Xanh SM Ngon");

  // The blanks around the name must be gone when the channel is looked up as "Be Food". round_to
  // is erased again below, so the request leaves that field out altogether and the 1000 read back
  // is what a missing value turns into.
  json body = input("  Be Food ", 2250, 0, 0);
  body.erase("round_to");
  Reply made = s.as(s.owner, "POST", "/api/channels", body);
  ASSERT_EQ(made.status, 201) << made.body;
  int64_t id = made.json()["id"];
  EXPECT_EQ(made.json(), (json{{"ok", true}, {"id", id}}));
  json be = s.channel("Be Food");
  EXPECT_EQ(be["round_to"], 1000);  // 0 is stored as 1000
  EXPECT_EQ(be["active"], true);    // absent means on
  EXPECT_EQ(s.as(s.owner, "GET", "/api/channels").json().back()["name"], "Be Food");  // next sort place
  // count() returns the single number a query yields, so it can read a column as well as a
  // COUNT(*).
  EXPECT_EQ(s.count("SELECT sort FROM channels WHERE id=" + std::to_string(id)), 3);
  // The whole detail is compared, so an added or lost field fails too. The summary shows 2250 as
  // 22,5%, with a decimal comma and no trailing zero.
  EXPECT_EQ(json::parse(s.st.Text("SELECT detail FROM audit_log ORDER BY id DESC LIMIT 1")),
            (json{{"channel_id", id}, {"name", "Be Food"}, {"commission_bp", 2250}, {"markup_bp", 0},
                  {"summary", "Kênh Be Food: hoa hồng 22,5%, giá +0%"}}));

  // Its own name in another case is no clash; the markup and rounding change.
  Reply edited = s.as(s.owner, "PUT", "/api/channels/" + std::to_string(id), input("BE FOOD", 2250, 1205, 500));
  ASSERT_EQ(edited.status, 200) << edited.body;
  EXPECT_EQ(edited.json(), (json{{"ok", true}, {"id", id}}));
  be = s.channel("BE FOOD");
  EXPECT_EQ(be["markup_bp"], 1205);
  EXPECT_EQ(be["round_to"], 500);
  EXPECT_EQ(json::parse(s.st.Text("SELECT detail FROM audit_log ORDER BY id DESC LIMIT 1"))["summary"],
            "Kênh BE FOOD: hoa hồng 22,5%, giá +12,05%");

  // The price map is keyed by dish id written as a string, as JSON keys must be. 0 is a real price
  // and is kept, and 100000000 is the highest one accepted: the refusal test sends one more and
  // gets a 400.
  std::string prices = "/api/channels/" + std::to_string(id) + "/prices";
  ASSERT_EQ(s.as(s.owner, "PUT", prices, {{"prices", {{"1", 30000}, {"2", 0}, {"3", 100000000}}}}).status, 200);
  EXPECT_EQ(s.channel("BE FOOD")["prices"], (json{{"1", 30000}, {"2", 0}, {"3", 100000000}}));
  EXPECT_EQ(json::parse(s.st.Text("SELECT detail FROM audit_log ORDER BY id DESC LIMIT 1"))["summary"],
            "Sửa giá kênh BE FOOD (3 món)");
  // -1 removes an own price (also one that is not there); other dishes stay; an empty map is fine.
  ASSERT_EQ(s.as(s.owner, "PUT", prices, {{"prices", {{"1", -1}, {"4", -1}}}}).status, 200);
  // An empty map is accepted and changes no price, yet it still counts as one of the published
  // changes added up at the end of this test.
  ASSERT_EQ(s.as(s.owner, "PUT", prices, {{"prices", json::object()}}).status, 200);
  EXPECT_EQ(s.channel("BE FOOD")["prices"], (json{{"2", 0}, {"3", 100000000}}));

  // Switched off: listed for the owner's all=1, not for the till, nor for a cashier asking all=1.
  json off = input("BE FOOD", 2250, 1205, 500);
  off["active"] = false;
  ASSERT_EQ(s.as(s.owner, "PUT", "/api/channels/" + std::to_string(id), off).status, 200);
  EXPECT_EQ(s.channel("BE FOOD", true)["active"], false);
  EXPECT_TRUE(s.channel("BE FOOD", false).is_null());
  // Three are the seeded channels; the switched-off one is missing although the cashier asked for
  // all=1.
  EXPECT_EQ(s.as(s.cashier, "GET", "/api/channels?all=1").json().size(), 3u);

  Reply gone = s.as(s.owner, "DELETE", "/api/channels/" + std::to_string(id));
  ASSERT_EQ(gone.status, 200);
  EXPECT_EQ(gone.json(), (json{{"ok", true}}));
  // channel() asks with all=1 here, so a deleted channel is gone even from the list that still
  // shows switched-off ones.
  EXPECT_TRUE(s.channel("BE FOOD").is_null());
  EXPECT_EQ(json::parse(s.st.Text("SELECT detail FROM audit_log ORDER BY id DESC LIMIT 1")),
            (json{{"channel_id", id}, {"name", "BE FOOD"}, {"deleted", true}, {"summary", "Xoá kênh BE FOOD"}}));
  // Its prices stay for the bills that name it, and its name is free again.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM channel_prices WHERE channel_id=" + std::to_string(id)), 2);
  EXPECT_EQ(s.as(s.owner, "POST", "/api/channels", input("Be Food")).status, 201);
  // One event for each accepted change: two creates, the edit, three price updates, the switch-off
  // and the delete make 8. Reads publish none.
  EXPECT_EQ(s.published("channels"), 8);
}

// All cases share one shop, which works because a refused request leaves nothing behind. If one
// got through, it could change the answers of later cases, and the counts after the loop would
// show it.
TEST(ChannelRoutes, RefusalsAnswerExactlyAndChangeNothing) {
  Shop s;
  // Builds 2001 prices, one over the limit, as raw text. Most of these dish ids do not exist, yet
  // the expected answer is the general one and not the one for an unknown dish, so the size has to
  // be checked before the dishes are looked up.
  std::string manyPrices = "{\"prices\":{";
  for (int i = 1; i <= 2001; ++i) manyPrices += (i > 1 ? ",\"" : "\"") + std::to_string(i) + "\":1000";
  manyPrices += "}}";
  const std::string kName = "Nhập tên kênh (tối đa 40 ký tự)", kPct = "Phần trăm phải từ 0 đến 100";
  // The body is a plain string and not json, because some cases send broken JSON or nothing at
  // all.
  struct Case {
    std::string who, method, path, body;
    int status;
    std::string error, message;
  };
  const std::string bad = "Dữ liệu gửi lên không hợp lệ";
  // Values sit just past their limits: 41 letters for a name of at most 40, -1 and 10001 around 0
  // to 10000. A name clash is found after trimming and without regard to case, and the message
  // quotes the stored spelling. The order of checks differs by route: with a bad id and a broken
  // body, the channel edit answers bad_json but the price list answers bad_id.
  const Case cases[] = {
      {"owner", "POST", "/api/channels", input(" \t ").dump(), 400, "invalid", kName},
      {"owner", "POST", "/api/channels", input(std::string(41, 'x')).dump(), 400, "invalid", kName},
      {"owner", "POST", "/api/channels", input("Be", -1).dump(), 400, "invalid", kPct},
      {"owner", "POST", "/api/channels", input("Be", 10001).dump(), 400, "invalid", kPct},
      {"owner", "POST", "/api/channels", input("Be", 0, 10001).dump(), 400, "invalid", kPct},
      {"owner", "POST", "/api/channels", input("Be", 0, 0, 250).dump(), 400, "invalid",
       "Làm tròn giá phải là 1, 100, 500 hoặc 1.000đ"},
      {"owner", "POST", "/api/channels", input(" grabfood ").dump(), 400, "invalid", "Đã có kênh “GrabFood”"},
      {"owner", "PUT", "/api/channels/2", input("GRABFOOD").dump(), 400, "invalid", "Đã có kênh “GrabFood”"},
      {"owner", "PUT", "/api/channels/99", input("Be").dump(), 404, "not_found", "Không tìm thấy"},
      {"owner", "PUT", "/api/channels/abc", input("Be").dump(), 400, "bad_id", "Mã không hợp lệ"},
      // The body is read before the path id.
      {"owner", "PUT", "/api/channels/abc", "{", 400, "bad_json", bad},
      {"owner", "POST", "/api/channels", R"({"name":"Be","commission_bp":"25"})", 400, "bad_json", bad},
      {"owner", "POST", "/api/channels", R"({"name":"Be","commission_bp":2.5})", 400, "bad_json", bad},
      {"owner", "POST", "/api/channels", R"({"name":"Be","active":"yes"})", 400, "bad_json", bad},
      {"owner", "DELETE", "/api/channels/99", "", 404, "not_found", "Không tìm thấy"},
      {"owner", "PUT", "/api/channels/99/prices", R"({"prices":{}})", 404, "not_found", "Không tìm thấy"},
      {"owner", "PUT", "/api/channels/x/prices", "{", 400, "bad_id", "Mã không hợp lệ"},
      {"owner", "PUT", "/api/channels/1/prices", R"({"prices":{"x1":1000}})", 400, "bad_json", bad},
      {"owner", "PUT", "/api/channels/1/prices", R"({"prices":{"1":"1000"}})", 400, "bad_json", bad},
      {"owner", "PUT", "/api/channels/1/prices", R"({"prices":[1000]})", 400, "bad_json", bad},
      {"owner", "PUT", "/api/channels/1/prices", manyPrices, 400, "invalid", "Dữ liệu không hợp lệ"},
      {"owner", "PUT", "/api/channels/1/prices", R"({"prices":{"1":100000001}})", 400, "invalid", "Giá không hợp lệ"},
      {"owner", "PUT", "/api/channels/1/prices", R"({"prices":{"99":1000}})", 400, "invalid", "Món không tồn tại"},
      {"cashier", "POST", "/api/channels", input("Be").dump(), 403, "forbidden", "Bạn không có quyền làm việc này"},
      {"cashier", "PUT", "/api/channels/1/prices", R"({"prices":{}})", 403, "forbidden", "Bạn không có quyền làm việc này"},
      {"cashier", "DELETE", "/api/channels/1", "", 403, "forbidden", "Bạn không có quyền làm việc này"},
  };
  // Counted after the shop is built, so rows written during setup are not mistaken for traces of a
  // refused request.
  int64_t audits = s.count("SELECT COUNT(*) FROM audit_log");
  for (const auto& c : cases) {
    // send() takes the body as it is, which lets malformed text reach the server unchanged.
    Reply r = s.send(c.method, c.path, c.body, c.who == "owner" ? s.owner : s.cashier, {});
    // The body is cut to 80 bytes because the case with 2001 prices would flood the failure
    // output.
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path << " " << c.body.substr(0, 80) << ": " << r.body;
    EXPECT_EQ(r.error(), c.error) << c.path << " " << c.body.substr(0, 80);
    EXPECT_EQ(r.message(), c.message) << c.path << " " << c.body.substr(0, 80);
  }
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM audit_log"), audits);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM channels"), 3);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM channel_prices"), 0);
  EXPECT_EQ(s.published("channels"), 0);

  // 2000 entries are the most one change may hold.
  s.st->Write([](db::Tx& tx) {
    // Adds dishes 5 to 2000 to the four from the shop, so that each id in the next request exists
    // and the size limit is the one thing being tested.
    tx.Exec("WITH RECURSIVE n(i) AS (SELECT 5 UNION ALL SELECT i+1 FROM n WHERE i < 2000)"
            " INSERT INTO items(id, category_id, name, price) SELECT i, 1, 'Món ' || i, 1000 FROM n");
  });
  // Cuts the text just before the entry for 2001, which also drops both closing braces, and puts
  // them back. That leaves exactly 2000 entries.
  std::string most = manyPrices.substr(0, manyPrices.rfind(",\"2001\"")) + "}}";
  Reply ok = s.send("PUT", "/api/channels/1/prices", most, s.owner, {});
  EXPECT_EQ(ok.status, 200) << ok.body;
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM channel_prices"), 2000);
}

// Both channels add 10% and differ in rounding, 1000 against 1, so the same dish shows the effect
// of each. Dish 3 has its own price on channel 1 and none on channel 2.
TEST(ChannelRoutes, ChannelBillsChargeTheRoundedChannelPrice) {
  Shop s;
  std::string pin = "482913";
  ASSERT_EQ(s.as(s.owner, "PUT", "/api/channels/1", input("GrabFood", 2500, 1000, 1000)).status, 200);
  ASSERT_EQ(s.as(s.owner, "PUT", "/api/channels/2", input("ShopeeFood", 2500, 1000, 1)).status, 200);
  ASSERT_EQ(s.as(s.owner, "PUT", "/api/channels/1/prices", {{"prices", {{"3", 9000}}}}).status, 200);
  // A promotion for every dish never reaches a channel bill.
  ASSERT_EQ(s.as(s.owner, "POST", "/api/promotions",
                 {{"name", "Giảm 20%"}, {"kind", "discount"}, {"config", {{"value_type", "percent"}, {"value", 20}}}})
                .status,
            201);

  // Opens a bill as the cashier and returns its id. The blanks around the app code are deliberate:
  // the bill must show it trimmed. EXPECT is used because ASSERT cannot stand in a lambda that
  // returns a value.
  auto bill = [&](int64_t channel) {
    Reply r = s.as(s.cashier, "POST", "/api/orders",
                   {{"table_id", 0}, {"channel_id", channel}, {"app_code", " GF-88 "}, {"customer_name", "Anh Minh"}});
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json()["id"].get<int64_t>();
  };
  // Adds one portion and returns the whole bill as answered. Its items are expected in the order
  // they were added, which the indexes below rely on.
  auto add = [&](int64_t b, int64_t item, json extra = json::object()) {
    extra["item_id"] = item;
    extra["qty"] = 1;
    Reply r = s.as(s.cashier, "POST", "/api/orders/" + std::to_string(b) + "/items", extra);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json();
  };
  int64_t grab = bill(1);
  add(grab, 1);                       // 27 500 rounds up to 28 000
  add(grab, 2);                       // 27 489 rounds down to 27 000
  add(grab, 3);                       // own price
  // 500 g at 200000 per kg makes 100000. Neither the 10% markup nor the rounding to thousands
  // touches it.
  json o = add(grab, 4, {{"weight_g", 500}});  // weighed: the menu price per kg
  ASSERT_EQ(o["items"].size(), 4u);
  EXPECT_EQ(o["items"][0]["unit_price"], 28000);
  EXPECT_EQ(o["items"][1]["unit_price"], 27000);
  EXPECT_EQ(o["items"][2]["unit_price"], 9000);
  EXPECT_EQ(o["items"][3]["unit_price"], 100000);
  EXPECT_EQ(o["channel_id"], 1);
  EXPECT_EQ(o["channel_name"], "GrabFood");
  EXPECT_EQ(o["app_code"], "GF-88");
  EXPECT_EQ(o["kind"], "takeaway");
  // A bill without promotions may leave the field out or send it empty; both are accepted.
  EXPECT_TRUE(!o.contains("promos") || o["promos"].empty()) << o;
  // 28000 + 27000 + 9000 + 100000. A 20% discount slipping in would show here as well.
  EXPECT_EQ(o["total"], 164000);

  int64_t shopee = bill(2);
  add(shopee, 1);
  o = add(shopee, 3);  // r = 1: 13 579,5 rounds up to 13 580
  EXPECT_EQ(o["items"][0]["unit_price"], 27500);
  EXPECT_EQ(o["items"][1]["unit_price"], 13580);

  // A deleted channel opens no bill; its open bills keep its prices.
  ASSERT_EQ(s.as(s.owner, "DELETE", "/api/channels/1").status, 200);
  // A deleted channel is refused with the same 400 wording as one that is off, and the message
  // still knows its name.
  Reply refused = s.as(s.cashier, "POST", "/api/orders", {{"table_id", 0}, {"channel_id", 1}});
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.message(), "Kênh GrabFood đang tắt");
  // The coffee already on the bill is not raised in quantity: it comes as a fifth line, still with
  // the markup and rounding of the deleted channel.
  EXPECT_EQ(add(grab, 1)["items"][4]["unit_price"], 28000);
}

}  // namespace
}  // namespace brimvex::channels
