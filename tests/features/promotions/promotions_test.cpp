// The owner's promotions in the store: every validation rule with its message, what is kept per
// kind, saving, editing and soft delete with their audit rows, and today's use of a limited one.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "features/promotions/promotions.h"
#include "testkit/clock.h"
#include "testkit/testkit.h"

namespace brimvex::promotions {
namespace {

// Every test builds its own Shop, so ids and counts start afresh. The menu holds rows made for the
// refusals: category 3 and dish 4 are deleted and dish 5 is sold by weight, while dish 3 is only
// switched off and stays valid in a promotion.
struct Shop : testkit::TestStore {
  testkit::FakeClock clock;  // 09:00 shop time on 2026-03-02
  int64_t owner = 0;
  Shop() {
    // The shop's day comes from this clock, so used_today does not depend on the day the tests
    // run.
    store->SetClock(clock);
    owner = Insert("INSERT INTO staff(name, role, pin_hash) VALUES('Chủ','owner','-')");
    Sql("INSERT INTO categories(id, name) VALUES(1, 'Cà phê'), (2, 'Bánh');"
        "INSERT INTO categories(id, name, deleted) VALUES(3, 'Cũ', 1);"
        "INSERT INTO items(id, category_id, name, price) VALUES(1, 1, 'Cà phê sữa', 25000), (2, 2, 'Bánh mì', 20000);"
        "INSERT INTO items(id, category_id, name, price, active) VALUES(3, 2, 'Bánh bao', 15000, 0);"
        "INSERT INTO items(id, category_id, name, price, deleted) VALUES(4, 2, 'Bánh cũ', 15000, 1);"
        "INSERT INTO items(id, category_id, name, price, price_mode) VALUES(5, 2, 'Cá cân', 300000, 'weight');");
  }
  // A promotion without an id is added and its new id returned; one with an id edits that row.
  int64_t save(const Promotion& p) { return SavePromotion(*store, owner, p); }
  // Reads through Promotions rather than by SQL, so the filling of names and today's use are
  // exercised as well.
  Promotion listed(int64_t id) {
    for (const auto& p : Promotions(*store))
      if (p.id == id) return p;
    // ASSERT cannot be used in a function that returns a value, so a missing id records a failure
    // and hands back an empty promotion; the caller runs on.
    ADD_FAILURE() << "promotion " << id << " is not listed";
    return {};
  }
  // The highest id is the newest row. Parsing it lets tests compare values without depending on
  // key order.
  nlohmann::json lastAudit() { return nlohmann::json::parse(Text("SELECT detail FROM audit_log ORDER BY id DESC LIMIT 1")); }
  // A paid bill closed at the time that carries the promotions.
  void paidBill(const std::string& code, const std::string& closedAt, std::vector<int64_t> promos,
                const std::string& status = "paid") {
    int64_t bill = Insert("INSERT INTO orders(code, kind, status, opened_by, closed_at) VALUES('" + code +
                          "', 'takeaway', '" + status + "', 1, '" + closedAt + "')");
    // One row per entry, so an id given twice puts two rows on the same bill.
    for (int64_t p : promos)
      Sql("INSERT INTO order_promos(order_id, promotion_id, name, label, amount) VALUES(" + std::to_string(bill) + ", " +
          std::to_string(p) + ", 'x', 'x', 1000)");
  }
};

// A record that passes validation as it stands, so the message a case gets can be traced to the
// change that case makes.
Promotion discount() {
  Promotion p;
  p.name = "Happy hour";
  p.kind = "discount";
  p.config.value_type = "percent";
  p.config.value = 20;
  return p;
}

// Catches UserError alone: any other exception escapes and fails the test instead of passing for a
// refusal. An empty result means that fn returned.
std::string refusal(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const base::UserError& e) {
    return e.Msg();
  }
  return "";
}

// The first rule broken supplies the message. Rows with two faults pin that order: an empty name
// with kind gift reports the name, an empty kind with date x reports the kind.
TEST(SavePromotion, RefusesEachRuleWithItsMessageInOrder) {
  struct Case {
    const char* rule;
    std::function<void(Promotion&)> edit;
    std::string want;  // "" = saved
  };
  const std::string kName = "Nhập tên khuyến mãi (tối đa 60 ký tự)", kDates = "Khoảng ngày không hợp lệ",
                    kWindow = "Khung giờ phải dạng HH:MM, giờ bắt đầu khác giờ kết thúc",
                    kLimits = "Độ ưu tiên hoặc giới hạn mỗi ngày không hợp lệ";
  // Builds an edit that captures the pointer by value, which works because the argument is a
  // string literal and outlives the table.
  auto kind = [](const char* k) { return [k](Promotion& p) { p.kind = k; }; };
  const Case cases[] = {
      {"a blank name", [](Promotion& p) { p.name = "  \t "; }, kName},
      {"61 letters", [](Promotion& p) { p.name = std::string(61, 'a'); }, kName},
      {"60 Vietnamese letters", [](Promotion& p) {
         p.name.clear();
         // Each letter takes more than one byte in UTF-8, so this name passes only if the limit
         // counts letters, not bytes.
         for (int i = 0; i < 60; ++i) p.name += "ữ";
       }, ""},
      {"the name before the kind", [](Promotion& p) { p.name = ""; p.kind = "gift"; }, kName},
      {"an unknown kind", kind("gift"), "Loại khuyến mãi không hợp lệ"},
      {"the kind before the dates", [](Promotion& p) { p.kind = ""; p.date_from = "x"; }, "Loại khuyến mãi không hợp lệ"},
      {"a date that is no calendar date", [](Promotion& p) { p.date_from = "2026-02-30"; }, kDates},
      {"an end before the start", [](Promotion& p) { p.date_from = "2026-03-02"; p.date_to = "2026-03-01"; }, kDates},
      {"one day", [](Promotion& p) { p.date_from = p.date_to = "2026-03-02"; }, ""},
      {"a time without its leading zero", [](Promotion& p) { p.time_from = "7:30"; p.time_to = "09:00"; }, kWindow},
      {"24:00", [](Promotion& p) { p.time_from = "22:00"; p.time_to = "24:00"; }, kWindow},
      {"a start without an end", [](Promotion& p) { p.time_from = "14:00"; }, kWindow},
      {"an empty window", [](Promotion& p) { p.time_from = p.time_to = "14:00"; }, kWindow},
      {"a window across midnight", [](Promotion& p) { p.time_from = "22:00"; p.time_to = "02:00"; }, ""},
      {"priority 100", [](Promotion& p) { p.priority = 100; }, ""},
      {"priority -100", [](Promotion& p) { p.priority = -100; }, ""},
      {"priority 101", [](Promotion& p) { p.priority = 101; }, kLimits},
      {"a daily limit of -1", [](Promotion& p) { p.max_per_day = -1; }, kLimits},
      {"a daily limit of 100 001", [](Promotion& p) { p.max_per_day = 100001; }, kLimits},
      {"0 %", [](Promotion& p) { p.config.value = 0; }, "Phần trăm giảm phải từ 1 đến 100"},
      {"101 %", [](Promotion& p) { p.config.value = 101; }, "Phần trăm giảm phải từ 1 đến 100"},
      {"an amount of 0", [](Promotion& p) { p.config.value_type = "amount"; p.config.value = 0; }, "Nhập số tiền giảm"},
      {"no value type", [](Promotion& p) { p.config.value_type = ""; }, "Chọn giảm theo % hoặc số tiền"},
      {"a deleted dish", [](Promotion& p) { p.config.item_ids = {1, 4}; }, "Món không tồn tại (id 4)"},
      {"a missing dish", [](Promotion& p) { p.config.item_ids = {99}; }, "Món không tồn tại (id 99)"},
      {"a switched-off dish passes", [](Promotion& p) { p.config.item_ids = {3}; }, ""},
      {"a deleted category", [](Promotion& p) { p.config.category_ids = {3}; }, "Danh mục không tồn tại (id 3)"},
      {"a threshold without its minimum", [](Promotion& p) { p.kind = "threshold"; }, "Nhập tổng hoá đơn tối thiểu"},
      {"a threshold with a negative cap", [](Promotion& p) {
         p.kind = "threshold";
         p.config.min_total = 100000;
         // The minimum is valid here, so the cap alone is at fault; both share one message.
         p.config.max_discount = -1;
       }, "Nhập tổng hoá đơn tối thiểu"},
      {"a threshold without a cap", [](Promotion& p) { p.kind = "threshold"; p.config.min_total = 100000; }, ""},
      {"a bxgy giving 0", [](Promotion& p) {
         p.kind = "bxgy";
         p.config.buy_qty = 2;
         p.config.buy_item_ids = {1};
       }, "Số lượng mua / tặng phải từ 1 đến 100"},
      {"a bxgy with get items but nothing to buy", [](Promotion& p) {
         p.kind = "bxgy";
         p.config.buy_qty = 2;
         p.config.get_qty = 1;
         p.config.get_item_ids = {2};
       }, "Chọn món (hoặc danh mục) phải mua"},
      {"a bxgy at 101 %", [](Promotion& p) {
         p.kind = "bxgy";
         p.config.buy_qty = p.config.get_qty = 1;
         // A category alone satisfies the rule that something must be bought, so the check goes on
         // to the percent.
         p.config.buy_category_ids = {1};
         p.config.get_percent = 101;
       }, "Phần trăm giảm cho món tặng phải từ 1 đến 100"},
      {"a bxgy giving a missing dish", [](Promotion& p) {
         p.kind = "bxgy";
         p.config.buy_qty = p.config.get_qty = 1;
         p.config.buy_item_ids = {1};
         // The buy dish exists, so id 98 in the message shows that the get list is checked as
         // well.
         p.config.get_item_ids = {98};
       }, "Món không tồn tại (id 98)"},
      {"a combo of one dish once", [](Promotion& p) {
         p.kind = "combo";
         // The minimum counts units, not entries: one entry with quantity 1 is too little, and the
         // same dish with quantity 2 is accepted in the last row.
         p.config.combo_items = {{1, 1, ""}};
         p.config.combo_price = 20000;
       }, "Combo cần ít nhất 2 món"},
      {"a combo part of 21", [](Promotion& p) {
         p.kind = "combo";
         // No price is set either, so this row also fixes that quantities are checked before the
         // price.
         p.config.combo_items = {{1, 21, ""}};
       }, "Số lượng món trong combo phải từ 1 đến 20"},
      {"a combo with a weighed dish", [](Promotion& p) {
         p.kind = "combo";
         p.config.combo_items = {{1, 1, ""}, {5, 1, ""}};
         p.config.combo_price = 20000;
       }, "Combo chỉ gồm món giá cố định"},
      {"a combo without its price", [](Promotion& p) {
         p.kind = "combo";
         p.config.combo_items = {{1, 2, ""}};
       }, "Nhập giá combo"},
      {"a combo of one dish twice", [](Promotion& p) {
         p.kind = "combo";
         p.config.combo_items = {{1, 2, ""}};
         p.config.combo_price = 45000;
       }, ""},
  };
  Shop shop;
  for (const auto& c : cases) {
    Promotion p = discount();
    c.edit(p);
    // Accepted cases stay in the shared table, which also holds loyalty rules, so the expected
    // count is relative to the one before each save.
    int64_t before = shop.Int("SELECT COUNT(*) FROM promotions");
    EXPECT_EQ(refusal([&] { shop.save(p); }), c.want) << c.rule;
    // Catches a refusal that has already written its row, and a save that reports no error but
    // stores nothing.
    EXPECT_EQ(shop.Int("SELECT COUNT(*) FROM promotions"), before + (c.want.empty() ? 1 : 0)) << c.rule;
  }
}

TEST(SavePromotion, StoresTheNormalisedRecordWithOnlyItsKindsFields) {
  Shop shop;
  Promotion d = discount();
  d.name = "  Giờ vàng  ";
  d.weekdays = 0;
  // This and the next two fields belong to other kinds; a discount must drop them from its stored
  // config.
  d.config.min_total = 50000;
  d.config.combo_items = {{1, 2, ""}};
  d.config.get_qty = 3;
  int64_t id = shop.save(d);
  Promotion got = shop.listed(id);
  EXPECT_EQ(got.name, "Giờ vàng");
  EXPECT_EQ(got.weekdays, 127);
  EXPECT_EQ(shop.Text("SELECT config FROM promotions WHERE id=" + std::to_string(id)),
            R"({"value":20,"value_type":"percent"})");

  // 128 sets none of the seven day bits and -1 sets bits beyond them; both become 127, every day.
  // A mask within range, such as 1, is kept.
  for (int w : {128, -1, 1}) {
    Promotion p = discount();
    p.weekdays = w;
    EXPECT_EQ(shop.listed(shop.save(p)).weekdays, w == 1 ? 1 : 127) << w;
  }

  Promotion b;
  b.name = "Mua 2 tặng 1";
  b.kind = "bxgy";
  b.config.buy_qty = 2;
  b.config.get_qty = 1;
  b.config.buy_item_ids = {1};
  b.config.value_type = "percent";
  b.config.value = 5;
  // get_percent was not set above; it comes back as 100 and is written out in the stored config,
  // while the value fields of a discount are dropped.
  EXPECT_EQ(shop.listed(shop.save(b)).config.get_percent, 100);
  EXPECT_EQ(shop.Text("SELECT config FROM promotions WHERE name='Mua 2 tặng 1'"),
            R"({"buy_item_ids":[1],"buy_qty":2,"get_percent":100,"get_qty":1})");

  Promotion c;
  c.name = "Combo sáng";
  c.kind = "combo";
  // The name sent along is not stored, only the id and quantity, so a listing shows the dish under
  // its menu name.
  c.config.combo_items = {{1, 1, "tên gửi lên"}, {2, 1, ""}};
  c.config.combo_price = 39000;
  int64_t comboID = shop.save(c);
  EXPECT_EQ(shop.Text("SELECT config FROM promotions WHERE id=" + std::to_string(comboID)),
            R"({"combo_items":[{"item_id":1,"qty":1},{"item_id":2,"qty":1}],"combo_price":39000})");
  // Listing fills the component names from the menu.
  Promotion listed = shop.listed(comboID);
  ASSERT_EQ(listed.config.combo_items.size(), 2u);
  EXPECT_EQ(listed.config.combo_items[0].name, "Cà phê sữa");
  EXPECT_EQ(listed.config.combo_items[1].name, "Bánh mì");
}

TEST(SavePromotion, EditsAndSoftDeletesWithTheirAuditRows) {
  Shop shop;
  int64_t id = shop.save(discount());
  nlohmann::json added = shop.lastAudit();
  EXPECT_EQ(added["summary"], "Thêm khuyến mãi Happy hour (Giảm giá món, đang bật)");
  EXPECT_EQ(added["promotion_id"], id);
  EXPECT_EQ(added["config"], (nlohmann::json{{"value_type", "percent"}, {"value", 20}}));
  EXPECT_EQ(shop.Text("SELECT action FROM audit_log ORDER BY id DESC LIMIT 1"), "promotion");

  Promotion edit = discount();
  edit.id = id;
  edit.kind = "threshold";
  edit.config.min_total = 300000;
  edit.active = false;
  EXPECT_EQ(shop.save(edit), id);
  EXPECT_EQ(shop.lastAudit()["summary"], "Sửa khuyến mãi Happy hour (Giảm theo tổng hoá đơn, tắt)");
  Promotion got = shop.listed(id);
  EXPECT_EQ(got.kind, "threshold");
  EXPECT_FALSE(got.active);
  EXPECT_EQ(got.config.min_total, 300000);

  // The promotion id comes before the staff id here, while SavePromotion takes the staff id first;
  // both are int64_t, so swapped arguments would compile.
  DeletePromotion(*shop, id, shop.owner);
  EXPECT_EQ(shop.lastAudit(), (nlohmann::json{{"promotion_id", id}, {"name", "Happy hour"}, {"deleted", true},
                                              {"summary", "Xoá khuyến mãi Happy hour"}}));
  // 1 means deleted and not active; a deleted row still switched on would give 11. The row itself
  // remains in the table.
  EXPECT_EQ(shop.Int("SELECT deleted + active * 10 FROM promotions WHERE id=" + std::to_string(id)), 1);
  EXPECT_TRUE(Promotions(*shop).empty());

  // A deleted row, a missing one and the loyalty rules cannot be edited or deleted here.
  int64_t tier = shop.Int("SELECT MIN(id) FROM promotions WHERE source='tier'");
  // Without a tier rule in the store the loop below would not test one, so the test stops here.
  ASSERT_GT(tier, 0);
  int64_t audits = shop.Int("SELECT COUNT(*) FROM audit_log");
  for (int64_t bad : {id, int64_t(999), tier}) {
    Promotion p = discount();
    p.id = bad;
    // The inner catch checks the kind of error and rethrows, so that EXPECT_THROW still sees it.
    EXPECT_THROW(
        try { shop.save(p); } catch (const base::Error& e) {
          EXPECT_TRUE(e.Is(base::ErrNotFound)) << bad;
          throw;
        },
        base::Error);
    EXPECT_THROW(DeletePromotion(*shop, bad, shop.owner), base::Error) << bad;
  }
  EXPECT_EQ(shop.Int("SELECT COUNT(*) FROM audit_log"), audits);
}

TEST(Promotions, ListsOwnerRulesInOrderWithTodaysPaidUse) {
  Shop shop;
  auto make = [&](const char* name, bool active, int priority) {
    Promotion p = discount();
    p.name = name;
    p.active = active;
    p.priority = priority;
    return shop.save(p);
  };
  // Ids rise in the order of these calls. The list puts active rules first, then higher priority,
  // then lower id, so off comes last despite its priority of 50 and low comes before low2.
  int64_t off = make("Tắt", false, 50), low = make("Thấp", true, 0), high = make("Cao", true, 5),
          low2 = make("Thấp 2", true, 0);
  std::vector<int64_t> order;
  for (const auto& p : Promotions(*shop)) order.push_back(p.id);
  EXPECT_EQ(order, (std::vector<int64_t>{high, low, low2, off}));  // loyalty rules are not listed

  // Today is 2026-03-02 in shop time: from 2026-03-01T17:00Z to 2026-03-02T17:00Z.
  shop.paidBill("A", "2026-03-01T17:00:00Z", {high, high});  // two rows, one bill
  // 23:59:59 in the shop, the last second of its day. Bill A sits on the first second, and bill C
  // one second before that.
  shop.paidBill("B", "2026-03-02T16:59:59Z", {high, low});
  shop.paidBill("C", "2026-03-01T16:59:59Z", {high});          // yesterday
  // Closed within the day, so only the status keeps this bill and the next out of the count.
  shop.paidBill("D", "2026-03-02T03:00:00Z", {low}, "cancelled");
  shop.paidBill("E", "2026-03-02T03:00:00Z", {low}, "open");
  // Bills are counted, not rows: A once despite its two rows, plus B.
  EXPECT_EQ(shop.listed(high).used_today, 2);
  EXPECT_EQ(shop.listed(low).used_today, 1);
  EXPECT_EQ(shop.listed(low2).used_today, 0);
}

// A failed count must not read as "not used today": the limited promotion would be handed out past
// its limit and stored at payment.
TEST(Promotions, AFailedUseCountFailsTheRead) {
  Shop shop;
  Promotion limited = discount();
  limited.max_per_day = 1;
  shop.save(limited);
  // Makes the count fail while the promotions table itself stays readable.
  shop.Sql("DROP TABLE order_promos");
  EXPECT_ANY_THROW(Promotions(*shop));
  EXPECT_ANY_THROW(shop->Read([](db::Reader& r) { return promoUsedToday(r); }));
}

TEST(Promotions, ADamagedConfigReadsAsNoRule) {
  Shop shop;
  int64_t id = shop.save(discount());
  shop.Sql("UPDATE promotions SET config='{not json' WHERE id=" + std::to_string(id));
  Promotion got = shop.listed(id);
  // The row is still listed with its name intact; only the config falls back to empty values, so
  // one bad row does not make the whole list unreadable.
  EXPECT_EQ(got.name, "Happy hour");
  EXPECT_EQ(got.config.value_type, "");
  EXPECT_EQ(got.config.value, 0);
}

}  // namespace
}  // namespace brimvex::promotions
