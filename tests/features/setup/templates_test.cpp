/*
 * Checks how a shop's floor and menu are seeded into a CatStore database, together with the hourly
 * rate plans that a timed menu template brings along. The tests call the setup or timed functions
 * and then read the result back through plain SQL or the getters, so both return values and stored
 * rows are compared. Refusals arrive as one string, a kind such as "invalid" or "in use" followed
 * by the message. Order matters inside a test: tables must exist before a timed template can mark
 * them, and the first bill ends the replacing of both floor and menu.
 */
#include <gtest/gtest.h>

#include "testkit/catalogue_fixture.h"
#include "features/timed/rate_plans.h"
#include "features/setup/templates.h"

namespace brimvex::setup {
namespace {

using cattest::CatStore;
using cattest::Refusal;

// The braces fill AreaSpec by position, so this order must follow its fields. An empty prefix
// gives tables named "Bàn 1", "Bàn 2" and so on, as the floor test shows.
AreaSpec area(std::string name, int64_t tables, std::string prefix = "", bool timed = false) {
  return {std::move(name), tables, std::move(prefix), timed};
}

TEST(SetupFloor, RefusesOutOfRangeInput) {
  CatStore s;
  // 21 areas is one past the limit, and one table in each keeps the per-area table limit out of
  // play.
  std::vector<AreaSpec> many(21, area("Khu", 1));
  struct Case {
    std::vector<AreaSpec> areas;
    std::string want;
  } cases[] = {
      {many, "invalid: Tối đa 20 khu vực"},
      {{area("A", 101)}, "invalid: Mỗi khu vực tối đa 100 bàn"},
      {{area("A", -1)}, "invalid: Mỗi khu vực tối đa 100 bàn"},
      {{area("  ", 3)}, "invalid: Nhập tên khu vực"},
  };
  for (const auto& c : cases) EXPECT_EQ(Refusal([&] { SetupFloor(*s, c.areas); }), c.want);
}

TEST(SetupFloor, ReplacesTheFloorWithNumberedTables) {
  CatStore s;
  // The literal ids of 1 here and in the QR rows rely on these being the first area and table in
  // the store.
  s.Sql("INSERT INTO areas(name, sort) VALUES('Cũ', 0); INSERT INTO tables(area_id, name) VALUES(1, 'Bàn cũ');");
  // A guest QR visit on an old table must not block the new layout.
  s.Sql("INSERT INTO qr_sessions(id, table_id, created_at, last_at) VALUES('q1', 1, 'x', 'x');"
        "INSERT INTO qr_requests(table_id, session_id, kind, created_at) VALUES(1, 'q1', 'staff', 'x');");
  // The return value is the number of tables made, 3 + 2 = 5. The prefix " Sân " is trimmed before
  // it is used in names.
  EXPECT_EQ(SetupFloor(*s, {area("Trong nhà", 3), area("Sân", 2, " Sân ", true)}), 5);
  EXPECT_EQ(s.Int("SELECT COUNT(*) FROM areas"), 2);
  // Each entry reads name:sort:seats:timed, so "Sân 2:1:4:1" is the second table of its area, with
  // four seats and timed. Numbers restart at 1 and sort at 0 for each area.
  EXPECT_EQ(s.Text("SELECT group_concat(name || ':' || sort || ':' || seats || ':' || timed, ',') FROM tables "
                   "ORDER BY id"),
            "Bàn 1:0:4:0,Bàn 2:1:4:0,Bàn 3:2:4:0,Sân 1:0:4:1,Sân 2:1:4:1");
  EXPECT_EQ(s.Int("SELECT COUNT(*) FROM qr_sessions"), 0);
  // An empty layout is accepted and clears the floor. Counts cannot be negative, so a sum of 0
  // means both tables are empty.
  EXPECT_EQ(SetupFloor(*s, {}), 0);
  EXPECT_EQ(s.Int("SELECT COUNT(*) FROM tables") + s.Int("SELECT COUNT(*) FROM areas"), 0);
}

TEST(Templates, RefuseOnceABillExistsAndDeleteNothing) {
  CatStore s;
  SetupFloor(*s, {area("A", 2)});
  ApplyMenuTemplate(*s, "cafe");
  // The same two functions succeeded just above; the bill is the only thing that changes before
  // they refuse.
  s.Bill(0);
  EXPECT_EQ(Refusal([&] { SetupFloor(*s, {area("B", 1)}); }),
            "in use: Quán đã có hoá đơn — sửa bàn trong Quản lý → Thực đơn → Bàn");
  EXPECT_EQ(Refusal([&] { ApplyMenuTemplate(*s, "bida"); }),
            "in use: Quán đã có hoá đơn — sửa thực đơn trong Quản lý → Thực đơn");
  // These are still the counts from before the bill, 2 tables and 16 cafe items, so a refusal
  // leaves the old rows in place.
  EXPECT_EQ(s.Int("SELECT COUNT(*) FROM tables"), 2);
  EXPECT_EQ(s.Int("SELECT COUNT(*) FROM items"), 16);
}

TEST(Templates, ServedListHasTheFixedOrderAndDerivedFields) {
  std::vector<std::string> ids;
  // The indexes 0 and 3 used further down depend on this order.
  for (const auto& t : MenuTemplates()) ids.push_back(t.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"cafe", "trasua", "quanan", "karaoke", "bida", "santhethao"}));
  const auto& cafe = MenuTemplates()[0];
  EXPECT_EQ(cafe.item_count, 16);
  EXPECT_EQ(cafe.sample, (std::vector<std::string>{"Cà phê đen", "Cà phê sữa", "Bạc xỉu", "Cà phê muối"}));
  nlohmann::json j = MenuTemplates()[3];
  EXPECT_EQ(j["timed"], true);
  // A false timed flag is left out of the JSON altogether rather than written as false.
  EXPECT_FALSE(nlohmann::json(cafe).contains("timed"));
  EXPECT_EQ(j["name"], "Karaoke");
  EXPECT_EQ(j["item_count"], 9);
}

