/*
 * Turns the dashboard structs into the JSON the client reads; the nested structs and lists are
 * converted through their own to_json overloads. Optional parts are left out rather than sent as
 * zero or empty, so a reader must treat a missing key as "none".
 */
#include <nlohmann/json.hpp>

#include "features/reports/dashboard.h"

namespace brimvex::reports {

using nlohmann::json;

void to_json(json& j, const DashAttention& a) {
  j = json{{"kind", a.kind}, {"level", a.level}, {"title", a.title}, {"sub", a.sub}, {"count", a.count}};
  // Tested against zero rather than for a positive value, because a cash shortage carries a
  // negative amount.
  if (a.amount != 0) j["amount"] = a.amount;
  if (!a.action.empty()) j["action"] = a.action;
  if (!a.page.empty()) j["page"] = a.page;
  if (a.ref != 0) j["ref"] = a.ref;
}

void to_json(json& j, const DashKPI& k) {
  j = json{{"revenue", k.revenue}, {"bills", k.bills},   {"avg_bill", k.avg_bill},
           {"items", k.items},     {"guests", k.guests}, {"takeaway", k.takeaway}};
}

void to_json(json& j, const DashServing& s) {
  j = json{{"tables", s.tables},       {"tables_all", s.tables_all}, {"takeaway", s.takeaway},
           {"guests", s.guests},       {"unpaid", s.unpaid},         {"new_items", s.new_items},
           {"oldest_open", s.oldest_open}};
}

void to_json(json& j, const Dashboard& d) {
  j = json{{"date", d.date},
           {"compare_date", d.compare_date},
           {"live", d.live},
           {"today", d.today},
           {"compare", d.compare},
           {"compare_full", d.compare_full},
           {"hourly", d.hourly},
           {"hourly_last", d.hourly_last},
           {"now_hour", d.now_hour},
           {"serving", d.serving},
           {"top_items", d.top_items},
           {"by_method", d.by_method},
           {"attention", d.attention}};
  // The key is absent when no shift is open; it is never sent as null.
  if (d.shift) j["shift"] = *d.shift;
}

}  // namespace brimvex::reports
