#pragma once
// The promotion record and its rule fields, as the owner edits them and the engine reads them.
// Percent values are whole percents 1–100; money is whole đồng.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/time.h"

namespace brimvex::promotions {

// One component of a combo.
struct ComboItem {
  int64_t item_id = 0;
  int64_t qty = 0;   // 1–20
  std::string name;  // filled from the menu when listed, never stored
};

// The rule fields; each kind keeps only its own (the rest stay empty).
struct PromoConfig {
  std::string value_type;  // discount, threshold: "percent" or "amount"
  int64_t value = 0;       // whole percent, or đồng (per unit for a discount)
  std::vector<int64_t> item_ids;      // discount targets; both lists empty = every dish
  std::vector<int64_t> category_ids;
  int64_t min_total = 0;     // threshold: least qualifying amount
  int64_t max_discount = 0;  // threshold: cap, 0 = none
  std::vector<int64_t> buy_item_ids;  // bxgy: what counts as bought
  std::vector<int64_t> buy_category_ids;
  int64_t buy_qty = 0;
  std::vector<int64_t> get_item_ids;  // bxgy: what is given; both empty = the same dishes as bought
  std::vector<int64_t> get_category_ids;
  int64_t get_qty = 0;
  int64_t get_percent = 0;  // reduction of a given unit, 100 = free
  bool repeat = false;      // bxgy: again for every further full set
  std::vector<ComboItem> combo_items;
  int64_t combo_price = 0;
};

struct Promotion {
  int64_t id = 0;
  std::string name;
  std::string kind;  // "discount", "bxgy", "combo" or "threshold"
  bool active = true;
  std::string date_from;  // first shop date "YYYY-MM-DD", "" = no start
  std::string date_to;    // last shop date (inclusive), "" = no end
  int weekdays = 127;     // bit 0 Sunday … bit 6 Saturday
  std::string time_from;  // "HH:MM" shop time, "" = all day
  std::string time_to;    // exclusive; before time_from = across midnight
  int priority = 0;       // -100 … 100, higher wins
  bool stackable = false;
  int64_t max_per_day = 0;  // paid bills per shop day that may carry it, 0 = unlimited
  PromoConfig config;
  int64_t used_today = 0;  // computed on reading, never stored
  std::string source;      // "" owner rule, "tier" or "birthday" (loyalty rules)

  // Whether the promotion runs at the moment (its switch, dates, weekdays and time window).
  bool ActiveAt(base::Time moment) const;
  // The text of an applied promotion: "Happy hour -20%" for a percent discount or threshold, else the name.
  std::string Label() const;
};

// Every key of the rule fields is left out when empty, zero or false.
void to_json(nlohmann::json& j, const ComboItem& c);
void from_json(const nlohmann::json& j, ComboItem& c);
void to_json(nlohmann::json& j, const PromoConfig& c);
void from_json(const nlohmann::json& j, PromoConfig& c);
// `source` is left out when empty. Reading a body takes no `used_today` or `source`.
void to_json(nlohmann::json& j, const Promotion& p);
void from_json(const nlohmann::json& j, Promotion& p);

// The label of a kind ("Giảm giá món", "Mua X tặng Y", "Combo", "Giảm theo tổng hoá đơn"); "" for none.
std::string KindLabel(const std::string& kind);

}  // namespace brimvex::promotions
