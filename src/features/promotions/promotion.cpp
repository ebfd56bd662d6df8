/*
 * Converts promotions and their rule fields to and from JSON, and names the promotion kinds. The
 * same PromoConfig conversion serves the nested "config" of a promotion and the text stored in the
 * database. Writing leaves out empty rule fields; reading assigns each rule field again, so
 * nothing survives from an earlier value of the target.
 */
#include "features/promotions/promotion.h"

#include <nlohmann/json.hpp>

#include "base/json_fields.h"

namespace brimvex::promotions {

using nlohmann::json;

namespace {

// Integers keep the bounds of their type: the validation answers out-of-range values in its words.
int64_t num(const json& j, const char* key) { return base::IntField(j, key, base::kIntMin, base::kIntMax); }
// Bounded to 32 bits before the cast, so the narrowing to int cannot change the value.
int small(const json& j, const char* key) { return int(base::IntField(j, key, base::kInt32Min, base::kInt32Max)); }
std::vector<int64_t> ids(const json& j, const char* key) {
  return base::IntListField(j, key, base::kIntMin, base::kIntMax);
}

void putNum(json& j, const char* key, int64_t v) {
  // Zero alone is left out; a negative number is still written.
  if (v != 0) j[key] = v;
}
void putIDs(json& j, const char* key, const std::vector<int64_t>& v) {
  if (!v.empty()) j[key] = v;
}

}  // namespace

void to_json(json& j, const ComboItem& c) {
  j = json{{"item_id", c.item_id}, {"qty", c.qty}};
  if (!c.name.empty()) j["name"] = c.name;
}

// Does not read "name": the label shown for a component comes from the menu, not from the caller.
void from_json(const json& j, ComboItem& c) {
  c.item_id = num(j, "item_id");
  c.qty = num(j, "qty");
}

void to_json(json& j, const PromoConfig& c) {
  // Without this an empty config would be written as null, which from_json refuses because it is
  // not an object.
  j = json::object();
  if (!c.value_type.empty()) j["value_type"] = c.value_type;
  putNum(j, "value", c.value);
  putIDs(j, "item_ids", c.item_ids);
  putIDs(j, "category_ids", c.category_ids);
  putNum(j, "min_total", c.min_total);
  putNum(j, "max_discount", c.max_discount);
  putIDs(j, "buy_item_ids", c.buy_item_ids);
  putIDs(j, "buy_category_ids", c.buy_category_ids);
  putNum(j, "buy_qty", c.buy_qty);
  putIDs(j, "get_item_ids", c.get_item_ids);
  putIDs(j, "get_category_ids", c.get_category_ids);
  putNum(j, "get_qty", c.get_qty);
  putNum(j, "get_percent", c.get_percent);
  if (c.repeat) j["repeat"] = true;
  if (!c.combo_items.empty()) j["combo_items"] = c.combo_items;
  putNum(j, "combo_price", c.combo_price);
}

void from_json(const json& j, PromoConfig& c) {
  if (!j.is_object()) throw base::Error(base::ErrBadJSON);
  // value() falls back to the default only when the key is absent; a present key of the wrong
  // type, null included, throws.
  c.value_type = j.value("value_type", std::string());
  c.value = num(j, "value");
  c.item_ids = ids(j, "item_ids");
  c.category_ids = ids(j, "category_ids");
  c.min_total = num(j, "min_total");
  c.max_discount = num(j, "max_discount");
  c.buy_item_ids = ids(j, "buy_item_ids");
  c.buy_category_ids = ids(j, "buy_category_ids");
  c.buy_qty = num(j, "buy_qty");
  c.get_item_ids = ids(j, "get_item_ids");
  c.get_category_ids = ids(j, "get_category_ids");
  c.get_qty = num(j, "get_qty");
  c.get_percent = num(j, "get_percent");
  c.repeat = j.value("repeat", false);
  // Cleared first because a missing or null "combo_items" skips the assignment below and must
  // still end as an empty list.
  c.combo_items.clear();
  if (auto it = j.find("combo_items"); it != j.end() && !it->is_null()) c.combo_items = it->get<std::vector<ComboItem>>();
  c.combo_price = num(j, "combo_price");
}

void to_json(json& j, const Promotion& p) {
  j = json{{"id", p.id},
           {"name", p.name},
           {"kind", p.kind},
           {"active", p.active},
           {"date_from", p.date_from},
           {"date_to", p.date_to},
           {"weekdays", p.weekdays},
           {"time_from", p.time_from},
           {"time_to", p.time_to},
           {"priority", p.priority},
           {"stackable", p.stackable},
           {"max_per_day", p.max_per_day},
           {"config", p.config},
           {"used_today", p.used_today}};
  // The owner's own rules have an empty source, so the key shows up for loyalty rules alone.
  if (!p.source.empty()) j["source"] = p.source;
}

// Leaves used_today and source as they were in `p`, so a request body cannot set them.
void from_json(const json& j, Promotion& p) {
  if (!j.is_object()) throw base::Error(base::ErrBadJSON);
  p.id = num(j, "id");
  p.name = j.value("name", std::string());
  p.kind = j.value("kind", std::string());
  // A body without "active" creates a promotion that is switched on.
  p.active = j.value("active", true);
  p.date_from = j.value("date_from", std::string());
  p.date_to = j.value("date_to", std::string());
  p.weekdays = small(j, "weekdays");
  p.time_from = j.value("time_from", std::string());
  p.time_to = j.value("time_to", std::string());
  p.priority = small(j, "priority");
  p.stackable = j.value("stackable", false);
  p.max_per_day = num(j, "max_per_day");
  // Reset first so that a missing or null "config" yields empty rule fields instead of the
  // previous ones.
  p.config = PromoConfig{};
  if (auto it = j.find("config"); it != j.end() && !it->is_null()) it->get_to(p.config);
}

// Doubles as the list of valid kinds: normPromo refuses a kind whose label is empty. A new kind
// also needs its own branch in kindConfig, whose last branch treats whatever remains as a combo.
std::string KindLabel(const std::string& kind) {
  if (kind == "discount") return "Giảm giá món";
  if (kind == "bxgy") return "Mua X tặng Y";
  if (kind == "combo") return "Combo";
  if (kind == "threshold") return "Giảm theo tổng hoá đơn";
  return "";
}

}  // namespace brimvex::promotions
