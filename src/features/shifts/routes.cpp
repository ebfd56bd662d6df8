// The shift routes. A cashier sees a shift without its expected cash until the blind count is
// stored; a close answers as soon as it committed, whatever the printers and the jobs it starts do.
#include "features/shifts/routes.h"

#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "base/json_fields.h"
#include "base/log.h"
#include "base/text.h"
#include "db/store.h"
#include "features/printing/errors.h"
#include "features/printing/receipts.h"
#include "features/settings/settings.h"
#include "features/shifts/hooks.h"
#include "features/shifts/report.h"
#include "features/shifts/shifts.h"
#include "features/staff/hooks.h"
#include "features/staff/lockout.h"
#include "features/staff/routes.h"
#include "http/answers.h"

namespace brimvex::shifts {
namespace {

using nlohmann::json;

constexpr const char* kCountFirst = "Nhập số tiền mặt đếm được trong két";

// Body shared by count, correct and closeRoute. counted_cash is optional so that a missing field
// differs from 0, which is what an empty drawer counts to.
struct CountReq {
  std::optional<int64_t> counted_cash;
  Denominations denominations;
  std::string note;  // the closing note, or the reason of a correction
  std::string owner_pin;
};
void from_json(const json& j, CountReq& c) {
  c.counted_cash = base::OptIntField(j, "counted_cash", base::kIntMin, base::kIntMax);
  if (auto it = j.find("denominations"); it != j.end() && !it->is_null()) {
    if (!it->is_object()) throw base::Error(base::ErrBadJSON);
    for (const auto& [key, count] : it->items()) {
      // A note is a decimal number; the count check says which notes the drawer takes.
      if (key.empty() || key.size() > 12 || !base::AllDigits(key)) throw base::Error(base::ErrBadJSON);
      // Twelve digits fit well inside a 64-bit integer, so std::stoll cannot overflow here.
      c.denominations[std::stoll(key)] = base::IntValue(count, "denominations", base::kIntMin, base::kIntMax);
    }
  }
  c.note = j.value("note", std::string());
  c.owner_pin = j.value("owner_pin", std::string());
}

// Shared by openRoute, where a missing opening_cash means 0, and openingCash, which insists on
// one.
struct CashReq {
  std::optional<int64_t> opening_cash;
  std::string owner_pin;  // needed once money has moved through the drawer
};
void from_json(const json& j, CashReq& c) {
  c.opening_cash = base::OptIntField(j, "opening_cash", base::kIntMin, base::kIntMax);
  c.owner_pin = j.value("owner_pin", std::string());
}

// The reduced view is for a non-owner while the open shift waits for its blind count (the setting
// is on when absent or unreadable).
bool blindFor(db::Store& store, const staff::Caller& me, const ShiftSummary& s) {
  // Settled before the settings are read: an owner is never held back, and a closed or counted
  // shift has no blind count left to protect.
  if (me.role == staff::Role::kOwner || s.closed || s.counted) return false;
  try {
    return settings::GetSettings(store).blind_count.value_or(true);
  } catch (const std::exception& e) {
    base::Log("shift view: settings: {}", e.what());
    return true;
  }
}

// The full summary, or while the blind rule holds the shift without a figure of the drawer.
json shiftView(db::Store& store, const staff::Caller& me, const ShiftSummary& s) {
  if (!blindFor(store, me, s)) return s;
  // Built field by field, so a new member of ShiftSummary stays hidden until it is added here. The
  // literals hold because blindFor returns true only for a shift neither closed nor counted.
  return json{{"id", s.id},
              {"opened_by", s.opened_by},
              {"opened_at", s.opened_at},
              {"opening_cash", s.opening_cash},
              {"closed", false},
              {"blind", true},
              {"counted", false},
              {"open_bills", s.open_bills}};
}

http::Response current(const RouteDeps& d, http::Request& r) {
  try {
    int64_t id = 0;
    try {
      // Only a not-found from CurrentShift becomes no_shift; the inner try ends before
      // GetShiftSummary, whose errors go to the outer catch as they are.
      id = CurrentShift(d.store);
    } catch (const base::Error& e) {
      if (e.Is(base::ErrNotFound)) throw base::Error(ErrNoShift);
      throw;
    }
    return http::writeJSON(shiftView(d.store, staff::staffFrom(r), GetShiftSummary(d.store, id)));
  } catch (const std::exception& e) {
    return http::storeError(e);
  }
}

http::Response list(const RouteDeps& d, http::Request&) {
  try {
    // No blind check is needed, since Routes gives this one to owners and blindFor never holds an
    // owner back.
    return http::writeJSON(json(Shifts(d.store, 60)));
  } catch (const std::exception& e) {
    return http::storeError(e);
  }
}

// The answer of an opened shift, also given again for a keyed opening whose first answer was lost.
http::Response opened(const RouteDeps& d, http::Request& r, int64_t id) {
  // Also called from the replay of the open route, outside openRoute's try, so it catches its own
  // errors.
  try {
    http::Response w;
    http::created(w);
    http::writeJSON(w, shiftView(d.store, staff::staffFrom(r), GetShiftSummary(d.store, id)));
    return w;
  } catch (const std::exception& e) {
    return http::storeError(e);
  }
}

http::Response openRoute(const RouteDeps& d, http::Request& r) {
  http::Response w;
  CashReq in;
  if (!http::readJSON(w, r, in)) return w;
  staff::Caller me = staff::staffFrom(r);
  try {
    // A missing amount opens the shift with 0. The key claim goes along with the write; a repeat
    // of the keyed request is answered by opened.
    int64_t id = StartShift(d.store, me.id, in.opening_cash.value_or(0), staff::keyClaim(r));
    d.publish("shift", 0);
    return opened(d, r, id);
  } catch (const std::exception& e) {
    return http::storeError(e);
  }
}

http::Response get(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  try {
    return http::writeJSON(shiftView(d.store, staff::staffFrom(r), GetShiftSummary(d.store, *id)));
  } catch (const std::exception& e) {
    return http::storeError(e);
  }
}

http::Response openingCash(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  CashReq in;
  if (!http::readJSON(w, r, in)) return w;
  if (!in.opening_cash) throw base::UserInvalid("Nhập tiền đầu ca");
  staff::Caller me = staff::staffFrom(r);
  try {
    // SetOpeningCash runs inside ownerApproved, which may come back with a refusal; that response
    // is returned as it is and nothing is published.
    if (auto refused = staff::ownerApproved(d.store, r, staff::ownerKey(me.id), [&] {
          SetOpeningCash(d.store, *id, *in.opening_cash, me.id, in.owner_pin);
        }))
      return std::move(*refused);
    d.publish("shift", 0);
    // Changing the opening cash does not count the shift, so the reply still goes through the
    // blind rule.
    return http::writeJSON(shiftView(d.store, me, GetShiftSummary(d.store, *id)));
  } catch (const std::exception& e) {
    return http::storeError(e);
  }
}

// What a keyed count or close whose first answer was lost answers: the shift as it now stands (the
// close's report is not printed again).
http::Response counted(const RouteDeps& d, int64_t id) {
  try {
    // Needs no blind check: the count behind this key is stored, so blindFor would be false
    // anyway.
    return http::writeJSON(GetShiftSummary(d.store, id));
  } catch (const std::exception& e) {
    return http::storeError(e);
  }
}

http::Response closedShift(const RouteDeps& d, int64_t id) {
  try {
    // Same shape as the answer of closeRoute; printed is false because this call prints nothing.
    return http::writeJSON(json{{"shift", GetShiftSummary(d.store, id)}, {"printed", false}});
  } catch (const std::exception& e) {
    return http::storeError(e);
  }
}

http::Response count(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  CountReq in;
  if (!http::readJSON(w, r, in)) return w;
  if (!in.counted_cash) throw base::UserInvalid(kCountFirst);
  try {
    // With the count stored there is no blind count left to protect, so the full summary goes back
    // even to a cashier.
    ShiftSummary s =
        CountShift(d.store, *id, staff::staffFrom(r).id, *in.counted_cash, in.denominations, staff::keyClaim(r));
    d.publish("shift", 0);
    return http::writeJSON(s);
  } catch (const std::exception& e) {
    return http::storeError(e);
  }
}

http::Response correct(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  CountReq in;
  if (!http::readJSON(w, r, in)) return w;
  if (!in.counted_cash) throw base::UserInvalid("Nhập số tiền đếm đúng");
  staff::Caller me = staff::staffFrom(r);
  try {
    ShiftSummary s;
    // The lambda fills s by reference, so s may be used only when no refusal came back.
    if (auto refused = staff::ownerApproved(d.store, r, staff::ownerKey(me.id), [&] {
          s = CorrectCount(d.store, *id, me.id, *in.counted_cash, in.denominations, in.note, in.owner_pin);
        }))
      return std::move(*refused);
    d.publish("shift", 0);
    return http::writeJSON(s);
  } catch (const std::exception& e) {
    return http::storeError(e);
  }
}

// Starts one job of a close in the server's job group; its failure is logged, never answered.
void startJob(const RouteDeps& d, const char* what, std::function<void()> job) {
  // The job is moved into the closure because it can run after the request is answered. what is
  // kept as a bare pointer, so callers must pass text that outlives the job, such as a string
  // literal.
  d.jobs.Go([what, job = std::move(job)] {
    try {
      job();
    } catch (const std::exception& e) {
      base::Log("{}: {}", what, e.what());
    }
  });
}

// Closes a shift, counting it first when that has not been done. With 1500000 already counted, a
// request with 1500000 or without an amount closes at 1500000, while 1400000 is refused as
// already_counted.
http::Response closeRoute(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  CountReq in;
  if (!http::readJSON(w, r, in)) return w;
  staff::Caller me = staff::staffFrom(r);
  ShiftSummary closed;
  try {
    ShiftSummary s = GetShiftSummary(d.store, *id);
    // Tested before the count, so that a second close is answered with shift_closed and not with a
    // complaint about the amount.
    if (s.closed) throw base::Error(ErrShiftClosed);
    int64_t amount = 0;
    if (!s.counted) {
      if (!in.counted_cash) throw base::UserInvalid(kCountFirst);
      // No key claim here: the request's key goes to the close below. If CloseShift then fails,
      // the count stays stored and a retry takes the else branch, where it must repeat the same
      // amount or omit it.
      s = CountShift(d.store, *id, me.id, *in.counted_cash, in.denominations);
      amount = *in.counted_cash;
    } else {
      amount = s.counted_cash.value_or(0);
      if (in.counted_cash && *in.counted_cash != amount) throw base::Error(ErrAlreadyCounted);
    }
    closed = CloseShift(d.store, *id, me.id, amount, in.note, staff::keyClaim(r));
  } catch (const std::exception& e) {
    return http::storeError(e);
  }
  d.publish("shift", 0);

  // The close has committed: what follows only logs or warns.
  const Hooks& after = HooksOf(d.store);
  // An unset std::function tests false, and calling one would throw. startJob takes its own copy,
  // so a job does not depend on this reference.
  if (after.backup) startJob(d, "backup after shift close", after.backup);
  // Copies the hook and the summary, as closed is a local that is gone once the handler returns.
  if (after.message) startJob(d, "queue shift message", [message = after.message, closed] { message(closed); });
  if (after.fraud) startJob(d, "fraud detective", after.fraud);

  json out{{"shift", closed}, {"printed", false}};
  try {
    std::string failed = PrintShift(d.printers, settings::GetSettings(d.store), closed, d.store.now());
    if (failed.empty())
      out["printed"] = true;
    else
      out["print_warning"] = failed;
  } catch (const base::Error& e) {
    // A shop without a receipt printer is a normal case: printed stays false and no warning is
    // added. This catch stands first because the general one below would otherwise take the error.
    if (!e.Is(ErrNoReceiptPrinter)) out["print_warning"] = e.what();
  } catch (const std::exception& e) {
    out["print_warning"] = e.what();
  }
  return http::writeJSON(out);
}

// The summary of a shift whose report the member may see; throws ErrBlindCount while the count is pending.
ShiftSummary reportOf(const RouteDeps& d, const http::Request& r, int64_t id) {
  ShiftSummary s = GetShiftSummary(d.store, id);
  // Print and picture both pass through here, because the report states the expected cash.
  if (blindFor(d.store, staff::staffFrom(r), s)) throw base::Error(ErrBlindCount);
  return s;
}

http::Response print(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  try {
    ShiftSummary s = reportOf(d, r, *id);
    std::string failed = PrintShift(d.printers, settings::GetSettings(d.store), s, d.store.now());
    // Unlike in closeRoute, printing is the whole request, so one failed printer makes it an error
    // even when others printed.
    if (!failed.empty()) throw printing::PrintFailed(failed);
    return http::writeJSON(json{{"ok", true}});
  } catch (const std::exception& e) {
    return http::storeError(e);
  }
}

http::Response picture(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  try {
    ShiftSummary s = reportOf(d, r, *id);
    settings::Settings set = settings::GetSettings(d.store);
    // Only w=58 gives the narrow 384 dots; a missing or other value gives 576.
    int dots = r.queryValue("w") == "58" ? 384 : 576;
    receipt::ShiftReport report = BuildShiftReport(set.shop_name, s, d.store.now());
    return http::sendPNG(printing::pngOf(receipt::RenderShiftReport(dots, report)));
  } catch (const std::exception& e) {
    return http::storeError(e);
  }
}

}  // namespace

http::Routes Routes(const RouteDeps& deps) {
  constexpr uint64_t kBody = http::kMaxJSONBody;
  // Open, count and close are marked idempotent and carry a replay that reads the shift anew by
  // the id it is given. Those lambdas copy deps, since they run after Routes has returned.
  // Opening-cash and count/correct stay open to cashiers because ownerApproved is asked inside the
  // handler.
  return {
      {.pattern = "GET /api/shifts/current", .access = http::kCashier, .handler = http::bind(deps, current)},
      {.pattern = "GET /api/shifts", .access = http::kOwner, .handler = http::bind(deps, list)},
      {.pattern = "POST /api/shifts/open", .access = http::kCashier, .handler = http::bind(deps, openRoute),
       .max_body = kBody, .idempotent = true,
       .replay = [deps](http::Request& r, int64_t id) { return opened(deps, r, id); }},
      {.pattern = "GET /api/shifts/{id}", .access = http::kCashier, .handler = http::bind(deps, get)},
      {.pattern = "PUT /api/shifts/{id}/opening-cash", .access = http::kCashier,
       .handler = http::bind(deps, openingCash), .max_body = kBody},
      {.pattern = "POST /api/shifts/{id}/count", .access = http::kCashier, .handler = http::bind(deps, count),
       .max_body = kBody, .idempotent = true,
       .replay = [deps](http::Request&, int64_t id) { return counted(deps, id); }},
      {.pattern = "POST /api/shifts/{id}/count/correct", .access = http::kCashier,
       .handler = http::bind(deps, correct), .max_body = kBody},
      {.pattern = "POST /api/shifts/{id}/close", .access = http::kCashier, .handler = http::bind(deps, closeRoute),
       .max_body = kBody, .idempotent = true,
       .replay = [deps](http::Request&, int64_t id) { return closedShift(deps, id); }},
      {.pattern = "POST /api/shifts/{id}/print", .access = http::kCashier, .handler = http::bind(deps, print)},
      {.pattern = "GET /api/shifts/{id}/report.png", .access = http::kCashier, .handler = http::bind(deps, picture)},
  };
}

http::Feature Feature(const Deps& deps) {
  http::Feature f("shifts");
  f.routes = Routes({deps.store, deps.publish, deps.printers, deps.jobs});
  // Lets a sign-in open a shift through a hook on the store, so the staff code need not call this
  // feature directly.
  staff::HooksOf(deps.store).openShift = [](db::Store& s, int64_t staff) { OpenShiftAtSignIn(s, staff); };
  return f;
}

}  // namespace brimvex::shifts
