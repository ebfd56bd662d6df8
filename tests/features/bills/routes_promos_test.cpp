// A pre-billed bill over real loopback HTTP: the lowering changes refused without the owner and
// audited with them, raising ones free; the combo, recompute and live-list routes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "features/bills/order_prebill.h"
#include "testkit/signin_fixture.h"

namespace brimvex::bills {
namespace {

using nlohmann::json;
using testkit::Reply;

// Sent as owner_pin in a request body while the waiter's token signs the request, so the approval
// comes from the body and not from the session. The owner does not log in here.
constexpr const char* kOwnerPIN = "482913";

// A café at 09:00 shop time with a 20 % happy hour from 08:00 to 10:00 and a coffee-and-rice combo.
struct Shop : testkit::SigninServer {
  std::string waiter;
  int64_t waiterID = 0, owner = 0, happy = 0, combo = 0;
  // Item ids are written out because the combo's config names items 1 and 2 by id; change them
  // together. Each promotion id is read straight after its own insert, as the next insert would
  // replace the last id.
  Shop() {
    owner = addStaff("Chủ", "owner", kOwnerPIN);
    waiterID = addStaff("An", "waiter", "3857");
    waiter = login(waiterID, "3857").token();
    st->Write([&](db::Tx& tx) {
      tx.ExecScript(
          "INSERT INTO categories(id, name, station) VALUES(1, 'Đồ uống', 'bar'), (2, 'Món chính', 'kitchen');"
          "INSERT INTO items(id, category_id, name, price) VALUES(1, 1, 'Cà phê sữa', 25000), (2, 2, 'Cơm gà', 45000);");
      // Between these hours a coffee of 25 000 costs 20 000 and a rice of 45 000 costs 36 000.
      tx.Exec("INSERT INTO promotions(name, kind, time_from, time_to, config) VALUES('Happy hour', 'discount',"
              " '08:00', '10:00', '{\"value_type\":\"percent\",\"value\":20}')");
      happy = tx.LastInsertId();
      tx.Exec("INSERT INTO promotions(name, kind, config) VALUES('Combo trưa', 'combo',"
              " '{\"combo_items\":[{\"item_id\":1,\"qty\":1},{\"item_id\":2,\"qty\":1}],\"combo_price\":60000}')");
      combo = tx.LastInsertId();
    });
    record();
  }
  // Each request carries the waiter's token, so what passes without a PIN passes for a waiter.
  Reply as(const std::string& method, const std::string& path, const json& body = nullptr) {
    return call(method, path, body, waiter);
  }
  std::string path(int64_t bill, const std::string& rest = "") { return "/api/orders/" + std::to_string(bill) + rest; }
  int64_t audits(const std::string& action) {
    return st->Read([&](db::Reader& r) {
      return r.QueryInt("SELECT COUNT(*) FROM audit_log WHERE action=?", action).value_or(0);
    });
  }
};

// The pre-bill is recorded at 96 000, then the same kinds of change are tried without approval, in
// the raising direction, and with the owner's PIN. The order matters: the approved pass starts
// from the raised quantity.
TEST(PrebillRoutes, LoweringAPrebilledTotalNeedsTheOwnerRaisingItDoesNot) {
  Shop s;
  int64_t bill = s.as("POST", "/api/orders", {{"table_id", 0}}).json()["id"];
  s.as("POST", s.path(bill, "/items"), {{"item_id", 1}, {"qty", 3}});
  json order = s.as("POST", s.path(bill, "/items"), {{"item_id", 2}, {"qty", 1}}).json();
  int64_t coffee = order["items"][0]["id"], rice = order["items"][1]["id"];
  EXPECT_EQ(order["total"], 96000);  // 120 000 less 20 %

  RecordPrebill(*s.st, bill, s.waiterID, "printer");
  // 09:00 becomes 11:00, past the end at 10:00. Priced by the clock alone, the bill would go back
  // to 120 000.
  s.clock.advance(std::chrono::hours(2));  // the happy hour is over; the pre-bill keeps it
  order = s.as("GET", s.path(bill)).json();
  EXPECT_EQ(order["promos_frozen"], true);
  EXPECT_EQ(order["prebill_total"], 96000);
  EXPECT_EQ(order["promos"][0]["label"], "Happy hour -20%");
  EXPECT_EQ(order["total"], 96000);

  // Each row would lower the 96 000: without the rice it is 60 000, with two coffees 76 000, with
  // the discount 91 000. A cancel or quantity change with no PIN answers prebill_pin, which lets
  // the till ask for one; a discount with no PIN, or a wrong PIN, answers need_owner.
  struct Case {
    std::string path;
    json body;
    std::string error;
  } refused[] = {
      {"/api/order-items/" + std::to_string(rice) + "/cancel", json::object(), "prebill_pin"},
      {"/api/order-items/" + std::to_string(coffee) + "/qty", {{"qty", 2}}, "prebill_pin"},
      {s.path(bill, "/discount"), {{"type", "amount"}, {"value", 5000}}, "need_owner"},
      {"/api/order-items/" + std::to_string(coffee) + "/qty", {{"qty", 2}, {"owner_pin", "000000"}}, "need_owner"},
  };
  for (const auto& c : refused) {
    Reply r = s.as("POST", c.path, c.body);
    EXPECT_EQ(r.status, 403) << c.path;
    EXPECT_EQ(r.error(), c.error) << c.path;
    if (c.error == "prebill_pin") {
      EXPECT_EQ(r.message(), "Hoá đơn đã in tạm tính — muốn giảm tiền cần PIN chủ quán");
    }
  }
  EXPECT_EQ(s.as("GET", s.path(bill)).json()["total"], 96000);
  EXPECT_EQ(s.audits("prebill_edit"), 0);

  // Raising it is free and leaves no pre-bill row.
  ASSERT_EQ(s.as("POST", "/api/order-items/" + std::to_string(coffee) + "/qty", {{"qty", 4}}).status, 200);
  // 4 × 25 000 + 45 000 = 145 000, less 20 % = 116 000: the added coffee takes the frozen
  // promotion too.
  EXPECT_EQ(s.as("GET", s.path(bill)).json()["total"], 116000);
  EXPECT_EQ(s.audits("prebill_edit"), 0);

  // With the owner's PIN each lowering goes through with its own row naming the owner.
  for (const auto& c : {refused[0], refused[1], refused[2]}) {
    // The body is copied so the PIN can be added to a const case. From 116 000 the steps go to 80
    // 000 without the rice, 40 000 with two coffees, then 35 000 after the discount, so each one
    // is a real lowering.
    json body = c.body;
    body["owner_pin"] = kOwnerPIN;
    Reply r = s.as("POST", c.path, body);
    EXPECT_EQ(r.status, 200) << c.path << " " << r.body;
  }
  EXPECT_EQ(s.audits("prebill_edit"), 3);
  // approved_by must hold the owner's id although the waiter's token made the request.
  EXPECT_EQ(s.st->Read([&](db::Reader& r) {
    return r.QueryInt("SELECT COUNT(*) FROM audit_log WHERE action='prebill_edit' AND approved_by=?", s.owner);
  }),
            3);
  EXPECT_EQ(s.as("GET", s.path(bill)).json()["total"], 35000);  // 2 coffees less 20 %, less 5 000
}

TEST(PrebillRoutes, ComboRecomputeAndTheLiveList) {
  Shop s;
  int64_t bill = s.as("POST", "/api/orders", {{"table_id", 0}}).json()["id"];
  // The clock still reads 09:00, inside the happy hour; 20 % off the combo as well would give 48
  // 000.
  Reply added = s.as("POST", s.path(bill, "/combo"), {{"promotion_id", s.combo}});
  ASSERT_EQ(added.status, 200) << added.body;
  EXPECT_EQ(added.json()["items"].size(), 2u);
  EXPECT_EQ(added.json()["items"][0]["combo_name"], "Combo trưa");
  EXPECT_EQ(added.json()["total"], 60000);  // combo lines take no happy hour
  EXPECT_EQ(s.published().back(), "items_added");

  // The happy hour exists but is no combo, so it answers as not found. An id sent as a string is
  // refused even when it spells a number.
  for (const auto& [body, status, error] : std::vector<std::tuple<json, int, std::string>>{
           {{{"promotion_id", s.happy}}, 404, "not_found"},
           {{{"promotion_id", "2"}}, 400, "bad_json"},
       }) {
    Reply r = s.as("POST", s.path(bill, "/combo"), body);
    EXPECT_EQ(r.status, status) << body.dump();
    EXPECT_EQ(r.error(), error) << body.dump();
  }

  // An empty PIN is enough here: the bill has no pre-bill and the recompute leaves its total at 60
  // 000. It still writes an audit row and publishes the discount event.
  Reply again = s.as("POST", s.path(bill, "/promos/recompute"), {{"owner_pin", ""}});
  ASSERT_EQ(again.status, 200) << again.body;
  EXPECT_EQ(again.json()["total"], 60000);
  EXPECT_EQ(s.published().back(), "discount");
  EXPECT_EQ(s.audits("promo_recompute"), 1);

  Reply live = s.as("GET", "/api/promotions/live");
  ASSERT_EQ(live.status, 200);
  EXPECT_EQ(live.json()["running"][0]["label"], "Happy hour -20%");
  // The list price of the parts, 25 000 + 45 000, against the combo price of 60 000.
  EXPECT_EQ(live.json()["combos"][0]["regular"], 70000);
  EXPECT_EQ(live.json()["combos"][0]["sold_out"], false);
}

}  // namespace
}  // namespace brimvex::bills
