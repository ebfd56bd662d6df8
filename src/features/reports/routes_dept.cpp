/*
 * Serves the department reconciliation as JSON, the lines behind one item of it, and the same
 * report as a workbook. Each handler first reads the period and shift through deptArgs and returns
 * the prepared response at once when that gives nothing.
 */
#include <charconv>
#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "db/store.h"
#include "features/reports/dept.h"
#include "features/reports/dept_workbook.h"
#include "features/reports/errors.h"
#include "features/reports/routes.h"
#include "http/answers.h"
#include "http/period.h"

namespace brimvex::reports {

using nlohmann::json;

namespace {

// A decimal whole number of the query; nullopt when absent or not one.
std::optional<int64_t> queryInt(const http::Request& r, const std::string& key) {
  // The whole text must be a number that fits: "12a" stops early, an empty value has no digits and
  // too large a value sets the error code, so each gives nullopt. "-5" is accepted, so callers
  // check the range themselves.
  std::string v = r.queryValue(key);
  int64_t n = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (v.empty() || ec != std::errc() || end != v.data() + v.size()) return std::nullopt;
  return n;
}

struct DeptArgs {
  base::Period period;
  int64_t shift = 0;  // 0: the day range
};

// from/to as every report reads them, and `shift` (not a number reads as 0).
std::optional<DeptArgs> deptArgs(http::Response& w, const RouteDeps& d, const http::Request& r) {
  // The refusal is left in w, which is why a handler must return that same response when it gets
  // nullopt.
  auto p = http::period(w, r, d.store.now());
  if (!p) return std::nullopt;
  return DeptArgs{*p, queryInt(r, "shift").value_or(0)};
}

http::Response deptReport(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto a = deptArgs(w, d, r);
  if (!a) return w;
  // The labels travel with the report, keyed by flag, so the client can show a text for each flag.
  json flags = json::object();
  for (const auto& [flag, label] : DeptFlagLabels()) flags[flag] = label;
  return http::writeJSON(
      json{{"report", DeptReconcile(d.store, a->period.from, a->period.to, a->shift)}, {"flags", flags}});
}

http::Response deptDrillDown(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto a = deptArgs(w, d, r);
  if (!a) return w;
  auto item = queryInt(r, "item");
  // A missing, malformed, zero or negative item is refused here, unlike the shift, which falls
  // back to 0 for the day range.
  if (!item || *item <= 0) throw base::Error(ErrBadItem);
  DeptDrillDown dd = DeptDrill(d.store, a->period.from, a->period.to, a->shift, *item, r.queryValue("name"),
                               r.queryValue("flag"));
  return http::writeJSON(json{{"lines", dd.lines}, {"audit", dd.audit}});
}

http::Response deptExport(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto a = deptArgs(w, d, r);
  if (!a) return w;
  // Takes the same period and shift as the JSON report, so both can be asked for the same
  // selection.
  DeptFile f = DeptWorkbook(d.store, a->period.from, a->period.to, a->shift);
  return http::sendXLSX(std::move(f.bytes), f.name);
}

}  // namespace

http::Routes Routes(const RouteDeps& d) {
  return {
      {.pattern = "GET /api/reports/dept", .access = http::kOwner, .handler = http::bind(d, deptReport), .heavy = true},
      {.pattern = "GET /api/reports/dept/lines",
       .access = http::kOwner,
       .handler = http::bind(d, deptDrillDown),
       .heavy = true},
      {.pattern = "GET /api/reports/dept/export.xlsx",
       .access = http::kOwner,
       .handler = http::bind(d, deptExport),
       .heavy = true},
  };
}

}  // namespace brimvex::reports
