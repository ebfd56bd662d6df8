/*
 * Checks how bills are opened and numbered, how lines are added and priced, and how a bill reads
 * back with its totals. Each test builds its own Shop, a fresh store with a fake clock and a small
 * menu, calls the functions as a till would, then compares the bill from GetOrder with the rows
 * underneath. Plain SQL sets up states these calls would not produce, such as a deleted promotion
 * on a paid bill. Refusals are compared by error kind or by text, usually with a count showing
 * that nothing was written. Offline adds and the weight texts come last.
 */
#include "features/bills/orders.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "features/bills/errors.h"
#include "features/settings/settings.h"
#include "features/shifts/shifts.h"
#include "features/staff/errors.h"
#include "features/staff/staff.h"
#include "testkit/clock.h"
#include "testkit/testkit.h"

namespace brimvex::bills {

using nlohmann::json;

namespace {

// 2026-12-18 10:00 shop time.
constexpr int64_t kMorning = 1'797'562'800;

// A small shop: two tables, a bar and a kitchen category, one item of each price mode.
struct Shop : testkit::TestStore {
  // The store reads this clock for as long as the test runs, so moving it later changes the time
  // the next bills get. 03:00 UTC is 10:00 in the shop.
  testkit::FakeClock clock{base::TimePoint(std::chrono::seconds(kMorning))};
  int64_t cashier = 0, owner = 0;
  // Items.
  int64_t coffee = 0, fish = 0, prawns = 0, special = 0, soldOut = 0, hidden = 0, soup = 0;
  // Options of the coffee.
  int64_t sizeM = 0, sizeL = 0, pearls = 0, jelly = 0, cheese = 0, strangerOpt = 0;

  Shop() {
    store->SetClock(clock);
    cashier = Insert("INSERT INTO staff(name, role, pin_hash) VALUES('Lan','cashier','-')");
    // Only the owner gets a real PIN hash; "246810" is the PIN the tests use for approval, and
    // anything else has to be refused.
    owner = Insert("INSERT INTO staff(name, role, pin_hash) VALUES('Chủ','owner','" + staff::HashPIN("246810") + "')");
    Sql("INSERT INTO areas(id, name) VALUES(1, 'Trong nhà');"
        "INSERT INTO tables(id, area_id, name) VALUES(1, 1, 'Bàn 1'), (2, 1, 'Bàn 2');"
        "INSERT INTO categories(id, name, station) VALUES(1, 'Đồ uống', 'bar'), (2, 'Món chính', 'kitchen');"
        "INSERT INTO categories(id, name, station, system) VALUES(3, 'Chai gửi', 'bar', 'bottle');");
    // The items are chosen by how they get their price: fixed, by weight per kg or per 100 g, and
    // typed in at the till with a minimum of 50 000. One is sold out, and one sits in the system
    // category, which cannot be sold from.
    coffee = Insert("INSERT INTO items(category_id, name, price) VALUES(1, 'Cà phê sữa', 25000)");
    fish = Insert("INSERT INTO items(category_id, name, price, price_mode) VALUES(2, 'Cá chẽm', 450000, 'weight')");
    prawns = Insert(
        "INSERT INTO items(category_id, name, price, price_mode, weight_unit) VALUES(2, 'Tôm', 45000, 'weight', "
        "'100g')");
    special = Insert(
        "INSERT INTO items(category_id, name, price, price_mode, min_price) VALUES(2, 'Món theo thời giá', 0, 'open', "
        "50000)");
    soldOut = Insert("INSERT INTO items(category_id, name, price, sold_out) VALUES(1, 'Sinh tố bơ', 35000, 1)");
    hidden = Insert("INSERT INTO items(category_id, name, price) VALUES(3, 'Rượu gửi', 0)");
    // Belongs to the bar category but names the kitchen itself, so a test can see which of the two
    // stations wins.
    soup = Insert("INSERT INTO items(category_id, name, price, station) VALUES(1, 'Lẩu', 200000, 'kitchen')");

    // Size must be chosen exactly once, toppings are free up to two, and the third group is never
    // linked to the coffee, so its option exists but does not fit.
    int64_t size = Insert("INSERT INTO option_groups(name, min_select, max_select) VALUES('Size', 1, 1)");
    int64_t topping = Insert("INSERT INTO option_groups(name, min_select, max_select) VALUES('Topping', 0, 2)");
    int64_t stranger = Insert("INSERT INTO option_groups(name) VALUES('Độ cay')");
    Sql("INSERT INTO item_option_groups(item_id, group_id) VALUES(" + std::to_string(coffee) + "," +
        std::to_string(size) + "),(" + std::to_string(coffee) + "," + std::to_string(topping) + ")");
    sizeM = Option(size, "M", 0);
    sizeL = Option(size, "L", 5000);
    pearls = Option(topping, "Trân châu", 7000);
    jelly = Option(topping, "Thạch", 5000);
    cheese = Option(topping, "Kem phô mai", 8000);
    strangerOpt = Option(stranger, "Cay vừa", 0);
  }