TEST(Templates, ApplyWritesExactNamesPricesAndGroups) {
  CatStore s;
  struct Spot {
    std::string tpl, category, station, item;
    int64_t price;
    std::string groups;  // attached group names in order
    int64_t items;
  } spots[] = {
      {"cafe", "Cà phê", "bar", "Cà phê muối", 32000, "Size,Đá", 16},
      {"cafe", "Bánh", "none", "Bánh mì que", 12000, "", 16},
      {"trasua", "Trà sữa", "bar", "Trà sữa trân châu đường đen", 38000, "Size,Mức đường,Đá,Topping", 12},
      {"quanan", "Phở & bún", "kitchen", "Bún bò Huế", 45000, "Tô,Độ cay,Thêm", 16},
      {"quanan", "Món thêm", "kitchen", "Chả giò (5 cuốn)", 30000, "", 16},
      {"karaoke", "Trái cây & đồ nhắm", "kitchen", "Đĩa trái cây", 150000, "", 9},
      {"bida", "Nước", "bar", "Trà đá", 5000, "", 8},
      {"santhethao", "Dụng cụ", "none", "Bóng pickleball", 25000, "", 7},
  };
  // All rows share one store, so an item count equal to the template's own also shows that each
  // apply removed the previous menu.
  for (const auto& sp : spots) {
    SCOPED_TRACE(sp.tpl + " " + sp.item);
    EXPECT_EQ(ApplyMenuTemplate(*s, sp.tpl), sp.items);
    EXPECT_EQ(s.Int("SELECT COUNT(*) FROM items"), sp.items);
    // The category is part of the WHERE clause, so an item filed under another category cannot
    // produce the expected text.
    EXPECT_EQ(s.Text("SELECT c.station || '|' || i.price FROM items i JOIN categories c ON c.id = i.category_id "
                     "WHERE i.name = '" + sp.item + "' AND c.name = '" + sp.category + "'"),
              sp.station + "|" + std::to_string(sp.price));
    // The inner query sorts first so that group_concat joins the names in attachment order. With
    // no attached groups it yields NULL, which COALESCE turns into the empty string expected for
    // "Bánh mì que".
    EXPECT_EQ(s.Text("SELECT COALESCE(group_concat(name, ','), '') FROM (SELECT g.name FROM item_option_groups l "
                     "JOIN option_groups g ON g.id = l.group_id JOIN items i ON i.id = l.item_id WHERE i.name = '" +
                     sp.item + "' ORDER BY l.sort)"),
              sp.groups);
  }
  // The loop ended on "santhethao", so the menu that holds the Topping group has to be applied
  // again.
  ApplyMenuTemplate(*s, "trasua");
  EXPECT_EQ(s.Text("SELECT group_concat(name || '+' || price_delta, ',') FROM (SELECT o.name, o.price_delta FROM "
                   "options o JOIN option_groups g ON g.id = o.group_id WHERE g.name = 'Topping' ORDER BY o.sort)"),
            "Trân châu đen+6000,Trân châu trắng+8000,Thạch phô mai+8000,Pudding trứng+8000,Kem cheese+10000");
  EXPECT_EQ(s.Text("SELECT min_select || '-' || max_select FROM option_groups WHERE name = 'Topping'"), "0-4");
}

