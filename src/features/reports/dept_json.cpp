/*
 * Writes the reconciliation types as JSON through the to_json overloads that nlohmann finds by
 * argument type. The report's overload relies on those for rows and staff, so a change to a row's
 * keys shows in both the rows and the totals.
 */
#include <nlohmann/json.hpp>

#include "features/reports/dept.h"

namespace brimvex::reports {

using nlohmann::json;

void to_json(json& j, const DeptLine& l) {
  j = json{{"id", l.id},           {"order_id", l.order_id}, {"code", l.code},
           {"table", l.table},     {"order_status", l.order_status},
           {"status", l.status},   {"qty", l.qty},           {"amount", l.amount},
           {"created_by", l.created_by}, {"created_at", l.created_at}};
  // Pointers to the line's own strings, so the loop can test each for empty without copying it. A
  // line never sent has no sent_at key at all, and readers have to allow for that.
  const std::pair<const char*, const std::string*> optional[] = {
      {"sent_at", &l.sent_at},           {"done_at", &l.done_at},         {"done_by", &l.done_by},
      {"cancelled_at", &l.cancelled_at}, {"cancelled_by", &l.cancelled_by}, {"reason", &l.reason}};
  for (const auto& [key, value] : optional)
    if (!value->empty()) j[key] = *value;
  // Written even when false, unlike the texts above.
  j["stock"] = l.stock;
  j["flags"] = l.flags;
}

void to_json(json& j, const DeptRow& r) {
  j = json{{"item_id", r.item_id},
           {"name", r.name},
           {"station", r.station},
           {"ordered", r.ordered},
           {"sent", r.sent},
           {"made", r.made},
           {"billed", r.billed},
           {"billed_amount", r.billed_amount},
           {"cancel_before", r.cancel_before},
           {"cancel_after", r.cancel_after},
           {"open", r.open},
           {"paid_unsent", r.paid_unsent},
           {"has_recipe", r.has_recipe},
           {"stock", r.stock},
           {"stock_expected", r.stock_expected},
           {"sent_not_billed", r.sent_not_billed},
           {"made_not_sent", r.made_not_sent},
           {"paid_not_made", r.paid_not_made},
           {"stock_diff", r.stock_diff},
           {"flags", r.flags}};
}

void to_json(json& j, const DeptStaff& s) {
  j = json{{"staff_id", s.staff_id},
           {"name", s.name},
           {"sent_not_billed", s.sent_not_billed},
           {"made_not_sent", s.made_not_sent},
           {"total", s.total}};
}

void to_json(json& j, const DeptAudit& a) {
  j = json{{"id", a.id},         {"at", a.at},         {"order_id", a.order_id}, {"code", a.code},
           {"action", a.action}, {"staff", a.staff},   {"summary", a.summary}};
}

void to_json(json& j, const DeptReport& r) {
  j = json{{"from", r.from}, {"to", r.to}};
  if (r.shift_id != 0) j["shift_id"] = r.shift_id;
  j["label"] = r.label;
  // Set to an array first, so a period without lines gives [] and not null. The staff list below
  // needs the same.
  j["rows"] = json::array();
  for (const auto& row : r.rows) j["rows"].push_back(row);
  j["totals"] = r.totals;
  // Starts as an object so that it stays {} when no station marked a line done.
  j["kds"] = json::object();
  for (const auto& [station, on] : r.kds) j["kds"][station] = on;
  j["mismatches"] = r.mismatches;
  j["staff"] = json::array();
  for (const auto& st : r.staff) j["staff"].push_back(st);
  j["reconciled"] = r.reconciled;
}

}  // namespace brimvex::reports