  // The delta is added to the item's price for each unit sold; 0 is an ordinary choice without
  // surcharge.
  int64_t Option(int64_t group, const std::string& name, int64_t delta) {
    return Insert("INSERT INTO options(group_id, name, price_delta) VALUES(" + std::to_string(group) + ",'" + name +
                  "'," + std::to_string(delta) + ")");
  }
  // The text is dereferenced unchecked, so it has to be a valid RFC 3339 time.
  void At(const char* rfc3339) { clock.set(*base::ParseRFC3339(rfc3339)); }
};

// The kind of the store error the call throws, or nullptr.
AddOpts Weighed(int64_t grams) {
  AddOpts o;
  o.weight_g = grams;
  return o;
}
// An empty PIN means no approval was given, which the tests keep apart from a wrong one.
AddOpts Priced(int64_t price, const std::string& pin = "") {
  AddOpts o;
  o.price = price;
  o.owner_pin = pin;
  return o;
}

// Returns the address of the kind, so callers compare identity with the global error objects and
// not a message. nullptr means the call went through; an exception that is not a base::Error
// passes on and fails the test.
template <typename F>
const base::ErrorKind* KindOf(F&& fn) {
  try {
    fn();
  } catch (const base::Error& e) {
    return &e.kind();
  }
  return nullptr;
}

// For refusals whose wording reaches the user. "(no error)" stands for a call that did not throw,
// so a missing refusal shows up as a readable mismatch.
template <typename F>
std::string ErrorText(F&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace

// Table, takeaway and channel bills share one sequence per day, and the code is the shop date plus
// that number in at least four digits. Table 0 stands for takeaway, and a channel bill is stored
// as takeaway with the channel's data beside it.
TEST(OpenOrder, TablesTakeawayAndChannelsNumberTheDay) {
  Shop shop;
  int64_t dine = OpenOrder(*shop, 1, shop.cashier);
  int64_t away = OpenOrder(*shop, 0, shop.cashier);
  // The spaces around the app code and the guest's name have to be trimmed before they are stored
  // and put in the audit summary.
  int64_t app = OpenChannelOrder(*shop, 1, "  GF-123 ", " Anh Minh ", shop.cashier);

  Order a = GetOrder(*shop, dine);
  EXPECT_EQ(a.code, "20261218-0001");
  EXPECT_EQ(a.daily_no, 1);
  EXPECT_EQ(a.kind, "dine_in");
  EXPECT_EQ(a.table_id, 1);
  EXPECT_EQ(a.status, "open");

  Order b = GetOrder(*shop, away);
  EXPECT_EQ(b.code, "20261218-0002");
  EXPECT_EQ(b.daily_no, 2);
  EXPECT_EQ(b.kind, "takeaway");
  EXPECT_FALSE(b.table_id);
  // A bill without a table leaves the key out of its JSON altogether; a 0 or null there would be a
  // different answer to the devices.
  EXPECT_FALSE(json(b).contains("table_id"));

  Order c = GetOrder(*shop, app);
  EXPECT_EQ(c.code, "20261218-0003");
  EXPECT_EQ(c.kind, "takeaway");
  EXPECT_EQ(c.channel_id, 1);
  EXPECT_EQ(c.channel_name, "GrabFood");
  EXPECT_EQ(c.app_code, "GF-123");
  EXPECT_EQ(c.customer_name, "Anh Minh");
  EXPECT_EQ(c.commission_bp, 2500);
  EXPECT_EQ(shop.Text("SELECT action FROM audit_log WHERE order_id=" + std::to_string(app)), "channel_order");
  EXPECT_EQ(json::parse(shop.Text("SELECT detail FROM audit_log WHERE order_id=" + std::to_string(app)))["summary"],
            "Đơn GrabFood GF-123 Anh Minh");

  // No shift open: the bill has none; once one is open, the bill is tied to it.
  EXPECT_EQ(shop.Int("SELECT COUNT(*) FROM orders WHERE shift_id IS NOT NULL"), 0);
  int64_t shift = shifts::StartShift(*shop, shop.cashier, 0);
  int64_t later = OpenOrder(*shop, 2, shop.cashier);
  EXPECT_EQ(shop.Int("SELECT shift_id FROM orders WHERE id=" + std::to_string(later)), shift);
  // Times are stored in UTC although the code uses the shop's date: 03:00Z is 10:00 in the shop.
  EXPECT_EQ(shop.Text("SELECT opened_at FROM orders WHERE id=" + std::to_string(later)), "2026-12-18T03:00:00Z");
}

// Covers texts that are too long, a channel switched off and an unknown one. The single accepted
// bill, with a name of 60 marked letters, is the only row at the end.
TEST(OpenOrder, ChannelBillRefusals) {
  Shop shop;
  EXPECT_EQ(ErrorText([&] { OpenChannelOrder(*shop, 1, std::string(41, 'x'), "", shop.cashier); }),
            "Mã đơn hoặc tên khách quá dài");
  // 60 letters with marks are 60 characters, not 120 bytes.
  std::string name;
  for (int i = 0; i < 60; ++i) name += "ư";
  EXPECT_NO_THROW(OpenChannelOrder(*shop, 1, "", name, shop.cashier));
  shop.Sql("UPDATE channels SET active=0 WHERE id=2");
  EXPECT_EQ(ErrorText([&] { OpenChannelOrder(*shop, 2, "", "", shop.cashier); }), "Kênh ShopeeFood đang tắt");
  EXPECT_EQ(KindOf([&] { OpenChannelOrder(*shop, 99, "", "", shop.cashier); }), &base::ErrNotFound);
  EXPECT_EQ(shop.Int("SELECT COUNT(*) FROM orders"), 1);
}

// A table holds one open bill at a time, while takeaway has no table to block and may have many.
TEST(OpenOrder, BusyTableRefusedTakeawayAlwaysOpens) {
  Shop shop;
  int64_t first = OpenOrder(*shop, 1, shop.cashier);
  EXPECT_EQ(KindOf([&] { OpenOrder(*shop, 1, shop.cashier); }), &ErrTableBusy);
  EXPECT_EQ(shop.Int("SELECT COUNT(*) FROM orders"), 1);
  EXPECT_NO_THROW(OpenOrder(*shop, 0, shop.cashier));
  EXPECT_NO_THROW(OpenOrder(*shop, 0, shop.cashier));
  // Once the first bill is closed the table takes a new one.
  shop.Sql("UPDATE orders SET status='paid' WHERE id=" + std::to_string(first));
  EXPECT_NO_THROW(OpenOrder(*shop, 1, shop.cashier));
}

// The day changes at shop midnight, 17:00 UTC. One second apart, the two bills get different dates
// and both get number 1; a day taken from UTC would have numbered the second one 2.
TEST(OpenOrder, ShopDayBoundaryRestartsTheNumbers) {
  Shop shop;
  shop.At("2026-12-18T16:59:59Z");  // 23:59:59 shop time
  int64_t late = OpenOrder(*shop, 0, shop.cashier);
  shop.At("2026-12-18T17:00:00Z");  // midnight shop time
  int64_t next = OpenOrder(*shop, 0, shop.cashier);
  EXPECT_EQ(GetOrder(*shop, late).code, "20261218-0001");
  Order n = GetOrder(*shop, next);
  EXPECT_EQ(n.code, "20261219-0001");
  EXPECT_EQ(n.daily_no, 1);
}

// The next number is the day's highest plus one. Three bills with the first removed still give 4.
TEST(OpenOrder, NumberFollowsTheDaysHighestNotItsCount) {
  Shop shop;
  int64_t first = OpenOrder(*shop, 0, shop.cashier);
  OpenOrder(*shop, 0, shop.cashier);
  OpenOrder(*shop, 0, shop.cashier);
  // A bill gone from the day leaves two codes: a count would hand out 0003 a second time.
  shop.Sql("DELETE FROM orders WHERE id=" + std::to_string(first));
  int64_t fourth = OpenOrder(*shop, 0, shop.cashier);
  Order o = GetOrder(*shop, fourth);
  EXPECT_EQ(o.code, "20261218-0004");
  EXPECT_EQ(o.daily_no, 4);
}

TEST(OpenOrder, NumberPastNineThousandNineHundredNinetyNineGrowsADigit) {
  Shop shop;
  // The larger number of the day before is bait: 12000 belongs to 20261217 and must not push
  // today's sequence up.
  shop.Sql("INSERT INTO orders(code, kind, opened_by, daily_no, status) VALUES('20261218-9999', 'takeaway', 1, 9999, "
           "'paid'), ('20261217-12000', 'takeaway', 1, 12000, 'paid')");
  // "…-9999" sorts after "…-10000" as text: the number must be compared as a number.
  EXPECT_EQ(GetOrder(*shop, OpenOrder(*shop, 0, shop.cashier)).code, "20261218-10000");
  // The second bill is the real test. Compared as text, "9999" would still be the highest and
  // 10000 would be handed out twice.
  Order o = GetOrder(*shop, OpenOrder(*shop, 0, shop.cashier));
  EXPECT_EQ(o.code, "20261218-10001");
  EXPECT_EQ(o.daily_no, 10001);
}

// An empty bill keeps its arrays and zero sums in the JSON, so a reader need not check for them,
// while the optional parts are absent.
TEST(GetOrder, EmptyBillAndUnknownBill) {
  Shop shop;
  int64_t id = OpenOrder(*shop, 0, shop.cashier);
  json j = GetOrder(*shop, id);
  EXPECT_TRUE(j["items"].is_array() && j["items"].empty());
  EXPECT_TRUE(j["promos"].is_array() && j["promos"].empty());
  // Reading a key that is missing yields null, which is not equal to 0, so this also proves that
  // the keys are present.
  for (const char* k : {"subtotal", "discount", "total", "paid", "due", "promo_discount"}) EXPECT_EQ(j[k], 0) << k;
  for (const char* k : {"discount_type", "channel_id", "customer", "buffet", "tab", "redeem", "prebill_at"})
    EXPECT_FALSE(j.contains(k)) << k;
  EXPECT_EQ(KindOf([&] { GetOrder(*shop, 999); }), &base::ErrNotFound);
}

// Puts one line of each price mode on a single bill and follows the sums through every stage: unit
// price, line total, subtotal, discount, deposit and due.
TEST(AddItem, EveryPriceModeWithOptionsReadsBackWithExactTotals) {
  Shop shop;
  int64_t bill = OpenOrder(*shop, 1, shop.cashier);
  int64_t latte = AddItem(*shop, bill, shop.coffee, 2, {shop.sizeL, shop.pearls}, "ít đường", shop.cashier);
  // 1.25 kg at 450 000 is 562 500, rounded to 563 000. The quantity of 5 has to be ignored, or the
  // weighed price would be multiplied.
  AddItemWith(*shop, bill, shop.fish, 5, {}, "", shop.cashier, Weighed(1250));
  // The price is per 100 g here: 3.5 times 45 000 is 157 500, rounded to 158 000.
  AddItemWith(*shop, bill, shop.prawns, 1, {}, "", shop.cashier, Weighed(350));
  AddItemWith(*shop, bill, shop.special, 1, {}, "", shop.cashier, Priced(60000));
  AddItem(*shop, bill, shop.soup, 1, {}, "", shop.cashier);

  Order o = GetOrder(*shop, bill);
  ASSERT_EQ(o.items.size(), 5u);
  const OrderItem& c = o.items[0];
  EXPECT_EQ(c.id, latte);
  EXPECT_EQ(c.name, "Cà phê sữa");
  EXPECT_EQ(c.station, "bar");
  EXPECT_EQ(c.unit_price, 37000);  // 25 000 + L 5 000 + pearls 7 000
  EXPECT_EQ(c.line_total, 74000);
  EXPECT_EQ(c.note, "ít đường");
  EXPECT_EQ(c.status, "new");
  EXPECT_TRUE(c.label);  // bar category
  ASSERT_EQ(c.options.size(), 2u);
  EXPECT_EQ(c.options[0].group, "Size");
  EXPECT_EQ(c.options[0].name, "L");
  EXPECT_EQ(c.options[0].delta, 5000);
  EXPECT_EQ(c.options[1].name, "Trân châu");
  json cj = c;
  // Fixed price is the normal case and is not spelled out in the line's JSON.
  EXPECT_FALSE(cj.contains("price_mode"));
  EXPECT_EQ(cj["options"][1], (json{{"group", "Topping"}, {"name", "Trân châu"}, {"delta", 7000}}));

  const OrderItem& f = o.items[1];
  EXPECT_EQ(f.qty, 1);  // a weight line ignores the quantity
  EXPECT_EQ(f.unit_price, 563000);
  EXPECT_EQ(f.price_mode, "weight");
  EXPECT_EQ(f.weight_g, 1250);
  EXPECT_EQ(f.weight_unit, "kg");
  EXPECT_EQ(f.base_price, 450000);
  EXPECT_EQ(f.qty_text, "1,25 kg × 450.000đ/kg");
  EXPECT_EQ(f.station, "kitchen");
  EXPECT_FALSE(f.label);

  EXPECT_EQ(o.items[2].unit_price, 158000);
  EXPECT_EQ(o.items[2].qty_text, "350 g × 45.000đ/100g");

  const OrderItem& p = o.items[3];
  EXPECT_EQ(p.price_mode, "open");
  // The menu price of this item is 0, so the base price kept on the line is the one the cashier
  // typed.
  EXPECT_EQ(p.base_price, 60000);
  EXPECT_EQ(p.unit_price, 60000);

  EXPECT_EQ(o.items[4].station, "kitchen");  // the item's own station beats its category's

  EXPECT_EQ(o.subtotal, 74000 + 563000 + 158000 + 60000 + 200000);
  EXPECT_EQ(o.total, 1055000);
  EXPECT_EQ(o.due, 1055000);

  // Every open-price line is audited, under the minimum or not.
  json audit = json::parse(shop.Text("SELECT detail FROM audit_log WHERE action='open_price'"));
  EXPECT_EQ(audit["price"], 60000);
  EXPECT_EQ(audit["amount"], 60000);
  EXPECT_EQ(audit["below_min"], false);
  EXPECT_EQ(audit["flagged"], false);

  // A struck line stays on the bill and counts nowhere; a 10 % discount and a deposit follow.
  shop.Sql("UPDATE order_items SET status='cancelled' WHERE id=" + std::to_string(latte));
  shop.Sql("UPDATE orders SET discount_type='percent', discount_value=10 WHERE id=" + std::to_string(bill));
  shop.Sql("INSERT INTO payments(order_id, method, amount, created_by) VALUES(" + std::to_string(bill) +
           ", 'deposit', 100000, " + std::to_string(shop.cashier) + ")");
  o = GetOrder(*shop, bill);
  EXPECT_EQ(o.items.size(), 5u);
  EXPECT_EQ(o.items[0].line_total, 0);
  EXPECT_EQ(o.subtotal, 981000);
  EXPECT_EQ(o.discount, 98100);
  EXPECT_EQ(o.total, 882900);
  EXPECT_EQ(o.paid, 100000);
  EXPECT_EQ(o.due, 782900);
  // The struck line is still among the items but is not offered to the promotions, which see the
  // four live ones.
  EXPECT_EQ(o.promo_lines.size(), 4u);
}

// Options have to belong to a group of the item, may not repeat, and must respect the minimum and
// maximum of each group, including groups from which nothing was chosen.
TEST(AddItem, OptionsAreCheckedAgainstTheItemsGroups) {
  Shop shop;
  int64_t bill = OpenOrder(*shop, 0, shop.cashier);
  struct Case {
    const char* name;
    std::vector<int64_t> options;
    bool ok;
  };
  const Case cases[] = {
      {"size M", {shop.sizeM}, true},
      {"size and two toppings", {shop.sizeL, shop.pearls, shop.jelly}, true},
      {"no size", {}, false},
      {"no size, a topping", {shop.pearls}, false},
      {"two sizes", {shop.sizeM, shop.sizeL}, false},
      {"same option twice", {shop.sizeM, shop.pearls, shop.pearls}, false},
      {"three toppings", {shop.sizeM, shop.pearls, shop.jelly, shop.cheese}, false},
      {"group not on the item", {shop.sizeM, shop.strangerOpt}, false},
      {"unknown option", {shop.sizeM, 9999}, false},
  };
  // All cases run on one bill, so the count and the total afterwards show that the refused ones
  // added nothing.
  for (const auto& c : cases) {
    const base::ErrorKind* k = KindOf([&] { AddItem(*shop, bill, shop.coffee, 1, c.options, "", shop.cashier); });
    EXPECT_EQ(k, c.ok ? nullptr : &ErrBadOptions) << c.name;
  }
  EXPECT_EQ(ErrorText([&] { AddItem(*shop, bill, shop.coffee, 1, {}, "", shop.cashier); }),
            "invalid options for this item: Size needs 1–1 choices");
  EXPECT_EQ(shop.Int("SELECT COUNT(*) FROM order_items"), 2);
  // The two accepted lines: 25 000 with size M, and 42 000 with size L, pearls and jelly.
  EXPECT_EQ(GetOrder(*shop, bill).total, 25000 + 25000 + 5000 + 7000 + 5000);
}

// The refusals come first and must leave neither a line nor an audit entry; then the values right
// at the limits are accepted.
TEST(AddItem, PriceModeAndSaleRefusals) {
  Shop shop;
  int64_t bill = OpenOrder(*shop, 0, shop.cashier);
  auto open = [&](int64_t price, std::string pin = "") {
    return AddItemWith(*shop, bill, shop.special, 1, {}, "", shop.cashier, Priced(price, pin));
  };
  auto weigh = [&](int64_t grams) {
    return AddItemWith(*shop, bill, shop.fish, 1, {}, "", shop.cashier, Weighed(grams));
  };
  EXPECT_EQ(KindOf([&] { AddItem(*shop, bill, shop.soup, 0, {}, "", shop.cashier); }), &base::ErrInvalid);
  EXPECT_EQ(ErrorText([&] { open(0); }), "Nhập giá bán");
  // One above the highest price of 100 000 000, which is accepted further down; the weights are
  // tested in the same way around 1 g and 100 kg.
  EXPECT_EQ(ErrorText([&] { open(100000001); }), "Nhập giá bán");
  EXPECT_EQ(ErrorText([&] { weigh(0); }), "Nhập cân nặng (1 g – 100 kg)");
  EXPECT_EQ(ErrorText([&] { weigh(100001); }), "Nhập cân nặng (1 g – 100 kg)");
  // 40 000 is under the minimum of 50 000. Without a PIN the error says so, which lets the till
  // ask for one; a wrong PIN is a different error.
  EXPECT_EQ(KindOf([&] { open(40000); }), &ErrPriceUnderMin);
  EXPECT_EQ(KindOf([&] { open(40000, "111111"); }), &staff::ErrOwnerPIN);
  EXPECT_EQ(KindOf([&] { AddItem(*shop, bill, shop.soldOut, 1, {}, "", shop.cashier); }), &ErrSoldOut);
  EXPECT_EQ(KindOf([&] { AddItem(*shop, bill, shop.hidden, 1, {}, "", shop.cashier); }), &base::ErrNotFound);
  EXPECT_EQ(KindOf([&] { AddItem(*shop, bill, 9999, 1, {}, "", shop.cashier); }), &base::ErrNotFound);
  EXPECT_EQ(KindOf([&] { AddItem(*shop, 9999, shop.soup, 1, {}, "", shop.cashier); }), &base::ErrNotFound);
  // Neither count can be negative, so a sum of 0 means both tables are empty.
  EXPECT_EQ(shop.Int("SELECT COUNT(*) FROM order_items") + shop.Int("SELECT COUNT(*) FROM audit_log"), 0);

  // The edges that are accepted; the owner's PIN lets a price under the minimum through, flagged.
  EXPECT_NO_THROW(open(100000000));
  EXPECT_NO_THROW(weigh(100000));
  EXPECT_NO_THROW(weigh(1));
  EXPECT_NO_THROW(open(40000, "246810"));
  // The newest entry comes first. An older one exists for the line at 100 000 000, which needed no
  // approval.
  json audit = json::parse(shop.Text("SELECT detail FROM audit_log WHERE action='open_price' ORDER BY id DESC"));
  EXPECT_EQ(audit["below_min"], true);
  EXPECT_EQ(audit["flagged"], true);
  EXPECT_EQ(audit["min_price"], 50000);
  // The approval names the owner, found by the PIN, although the cashier added the line. The next
  // check confirms that the ordinary open price has no approver.
  EXPECT_EQ(shop.Int("SELECT approved_by FROM audit_log WHERE action='open_price' ORDER BY id DESC"), shop.owner);
  EXPECT_EQ(shop.Int("SELECT COUNT(*) FROM audit_log WHERE action='open_price' AND approved_by IS NULL"), 1);

  // A closed bill takes nothing.
  shop.Sql("UPDATE orders SET status='paid' WHERE id=" + std::to_string(bill));
  EXPECT_EQ(KindOf([&] { AddItem(*shop, bill, shop.soup, 1, {}, "", shop.cashier); }), &ErrOrderNotOpen);
}

// Three sources of a price on a channel bill: the markup with its rounding, a price set for this
// channel and item, which wins over the markup, and the menu price for weighed dishes.
TEST(AddItem, ChannelBillsUseChannelPricesForFixedItemsOnly) {
  Shop shop;
  shop.Sql(
      "UPDATE channels SET markup_bp=1000, round_to=1000 WHERE id=1;"
      "INSERT INTO channel_prices(channel_id, item_id, price) VALUES(1, " +
      std::to_string(shop.soup) + ", 180000)");
  int64_t bill = OpenChannelOrder(*shop, 1, "GF-9", "", shop.cashier);
  // The option's 5 000 is added after markup and rounding and is not marked up itself: 28 000 + 5
  // 000.
  AddItem(*shop, bill, shop.coffee, 1, {shop.sizeL}, "", shop.cashier);
  AddItem(*shop, bill, shop.soup, 1, {}, "", shop.cashier);
  AddItemWith(*shop, bill, shop.fish, 1, {}, "", shop.cashier, Weighed(1000));
  Order o = GetOrder(*shop, bill);
  EXPECT_EQ(o.items[0].unit_price, 33000);   // 25 000 + 10 % = 27 500 → 28 000, then L 5 000
  EXPECT_EQ(o.items[1].unit_price, 180000);  // own channel price
  EXPECT_EQ(o.items[2].unit_price, 450000);  // weighed: menu price
  EXPECT_EQ(o.total, 663000);
}

TEST(AddItem, WeightRoundingFollowsTheSetting) {
  Shop shop;
  // An unsupported step leaves the exact 562 500, where the same weight costs 563 000 under the
  // default setting.
  settings::setSetting(*shop, "weight_rounding", "250");  // not a step: no rounding
  int64_t bill = OpenOrder(*shop, 0, shop.cashier);
  AddItemWith(*shop, bill, shop.fish, 1, {}, "", shop.cashier, Weighed(1250));
  EXPECT_EQ(GetOrder(*shop, bill).total, 562500);
}

// A paid bill takes its promotions from the rows stored with it, so it still shows one that has
// since been deleted: 200 000 less 20 000 and 5 000 is 175 000.
TEST(GetOrder, PaidBillShowsItsStoredPromotions) {
  Shop shop;
  int64_t bill = OpenOrder(*shop, 0, shop.cashier);
  AddItem(*shop, bill, shop.soup, 1, {}, "", shop.cashier);
  shop.Sql(
      "INSERT INTO promotions(id, name, kind) VALUES(7, 'Giờ vàng', 'discount');"
      "INSERT INTO order_promos(order_id, promotion_id, name, label, amount) VALUES(" +
      std::to_string(bill) +
      ", 7, 'Giờ vàng', '-10%', 20000);"
      "UPDATE promotions SET deleted=1 WHERE id=7;"
      "UPDATE orders SET status='paid', discount_type='amount', discount_value=5000 WHERE id=" +
      std::to_string(bill));
  Order o = GetOrder(*shop, bill);
  ASSERT_EQ(o.promos.size(), 1u);
  EXPECT_EQ(o.promos[0].name, "Giờ vàng");
  EXPECT_EQ(o.promo_discount, 20000);
  EXPECT_EQ(o.discount, 5000);
  EXPECT_EQ(o.total, 175000);
}

// The rename makes the query on payments fail while the bill and its lines are still readable. The
// error has to reach the caller and not turn into an empty list of payments.
TEST(GetOrder, FailedPaymentsReadFailsTheBill) {
  Shop shop;
  int64_t bill = OpenOrder(*shop, 0, shop.cashier);
  AddItem(*shop, bill, shop.soup, 1, {}, "", shop.cashier);
  shop.Sql("INSERT INTO payments(order_id, method, amount, created_by) VALUES(" + std::to_string(bill) +
           ", 'deposit', 150000, " + std::to_string(shop.cashier) + ")");
  EXPECT_EQ(GetOrder(*shop, bill).due, 50000);
  // Reading the deposit as nothing paid would ask the guest for 200 000 again.
  shop.Sql("ALTER TABLE payments RENAME TO payments_gone");
  EXPECT_THROW(GetOrder(*shop, bill), db::DbError);
}

// The last two arguments are what the device believed when it queued the add offline: the bill's
// table and the item's price. An empty one is not checked. A difference raises a conflict carrying
// the current values, so the device can show what changed.
TEST(CheckAddExpectations, StaleOfflineAddsConflict) {
  Shop shop;
  int64_t bill = OpenOrder(*shop, 1, shop.cashier);
  int64_t away = OpenOrder(*shop, 0, shop.cashier);
  EXPECT_NO_THROW(checkAddExpectations(*shop, bill, shop.coffee, 1, 25000));
  EXPECT_NO_THROW(checkAddExpectations(*shop, bill, shop.coffee, std::nullopt, std::nullopt));

  shop.Sql("UPDATE orders SET table_id=2 WHERE id=" + std::to_string(bill));
  try {
    checkAddExpectations(*shop, bill, shop.coffee, 1, std::nullopt);
    ADD_FAILURE() << "no conflict";
  } catch (const OrderConflict& c) {
    EXPECT_EQ(c.code, "table_moved");
    EXPECT_STREQ(c.what(), "Hoá đơn đã được chuyển sang Bàn 2");
    EXPECT_EQ(c.extra(), (json{{"table_id", 2}, {"table", "Bàn 2"}}));
  }
  // A takeaway bill has no table, so the conflict reports it as table 0 with the takeaway name.
  try {
    checkAddExpectations(*shop, away, shop.coffee, 1, std::nullopt);
    ADD_FAILURE() << "no conflict";
  } catch (const OrderConflict& c) {
    EXPECT_STREQ(c.what(), "Hoá đơn đã được chuyển sang Mang về");
    EXPECT_EQ(c.extra(), (json{{"table_id", 0}, {"table", "Mang về"}}));
  }

  shop.Sql("UPDATE items SET price=28000 WHERE id=" + std::to_string(shop.coffee));
  try {
    // Passes the right table, 2, so that the price is the only thing left to object to.
    checkAddExpectations(*shop, bill, shop.coffee, 2, 25000);
    ADD_FAILURE() << "no conflict";
  } catch (const OrderConflict& c) {
    EXPECT_EQ(c.code, "price_changed");
    EXPECT_STREQ(c.what(), "Giá món đã đổi: 25.000đ → 28.000đ");
    EXPECT_EQ(c.extra(), (json{{"price", 28000}, {"old_price", 25000}}));
  }
  // A weighed dish is never refused for its price.
  EXPECT_NO_THROW(checkAddExpectations(*shop, bill, shop.fish, 2, 1));
  EXPECT_EQ(KindOf([&] { checkAddExpectations(*shop, bill, 9999, std::nullopt, 1); }), &base::ErrNotFound);
  shop.Sql("UPDATE orders SET status='paid' WHERE id=" + std::to_string(bill));
  // Table 2 is still correct, so the refusal comes from the bill being paid.
  EXPECT_EQ(KindOf([&] { checkAddExpectations(*shop, bill, shop.coffee, 2, std::nullopt); }), &ErrOrderNotOpen);
}

// Below 1000 g the weight is shown in grams, from there in kg with a decimal comma and without
// trailing zeros. 1005 g guards the zeros after the comma: dropping them would give 1,5 kg.
TEST(Weights, Texts) {
  EXPECT_EQ(FmtWeight(850), "850 g");
  EXPECT_EQ(FmtWeight(1250), "1,25 kg");
  EXPECT_EQ(FmtWeight(1005), "1,005 kg");
  EXPECT_EQ(FmtWeight(2000), "2 kg");
  EXPECT_EQ(FmtWeight(100000), "100 kg");
  EXPECT_EQ(WeightQtyText(350, 45000, "100g"), "350 g × 45.000đ/100g");
}

}  // namespace brimvex::bills
