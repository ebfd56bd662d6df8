/*
 * Computes a bill's promotion amounts in three stages that share one Tally and one running `base`.
 * Lines with a combo_id are grouped by combo instance and priced as a set, the other lines go
 * through the discount and bxgy rules, and threshold rules then work on `base`, the sum left after
 * both. Integer divisions drop the fraction. ComputePromos tests no dates itself and leaves that
 * to the `eligible` callback; ActiveAt answers the time question separately, from the shop-local
 * day and minute.
 */
#include "features/promotions/engine.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/money.h"

namespace brimvex::promotions {

namespace {

using std::chrono::days;

bool has(const std::vector<int64_t>& list, int64_t v) { return std::find(list.begin(), list.end(), v) != list.end(); }

// The amounts per promotion and the order in which each first received one.
struct Tally {
  std::map<int64_t, int64_t> amount;
  std::vector<int64_t> order;
  // Amounts of 0 or less are dropped before the id is recorded, so `order` holds each id once and
  // just those with a positive sum.
  void add(int64_t id, int64_t v) {
    if (v <= 0) return;
    auto [it, fresh] = amount.try_emplace(id, 0);
    if (fresh) order.push_back(id);
    it->second += v;
  }
};

// Priority descending, then id ascending.
bool ranked(const Promotion* a, const Promotion* b) {
  if (a->priority != b->priority) return a->priority > b->priority;
  return a->id < b->id;
}

// The winner between two non-stackable promotions for one amount each: higher priority, then the
// larger amount, then the lower id.
bool beats(const Promotion& a, int64_t amountA, const Promotion& b, int64_t amountB) {
  if (a.priority != b.priority) return a.priority > b.priority;
  if (amountA != amountB) return amountA > amountB;
  return a.id < b.id;
}

std::map<int64_t, int64_t> discountAmounts(const std::vector<PromoLine>& lines, const PromoConfig& c) {
  std::map<int64_t, int64_t> out;
  bool everything = c.item_ids.empty() && c.category_ids.empty();
  for (const auto& l : lines) {
    if (!everything && !has(c.item_ids, l.item_id) && !has(c.category_ids, l.category_id)) continue;
    int64_t total = l.unit_price * l.qty;
    int64_t cut = 0;
    if (c.value_type == "percent") {
      // Taken from the line total, so rounding down happens once: 15% of 3 × 10333 = 30999 gives
      // 4649, where rounding per unit would give 3 × 1549 = 4647.
      cut = total * std::clamp<int64_t>(c.value, 0, 100) / 100;
    } else if (c.value_type == "amount") {
      // The amount counts per unit but cannot exceed the line: 5000 off each of 3 units at 4000
      // gives min(12000, 15000) = 12000.
      cut = std::min(total, std::max<int64_t>(c.value, 0) * l.qty);
    }
    if (cut > 0) out[l.id] = cut;
  }
  return out;
}

struct Unit {
  int64_t line = 0;
  int64_t price = 0;
};

// Works on single units instead of lines, so part of a line can be reduced. With get lists, the
// given units come from those dishes; without them, bought and given units come out of the same
// pool. The reductions are summed back per line id.
std::map<int64_t, int64_t> bxgyAmounts(const std::vector<PromoLine>& lines, const PromoConfig& c) {
  std::map<int64_t, int64_t> out;
  if (c.buy_qty <= 0 || c.get_qty <= 0) return out;
  bool otherItems = !c.get_item_ids.empty() || !c.get_category_ids.empty();
  std::vector<Unit> buys, gets;
  for (const auto& l : lines) {
    bool get = otherItems && (has(c.get_item_ids, l.item_id) || has(c.get_category_ids, l.category_id));
    // A line that matches both lists counts as given, never as bought, so one unit cannot earn its
    // own reduction.
    bool buy = !get && (has(c.buy_item_ids, l.item_id) || has(c.buy_category_ids, l.category_id));
    if (!get && !buy) continue;
    for (int64_t n = 0; n < l.qty; ++n) (get ? gets : buys).push_back(Unit{l.id, l.unit_price});
  }
  // A percent outside 1–100, such as an absent 0, makes the given unit free.
  int64_t g = c.get_percent >= 1 && c.get_percent <= 100 ? c.get_percent : 100;
  auto discount = [&](const Unit& u) { out[u.line] += u.price * g / 100; };

  if (otherItems) {
    int64_t b = int64_t(buys.size());
    // Integer division counts the full sets: buy 2 get 1 with 5 bought units gives 1 × (5 / 2) = 2
    // with repeat, 1 without. The cheapest given units are used first, and fewer are reduced when
    // the bill has fewer.
    int64_t n = c.repeat ? c.get_qty * (b / c.buy_qty) : (b >= c.buy_qty ? c.get_qty : 0);
    std::stable_sort(gets.begin(), gets.end(), [](const Unit& x, const Unit& y) { return x.price < y.price; });
    for (int64_t i = 0; i < n && i < int64_t(gets.size()); ++i) discount(gets[size_t(i)]);
  } else {
    // Dearest first, then cut into blocks of buy_qty + get_qty whose last get_qty units are
    // reduced. Buy 2 get 1 on prices 50, 40, 30, 20 reduces the 30; the 20 starts a block that is
    // not full and earns nothing.
    std::stable_sort(buys.begin(), buys.end(), [](const Unit& x, const Unit& y) { return x.price > y.price; });
    size_t block = size_t(c.buy_qty + c.get_qty);
    for (size_t start = 0; start + block <= buys.size(); start += block) {
      for (size_t i = start + size_t(c.buy_qty); i < start + block; ++i) discount(buys[i]);
      if (!c.repeat) break;
    }
  }
  // discount() creates an entry even when the reduction rounds to 0, and callers expect only
  // positive amounts.
  std::erase_if(out, [](const auto& kv) { return kv.second <= 0; });
  return out;
}

// Orders combo lines by promotion, then by instance, so two sets of the same combo on a bill are
// checked and priced separately.
struct ComboKey {
  int64_t id = 0;
  int64_t seq = 0;
  auto operator<=>(const ComboKey&) const = default;
};

// The amount of one threshold on base d.
int64_t thresholdAmount(const PromoConfig& c, int64_t d) {
  int64_t f = std::max<int64_t>(c.value, 0);
  if (c.value_type == "percent") f = std::min<int64_t>(f, 100) * d / 100;
  // The cap holds for both value types: 10% of 350000 is 35000, and a max_discount of 30000 brings
  // it to 30000. The last step keeps the result within the base.
  if (c.max_discount > 0 && f > c.max_discount) f = c.max_discount;
  return std::min(f, d);
}

// Shop-time pieces of a moment.
struct ShopMoment {
  days day{};  // days since the epoch of the shop date
  int minute = 0;
};
ShopMoment shopMoment(base::Time t) {
  auto local = t + base::kShopOffset;
  // floor, unlike a truncating cast, rounds down for times before the epoch too, so the minute
  // stays within 0–1439.
  auto day = std::chrono::floor<days>(local);
  return {day.time_since_epoch(), int(std::chrono::duration_cast<std::chrono::minutes>(local - day).count())};
}

}  // namespace

void to_json(nlohmann::json& j, const AppliedPromo& p) {
  j = nlohmann::json{{"promotion_id", p.promotion_id}, {"name", p.name}, {"label", p.label}, {"amount", p.amount}};
}

std::map<int64_t, int64_t> lineAmounts(const std::vector<PromoLine>& lines, const Promotion& p) {
  if (p.kind == "discount") return discountAmounts(lines, p.config);
  if (p.kind == "bxgy") return bxgyAmounts(lines, p.config);
  return {};
}

std::vector<AppliedPromo> ComputePromos(const std::vector<Promotion>& promotions, const std::vector<PromoLine>& lines,
                                        const Eligible& eligible) {
  // Points into `promotions`, which must stay unchanged while this runs. Every kind is included,
  // since combos are looked up here by id.
  std::map<int64_t, const Promotion*> byID;
  for (const auto& p : promotions) byID[p.id] = &p;

  std::map<ComboKey, std::vector<const PromoLine*>> instances;
  std::vector<PromoLine> plain;
  for (const auto& l : lines) {
    // Combo lines are kept out of `plain`, so discount and bxgy rules neither reduce them nor
    // count them as bought.
    if (l.combo_id > 0) instances[{l.combo_id, l.combo_seq}].push_back(&l);
    else plain.push_back(l);
  }

  Tally tally;
  // The bill-level base: every line's amount after its own reductions.
  int64_t base = 0;

  for (const auto& [key, group] : instances) {
    int64_t regular = 0;
    std::map<int64_t, int64_t> present;
    for (const PromoLine* l : group) {
      regular += l->unit_price * l->qty;
      present[l->item_id] += l->qty;
    }
    // Added before the combo is looked up: lines whose combo is unknown or incomplete still count
    // towards the thresholds at full price.
    base += regular;
    auto found = byID.find(key.id);
    if (found == byID.end() || found->second->kind != "combo") continue;
    const PromoConfig& c = found->second->config;
    std::map<int64_t, int64_t> required;
    // Quantities are summed, so a dish listed twice with 1 each needs 2 on the bill. A combo
    // without components is never complete.
    for (const auto& ci : c.combo_items) required[ci.item_id] += ci.qty;
    bool complete = !required.empty();
    for (const auto& [item, qty] : required) complete = complete && present[item] >= qty;
    // Lines worth 55000 in a 49000 combo record 6000 and leave 49000 in `base`. A combo no cheaper
    // than its parts records nothing.
    if (complete && regular > c.combo_price) {
      tally.add(key.id, regular - c.combo_price);
      base -= regular - c.combo_price;
    }
  }

  std::vector<const Promotion*> candidates;
  for (const auto& p : promotions)
    if ((p.kind == "discount" || p.kind == "bxgy") && eligible(p)) candidates.push_back(&p);
  // This order also decides which stackable rule takes its share first when a line is nearly used
  // up.
  std::stable_sort(candidates.begin(), candidates.end(), ranked);
  std::vector<std::map<int64_t, int64_t>> amounts;
  // amounts[i] belongs to candidates[i], so `candidates` must not be reordered after this. Each
  // rule sees all plain lines at once because bxgy counts units across the bill.
  for (const Promotion* p : candidates) amounts.push_back(lineAmounts(plain, *p));
  auto amountFor = [&](size_t i, int64_t line) {
    auto it = amounts[i].find(line);
    return it == amounts[i].end() ? int64_t(0) : it->second;
  };

  for (const auto& l : plain) {
    int64_t rest = l.unit_price * l.qty;
    std::optional<size_t> best;
    for (size_t i = 0; i < candidates.size(); ++i) {
      int64_t a = amountFor(i, l.id);
      if (candidates[i]->stackable || a <= 0) continue;
      // The contest is held per line with that line's amounts, so two lines of one bill can have
      // different winners.
      if (!best || beats(*candidates[i], a, *candidates[*best], amountFor(*best, l.id))) best = i;
    }
    if (best) {
      int64_t share = std::min(rest, amountFor(*best, l.id));
      if (share > 0) {
        tally.add(candidates[*best]->id, share);
        rest -= share;
      }
    }
    // Stackable amounts were worked out on the full line price and are only clipped to the rest.
    // On a 50000 line, a winning 20% takes 10000 and a stackable 10% then takes 5000, not 4000,
    // leaving 35000.
    for (size_t i = 0; i < candidates.size() && rest > 0; ++i) {
      if (!candidates[i]->stackable) continue;
      int64_t share = std::min(rest, amountFor(i, l.id));
      if (share > 0) {
        tally.add(candidates[i]->id, share);
        rest -= share;
      }
    }
    base += rest;
  }

  std::vector<const Promotion*> thresholds;
  for (const auto& p : promotions)
    if (p.kind == "threshold" && eligible(p) && base >= p.config.min_total && base > 0) thresholds.push_back(&p);
  std::stable_sort(thresholds.begin(), thresholds.end(), ranked);
  const Promotion* chosen = nullptr;
  int64_t chosenAmount = 0;
  for (const Promotion* p : thresholds) {
    if (p->stackable) continue;
    int64_t a = thresholdAmount(p->config, base);
    if (!chosen || beats(*p, a, *chosen, chosenAmount)) {
      chosen = p;
      chosenAmount = a;
    }
  }
  int64_t left = base;
  if (chosen && chosenAmount > 0) {
    tally.add(chosen->id, chosenAmount);
    left -= chosenAmount;
  }
  for (const Promotion* p : thresholds) {
    if (!p->stackable) continue;
    // Each threshold is measured on the same `base`, not on what earlier ones left, then clipped.
    // With base 100000 and 80000 already taken, a stackable 30% is cut from 30000 to 20000.
    int64_t share = std::min(thresholdAmount(p->config, base), left);
    if (share > 0) {
      tally.add(p->id, share);
      left -= share;
    }
  }

  std::vector<AppliedPromo> out;
  for (int64_t id : tally.order) {
    // The id is always present: combo ids were found in byID, and the others come from
    // `promotions` itself.
    const Promotion& p = *byID[id];
    out.push_back(AppliedPromo{id, p.name, p.Label(), tally.amount[id]});
  }
  return out;
}

std::optional<int> hhmm(std::string_view text) {
  // The length test comes first because the fixed positions below rely on it. "07:30" gives 450;
  // "7:30" is refused.
  if (text.size() != 5 || text[2] != ':') return std::nullopt;
  auto digit = [&](size_t i) { return text[i] >= '0' && text[i] <= '9'; };
  if (!digit(0) || !digit(1) || !digit(3) || !digit(4)) return std::nullopt;
  int h = (text[0] - '0') * 10 + (text[1] - '0');
  int m = (text[3] - '0') * 10 + (text[4] - '0');
  if (h > 23 || m > 59) return std::nullopt;
  return h * 60 + m;
}

// Picks the shop day whose date range and weekday must match, which is not always today: the hours
// after midnight of an overnight window belong to the day the window opened.
bool Promotion::ActiveAt(base::Time moment) const {
  if (!active) return false;
  ShopMoment now = shopMoment(moment);
  // A mask of 0 means every day, not none.
  int mask = weekdays == 0 ? 127 : weekdays;
  auto dayRuns = [&](days day) {
    std::chrono::sys_days d{day};
    // `d` is shop-local midnight, so the offset is taken off again before ShopDate receives it as
    // a moment. The comparisons below work on text because YYYY-MM-DD sorts in date order.
    std::string date = base::ShopDate(base::Time{d} - base::kShopOffset);
    if (!date_from.empty() && date < date_from) return false;
    if (!date_to.empty() && date > date_to) return false;
    // c_encoding counts from Sunday = 0, matching bit 0 of the mask.
    return ((mask >> std::chrono::weekday{d}.c_encoding()) & 1) != 0;
  };
  auto from = hhmm(time_from), to = hhmm(time_to);
  // Missing, unreadable or equal times mean no time window, so the day alone decides.
  if (!from || !to || *from == *to) return dayRuns(now.day);
  if (*from < *to) return now.minute >= *from && now.minute < *to && dayRuns(now.day);
  if (now.minute >= *from) return dayRuns(now.day);
  // For 22:00–02:00, the moment 01:00 on Saturday is minute 60, below 120, so Friday's date and
  // weekday are tested.
  if (now.minute < *to) return dayRuns(now.day - days{1});
  return false;
}

std::string Promotion::Label() const {
  if ((kind == "discount" || kind == "threshold") && config.value_type == "percent")
    return name + " -" + std::to_string(config.value) + "%";
  return name;
}

std::string PromoText(const std::vector<AppliedPromo>& applied) {
  std::string out;
  for (const auto& a : applied) {
    if (!out.empty()) out += ", ";
    out += a.label + " " + base::fmtVND(a.amount) + "đ";
  }
  return out;
}

}  // namespace brimvex::promotions
