/*
 * Serves the audit log over HTTP: one route lists a period with its staff counts and filter menu,
 * the other checks the hash chain. The listing handler validates the query, lets AuditLog do the
 * reading and wraps the result as JSON.
 */
#include "features/audit/routes.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "db/audit.h"
#include "db/store.h"
#include "features/audit/audit_view.h"
#include "features/audit/errors.h"
#include "http/answers.h"
#include "http/period.h"

namespace brimvex::audit {

using nlohmann::json;

namespace {

// Caps the entries only; the staff counts still cover the whole period.
constexpr int kAuditLimit = 1000;

// A decimal staff id; anything else means no filter.
int64_t staffParam(const std::string& text) {
  std::string_view v = text;
  // from_chars does not accept a leading plus, so it is removed first: "+12" gives 12.
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  int64_t id = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), id);
  // The whole text must be consumed: "12a", an empty value and a number too large for int64_t all
  // give 0. A negative id passes, but AuditFilter treats it as no filter too.
  if (v.empty() || ec != std::errc() || end != v.data() + v.size()) return 0;
  return id;
}

// GET /api/audit?from=&to=&action=&staff_id=: the entries of the period (at most 1000), the
// per-staff counts and the filter menu's actions.
http::Response auditLog(db::Store& s, const http::Request& r) {
  http::Response w;
  auto p = http::period(w, r, s.now());
  // Without a usable period, w already holds the answer to send.
  if (!p) return w;
  AuditFilter filter{r.queryValue("action"), staffParam(r.queryValue("staff_id"))};
  // Checked before calling AuditLog so that an unknown action gets this feature's own error
  // instead of the general invalid-input one.
  if (!filter.action.empty() && db::AuditLabel(filter.action).empty())
    throw base::Error(ErrBadAction);
  AuditLogView view = AuditLog(s, p->from, p->to, filter, kAuditLimit);
  json actions = json::array();
  for (const std::string& a : AuditFilterActions()) actions.push_back({{"action", a}, {"label", db::AuditLabel(a)}});
  return http::writeJSON(json{{"from", p->from},
                              {"to", p->to},
                              {"entries", view.entries},
                              {"staff_counts", view.staff_counts},
                              {"actions", std::move(actions)}});
}

}  // namespace

// Handlers capture a copy of the deps, so they do not rely on the caller's object staying alive.
http::Routes Routes(const RouteDeps& d) {
  return {
      {.pattern = "GET /api/audit",
       .access = http::kOwner,
       .handler = [d](http::Request& r) { return auditLog(d.store, r); },
       .heavy = true},
      // The hash-chain check of the whole log.
      {.pattern = "GET /api/audit/verify",
       .access = http::kOwner,
       .handler = [d](http::Request&) { return http::writeJSON(json(db::VerifyAudit(d.store))); },
       .heavy = true},
  };
}

http::Feature Feature(const RouteDeps& deps) { return http::Feature("audit", Routes(deps)); }

}  // namespace brimvex::audit
