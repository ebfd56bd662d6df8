/*
 * Serves the audit log and its verification to owners only. Both handlers test the role themselves
 * before touching the store, and turn whatever the store throws there into an error reply. The log
 * handler checks the period and the action filter first, then sends the entries together with the
 * choices for the filter menu.
 */
#include "server/audit_routes.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "server/answers.h"
#include "server/report_period.h"
#include "store/audit.h"
#include "store/audit_view.h"

namespace brimvex::server {

using nlohmann::json;

namespace {

constexpr int kAuditLimit = 1000;

bool isOwner(const Staff& me) { return me.id > 0 && me.role == "owner"; }

// A decimal staff id; anything else means no filter.
int64_t staffParam(const std::string& text) {
  std::string_view v = text;
  // from_chars rejects a leading plus, so it is dropped first: "+7" gives 7, while "7a" and ""
  // give 0.
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  int64_t id = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), id);
  if (v.empty() || ec != std::errc() || end != v.data() + v.size()) return 0;
  return id;
}

}  // namespace

Response auditLog(store::Store& s, const Request& r, const Staff& me) {
  if (!isOwner(me)) return forbidden();
  Response w;
  auto p = period(w, r);
  // Without a period the reply is whatever period left in w.
  if (!p) return w;
  store::AuditFilter filter{r.queryValue("action"), staffParam(r.queryValue("staff_id"))};
  // An action without a label is refused rather than searched for, so a mistyped one is not
  // mistaken for an empty log.
  if (!filter.action.empty() && store::AuditLabel(filter.action).empty())
    return apiError(400, "bad_action", "Loại việc không hợp lệ");
  store::AuditLogView view;
  try {
    view = store::AuditLog(s, p->from, p->to, filter, kAuditLimit);
  } catch (...) {
    return storeError(std::current_exception());
  }
  json actions = json::array();
  for (const std::string& a : store::AuditFilterActions())
    actions.push_back({{"action", a}, {"label", store::AuditLabel(a)}});
  return writeJSON(json{{"from", p->from},
                        {"to", p->to},
                        {"entries", view.entries},
                        {"staff_counts", view.staff_counts},
                        {"actions", std::move(actions)}});
}

Response auditVerify(store::Store& s, const Request& r, const Staff& me) {
  if (!isOwner(me)) return forbidden();
  try {
    return writeJSON(json(store::VerifyAudit(s)));
  } catch (...) {
    return storeError(std::current_exception());
  }
}

}  // namespace brimvex::server
