// The bill's JSON text: every key of a bill and its lines, written without a JSON value, reads as
// the JSON the devices have always had; keys hooks add land in key order among them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "features/bills/orders.h"

namespace brimvex::bills {
namespace {

using nlohmann::json;

// Compact output with ensure_ascii off, so Vietnamese letters stay raw UTF-8, and bytes that are
// not valid UTF-8 are replaced instead of making dump throw. A json object keeps its keys sorted,
// so the expected text is in key order however the literals below are arranged.
std::string dumped(const json& v) { return v.dump(-1, ' ', false, json::error_handler_t::replace); }

// Compares whole strings rather than parsed values, so a missing key, an extra one, a wrong order
// or a different escape each fail the test. Parsing the text back would hide the order.
TEST(OrderText, WritesEveryKeyOfAFullBillAndOnlyTheFixedOnesOfABareOne) {
  const base::Time at = base::Time(std::chrono::seconds(1'800'000'000));
  OrderItem full;
  full.id = 11;
  full.item_id = 4;
  // The quotes here and the newline in the note below have to be escaped in the text, while the
  // accented letters must pass through unchanged.
  full.name = "Cà phê \"muối\"";
  full.station = "bar";
  full.unit_price = 35000;
  full.qty = 2;
  full.options = {{"Đường", "Ít", 0}, {"Size", "L", 5000}};
  full.note = "ít đá\n";
  full.status = "sent";
  full.line_total = 70000;
  full.combo_id = 3;
  full.combo_seq = 1;
  full.combo_name = "Combo sáng";
  full.price_mode = "weight";
  full.weight_g = 1250;
  full.weight_unit = "kg";
  full.base_price = 200000;
  full.qty_text = "1,25 kg × 200.000đ/kg";
  full.label = true;
  full.label_printed = true;
  full.buffet = 2;
  full.backup_printer = "Bếp 2";
  full.sent_at = "2027-01-01T08:00:00+07:00";
  full.time_session_id = 9;
  full.bottle_id = 5;
  const json timer = {{"session_id", 9}, {"status", "running"}, {"seconds", 60}};
  // A part holds JSON text that is already serialised, not a value to quote: "1" below has to come
  // out as the number 1, and the timer as an object.
  full.parts["timer"] = dumped(timer);
  full.parts["zz_last"] = "1";
  // Sets only three fields. The others keep their defaults, which decides which keys of a line are
  // written even when zero or empty and which are left out.
  OrderItem bare;
  bare.id = 12;
  bare.name = "Trà đá";
  bare.status = "new";

  Order o;
  o.id = 7;
  o.code = "HD-0007";
  o.kind = "dine_in";
  o.daily_no = 3;
  o.table_id = 2;
  o.status = "open";
  o.discount_type = "percent";
  o.discount_value = 10;
  o.items = {full, bare};
  o.subtotal = 70000;
  o.discount = 7000;
  // The amounts agree with each other: 70000 less 3000 promotion and 7000 discount is 60000, and
  // 10000 paid leaves 50000 due.
  o.total = 60000;
  o.paid = 10000;
  o.due = 50000;
  o.merged_into = 6;
  o.prebill_at = at;
  o.prebill_total = 63000;
  o.prebill_count = 1;
  o.promos = {AppliedPromo{1, "Giờ vàng", "-10%", 3000}};
  o.promo_discount = 3000;
  o.promos_frozen = true;
  o.channel_id = 4;
  o.channel_name = "GrabFood";
  o.app_code = "GF-1";
  o.customer_name = "Anh Minh";
  o.commission_bp = 2500;
  o.customer_id = 8;
  o.redeem_points = 50;
  o.redeem = 5000;
  o.points_earned = 6;
  const json customer = {{"id", 8}, {"name", "Minh"}};
  const json tab = {{"order_id", 7}, {"name", "Tab Hùng"}};
  // The four keys test each place an added key can land: "a_first" before the bill's own first
  // key, "customer" between "commission_bp" and "customer_id", "tab" just before "table_id", and
  // "zz" after the last one.
  const JsonParts added = {{"a_first", "true"}, {"customer", dumped(customer)}, {"tab", dumped(tab)}, {"zz", "[]"}};

  // The parts show up as plain keys of the line, with no "parts" key around them; "timer" sorts
  // after "time_session_id" because '_' comes before 'r'.
  json fullLine = {{"id", 11}, {"item_id", 4}, {"name", full.name}, {"station", "bar"}, {"unit_price", 35000},
                   {"qty", 2}, {"options", full.options}, {"status", "sent"}, {"line_total", 70000},
                   {"note", full.note}, {"combo_id", 3}, {"combo_seq", 1}, {"combo_name", "Combo sáng"},
                   {"price_mode", "weight"}, {"weight_g", 1250}, {"weight_unit", "kg"}, {"base_price", 200000},
                   {"qty_text", full.qty_text}, {"label", true}, {"label_printed", true}, {"buffet", 2},
                   {"backup_printer", "Bếp 2"}, {"sent_at", full.sent_at}, {"time_session_id", 9},
                   {"bottle_id", 5}, {"timer", timer}, {"zz_last", 1}};
  // Nine keys stay on a line with nothing to say, among them an empty options array; the note,
  // combo, weight and label keys disappear.
  json bareLine = {{"id", 12},          {"item_id", 0},    {"name", "Trà đá"}, {"station", ""}, {"unit_price", 0},
                   {"qty", 0},          {"options", json::array()}, {"status", "new"}, {"line_total", 0}};
  json want = {{"id", 7},
               {"code", "HD-0007"},
               {"kind", "dine_in"},
               {"daily_no", 3},
               {"status", "open"},
               {"discount_value", 10},
               {"items", {fullLine, bareLine}},
               {"subtotal", 70000},
               {"discount", 7000},
               {"total", 60000},
               {"paid", 10000},
               {"due", 50000},
               {"promos", o.promos},
               {"promo_discount", 3000},
               {"table_id", 2},
               {"discount_type", "percent"},
               {"merged_into", 6},
               {"prebill_at", base::ts(at)},
               {"prebill_total", 63000},
               {"prebill_count", 1},
               {"promos_frozen", true},
               {"channel_id", 4},
               {"channel_name", "GrabFood"},
               {"app_code", "GF-1"},
               {"customer_name", "Anh Minh"},
               {"commission_bp", 2500},
               {"customer_id", 8},
               {"customer", customer},
               {"redeem_points", 50},
               {"redeem", 5000},
               {"points_earned", 6},
               {"a_first", true},
               {"tab", tab},
               {"zz", json::array()}};
  EXPECT_EQ(OrderText(o, added), dumped(want));

  // A default bill keeps fourteen keys, with items and promos as empty arrays rather than null.
  // The call also leaves out the added parts, which are optional.
  Order empty;
  json fixed = {{"id", 0},       {"code", ""},          {"kind", ""},         {"daily_no", 0}, {"status", ""},
                {"discount_value", 0}, {"items", json::array()}, {"subtotal", 0}, {"discount", 0}, {"total", 0},
                {"paid", 0},     {"due", 0},            {"promos", json::array()}, {"promo_discount", 0}};
  EXPECT_EQ(OrderText(empty), dumped(fixed));
}

}  // namespace
}  // namespace brimvex::bills