TEST(Templates, ApplyingTwiceReplacesAndEmptyClears) {
  CatStore s;
  ApplyMenuTemplate(*s, "cafe");
  EXPECT_EQ(ApplyMenuTemplate(*s, "cafe"), 16);
  EXPECT_EQ(s.Int("SELECT COUNT(*) FROM items"), 16);
  // Option groups are replaced along with the items; if the second apply only added, this would be
  // 6.
  EXPECT_EQ(s.Int("SELECT COUNT(*) FROM option_groups"), 3);
  // "empty" is accepted although MenuTemplates() does not list it, and it leaves no items,
  // categories or groups.
  EXPECT_EQ(ApplyMenuTemplate(*s, "empty"), 0);
  EXPECT_EQ(s.Int("SELECT COUNT(*) FROM items") + s.Int("SELECT COUNT(*) FROM categories") +
                s.Int("SELECT COUNT(*) FROM option_groups"),
            0);
  // Template ids are matched by case, so "Empty" is unknown while "empty" works.
  EXPECT_EQ(Refusal([&] { ApplyMenuTemplate(*s, "Empty"); }), "invalid: Không có mẫu thực đơn \"Empty\"");
  EXPECT_EQ(Refusal([&] { ApplyMenuTemplate(*s, "pizza"); }), "invalid: Không có mẫu thực đơn \"pizza\"");
}

TEST(Templates, TimedTemplateAddsItsPlanOnceAndMarksTables) {
  CatStore s;
  // The area is created untimed, so the three timed tables counted below come from the template.
  SetupFloor(*s, {area("Phòng", 3)});
  ApplyMenuTemplate(*s, "karaoke");
  auto plans = timed::RatePlans(*s, false);
  ASSERT_EQ(plans.size(), 1u);
  EXPECT_EQ(plans[0].name, "Phòng hát");
  EXPECT_EQ(plans[0].price_per_hour, 150000);
  EXPECT_EQ(plans[0].block_min, 15);
  EXPECT_EQ(plans[0].min_minutes, 60);
  EXPECT_TRUE(plans[0].is_default);
  ASSERT_EQ(plans[0].bands.size(), 1u);
  // Vectors compare element by element, so the order 5, 6, 0 is checked too and sorting the days
  // would fail here.
  EXPECT_EQ(plans[0].bands[0].days, (std::vector<int>{5, 6, 0}));
  EXPECT_EQ(plans[0].bands[0].price_per_hour, 200000);
  EXPECT_EQ(s.Int("SELECT COUNT(*) FROM tables WHERE timed = 1"), 3);
  EXPECT_EQ(s.LastAction(), "rate_plan");

  // An existing plan is kept and none is added; tables are still marked when none is timed.
  s.Sql("UPDATE tables SET timed = 0");
  ApplyMenuTemplate(*s, "bida");
  plans = timed::RatePlans(*s, false);
  ASSERT_EQ(plans.size(), 1u);
  EXPECT_EQ(plans[0].name, "Phòng hát");
  EXPECT_EQ(s.Int("SELECT COUNT(*) FROM tables WHERE timed = 1"), 3);
}

TEST(RatePlans, SaveNormalisesAndKeepsOneDefault) {
  CatStore s;
  timed::RatePlan a;
  a.name = "  Giá   ngày ";
  a.price_per_hour = 50000;
  // Id 0 creates a plan and returns its new id; an unknown id such as 999 is refused at the end of
  // this test.
  int64_t ida = timed::SaveRatePlan(*s, 0, s.owner, a);
  timed::RatePlan got = timed::GetRatePlan(*s, ida);
  EXPECT_EQ(got.name, "Giá ngày");
  // The test never set the block, rounding or money step, so these three checks pin the defaults.
  EXPECT_EQ(got.block_min, 15);
  EXPECT_EQ(got.rounding, "up");
  EXPECT_EQ(got.round_to, 1000);
  EXPECT_TRUE(got.is_default);  // the first plan is the default whatever was asked
  EXPECT_EQ(s.LastDetail()["summary"], "Bảng giá giờ Giá ngày: 50.000đ/giờ, block 15 phút (làm tròn lên)");

  timed::RatePlan b = a;
  b.name = "Đêm";
  b.is_default = true;
  b.active = false;
  // Saving a second plan as default takes the flag away from the first, even though the new one is
  // inactive.
  int64_t idb = timed::SaveRatePlan(*s, 0, s.owner, b);
  EXPECT_FALSE(timed::GetRatePlan(*s, ida).is_default);
  EXPECT_TRUE(timed::GetRatePlan(*s, idb).is_default);
  // Passing true leaves out inactive plans, hence 1 here against 2 for the full list.
  EXPECT_EQ(timed::RatePlans(*s, true).size(), 1u);
  EXPECT_EQ(timed::RatePlans(*s, false).size(), 2u);
  EXPECT_THROW(timed::SaveRatePlan(*s, 999, s.owner, a), base::Error);
}

