// The bill records, their JSON and the weight texts.
#include "features/bills/orders.h"

#include <nlohmann/json.hpp>

#include "base/json_fields.h"
#include "base/money.h"

namespace brimvex::bills {

using nlohmann::json;

void to_json(json& j, const ChosenOption& o) { j = json{{"group", o.group}, {"name", o.name}, {"delta", o.delta}}; }

void from_json(const json& j, ChosenOption& o) {
  o.group = j.value("group", std::string());
  o.name = j.value("name", std::string());
  o.delta = j.value("delta", int64_t(0));
}

void OrderItem::fillQtyText() {
  if (price_mode == "weight" && weight_g > 0) qty_text = WeightQtyText(weight_g, base_price, weight_unit);
  if (price_mode == "fixed") price_mode.clear();
}

// Bills are built key by key: a braced list would copy every value again, lines and options included.
void to_json(json& j, const OrderItem& i) {
  j = json::object();
  j["id"] = i.id;
  j["item_id"] = i.item_id;
  j["name"] = i.name;
  j["station"] = i.station;
  j["unit_price"] = i.unit_price;
  j["qty"] = i.qty;
  j["options"] = i.options;
  j["status"] = i.status;
  j["line_total"] = i.line_total;
  if (!i.note.empty()) j["note"] = i.note;
  if (i.combo_id != 0) j["combo_id"] = i.combo_id;
  if (i.combo_seq != 0) j["combo_seq"] = i.combo_seq;
  if (!i.combo_name.empty()) j["combo_name"] = i.combo_name;
  if (!i.price_mode.empty()) j["price_mode"] = i.price_mode;
  if (i.weight_g != 0) j["weight_g"] = i.weight_g;
  if (!i.weight_unit.empty()) j["weight_unit"] = i.weight_unit;
  if (i.base_price != 0) j["base_price"] = i.base_price;
  if (!i.qty_text.empty()) j["qty_text"] = i.qty_text;
  if (i.label) j["label"] = true;
  if (i.label_printed) j["label_printed"] = true;
  if (i.buffet != 0) j["buffet"] = i.buffet;
  if (!i.backup_printer.empty()) j["backup_printer"] = i.backup_printer;
  if (!i.sent_at.empty()) j["sent_at"] = i.sent_at;
  if (i.time_session_id != 0) j["time_session_id"] = i.time_session_id;
  if (i.bottle_id != 0) j["bottle_id"] = i.bottle_id;
  if (i.timer) j["timer"] = *i.timer;
}

void to_json(json& j, const Order& o) {
  j = json::object();
  j["id"] = o.id;
  j["code"] = o.code;
  j["kind"] = o.kind;
  j["daily_no"] = o.daily_no;
  j["status"] = o.status;
  j["discount_value"] = o.discount_value;
  j["items"] = o.items;
  j["subtotal"] = o.subtotal;
  j["discount"] = o.discount;
  j["total"] = o.total;
  j["paid"] = o.paid;
  j["due"] = o.due;
  j["promos"] = o.promos;
  j["promo_discount"] = o.promo_discount;
  if (o.table_id) j["table_id"] = *o.table_id;
  if (!o.discount_type.empty()) j["discount_type"] = o.discount_type;
  if (o.merged_into != 0) j["merged_into"] = o.merged_into;
  if (o.prebill_at) j["prebill_at"] = base::ts(*o.prebill_at);
  if (o.prebill_total != 0) j["prebill_total"] = o.prebill_total;
  if (o.prebill_count != 0) j["prebill_count"] = o.prebill_count;
  if (o.promos_frozen) j["promos_frozen"] = true;
  if (o.channel_id != 0) j["channel_id"] = o.channel_id;
  if (!o.channel_name.empty()) j["channel_name"] = o.channel_name;
  if (!o.app_code.empty()) j["app_code"] = o.app_code;
  if (!o.customer_name.empty()) j["customer_name"] = o.customer_name;
  if (o.commission_bp != 0) j["commission_bp"] = o.commission_bp;
  if (o.customer_id != 0) j["customer_id"] = o.customer_id;
  if (o.customer) j["customer"] = *o.customer;
  if (o.redeem_points != 0) j["redeem_points"] = o.redeem_points;
  if (o.redeem != 0) j["redeem"] = o.redeem;
  if (o.points_earned != 0) j["points_earned"] = o.points_earned;
  if (o.buffet) j["buffet"] = *o.buffet;
  if (o.tab) j["tab"] = *o.tab;
}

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

std::string paymentMethodLabel(const std::string& method) {
  static const std::pair<const char*, const char*> kLabels[] = {{"cash", "Tiền mặt"},
                                                                {"vietqr", "VietQR"},
                                                                {"transfer", "Chuyển khoản"},
                                                                {"card", "Thẻ"},
                                                                {"deposit", "Tiền cọc đặt bàn"},
                                                                {"app", "App giao hàng (thu hộ)"},
                                                                {"momo", "MoMo"},
                                                                {"zalopay", "ZaloPay"},
                                                                {"vnpay", "VNPay-QR"},
                                                                {"shopeepay", "ShopeePay"}};
  for (const auto& [code, label] : kLabels)
    if (method == code) return label;
  return "";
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
  if (s.table_id) j["table_id"] = *s.table_id;
  if (!s.table_name.empty()) j["table_name"] = s.table_name;
  if (!s.channel.empty()) j["channel"] = s.channel;
  if (!s.app_code.empty()) j["app_code"] = s.app_code;
  if (!s.prebill_at.empty()) j["prebill_at"] = s.prebill_at;
  if (s.tab) j["tab"] = *s.tab;
}

json OrderConflict::extra() const {
  if (code == "table_moved") return json{{"table_id", table_id}, {"table", table}};
  if (code == "price_changed") return json{{"price", price}, {"old_price", old_price}};
  return json::object();
}

std::string FmtWeight(int64_t grams) {
  if (grams < 1000) return std::to_string(grams) + " g";
  std::string rest = std::to_string(grams % 1000);
  rest.insert(0, 3 - rest.size(), '0');
  while (!rest.empty() && rest.back() == '0') rest.pop_back();
  std::string out = std::to_string(grams / 1000);
  if (!rest.empty()) out += "," + rest;
  return out + " kg";
}

std::string WeightQtyText(int64_t grams, int64_t basePrice, const std::string& unit) {
  return FmtWeight(grams) + " × " + base::fmtVND(basePrice) + "đ/" + unit;
}

}  // namespace brimvex::bills
