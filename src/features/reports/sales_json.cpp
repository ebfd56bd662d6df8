/*
 * Turns the bill rows and the sales report into JSON through to_json overloads, which
 * nlohmann::json finds by the type's namespace whenever such a value is put into a json. The
 * Report overload is the outermost: it nests the customer, list and hourly values, whose own
 * overloads then run. Empty lists are written as [] and not null. Some fields are left out when
 * zero or empty, so a reader of the JSON must take a missing key as that value.
 */
#include <nlohmann/json.hpp>

#include "features/reports/sales.h"

namespace brimvex::reports {

using nlohmann::json;

namespace {

// RFC 3339; a time that did not parse reads as the zero time.
std::string timeText(base::Time t) { return t == base::Time{} ? "0001-01-01T00:00:00Z" : base::ts(t); }

}  // namespace

void to_json(json& j, const BillRow& b) {
  // These keys are sent for every bill, even when zero or empty. The braces become an object
  // because each element is a pair starting with a string; one element of another shape would turn
  // the whole into an array.
  j = json{{"id", b.id},
           {"code", b.code},
           {"daily_no", b.daily_no},
           {"kind", b.kind},
           {"table", b.table},
           {"staff_id", b.staff_id},
           {"staff", b.staff},
           {"opened_at", timeText(b.opened_at)},
           {"closed_at", timeText(b.closed_at)},
           {"status", b.status},
           {"items", b.items},
           {"subtotal", b.subtotal},
           {"discount", b.discount},
           {"total", b.total},
           {"methods", b.methods},
           {"promo_discount", b.promo_discount}};
  // From here on a key appears only when it holds something: a bill with no channel, redemption or
  // customer carries none of them.
  if (b.channel_id != 0) j["channel_id"] = b.channel_id;
  if (!b.channel.empty()) j["channel"] = b.channel;
  if (!b.app_code.empty()) j["app_code"] = b.app_code;
  if (b.commission_bp != 0) j["commission_bp"] = b.commission_bp;
  if (b.redeem != 0) j["redeem"] = b.redeem;
  if (b.customer_id != 0) j["customer_id"] = b.customer_id;
}

void to_json(json& j, const DayTotal& t) { j = json{{"date", t.date}, {"bills", t.bills}, {"revenue", t.revenue}}; }
void to_json(json& j, const MonthTotal& t) { j = json{{"month", t.month}, {"bills", t.bills}, {"revenue", t.revenue}}; }
void to_json(json& j, const ItemTotal& t) {
  j = json{{"name", t.name}, {"qty", t.qty}};
  // Sent only for items with a recorded weight. The order of assignments does not matter, since
  // nlohmann::json sorts its keys.
  if (t.weight_g != 0) j["weight_g"] = t.weight_g;
  j["revenue"] = t.revenue;
}
void to_json(json& j, const StaffTotal& t) {
  j = json{{"staff_id", t.staff_id}, {"name", t.name}, {"bills", t.bills}, {"revenue", t.revenue}};
}

void to_json(json& j, const TopCustomer& t) {
  j = json{{"id", t.id}, {"name", t.name}, {"phone_masked", t.phone_masked}, {"bills", t.bills}, {"revenue", t.revenue}};
}
void to_json(json& j, const CustomerStats& c) {
  // `top` starts as an empty array so that a period without customers sends [].
  j = json{{"customers", c.customers}, {"new", c.new_customers}, {"returning", c.returning}, {"bills", c.bills},
           {"revenue", c.revenue}, {"points", c.points}, {"redeemed", c.redeemed}, {"top", json::array()}};
  for (const auto& t : c.top) j["top"].push_back(t);
}
void to_json(json& j, const BuffetTotal& b) {
  j = json{{"package_id", b.package_id}, {"name", b.name}, {"bills", b.bills}, {"adults", b.adults},
           {"children", b.children}, {"tickets", b.tickets}, {"extras", b.extras}, {"overtime", b.overtime}};
}
void to_json(json& j, const HourlyReport& h) {
  j = json{{"time_revenue", h.time_revenue}, {"items_revenue", h.items_revenue}, {"other_revenue", h.other_revenue},
           {"bills", h.bills}, {"open_from", h.open_from}, {"open_to", h.open_to}, {"resources", h.resources}};
}

namespace {
template <typename T>
json list(const std::vector<T>& v) {
  // A default json is null and would stay null for an empty vector, hence the explicit array.
  json a = json::array();
  for (const auto& x : v) a.push_back(x);
  return a;
}
}  // namespace

void to_json(json& j, const Report& r) {
  // The promotion, channel and method totals come from other namespaces and rely on conversions
  // declared there. A field added to Report reaches clients only when it is also listed here.
  j = json{{"from", r.period.from},
           {"to", r.period.to},
           {"revenue", r.revenue},
           {"subtotal", r.subtotal},
           {"discounts", r.discounts},
           {"promo_discounts", r.promo_discounts},
           {"manual_discounts", r.manual_discounts},
           {"redeem_discounts", r.redeem_discounts},
           {"customers", r.customers},
           {"buffet", list(r.buffet)},
           {"by_promotion", list(r.by_promotion)},
           {"by_channel", list(r.by_channel)},
           {"commission", r.commission},
           {"bills", r.bills},
           {"avg_bill", r.avg_bill},
           {"items_sold", r.items_sold},
           {"cancelled_items", r.cancelled_items},
           {"cancelled_amount", r.cancelled_amount},
           {"voided_bills", r.voided_bills},
           {"by_day", list(r.by_day)},
           {"by_month", list(r.by_month)},
           {"by_method", list(r.by_method)},
           {"top_items", list(r.top_items)},
           {"by_staff", list(r.by_staff)}};
  // The key is absent, not null, when the report has no hourly part.
  if (r.hourly) j["hourly"] = *r.hourly;
}

}  // namespace brimvex::reports
