/*
 * Answers the owner's tax requests by turning the query into a TaxPeriod and handing it, with the
 * store, to the report, workbook and print builders. Saving the settings is the one change made
 * here, and it also drops the cached obligations and publishes a tax event. Feature creates that
 * cache and shares it between the routes here and those of EtaxRoutes. The last two functions
 * convert tax deadlines into the types the reports use.
 */
#include "features/tax/etax.h"
#include "features/tax/routes.h"

#include <charconv>
#include <chrono>
#include <nlohmann/json.hpp>

#include "features/staff/routes.h"
#include "features/tax/config.h"
#include "features/tax/estimate.h"
#include "features/tax/etax_print.h"
#include "features/tax/form.h"
#include "http/answers.h"

namespace brimvex::tax {

using nlohmann::json;

namespace {

// A query number; a value that is given but not a whole number reads as 0, which the period check refuses.
int queryInt(const http::Request& r, const char* key, int missing) {
  // A key that is absent or empty gives the missing value. The parse has to consume the whole
  // text, so "3" gives 3, while "3x", "+3" and a number too large for int give 0.
  std::string v = r.queryValue(key);
  if (v.empty()) return missing;
  int out = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  return ec == std::errc() && end == v.data() + v.size() ? out : 0;
}

// The period of the query: kind (default quarter), year and n (default: now in shop time).
TaxPeriod taxPeriod(const RouteDeps& d, const http::Request& r) {
  std::string kind = r.queryValue("kind");
  if (kind.empty()) kind = "quarter";
  // The shop offset is added before flooring to days, so the date changes at the shop's midnight
  // and not at that of the stored clock.
  std::chrono::year_month_day today{std::chrono::floor<std::chrono::days>(d.store.now() + base::kShopOffset)};
  int month = int(unsigned(today.month()));
  // Rounds the month up to its quarter: 3 gives 5/3 = 1, 4 gives 6/3 = 2 and 12 gives 14/3 = 4.
  // Every kind other than "month" gets this quarter number as its default.
  int n = queryInt(r, "n", kind == "month" ? month : (month + 2) / 3);
  return NewTaxPeriod(kind, queryInt(r, "year", int(today.year())), n);
}

http::Response taxReport(const RouteDeps& d, http::Request& r) {
  return http::writeJSON(json(TaxReportFor(d.store, taxPeriod(d, r))));
}

http::Response taxYear(const RouteDeps& d, http::Request& r) {
  // Only the year and the kind are used, but n still goes through NewTaxPeriod with them.
  TaxPeriod p = taxPeriod(d, r);
  return http::writeJSON(json(TaxYearFor(d.store, p.year, p.kind)));
}

http::Response taxConfig(const RouteDeps& d, http::Request&) { return http::writeJSON(json(TaxConfigGet(d.store))); }

http::Response saveTaxConfig(const RouteDeps& d, http::Request& r) {
  http::Response w;
  TaxConfigSave c;
  if (!http::readJSON(w, r, c)) return w;
  SaveTaxConfig(d.store, staff::staffFrom(r).id, c);
  // Runs after the save has succeeded and before the publish, so a client that reloads on the
  // event does not meet obligations cached under the old settings.
  d.etax.forget();
  d.publish("tax", 0);
  return http::writeJSON(json{{"ok", true}});
}

http::Response exportTax(const RouteDeps& d, http::Request& r) {
  // The period is worked out once and serves both the report and the file name. With defaults
  // taken from the clock, a second reading around midnight could name another period.
  TaxPeriod p = taxPeriod(d, r);
  TaxForm form = buildTaxForm(TaxReportFor(d.store, p), d.store.now());
  return http::sendXLSX(TaxWorkbook(form), "to-khai-01CNKD-NHAP-" + periodSlug(p) + ".xlsx");
}

// The page runs only its own script file, so a typed name can never run as a script.
http::Response printTax(const RouteDeps& d, http::Request& r) {
  TaxForm form = buildTaxForm(TaxReportFor(d.store, taxPeriod(d, r)), d.store.now());
  http::Response w;
  w.set("Content-Type", "text/html; charset=utf-8");
  w.set("Cache-Control", "no-store");
  w.set("Content-Security-Policy", kPrintPolicy);
  w.body = TaxPrintPage(form);
  return w;
}

}  // namespace

http::Routes Routes(const RouteDeps& d) {
  return {
      {.pattern = "GET /api/tax", .access = http::kOwner, .handler = http::bind(d, taxReport), .heavy = true},
      {.pattern = "GET /api/tax/year", .access = http::kOwner, .handler = http::bind(d, taxYear), .heavy = true},
      {"GET /api/tax/config", http::kOwner, http::bind(d, taxConfig)},
      {"PUT /api/tax/config", http::kOwnerPIN, http::bind(d, saveTaxConfig)},
      {.pattern = "GET /api/tax/export.xlsx", .access = http::kOwner, .handler = http::bind(d, exportTax),
       .heavy = true},
      {.pattern = "GET /api/tax/print", .access = http::kOwner, .handler = http::bind(d, printTax), .heavy = true},
  };
}

http::Feature Feature(const Deps& deps) {
  http::Feature f("tax");
  // The handlers keep a reference to this cache, so the feature owns it and it must live as long
  // as the routes do.
  auto& etax = f.own(std::make_shared<EtaxCache>(deps.store));
  RouteDeps d{deps.store, deps.publish, etax};
  f.routes = Routes(d);
  http::Routes guide = EtaxRoutes(d);
  // Moves the guide's routes out of the local list, which is not used again.
  f.routes.insert(f.routes.end(), std::make_move_iterator(guide.begin()), std::make_move_iterator(guide.end()));
  return f;
}

reports::YearlyDue YearlyDueOf(int year) {
  // The 0 fills the period number, as a year is not divided further. Both the nominal deadline and
  // the working day derived from it are returned.
  auto due = EtaxDeadline("year", year, 0);
  return reports::YearlyDue{due, NextWorkingDay(due)};
}

std::optional<reports::DashAttention> DashboardItem(EtaxCache& etax, base::Time now) {
  auto e = etaxAttention(etax, now);
  if (!e) return std::nullopt;
  // The values are positional, so their order must follow the field order of DashAttention.
  return reports::DashAttention{e->kind, e->level, e->title, e->sub, e->count, e->amount, e->action, e->page};
}

}  // namespace brimvex::tax
