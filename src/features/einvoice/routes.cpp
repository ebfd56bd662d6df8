/*
 * Serves the owner's side of e-invoicing (settings, connection test, send now, list of a period)
 * and puts the feature together. Feature builds one Worker, and the hooks, the handlers and the
 * background loop all act on that same object. A save runs in a fixed order: check the submitted
 * keys, write the changes with their audit entry, publish, then kick the worker. Handlers turn
 * down a request by throwing or by returning the response a helper has already filled in.
 */
#include "features/einvoice/routes.h"

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "base/fold.h"
#include "base/log.h"
#include "base/json_fields.h"
#include "base/text.h"
#include "db/audit.h"
#include "features/bills/hooks.h"
#include "features/einvoice/config.h"
#include "features/einvoice/errors.h"
#include "features/einvoice/lines.h"
#include "features/einvoice/provider.h"
#include "features/einvoice/routes_shared.h"
#include "features/einvoice/worker.h"
#include "features/settings/secrets.h"
#include "features/settings/settings.h"
#include "features/staff/routes.h"
#include "http/answers.h"
#include "http/period.h"
#include "platform/http_client.h"

namespace brimvex::einvoice {

using nlohmann::json;

namespace {

// Counted in bytes, not letters: an accented Vietnamese letter takes two or three bytes in UTF-8,
// so 300 of them do not fit.
constexpr size_t kValueMax = 300;

// The refusal of an address setting, "" when it may be stored; "{code}" counts as a letter.
std::string addressRefusal(const std::string& key, std::string url) {
  // Works on a copy, so the stored address keeps its placeholder: "/find?c={code}" is checked as
  // "/find?c=x". The replacement holds no brace, so no new placeholder can form and the loop ends.
  for (size_t at; (at = url.find("{code}")) != std::string::npos;) url.replace(at, 6, "x");
  // The password travels to the API address: only encrypted, or to this machine.
  switch (key == "base_url" ? platform::CheckBaseURL(url) : platform::CheckURL(url)) {
    case platform::URLFault::kNone:
      return "";
    case platform::URLFault::kUserInfo:
      return "Địa chỉ không được chứa tên đăng nhập hay mật khẩu: " + key;
    case platform::URLFault::kLinkLocal:
      return "Địa chỉ 169.254.x.x và fe80:: không dùng được: " + key;
    case platform::URLFault::kPlainHTTP:
      return "Địa chỉ API phải dùng https (http chỉ dùng được trên máy này)";
    // Leaves the switch for the general message below, which also answers a fault without a case
    // here.
    case platform::URLFault::kMalformed:
      break;
  }
  return "Địa chỉ không hợp lệ: " + key;
}

// The verdict is whether bills::Clean throws UserError. The other fields are fixed, so the outcome
// depends on the tax code alone; an exception of another type goes on to the caller.
bool taxCodeOK(const std::string& value) {
  try {
    bills::Clean({value, "x", "x", ""});
    return true;
  } catch (const base::UserError&) {
    return false;
  }
}

// The refusal of a plain key's value, "" when it may be stored.
std::string plainRefusal(const std::string& key, const std::string& v) {
  // Tested first, so it also covers keys that have no rule of their own below: 300 bytes pass, 301
  // are refused.
  if (v.size() > kValueMax) return "Giá trị quá dài: " + key;
  // Must come before the format rules, or a field could not be cleared: an empty provider would be
  // refused as unsupported.
  if (v.empty()) return "";
  if (key == "base_url" || key == "lookup_url") return addressRefusal(key, v);
  if (key == "provider" && v != "misa" && v != "viettel") return "Nhà cung cấp không hỗ trợ";
  if (key == "tax_code" && !taxCodeOK(v)) return "Mã số thuế người bán không hợp lệ";
  // Exactly one ASCII digit: "2" passes, "10" and "a" do not.
  if (key == "sign_type" && !(v.size() == 1 && v[0] >= '0' && v[0] <= '9')) return "SignType không hợp lệ";
  return "";
}

// Builds the answer of both settingsGet and settingsPut, so after a save the owner sees what is
// now stored. A missing provider or a failed count does not stop the view.
json settingsView(const RouteDeps& d) {
  json config{{"mode", ReadMode(d.store)}};
  for (const auto& [key, setting] : kPlainKeys) config[key] = settings::setting(d.store, setting);
  for (const auto& [key, setting] : kSecretKeys) {
    // The secret itself stays out of the answer; the owner learns only whether one is set.
    config[key] = settings::SecretIsSet(d.store, setting) ? kMask : "";
  }
  Config c = d.worker.Configured();
  EInvoiceStats stats;
  try {
    // The shop's current date is both ends of the period, so the counters cover this one day.
    std::string today = base::ShopDate(d.store.now());
    stats = EInvoiceStatsOf(d.store, {today, today});
  } catch (const std::exception&) {
    stats = {};  // the view still opens; the counters read zero
  }
  Warning warn = einvWarning(d.worker, d.store, stats);
  auto [lastRun, lastErr] = d.worker.LastRun();
  json providers = json::array();
  for (const char* id : {"misa", "viettel"}) {
    providers.push_back({{"id", id}, {"name", ProviderNames.at(id)}, {"lookup", LookupPages.at(id)}});
  }
  // Without a provider the defaults of Caps are reported.
  Caps caps;
  if (auto p = providerOrNone(d.worker)) caps = p->caps();
  return json{{"config", config},
              {"ready", c.Ready()},
              {"stats", stats},
              {"warning", {{"level", warn.level}, {"message", warn.message}}},
              {"last_run", base::ts(lastRun)},
              {"last_error", lastErr},
              {"providers", providers},
              {"lookup", c.Lookup()},
              {"cqt_lookup", kTaxPortal},
              {"caps", {{"Cancel", caps.cancel}, {"Adjust", caps.adjust}}}};
}

}  // namespace

// Turns a failed build into null, so each caller has to test the pointer: settingsView keeps the
// default Caps, testConnection answers that the setup is incomplete, and orderCancel refuses or
// skips its query.
std::shared_ptr<Provider> providerOrNone(Worker& w) {
  try {
    return w.provider();
  } catch (const std::exception&) {
    return nullptr;  // not configured: the views read "no provider"
  }
}

http::Response settingsGet(const RouteDeps& d, http::Request&) { return http::writeJSON(settingsView(d)); }

// A partial update: keys that are not sent keep their stored value. Nothing is written until the
// whole body has passed, and the answer is the fresh view.
http::Response settingsPut(const RouteDeps& d, http::Request& r) {
  http::Response w;
  json body;
  if (!http::readJSON(w, r, body)) return w;
  // Needed because find() on a JSON array or number just reports the end: without this test "[]"
  // would pass as a save that changes nothing.
  if (!body.is_object()) throw base::Error(base::ErrBadJSON);
  // Empty optional means "not sent", and a null or a number counts as that too. An empty string is
  // a sent value and can clear a setting.
  auto text = [&](const std::string& key) -> std::optional<std::string> {
    auto it = body.find(key);
    if (it == body.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  // Every key is checked before any is written, so a refused key leaves the settings as they were.
  std::optional<std::string> mode = text("mode");
  if (mode && *mode != "off" && *mode != "auto" && *mode != "request") {
    throw base::UserInvalid("Chế độ không hợp lệ");
  }
  std::vector<std::pair<std::string, std::string>> plain, secret;  // settings key, value
  std::vector<std::string> changed;
  // The mode is listed with its value, as "mode=auto"; the other keys go in by name only, which
  // keeps passwords out of the audit entry.
  if (mode) changed.push_back("mode=" + *mode);
  for (const auto& [key, setting] : kPlainKeys) {
    auto v = text(key);
    if (!v) continue;
    std::string value(base::TrimSpace(*v));
    if (std::string why = plainRefusal(key, value); !why.empty()) throw base::UserInvalid(why);
    // An unchanged value is dropped, so the audit entry names only those plain keys that really
    // differ.
    if (value == settings::setting(d.store, setting)) continue;
    plain.emplace_back(setting, value);
    changed.push_back(key);
  }
  for (const auto& [key, setting] : kSecretKeys) {
    auto v = text(key);
    if (!v || v->starts_with("•")) continue;  // the mask sent back unchanged
    std::string value(base::TrimSpace(*v));
    if (value.size() > kValueMax) throw base::UserInvalid("Giá trị quá dài");
    secret.emplace_back(setting, value);
    changed.push_back(key);
  }
  std::string list;
  // The comma goes before each entry but the first: "mode=auto" and "provider" become "mode=auto,
  // provider".
  for (const auto& c : changed) list += (list.empty() ? "" : ", ") + c;
  int64_t staff = staff::staffFrom(r).id;
  // Settings and audit entry go through the same transaction, so neither is stored without the
  // other.
  d.store.Write([&](db::Tx& tx) {
    if (mode) settings::setSetting(tx, kModeKey, *mode);
    for (const auto& [setting, value] : plain) settings::setSetting(tx, setting, value);
    for (const auto& [setting, value] : secret) settings::setSecretSetting(tx, setting, value);
    db::auditTx(tx, staff, std::nullopt, "einvoice", 0,
                json{{"what", "settings"}, {"changed", changed}, {"summary", "Sửa cài đặt hoá đơn điện tử: " + list}});
  });
  d.publish("settings", 0);
  // Kicked only after the write, so the loop wakes up to the new settings instead of waiting out
  // its period.
  d.worker.Kick();
  return http::writeJSON(settingsView(d));
}

// Only an incomplete setup is thrown; a check that fails is an ordinary answer with "ok" false and
// a message to show.
http::Response testConnection(const RouteDeps& d, http::Request&) {
  auto p = providerOrNone(d.worker);
  if (!p) {
    throw base::UserError(ErrNotConfigured,
                          "Nhập đủ nhà cung cấp, tài khoản, mật khẩu, MST, ký hiệu (và ClientID/Secret với MISA)");
  }
  try {
    p->Check(Ctx::Within(d.store.clock(), std::chrono::seconds(20)));
  } catch (const Temporary& e) {
    // One answer for every failed exchange: what failed (refused, closed, silent) would map the
    // shop's network for whoever sets the address.
    base::Log("einvoice test: {}", e.what());
    return http::writeJSON(json{{"ok", false}, {"message", "Không kết nối được tới địa chỉ API, kiểm tra địa chỉ và mạng"}});
  } catch (const std::exception& e) {
    // Shown in its own words, unlike a Temporary, whose text goes to the log only.
    return http::writeJSON(json{{"ok", false}, {"message", e.what()}});
  }
  return http::writeJSON(json{{"ok", true}, {"message", "Kết nối " + ProviderNames.at(p->Name()) + " thành công"}});
}

http::Response runNow(const RouteDeps& d, http::Request&) {
  if (!d.worker.On()) throw base::Error(ErrOff);
  int issued;
  {
    // The same lock that orderCancel holds, so a send-now and a cancel cannot overlap. The braces
    // release it before the answer is built.
    auto lock = d.worker.LockRun();
    issued = d.worker.RunLocked(std::chrono::seconds(60), 0, true);
  }
  return http::writeJSON(json{{"ok", true}, {"issued", issued}, {"last_error", d.worker.LastRun().second}});
}

http::Response listInvoices(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto p = http::period(w, r, d.store.now());
  if (!p) return w;
  // The status filter narrows the rows only; the counters below cover the whole period whatever
  // the filter.
  auto rows = EInvoices(d.store, *p, r.queryValue("status"));
  EInvoiceStats stats;
  try {
    stats = EInvoiceStatsOf(d.store, *p);
  } catch (const std::exception&) {
    stats = {};  // the list still shows; the counters read zero
  }
  return http::writeJSON(json{{"invoices", rows}, {"stats", stats}, {"lookup", d.worker.Configured().Lookup()}});
}

// Cashiers reach the view, request and retry of a single bill. Saving settings and cancelling an
// invoice ask for the owner's PIN.
http::Routes Routes(const RouteDeps& d) {
  return {
      {.pattern = "GET /api/einvoice", .access = http::kOwner, .handler = http::bind(d, settingsGet)},
      {.pattern = "PUT /api/einvoice", .access = http::kOwnerPIN, .handler = http::bind(d, settingsPut)},
      {.pattern = "POST /api/einvoice/test", .access = http::kOwner, .handler = http::bind(d, testConnection),
       .heavy = true},
      {.pattern = "POST /api/einvoice/run", .access = http::kOwner, .handler = http::bind(d, runNow), .heavy = true},
      {.pattern = "GET /api/einvoices", .access = http::kOwner, .handler = http::bind(d, listInvoices), .heavy = true},
      {.pattern = "GET /api/einvoices/export.xlsx", .access = http::kOwner, .handler = http::bind(d, exportInvoices),
       .heavy = true},
      {.pattern = "GET /api/orders/{id}/einvoice", .access = http::kCashier, .handler = http::bind(d, orderGet)},
      {.pattern = "POST /api/orders/{id}/einvoice", .access = http::kCashier, .handler = http::bind(d, orderRequest)},
      {.pattern = "POST /api/orders/{id}/einvoice/retry", .access = http::kCashier,
       .handler = http::bind(d, orderRetry)},
      {.pattern = "POST /api/orders/{id}/einvoice/cancel", .access = http::kOwnerPIN,
       .handler = http::bind(d, orderCancel), .heavy = true},
  };
}

// Each hook holds its own shared pointer, so the worker lives as long as the hooks do. The store
// is held by reference and must outlive them.
void FillHooks(bills::EInvoiceHooks& hooks, std::shared_ptr<Worker> worker, db::Store& store) {
  hooks.queued = [worker](int64_t bill) { return worker->Queued(bill); };
  hooks.tryNow = [worker](int64_t bill) { worker->TryNow(bill); };
  hooks.receiptLines = [worker, &store](int64_t bill) { return ReceiptLines(*worker, store, bill); };
}

http::Feature Feature(const Deps& deps) {
  http::Feature f("einvoice");
  // getenv gives null when the variable is unset, hence the fallback to empty text on the next
  // line.
  const char* api = std::getenv("BRIMVEX_EINVOICE_API");
  auto worker = std::make_shared<Worker>(deps.store, deps.publish, deps.notice, nullptr, api ? api : "");
  // The routes keep a plain reference to the worker, so the feature itself must keep it alive
  // while it serves them.
  f.own(worker);
  FillHooks(deps.hooks, worker, deps.store);
  RegisterBillHooks(bills::HooksOf(deps.store), *worker);
  f.routes = Routes({deps.store, deps.publish, *worker});
  f.loops.push_back({.name = "einvoice",
                     .period = std::chrono::seconds(30),
                     .wake = [worker](std::chrono::milliseconds d) { return worker->WaitKick(d); },
                     .step = [worker] {
                       // The switch is read at every step, so turning e-invoices on or off takes
                       // effect without a restart.
                       if (worker->On()) worker->Run(std::chrono::seconds(180));
                     }});
  return f;
}

}  // namespace brimvex::einvoice
