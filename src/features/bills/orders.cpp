// The bill records, their JSON and the weight texts.
#include "features/bills/orders.h"

#include <nlohmann/json.hpp>

#include "base/json_fields.h"
#include "base/json_text.h"
#include "base/money.h"

namespace brimvex::bills {

using nlohmann::json;

// Writes options, lines, bills, payments and list rows as JSON, reads options and payments back,
// and words weights for people. Lines and bills are written as text through Keys, which slots the
// hooks' keys in among the record's own, and their to_json functions parse that text. BillText and
// OpenListJSON first collect the keys the hooks add for the viewer. Own keys must be written in
// ascending order, so a new field belongs at its alphabetical place.
void to_json(json& j, const ChosenOption& o) { j = json{{"group", o.group}, {"name", o.name}, {"delta", o.delta}}; }

void from_json(const json& j, ChosenOption& o) {
  // A missing key gives the default, but a key holding the wrong type still throws.
  o.group = j.value("group", std::string());
  o.name = j.value("name", std::string());
  o.delta = j.value("delta", int64_t(0));
}

void OrderItem::fillQtyText() {
  // Only weight lines with a weight get a text; other lines keep the qty_text they have. Blanking
  // "fixed" also keeps price_mode out of the JSON, since writeItem skips empty modes.
  if (price_mode == "weight" && weight_g > 0) qty_text = WeightQtyText(weight_g, base_price, weight_unit);
  if (price_mode == "fixed") price_mode.clear();
}

namespace {

// A record's own keys, written in ascending order, with the keys hooks add slotted in among them.
class Keys {
 public:
  // Keeps a reference and iterators only, so the writer and the added keys must outlive this
  // object and the keys must not change meanwhile.
  Keys(base::JsonText& w, const JsonParts& extra) : w_(w), at_(extra.begin()), end_(extra.end()) {}
  base::JsonText& key(std::string_view name) {
    // Added keys that sort before the next own key go out first: on a bill, "tab" is written after
    // "subtotal" and before "table_id", or before "total" when there is no table. The values are
    // put in raw, so each must already be valid JSON text. Added names must differ from the own
    // ones, as nothing here merges two values.
    for (; at_ != end_ && at_->first < name; ++at_) w_.key(at_->first).raw(at_->second);
    return w_.key(name);
  }
  // The added keys after the last own key.
  void rest() {
    for (; at_ != end_; ++at_) w_.key(at_->first).raw(at_->second);
  }

