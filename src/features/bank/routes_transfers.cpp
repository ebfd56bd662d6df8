// The owner's non-cash reconciliation routes: the day's non-cash payments with their ticks, and the
// settling of payments that wait for their money. A tick that settles a pending payment is the same
// decision as resolving it, so it asks for the same fresh PIN.
#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "base/json_fields.h"
#include "features/bank/routes_shared.h"
#include "features/bills/payment_checks.h"
#include "features/settings/settings.h"
#include "features/shifts/transfers.h"
#include "features/staff/errors.h"
#include "features/staff/routes.h"
#include "http/answers.h"
#include "http/period.h"

namespace brimvex::bank {

using nlohmann::json;

namespace {

// Lists a day's non-cash payments and lets the owner tick or resolve them. The listing reads
// through the shifts functions and adds up its totals here, while ticking and resolving are passed
// to the bills functions, which get the id of the staff member acting. Both changes publish
// "transfers" once they have succeeded. pinFresh is shared with the bank match route, so the two
// ways of settling a pending payment follow one rule.
http::Response listTransfers(const RouteDeps& d, http::Request& r) {
  db::Store& s = d.apply.store;
  std::string date = r.queryValue("date");
  if (date.empty()) date = base::ShopDate(s.now());
  // Checked outside the try block, so a bad date leaves the handler as an exception and not
  // through storeError.
  if (!base::ParseShopDate(date)) throw base::UserInvalid("Ngày không hợp lệ");
  try {
    base::Period day{date, date};
    auto rows = shifts::Transfers(s, day);
    // Takes no day, unlike the two calls around it, so the pending list is not tied to the date
    // asked for.
    auto pending = shifts::PendingTransfers(s);
    shifts::NonCashSplit split = shifts::NonCashByCashier(s, day);
    int64_t total = 0, matched = 0, matchedCount = 0, pendingToday = 0;
    for (const auto& t : rows) {
      // Written-off payments stay in the rows sent back but count towards none of the totals. With
      // 100 matched, 50 pending and 30 written off, total is 150, matched 100 and pending_today 1.
      if (t.status == "written_off") continue;
      total += t.amount;
      if (t.matched_at) {
        matched += t.amount;
        ++matchedCount;
      }
      // The comparison adds 1 or 0, so this is a count of payments, not a sum of money.
      pendingToday += t.status == "pending";
    }
    json labels = json::object();
    for (const char* via : {"speaker", "app", "sms", "bank"}) labels[via] = shifts::VerifiedLabel(via);
    return http::writeJSON(json{{"date", date},
                                {"rows", rows},
                                {"pending", pending},
                                {"by_cashier", split.cashiers},
                                {"shop_share", split.shop_share},
                                {"total", total},
                                {"matched", matched},
                                {"matched_count", matchedCount},
                                {"pending_today", pendingToday},
                                {"account", settings::setting(s, "bank_account")},
                                {"verified_labels", labels}});
  } catch (const std::exception& e) {
    return http::storeError(e);
  }
}

struct TickBody {
  bool matched = false;
};
// The field must be present and boolean. Falling back to the default false would turn an
// incomplete request into the removal of a tick.
void from_json(const json& j, TickBody& b) {
  auto it = j.find("matched");
  if (it == j.end() || !it->is_boolean()) throw base::Error(base::ErrBadJSON);
  b.matched = it->get<bool>();
}

http::Response tickTransfer(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  TickBody in;
  if (!http::readJSON(w, r, in)) return w;
  staff::Caller me = staff::staffFrom(r);
  try {
    // Removing a tick, or ticking a payment that is not pending, goes through without a fresh PIN.
    // The check stands before MatchTransfer because that call does the settling.
    if (in.matched && SettlesPending(d.apply.store, *id) && !pinFresh(d.apply.store, me))
      throw base::Error(staff::ErrReauthRequired);
    bills::MatchTransfer(d.apply.store, *id, me.id, in.matched, staff::keyClaim(r));
    d.apply.publish("transfers", 0);
    return http::writeJSON(json{{"ok", true}});
  } catch (const std::exception& e) {
    return http::storeError(e);
  }
}

struct ResolveBody {
  std::string outcome, note;
};
// Missing fields become empty strings and are passed on as such to ResolvePending; a field of
// another JSON type makes value() throw.
void from_json(const json& j, ResolveBody& b) {
  b.outcome = j.value("outcome", std::string());
  b.note = j.value("note", std::string());
}

// Has no pinFresh call because its route is registered as kOwnerPIN. It publishes "alerts" as well
// as "transfers", which the tick does not.
http::Response resolveTransfer(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  ResolveBody in;
  if (!http::readJSON(w, r, in)) return w;
  try {
    bills::ResolvePending(d.apply.store, *id, staff::staffFrom(r).id, in.outcome, in.note);
    d.apply.publish("transfers", 0);
    d.apply.publish("alerts", 0);
    return http::writeJSON(json{{"ok", true}});
  } catch (const std::exception& e) {
    return http::storeError(e);
  }
}

}  // namespace

bool pinFresh(db::Store& s, const staff::Caller& me) {
  // No recorded PIN time means not fresh. Exactly 30 minutes still passes; anything longer does
  // not.
  return me.pin_at && s.clock().Now() - *me.pin_at <= std::chrono::minutes(30);
}

// The match route is registered as kOwner, since a PIN there depends on the payment and is asked
// for inside tickTransfer. Raising it to kOwnerPIN would demand one for plain ticks too.
http::Routes transferRoutes(const RouteDeps& d) {
  return {
      {"GET /api/transfers", http::kOwner, http::bind(d, listTransfers)},
      {.pattern = "POST /api/transfers/{id}/match", .access = http::kOwner, .handler = http::bind(d, tickTransfer),
       .idempotent = true, .replay = [](http::Request&, int64_t) { return http::okAnswer(); }},
      {"POST /api/transfers/{id}/resolve", http::kOwnerPIN, http::bind(d, resolveTransfer)},
  };
}

}  // namespace brimvex::bank
