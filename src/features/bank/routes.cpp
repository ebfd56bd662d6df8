// The owner's bank routes: masked credentials, the transaction list, match and ignore.
#include "features/bank/routes.h"

#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "base/json_fields.h"
#include "base/log.h"
#include "base/text.h"
#include "db/audit.h"
#include "features/bank/errors.h"
#include "features/bank/routes_shared.h"
#include "features/settings/secrets.h"
#include "features/settings/settings.h"
#include "features/staff/errors.h"
#include "features/staff/routes.h"
#include "http/answers.h"

namespace brimvex::bank {

using nlohmann::json;

// Answers the owner's bank requests and assembles the bank feature. Handlers parse and check the
// request first, then call the store inside a try block whose failures go through
// http::storeError. Reads and writes of the settings both end in bankView, so a save answers with
// the state just stored. Feature creates one Poller and one RelayView, puts them into a RouteDeps,
// and hands that to Routes for the shop network and to HookRoutes for the public table; the
// background loop drives the same Poller as the manual poll route.
std::string Masked(const std::string& secret) {
  if (secret.empty()) return "";
  const std::string dots = "\u2022\u2022\u2022\u2022";
  // Up to four bytes the last-four rule would show the secret whole, so such a secret gives the
  // dots alone. "abcdefgh" gives the dots followed by "efgh".
  return secret.size() <= 4 ? dots : dots + secret.substr(secret.size() - 4);
}

namespace {

// JSON key and settings key of each credential.
const std::pair<const char*, const char*> kCredentials[] = {
    {"sepay_key", "bank_sepay_key"},     {"sepay_secret", "bank_sepay_secret"}, {"casso_secret", "bank_casso_secret"},
    {"casso_token", "bank_casso_token"}, {"sepay_token", "bank_sepay_token"},   {"casso_api_key", "bank_casso_api_key"},
};
// Bytes, compared after trimming, so surrounding blanks do not count towards the limit.
constexpr size_t kMaxCredential = 256;

// Builds the whole settings answer from three sources: stored settings, the relay's view and the
// poller's state. An unset d.online or a null d.poller is replaced by a default value, so their
// fields are still present.
json bankView(const RouteDeps& d) {
  db::Store& s = d.apply.store;
  json out = json::object();
  for (auto [key, setting] : kCredentials) out[key] = Masked(settings::SecretSetting(s, setting));
  out["poll"] = settings::setting(s, "bank_poll") == "1";
  OnlineInfo on = d.online ? d.online() : OnlineInfo{};
  // Trailing slashes go before "/hook/" is added: a base of "host//" with shop id "7" becomes
  // "host/hook/7".
  std::string base = on.public_base;
  while (!base.empty() && base.back() == '/') base.pop_back();
  // Without a relay identity there is no address a provider could reach.
  std::string hooks = on.shop_id.empty() ? "" : base + "/hook/" + on.shop_id;
  // An empty hooks must stay an empty address here, otherwise the answer would offer a bare
  // "/sepay".
  out["sepay_url"] = hooks.empty() ? "" : hooks + "/sepay";
  out["casso_url"] = hooks.empty() ? "" : hooks + "/casso";
  out["online"] = on.enabled;
  out["online_status"] = on.status;
  Unmatched u = BankUnmatchedTotal(s);
  out["unmatched"] = json{{"count", u.count}, {"amount", u.amount}};
  PollState p = d.poller ? d.poller->state() : PollState{};
  out["poll_last"] = base::ts(p.last_run);
  out["poll_error"] = p.last_error;
  return out;
}

http::Response getBank(const RouteDeps& d, http::Request&) {
  try {
    return http::writeJSON(bankView(d));
  } catch (const std::exception& e) {
    return http::storeError(e);
  }
}

// Every key is checked before anything is stored; then all of it commits with its audit row.
http::Response putBank(const RouteDeps& d, http::Request& r) {
  http::Response w;
  json in;
  if (!http::readJSON(w, r, in)) return w;
  if (!in.is_object()) throw base::Error(base::ErrInvalid);
  std::vector<std::pair<std::string, std::string>> secrets;
  json changed = json::array();
  for (auto [key, setting] : kCredentials) {
    auto it = in.find(key);
    // An absent key leaves its stored credential alone, so a client can send just the fields it
    // changes.
    if (it == in.end()) continue;
    // A string is trimmed; a value of another JSON type, null included, counts as empty. The empty
    // value is still queued and written, which is how a credential is cleared.
    std::string v = it->is_string() ? std::string(base::TrimASCII(it->get<std::string>())) : "";
    if (v.size() > kMaxCredential) throw base::UserInvalid("Khoá quá dài");
    secrets.emplace_back(setting, v);
    changed.push_back(key);
  }
  std::optional<bool> poll;
  // A poll value that is not a boolean is passed over, and the stored switch keeps its value.
  if (auto it = in.find("poll"); it != in.end() && it->is_boolean()) {
    poll = it->get<bool>();
    changed.push_back("poll");
  }
  staff::Caller me = staff::staffFrom(r);
  try {
    d.apply.store.Write([&](db::Tx& tx) {
      for (const auto& [setting, v] : secrets) settings::setSecretSetting(tx, setting, v);
      if (poll) settings::setSetting(tx, "bank_poll", *poll ? "1" : "0");
      // The audit row carries the JSON names of the changed fields and none of their values, so
      // credentials stay out of the audit trail.
      db::auditTx(tx, me.id, std::nullopt, "bank_auto", 0, json{{"what", "settings"}, {"changed", changed}});
    });
    return http::writeJSON(bankView(d));
  } catch (const std::exception& e) {
    return http::storeError(e);
  }
}

http::Response listTxns(const RouteDeps& d, http::Request& r) {
  try {
    json out{{"txns", json::array()}};
    for (const auto& row : BankTxns(d.apply.store, r.queryValue("status"), 200)) out["txns"].push_back(row);
    return http::writeJSON(out);
  } catch (const std::exception& e) {
    return http::storeError(e);
  }
}

struct MatchBody {
  int64_t payment_id = 0;
};
// The bounds passed here start at 1, so the default 0 of MatchBody does not count as a payment id.
void from_json(const json& j, MatchBody& b) { b.payment_id = base::IntField(j, "payment_id", 1, base::kIntMax); }

// Ties a bank transaction to a payment chosen by the owner. The route itself asks for the owner
// without a PIN; the fresh PIN is demanded here, and just when the chosen payment is still
// pending. That check comes before the match is written, and "transfers" is published after the
// write has succeeded.
http::Response matchTxn(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  MatchBody in;
  if (!http::readJSON(w, r, in)) return w;
  staff::Caller me = staff::staffFrom(r);
  try {
    // Settling a payment that waits for its money is the same decision as resolving it by hand.
    if (SettlesPending(d.apply.store, in.payment_id) && !pinFresh(d.apply.store, me))
      throw base::Error(staff::ErrReauthRequired);
    MatchBankTxn(d.apply.store, *id, in.payment_id, me.id, staff::keyClaim(r));
    d.apply.publish("transfers", 0);
    return http::writeJSON(json{{"ok", true}});
  } catch (const std::exception& e) {
    return http::storeError(e);
  }
}

struct IgnoreBody {
  std::string reason;
};
// A missing reason reads as an empty string, while a reason of another JSON type makes value()
// throw.
void from_json(const json& j, IgnoreBody& b) { b.reason = j.value("reason", std::string()); }

http::Response ignoreTxn(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  IgnoreBody in;
  if (!http::readJSON(w, r, in)) return w;
  try {
    IgnoreBankTxn(d.apply.store, *id, staff::staffFrom(r).id, in.reason);
    d.apply.publish("transfers", 0);
    return http::writeJSON(json{{"ok", true}});
  } catch (const std::exception& e) {
    return http::storeError(e);
  }
}

// Runs a poll inside the request and reports how many transactions were new. A failure is returned
// by Poll as text in o.error, which becomes part of the message shown to the owner.
http::Response pollNow(const RouteDeps& d, http::Request&) {
  PollOutcome o = d.poller->Poll();
  if (!o.error.empty()) throw base::UserError(ErrPollFailed, "Không lấy được giao dịch: " + o.error);
  return http::writeJSON(json{{"ok", true}, {"new", o.fresh}});
}

}  // namespace

http::Routes Routes(const RouteDeps& deps) {
  http::Routes routes = {
      {"GET /api/bank", http::kOwner, http::bind(deps, getBank)},
      {"PUT /api/bank", http::kOwnerPIN, http::bind(deps, putBank)},
      {"GET /api/bank/txns", http::kOwner, http::bind(deps, listTxns)},
      {.pattern = "POST /api/bank/txns/{id}/match", .access = http::kOwner, .handler = http::bind(deps, matchTxn),
       .idempotent = true, .replay = [](http::Request&, int64_t) { return http::okAnswer(); }},
      {"POST /api/bank/txns/{id}/ignore", http::kOwner, http::bind(deps, ignoreTxn)},
      {.pattern = "POST /api/bank/poll", .access = http::kOwner, .handler = http::bind(deps, pollNow), .heavy = true},
      importRoute(deps),
  };
  for (auto& route : transferRoutes(deps)) routes.push_back(std::move(route));
  return routes;
}

http::Feature Feature(const ApplyDeps& apply) {
  http::Feature f("bank");
  // Shared by the route handlers and the loop's lambda, so both see the same last run and last
  // error.
  auto poller = std::make_shared<Poller>(apply);
  f.own(poller);
  auto& relay = f.own(std::make_shared<RelayView>());
  // This one RouteDeps also creates the HookRefusals, so the two webhooks count refusals in the
  // same table. The lambda holds the relay view and the store by reference; both must outlive the
  // routes.
  RouteDeps deps{apply,
                 [&relay, &store = apply.store] {
                   // Looked up at every call, so an info function set after this point takes
                   // effect without rebuilding the routes. Without one, the shop id stays empty
                   // and bankView gives no webhook addresses.
                   if (relay.info) return relay.info();
                   OnlineInfo on;
                   on.enabled = settings::setting(store, "online_enabled") == "1";
                   on.public_base = settings::setting(store, "online_relay_url");
                   return on;
                 },
                 poller};
  f.routes = Routes(deps);
  f.publicRoutes = HookRoutes(deps);
  // The first poll comes a minute after start; the switch is read at every round.
  f.loops.push_back({.name = "bank poller", .period = std::chrono::seconds(60), .step = [poller] { poller->Tick(); }});
  return f;
}

}  // namespace brimvex::bank
