// The promotion engine as a pure function: each case gives the bill lines and the promotions, and
// expects the discount per promotion in the order the engine applies them.
#include <gtest/gtest.h>

#include <set>

#include "base/time.h"
#include "features/promotions/engine.h"

namespace brimvex::promotions {
namespace {

// Without items the promotion covers every line, since the category lists stay empty too:
// percentOff(1, 20) takes 10 000 from a 50 000 line whatever its dish.
Promotion percentOff(int64_t id, int64_t pct, std::vector<int64_t> items = {}, int priority = 0, bool stackable = false) {
  Promotion p;
  p.id = id;
  p.name = "KM" + std::to_string(id);
  p.kind = "discount";
  p.priority = priority;
  p.stackable = stackable;
  p.config.value_type = "percent";
  p.config.value = pct;
  p.config.item_ids = std::move(items);
  return p;
}

// Overwrites the value type and value of a percentOff of 0. The value is per unit, so 8 000 on two
// lines of one unit each gives 16 000.
Promotion amountOff(int64_t id, int64_t perUnit, std::vector<int64_t> items = {}, int priority = 0) {
  Promotion p = percentOff(id, 0, std::move(items), priority);
  p.config.value_type = "amount";
  p.config.value = perUnit;
  return p;
}

// The price is for one instance of the combo: two instances whose lines cost 50 000 each, at a
// price of 40 000, save 20 000 together.
Promotion combo(int64_t id, std::vector<ComboItem> items, int64_t price) {
  Promotion p;
  p.id = id;
  p.name = "Combo" + std::to_string(id);
  p.kind = "combo";
  p.config.combo_items = std::move(items);
  p.config.combo_price = price;
  return p;
}

// Empty getItems means the gift comes from the buy items, and a block is then buy + get units.
// With getItems filled the two sides are counted apart: four coffees at buy 2 get 1 with repeat
// earn two cakes. pct is what comes off a given unit, 100 making it free.
Promotion bxgy(int64_t id, int64_t buy, int64_t get, std::vector<int64_t> buyItems, std::vector<int64_t> getItems,
               bool repeat, int64_t pct = 100) {
  Promotion p;
  p.id = id;
  p.name = "Mua" + std::to_string(id);
  p.kind = "bxgy";
  p.config.buy_qty = buy;
  p.config.get_qty = get;
  p.config.buy_item_ids = std::move(buyItems);
  p.config.get_item_ids = std::move(getItems);
  p.config.repeat = repeat;
  p.config.get_percent = pct;
  return p;
}

// value is a percent or one amount for the whole bill, unlike amountOff, which counts per unit.
// minTotal is compared with what combos and line promotions have left, and equality qualifies.
Promotion threshold(int64_t id, const char* type, int64_t value, int64_t minTotal, int priority = 0,
                    bool stackable = false, int64_t cap = 0) {
  Promotion p;
  p.id = id;
  p.name = "HĐ" + std::to_string(id);
  p.kind = "threshold";
  p.priority = priority;
  p.stackable = stackable;
  p.config.value_type = type;
  p.config.value = value;
  p.config.min_total = minTotal;
  p.config.max_discount = cap;
  return p;
}

// A plain line (id, item, unit price, qty), in category 1.
PromoLine line(int64_t id, int64_t item, int64_t price, int64_t qty = 1) { return {id, item, 1, price, qty, 0, 0}; }
// A line of a combo instance.
PromoLine part(int64_t id, int64_t item, int64_t price, int64_t comboID, int64_t seq) {
  // comboID and seq together name one instance, whose parts are checked for completeness as a
  // group. Quantity is fixed at 1; rows that need two units on a combo line write the PromoLine
  // out in braces.
  return {id, item, 1, price, 1, comboID, seq};
}

struct Case {
  const char* rule;
  std::vector<Promotion> promos;
  std::vector<PromoLine> lines;
  std::vector<std::pair<int64_t, int64_t>> want;  // promotion id, amount, in applied order
  // Ids the eligibility callback turns down. This is separate from the active flag, which the
  // switched-off combo row clears as well without losing its discount.
  std::set<int64_t> ineligible = {};
};

// Each stage works on what the one before it left. In the first row two parts of 30 000 cost 60
// 000 against a combo price of 50 000, giving 10 000; promotion 20 finds no line outside the
// combo; the threshold then takes 10 % of 50 000, which is 5 000.
TEST(PromotionEngine, AppliesCombosLinePromotionsAndThresholdsInOrder) {
  // Units of a same-item bxgy are ranked from dear to cheap before they are cut into blocks: 50
  // 000, 40 000, 40 000, 30 000, 20 000 at buy 2 get 1 make one block of three, whose cheapest
  // unit costs 40 000. Stackables stop at the remainder: 90 % of 50 000 leaves 5 000, so the first
  // 20 % (10 000) gets 5 000 and the second gets no entry at all.
  const Case cases[] = {
      {"lines all in complete combos take no line promotion; the threshold base is the combo price",
       {combo(10, {{1, 1, ""}, {2, 1, ""}}, 50000), percentOff(20, 20), threshold(30, "percent", 10, 50000)},
       {part(1, 1, 30000, 10, 1), part(2, 2, 30000, 10, 1)},
       {{10, 10000}, {30, 5000}}},
      {"an incomplete combo gets nothing, keeps full price in the base, and a plain line does not complete it",
       {combo(10, {{1, 1, ""}, {2, 1, ""}}, 50000), threshold(30, "percent", 10, 60000)},
       {part(1, 1, 30000, 10, 1), line(2, 2, 30000)},
       {{30, 6000}}},
      {"a combo priced at or above its lines gives nothing",
       {combo(10, {{1, 1, ""}, {2, 1, ""}}, 60000)},
       {part(1, 1, 30000, 10, 1), part(2, 2, 30000, 10, 1)},
       {}},
      {"an item listed twice in a combo needs both units; two instances add into one entry",
       {combo(10, {{1, 1, ""}, {1, 1, ""}}, 40000)},
       {{1, 1, 1, 25000, 2, 10, 1}, part(2, 1, 25000, 10, 2), part(3, 1, 25000, 10, 2)},
       {{10, 20000}}},
      {"a switched-off combo still prices lines already on the bill; eligibility is never asked of it",
       {[] { auto c = combo(10, {{1, 2, ""}}, 40000); c.active = false; return c; }()},
       {{1, 1, 1, 25000, 2, 10, 1}},
       {{10, 10000}},
       {10}},
      {"equal priority: the larger reduction of the line wins, and a line only the other targets takes it",
       {percentOff(5, 10, {1}), amountOff(6, 8000, {1, 2})},
       {line(1, 1, 50000), line(2, 2, 40000)},
       {{6, 16000}}},
      {"equal priority and equal reduction: the lower id wins",
       {amountOff(8, 5000, {1}), percentOff(7, 10, {1})},
       {line(1, 1, 50000)},
       {{7, 5000}}},
      {"a higher priority wins over a larger reduction",
       {percentOff(5, 10, {}, 1), amountOff(6, 8000)},
       {line(1, 1, 50000)},
       {{5, 5000}}},
      {"a stackable reduction is computed on the whole line and taken from what is left",
       {percentOff(1, 20), percentOff(2, 10, {}, 0, true)},
       {line(1, 1, 50000)},
       {{1, 10000}, {2, 5000}}},
      {"a stackable never takes a line below 0",
       {percentOff(1, 90), percentOff(2, 20, {}, 0, true), percentOff(3, 20, {}, 0, true)},
       {line(1, 1, 50000)},
       {{1, 45000}, {2, 5000}}},
      {"ineligible promotions are left out",
       {percentOff(1, 20), percentOff(2, 10)},
       {line(1, 1, 50000)},
       {{2, 5000}},
       {1}},
      {"percent of a line: multiplied first, remainder dropped; an amount per unit stops at the line total",
       {percentOff(1, 10, {1}), amountOff(2, 30000, {2})},
       {line(1, 1, 3333, 3), line(2, 2, 25000, 2)},
       {{1, 999}, {2, 50000}}},
      {"line promotions are listed in the order of the lines they first reduce",
       {percentOff(1, 10, {2}), percentOff(2, 10, {1})},
       {line(1, 1, 10000), line(2, 2, 20000), line(3, 1, 10000)},
       {{2, 2000}, {1, 2000}}},
      {"same items buy 2 get 1: only the first complete block counts, with or without repeat",
       {bxgy(1, 2, 1, {1}, {}, true)},
       {line(1, 1, 50000), line(2, 1, 40000, 2), line(3, 1, 30000), line(4, 1, 20000)},
       {{1, 40000}}},
      {"same items with repeat: every complete block discounts its cheapest units",
       {bxgy(1, 1, 1, {1}, {}, true, 50)},
       {line(1, 1, 30000, 2), line(2, 1, 20001, 2)},
       {{1, 25000}}},  // 15 000 + 10 000 (20 001 × 50 % drops the remainder)
      {"other items buy 2 coffees get 1 cake: three coffees and two cakes discount the cheaper cake",
       {bxgy(1, 2, 1, {1}, {2}, false)},
       {line(1, 1, 25000, 3), line(2, 2, 30000), line(3, 2, 20000)},
       {{1, 20000}}},
      {"other items with repeat: four coffees give both cakes",
       {bxgy(1, 2, 1, {1}, {2}, true)},
       {line(1, 1, 25000, 4), line(2, 2, 30000), line(3, 2, 20000)},
       {{1, 50000}}},
      {"a dish in both the buy and the get list counts only as given",
       {bxgy(1, 1, 1, {1}, {1}, false)},
       {line(1, 1, 25000, 2)},
       {}},
      {"a threshold qualifies at exactly its minimum; 10 % of 99 999 is 9 999",
       {threshold(1, "percent", 10, 99999)},
       {line(1, 1, 99999)},
       {{1, 9999}}},
      {"a threshold below its minimum does not qualify",
       {threshold(1, "percent", 10, 100000)},
       {line(1, 1, 99999)},
       {}},
      {"thresholds come after line promotions, on what the lines have left",
       {percentOff(1, 50), threshold(2, "amount", 10000, 60000), threshold(3, "percent", 10, 40000)},
       {line(1, 1, 100000)},
       {{1, 50000}, {3, 5000}}},
      {"the chosen threshold: priority first, then the larger amount, then the lower id",
       {threshold(1, "percent", 10, 1), threshold(2, "amount", 15000, 1), threshold(3, "amount", 15000, 1),
        threshold(4, "amount", 1000, 1, 1)},
       {line(1, 1, 100000)},
       {{4, 1000}}},
      {"equal priority: the larger threshold amount, then the lower id",
       {threshold(1, "percent", 10, 1), threshold(3, "amount", 15000, 1), threshold(2, "amount", 15000, 1)},
       {line(1, 1, 100000)},
       {{2, 15000}}},
      {"a stackable threshold takes its share of the whole base, never more than the rest",
       {threshold(1, "percent", 20, 1), threshold(2, "percent", 10, 1, 0, true), threshold(3, "amount", 90000, 1, 0, true)},
       {line(1, 1, 100000)},
       {{1, 20000}, {2, 10000}, {3, 70000}}},
      {"a cap holds the threshold; a cap of 0 means none; a threshold never exceeds its base",
       {threshold(1, "percent", 50, 1, 0, true, 20000), threshold(2, "amount", 500000, 1, 0, true)},
       {line(1, 1, 100000)},
       {{1, 20000}, {2, 80000}}},
  };
  for (const auto& c : cases) {
    // Eligibility is decided by the caller through this callback. The switched-off combo row lists
    // its own id 10 as ineligible and still expects 10 000, so it fails if the engine starts to
    // consult the callback for combos.
    auto got = ComputePromos(c.promos, c.lines, [&](const Promotion& p) { return !c.ineligible.count(p.id); });
    std::vector<std::pair<int64_t, int64_t>> amounts;
    for (const auto& a : got) amounts.emplace_back(a.promotion_id, a.amount);
    // Vectors compare element by element, so a right amount in the wrong position fails too.
    // EXPECT keeps the loop going, and the rule text tells which row broke.
    EXPECT_EQ(amounts, c.want) << c.rule;
  }
}

// Both callbacks accept everything, so an empty result can come only from the missing lines or the
// missing promotions.
TEST(PromotionEngine, NoLinesOrNoPromotionsGiveNothing) {
  EXPECT_TRUE(ComputePromos({percentOff(1, 20)}, {}, [](const Promotion&) { return true; }).empty());
  EXPECT_TRUE(ComputePromos({}, {line(1, 1, 50000)}, [](const Promotion&) { return true; }).empty());
}

// Shop time 2026-03-06 is a Friday, 03-07 a Saturday.
base::Time shopAt(const std::string& local) { return *base::ParseRFC3339(local + ":00+07:00"); }

// A window whose end is before its start runs into the next day, and its hours after midnight are
// judged by the day it opened. At 01:59 on Saturday the weekday looked at is Friday, so bit 5
// matches; at 00:30 on Friday it is Thursday, and it does not.
TEST(PromotionSchedule, WindowsDaysAndDatesInShopTime) {
  Promotion afternoon;
  afternoon.time_from = "14:00";
  afternoon.time_to = "17:00";
  Promotion friNight;
  friNight.weekdays = 1 << 5;
  friNight.time_from = "22:00";
  friNight.time_to = "02:00";
  Promotion endedYesterday = friNight;
  endedYesterday.weekdays = 127;
  // The last date is inclusive and covers the whole night that starts on it: 01:00 on 03-07 still
  // runs, while 22:00 on 03-07 opens a new night and does not.
  endedYesterday.date_to = "2026-03-06";
  Promotion off = afternoon;
  off.active = false;
  Promotion zeroDays;
  zeroDays.weekdays = 0;
  Promotion later;
  // 00:30 on 03-07 in shop time is 17:30 on 03-06 in UTC, so a comparison with the UTC date would
  // refuse it.
  later.date_from = "2026-03-07";

  struct Case {
    const char* rule;
    const Promotion& p;
    const char* at;
    bool runs;
  };
  const Case cases[] = {
      {"a window's end is exclusive", afternoon, "2026-03-06T17:00", false},
      {"the last minute of a window runs", afternoon, "2026-03-06T16:59", true},
      {"before the window", afternoon, "2026-03-06T13:59", false},
      {"across midnight: Friday from 22:00", friNight, "2026-03-06T22:00", true},
      {"across midnight: Saturday until 01:59 counts as Friday's", friNight, "2026-03-07T01:59", true},
      {"across midnight: not past the end on Saturday", friNight, "2026-03-07T02:00", false},
      {"across midnight: Friday's early hours belong to Thursday", friNight, "2026-03-06T00:30", false},
      {"across midnight: not between the end and the start", friNight, "2026-03-06T21:59", false},
      {"the day before's date range decides after midnight", endedYesterday, "2026-03-07T01:00", true},
      {"and not once the new day's evening starts", endedYesterday, "2026-03-07T22:00", false},
      {"a switched-off promotion never runs", off, "2026-03-06T15:00", false},
      {"a stored weekday mask of 0 means every day", zeroDays, "2026-03-06T09:00", true},
      {"the shop date counts, not the UTC date", later, "2026-03-07T00:30", true},
      {"not before its first date", later, "2026-03-06T23:59", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.p.ActiveAt(shopAt(c.at)), c.runs) << c.rule << " at " << c.at;
}

// The result counts minutes from midnight, so 07:30 is 7 × 60 + 30 = 450. Malformed text gives an
// empty optional, not 0, which would read as midnight.
TEST(PromotionSchedule, TimesReadOnlyAsFiveCharacterHHMM) {
  EXPECT_EQ(hhmm("07:30"), 450);
  EXPECT_EQ(hhmm("00:00"), 0);
  EXPECT_EQ(hhmm("23:59"), 1439);
  // "+1:30" has the right length and its colon in place, but a number parser that takes a sign
  // would let it through.
  for (const char* bad : {"7:30", "24:00", "12:60", "ab:cd", "12-30", "", "12:300", "+1:30"})
    EXPECT_FALSE(hhmm(bad).has_value()) << bad;
}

// A percent is appended to the name for discounts and thresholds; amounts, bxgy and combos show
// the name alone.
TEST(PromotionText, LabelsAndTheAppliedLine) {
  Promotion happy = percentOff(1, 20);
  happy.name = "Happy hour";
  EXPECT_EQ(happy.Label(), "Happy hour -20%");
  EXPECT_EQ(threshold(2, "percent", 5, 1).Label(), "HĐ2 -5%");
  EXPECT_EQ(amountOff(3, 5000).Label(), "KM3");
  EXPECT_EQ(bxgy(4, 2, 1, {1}, {}, false).Label(), "Mua4");
  EXPECT_EQ(combo(5, {{1, 2, ""}}, 1000).Label(), "Combo5");
  // The text uses the label, third in each entry, not the name. Thousands are separated by dots
  // and entries joined by a comma and a space.
  EXPECT_EQ(PromoText({{1, "Happy hour", "Happy hour -20%", 12000}, {5, "Combo5", "Combo5", 1500000}}),
            "Happy hour -20% 12.000đ, Combo5 1.500.000đ");
  EXPECT_EQ(PromoText({}), "");
}

}  // namespace
}  // namespace brimvex::promotions