TEST(RatePlans, ValidateRefusals) {
  // A plan that passes as it stands, including a band with no days and an end of "24:00". Each
  // case then breaks one field of a fresh copy, so the message can only come from that rule.
  auto base = [] {
    timed::RatePlan p;
    p.name = "P";
    p.price_per_hour = 1000;
    p.bands = {{"B", {}, "18:00", "24:00", 2000}};
    return p;
  };
  // Several edits sit just past a limit: 51 characters, a 241 minute block, 1441 minimum minutes,
  // 21 bands and day 7.
  struct Case {
    std::function<void(timed::RatePlan&)> edit;
    std::string want;
  } cases[] = {
      {[](timed::RatePlan& p) { p.name = std::string(51, 'a'); }, "Nhập tên bảng giá (tối đa 50 ký tự)"},
      {[](timed::RatePlan& p) { p.price_per_hour = 0; }, "Giá mỗi giờ không hợp lệ"},
      {[](timed::RatePlan& p) { p.block_min = 241; }, "Block tính tiền 1–240 phút"},
      {[](timed::RatePlan& p) { p.rounding = "x"; }, "Cách làm tròn: lên / xuống / gần nhất"},
      {[](timed::RatePlan& p) { p.min_minutes = 1441; }, "Tính tối thiểu 0–1440 phút"},
      {[](timed::RatePlan& p) { p.round_to = 100001; }, "Làm tròn tiền 1–100.000đ"},
      {[](timed::RatePlan& p) { p.bands.resize(21, p.bands[0]); }, "Tối đa 20 khung giờ"},
      {[](timed::RatePlan& p) { p.bands[0].from = "24:30"; }, "Giờ bắt đầu khung 1 không hợp lệ (HH:MM)"},
      {[](timed::RatePlan& p) { p.bands[0].to = "12"; }, "Giờ kết thúc khung 1 không hợp lệ (HH:MM)"},
      {[](timed::RatePlan& p) { p.bands[0].price_per_hour = 0; }, "Giá khung 1 không hợp lệ"},
      {[](timed::RatePlan& p) { p.bands[0].days = {7}; }, "Thứ trong tuần 0–6"},
  };
  for (const auto& c : cases) {
    timed::RatePlan p = base();
    c.edit(p);
    EXPECT_EQ(Refusal([&] { timed::validate(p); }), "invalid: " + c.want);
  }
  timed::RatePlan ok = base();
  ok.name = "Phòng hát Phòng hát Phòng hát Phòng hát Phòng hátX";  // 50 characters, more bytes
  EXPECT_NO_THROW(timed::validate(ok));
  // The result is minutes since midnight plus a validity flag: 8 * 60 + 5 = 485. Outer spaces and
  // single digits pass, but a space before the colon or a seconds part does not.
  EXPECT_EQ(timed::hhmm24(" 8:5 "), std::make_pair(485, true));
  EXPECT_FALSE(timed::hhmm24("8 :05").second);
  EXPECT_FALSE(timed::hhmm24("08:30:00").second);
}

TEST(ApplyMenuTemplate, TheMenuAndItsAuditRowCommitTogether) {
  CatStore s;
  ApplyMenuTemplate(*s, "cafe", s.owner);
  EXPECT_EQ(s.Int("SELECT COUNT(*) FROM audit_log WHERE action='setup' AND staff_id=" + std::to_string(s.owner) +
                  " AND json_extract(detail, '$.event')='menu'"),
            1);
  int64_t items = s.Int("SELECT COUNT(*) FROM items");
  // The trigger makes the audit insert fail inside the apply. "empty" is used because its
  // deletions would bring the item count to 0 if they were kept.
  s.Sql("CREATE TRIGGER audit_fail BEFORE INSERT ON audit_log BEGIN SELECT RAISE(ABORT, 'audit broken'); END;");
  EXPECT_ANY_THROW(ApplyMenuTemplate(*s, "empty", s.owner));
  EXPECT_EQ(s.Int("SELECT COUNT(*) FROM items"), items);
}

}  // namespace
}  // namespace brimvex::setup