 private:
  base::JsonText& w_;
  JsonParts::const_iterator at_, end_;
};

// Keys in ascending order, as a JSON object keeps them.
void writeItem(base::JsonText& out, const OrderItem& i) {
  out.beginObject();
  Keys w(out, i.parts);
  // Empty or zero optional fields are left out, so readers must take a missing key as the default.
  // Fields written without a condition are present even at zero.
  if (!i.backup_printer.empty()) w.key("backup_printer").str(i.backup_printer);
  if (i.base_price != 0) w.key("base_price").num(i.base_price);
  if (i.bottle_id != 0) w.key("bottle_id").num(i.bottle_id);
  if (i.buffet != 0) w.key("buffet").num(i.buffet);
  if (i.combo_id != 0) w.key("combo_id").num(i.combo_id);
  if (!i.combo_name.empty()) w.key("combo_name").str(i.combo_name);
  if (i.combo_seq != 0) w.key("combo_seq").num(i.combo_seq);
  w.key("id").num(i.id);
  w.key("item_id").num(i.item_id);
  if (i.label) w.key("label").boolean(true);
  if (i.label_printed) w.key("label_printed").boolean(true);
  w.key("line_total").num(i.line_total);
  w.key("name").str(i.name);
  if (!i.note.empty()) w.key("note").str(i.note);
  w.key("options");
  // The options key is written in any case, with an empty array for no options; this branch spares
  // building a JSON value for plain lines.
  if (i.options.empty()) out.beginArray().endArray();
  else out.any(json(i.options));
  if (!i.price_mode.empty()) w.key("price_mode").str(i.price_mode);
  w.key("qty").num(i.qty);
  if (!i.qty_text.empty()) w.key("qty_text").str(i.qty_text);
  if (!i.sent_at.empty()) w.key("sent_at").str(i.sent_at);
  w.key("station").str(i.station);
  w.key("status").str(i.status);
  if (i.time_session_id != 0) w.key("time_session_id").num(i.time_session_id);
  w.key("unit_price").num(i.unit_price);
  if (i.weight_g != 0) w.key("weight_g").num(i.weight_g);
  if (!i.weight_unit.empty()) w.key("weight_unit").str(i.weight_unit);
  w.rest();
  out.endObject();
}

}  // namespace

void to_json(json& j, const OrderItem& i) {
  std::string text;
  base::JsonText w(text);
  writeItem(w, i);
  // Parsing throws if a hook put invalid JSON text into the line's parts.
  j = json::parse(text);
}

// Every device reads bills all day: they are written as text directly, and the JSON value is read
// back from that text, so the two can never differ.
std::string OrderText(const Order& o, const JsonParts& extra) {
  std::string text;
  // An estimate that saves regrowing the string, not a limit: ten lines reserve 3712 bytes.
  text.reserve(512 + 320 * o.items.size());
  base::JsonText out(text);
  out.beginObject();
  Keys w(out, extra);
  if (!o.app_code.empty()) w.key("app_code").str(o.app_code);
  if (o.channel_id != 0) w.key("channel_id").num(o.channel_id);
  if (!o.channel_name.empty()) w.key("channel_name").str(o.channel_name);
  w.key("code").str(o.code);
  if (o.commission_bp != 0) w.key("commission_bp").num(o.commission_bp);
  if (o.customer_id != 0) w.key("customer_id").num(o.customer_id);
  if (!o.customer_name.empty()) w.key("customer_name").str(o.customer_name);
  w.key("daily_no").num(o.daily_no);
  w.key("discount").num(o.discount);
  if (!o.discount_type.empty()) w.key("discount_type").str(o.discount_type);
  w.key("discount_value").num(o.discount_value);
  w.key("due").num(o.due);
  w.key("id").num(o.id);
  w.key("items").beginArray();
  // Each line gets its own Keys over its own parts, so the bill's added keys cannot land inside
  // the array; they wait for the next own key, "kind".
  for (const auto& i : o.items) writeItem(out, i);
  out.endArray();
  w.key("kind").str(o.kind);
  if (o.merged_into != 0) w.key("merged_into").num(o.merged_into);
  w.key("paid").num(o.paid);
  if (o.points_earned != 0) w.key("points_earned").num(o.points_earned);
  if (o.prebill_at) w.key("prebill_at").str(base::ts(*o.prebill_at));
  if (o.prebill_count != 0) w.key("prebill_count").num(o.prebill_count);
  if (o.prebill_total != 0) w.key("prebill_total").num(o.prebill_total);
  w.key("promo_discount").num(o.promo_discount);
  w.key("promos");
  if (o.promos.empty()) out.beginArray().endArray();
  else out.any(json(o.promos));
  if (o.promos_frozen) w.key("promos_frozen").boolean(true);
  if (o.redeem != 0) w.key("redeem").num(o.redeem);
  if (o.redeem_points != 0) w.key("redeem_points").num(o.redeem_points);
  w.key("status").str(o.status);
  w.key("subtotal").num(o.subtotal);
  if (o.table_id) w.key("table_id").num(*o.table_id);
  w.key("total").num(o.total);
  w.rest();
  out.endObject();
  return text;
}

namespace {

JsonParts hookKeys(db::Store& s, const Attached& attached, const Viewer& viewer) {
  JsonParts keys;
  // The hooks fill one shared set of keys in turn, each seeing what was attached to the bill and
  // who is looking.
  for (const auto& hook : HooksOf(s).billKeys) hook(attached, viewer, keys);
  return keys;
}

}  // namespace

std::string BillText(db::Store& s, const Order& o, const Viewer& viewer) {
  return OrderText(o, hookKeys(s, o.attached, viewer));
}

json OpenListJSON(db::Store& s, const std::vector<OrderSummary>& list, const Viewer& viewer) {
  json out = json::array();
  for (const auto& row : list) {
    json j = row;
    // Assigning by key replaces a row's own value of the same name. The text is parsed here
    // because the list is built as a JSON value, not as text.
    for (const auto& [key, text] : hookKeys(s, row.attached, viewer)) j[key] = json::parse(text);
    out.push_back(std::move(j));
  }
  return out;
}

// Passes no added keys, so what the billKeys hooks show appears only through BillText; the parts
// of the lines are still included.
void to_json(json& j, const Order& o) { j = json::parse(OrderText(o)); }

void to_json(json& j, const Payment& p) {
  j = json{{"method", p.method}, {"amount", p.amount}, {"received", p.received}};
  if (!p.verified_via.empty()) j["verified_via"] = p.verified_via;
  if (p.pending) j["pending"] = true;
  if (!p.note.empty()) j["note"] = p.note;
}

void from_json(const json& j, Payment& p) {
  p.method = j.value("method", std::string());
  // The payment checks refuse amounts out of range in their own words; nothing checks a negative
  // cash received, so the reader does.
  p.amount = base::IntField(j, "amount", base::kIntMin, base::kIntMax);
  p.received = base::IntField(j, "received", 0, base::kIntMax);
  p.verified_via = j.value("verified_via", std::string());
  p.pending = j.value("pending", false);
  p.note = j.value("note", std::string());
}

void to_json(json& j, const OrderSummary& s) {
  j = json::object();
  j["id"] = s.id;
  j["code"] = s.code;
  j["kind"] = s.kind;
  j["daily_no"] = s.daily_no;
  j["opened_at"] = s.opened_at;
  j["item_count"] = s.item_count;
  j["new_items"] = s.new_items;
  j["subtotal"] = s.subtotal;
  j["discount"] = s.discount;
  j["total"] = s.total;
  j["paid"] = s.paid;
  // Rows without a table carry no table_id at all, not a zero or null.
  if (s.table_id) j["table_id"] = *s.table_id;
  if (!s.table_name.empty()) j["table_name"] = s.table_name;
  if (!s.channel.empty()) j["channel"] = s.channel;
  if (!s.app_code.empty()) j["app_code"] = s.app_code;
  if (!s.prebill_at.empty()) j["prebill_at"] = s.prebill_at;
}

json OrderConflict::extra() const {
  if (code == "table_moved") return json{{"table_id", table_id}, {"table", table}};
  if (code == "price_changed") return json{{"price", price}, {"old_price", old_price}};
  // Other codes, such as "order_changed", have no extra keys and give an empty object, not null.
  return json::object();
}

std::string FmtWeight(int64_t grams) {
  if (grams < 1000) return std::to_string(grams) + " g";
  std::string rest = std::to_string(grams % 1000);
  // The remainder is padded to three digits before its trailing zeros are cut. 1050 g goes from
  // "50" to "050" to "05" and reads 1,05 kg; without the padding it would read 1,5 kg. 2000 g
  // loses all its zeros and reads 2 kg with no comma.
  rest.insert(0, 3 - rest.size(), '0');
  while (!rest.empty() && rest.back() == '0') rest.pop_back();
  std::string out = std::to_string(grams / 1000);
  if (!rest.empty()) out += "," + rest;
  return out + " kg";
}

std::string WeightQtyText(int64_t grams, int64_t basePrice, const std::string& unit) {
  // The unit belongs to the price alone, while the weight picks g or kg by its size, so a line can
  // read 850 g × 450.000đ/kg.
  return FmtWeight(grams) + " × " + base::fmtVND(basePrice) + "đ/" + unit;
}

}  // namespace brimvex::bills
