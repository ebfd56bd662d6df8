// The SePay and Casso webhooks. Nothing of a body is parsed before the call is authenticated
// (Casso's signature covers a canonical form, read with bounded depth), and refusals are logged and
// audited once per address and window, so a flood of bad calls cannot fill the log or the chain.
#include <nlohmann/json.hpp>

#include "base/crypto.h"
#include "base/log.h"
#include "base/text.h"
#include "db/audit.h"
#include "features/bank/payload.h"
#include "features/bank/routes.h"
#include "http/answers.h"

namespace brimvex::bank {

using nlohmann::json;

// Receives provider webhooks and turns them into bank transactions. A call passes the shop id
// check, then authentication over the raw body, then parsing, and finally process, which hands one
// transaction at a time to bankApply. A refused call ends in hookFail, which consults the refusal
// table shared by both providers under its mutex. The order matters: a wrong shop id is answered
// 404 before any credential is read, and a body is applied after its signature or key has matched.
bool HookRefusals::firstInWindow(const std::string& ip, base::TimePoint now) {
  std::lock_guard lock(mu_);
  if (since_.size() >= kMaxAddresses) {
    // Expired entries are swept out just when the table is full, so ordinary calls do not pay for
    // a full scan. erase returns the next iterator, which keeps the loop valid.
    for (auto it = since_.begin(); it != since_.end();) it = now - it->second >= kWindow ? since_.erase(it) : ++it;
    // Still full: every address is inside its window; refusing to count more keeps memory bounded.
    if (since_.size() >= kMaxAddresses) return false;
  }
  // try_emplace leaves an existing start time untouched, so repeated refusals do not push the
  // window forward. With a first refusal at 12:00, one at 12:05 returns false and one at 12:10
  // opens a new window.
  auto [it, fresh] = since_.try_emplace(ip, now);
  if (fresh) return true;
  if (now - it->second < kWindow) return false;
  it->second = now;
  return true;
}

namespace {

// Signed timestamps further than this from the shop's clock are replays.
constexpr int64_t kSkewSeconds = 90000;

// The ordered JSON type keeps "success" ahead of "message". An empty message or bank status is
// left out altogether, not sent as an empty value.
http::Response hookReply(int status, bool success, const std::string& message, const std::string& bankStatus = "") {
  nlohmann::ordered_json body{{"success", success}};
  if (!message.empty()) body["message"] = message;
  http::Response w;
  w.status = status;
  w.body = body.dump() + "\n";
  w.set("Content-Type", "application/json; charset=utf-8");
  if (!bankStatus.empty()) w.set("X-Brimvex-Bank-Status", bankStatus);
  return w;
}

std::optional<int64_t> decimal(std::string_view s) {
  // Eighteen digits always fit in an int64_t, so stoll cannot overflow. Signs, blanks and empty
  // text give no value.
  if (s.empty() || s.size() > 18 || !base::AllDigits(s)) return std::nullopt;
  return std::stoll(std::string(s));
}

// Accepts a stamp 25 hours either side of the shop's clock, both ends included, so a clock that
// runs behind the provider's is tolerated too.
bool fresh(int64_t unixSeconds, base::TimePoint now) {
  int64_t at = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  return unixSeconds >= at - kSkewSeconds && unixSeconds <= at + kSkewSeconds;
}

bool signatureMatches(const std::string& given, const std::string& expected) {
  // The expected value is the output of base::Hex, so the given one is lowered to accept
  // upper-case hex digits. An empty signature is refused before the comparison.
  std::string sig = base::LowerASCII(given);
  return !sig.empty() && base::ConstantTimeEqual(sig, expected);
}

bool verifySepay(const BankConfig& c, const http::Request& r, base::TimePoint now) {
  // A configured secret decides alone: when its check fails, the call does not fall back to the
  // API key below.
  if (!c.sepay_secret.empty()) {
    std::string sig = r.header("X-Sepay-Signature");
    // The "sha256=" prefix is optional; its seven characters are dropped before the comparison.
    if (sig.rfind("sha256=", 0) == 0) sig.erase(0, 7);
    std::string stamp = r.header("X-Sepay-Timestamp");
    auto at = decimal(stamp);
    if (!at || !fresh(*at, now)) return false;
    // The HMAC covers the stamp text exactly as received, a dot and the unparsed body.
    // Reformatting the number or the JSON would change the digest.
    return signatureMatches(sig, base::Hex(base::HmacSha256(c.sepay_secret, stamp + "." + r.body)));
  }
  if (!c.sepay_key.empty()) {
    std::string auth = r.header("Authorization");
    if (auth.rfind("Apikey ", 0) != 0) return false;
    return base::ConstantTimeEqual(base::TrimASCII(std::string_view(auth).substr(7)), c.sepay_key);
  }
  return false;
}

bool verifyCasso(const BankConfig& c, const http::Request& r, base::TimePoint now) {
  std::string header = r.header("X-Casso-Signature");
  if (!header.empty() && !c.casso_secret.empty()) {
    std::string stamp, sig;
    size_t start = 0;
    while (start <= header.size()) {
      size_t comma = header.find(',', start);
      // On the last part comma is npos, and substr cuts the oversized length at the end of the
      // header. For "t=1700000000000, v1=ab" the loop yields the stamp and then the signature,
      // with the blank trimmed.
      std::string_view part = base::TrimASCII(std::string_view(header).substr(start, comma - start));
      if (size_t eq = part.find('='); eq != std::string_view::npos) {
        std::string_view name = part.substr(0, eq), value = part.substr(eq + 1);
        if (name == "t") stamp = value;
        if (name == "v1") sig = value;
      }
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    auto ms = decimal(stamp);
    // This stamp is in milliseconds, while fresh takes seconds.
    if (!ms || !fresh(*ms / 1000, now)) return false;
    auto canonical = CassoCanonical(r.body);
    if (!canonical) return false;
    return signatureMatches(sig, base::Hex(base::HmacSha512(c.casso_secret, stamp + "." + *canonical)));
  }
  // The older token scheme stands only while no checksum key is set: with a key, an unsigned call
  // is not the provider's.
  if (!c.casso_token.empty() && c.casso_secret.empty())
    return base::ConstantTimeEqual(r.header("Secure-Token"), c.casso_token);
  return false;
}

// Gives the address under which a refusal is counted and logged: the forwarded header if it is not
// blank, else the connection's own address.
std::string clientIP(const http::Request& r) {
  std::string forwarded(base::TrimASCII(r.header("X-Brimvex-Client-Ip")));
  return forwarded.empty() ? r.remote_ip : forwarded;
}

http::Response hookFail(const RouteDeps& d, const std::string& provider, const http::Request& r) {
  std::string ip = clientIP(r);
  if (d.refusals->firstInWindow(ip, d.apply.store.clock().Now())) {
    base::Log("bank webhook {} refused: bad authentication from {}", provider, ip);
    // A failed audit write is just logged, so the caller still gets its 401 and not a server
    // error.
    try {
      db::AuditSystem(d.apply.store, 0, "bank_auto", json{{"what", "webhook_refused"}, {"provider", provider}, {"ip", ip}});
    } catch (const std::exception& e) {
      base::Log("bank webhook {}: audit of a refusal from {}: {}", provider, ip, e.what());
    }
  }
  return hookReply(401, false, "Unauthorized");
}

std::optional<http::Response> precheck(const RouteDeps& d, const http::Request& r) {
  OnlineInfo on = d.online ? d.online() : OnlineInfo{};
  // An empty shop id has to be tested by itself, since an empty path parameter would otherwise
  // equal it.
  if (on.shop_id.empty() || r.param("shop") != on.shop_id) return http::plainText(404, "404 page not found");
  return std::nullopt;
}

// Applies one transaction; none after a store error (logged), which the caller answers 500.
std::optional<BankResult> process(const RouteDeps& d, const BankTxn& t) {
  try {
    return bankApply(d.apply, t);
  } catch (const std::exception& e) {
    base::Log("bank {} {}: {}", t.provider, t.txn_id, e.what());
    return std::nullopt;
  }
}

std::string text(const json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : "";
}

http::Response hookSepay(const RouteDeps& d, http::Request& r) {
  if (auto refused = precheck(d, r)) return std::move(*refused);
  if (!verifySepay(bankConfig(d.apply.store), r, d.apply.store.clock().Now())) return hookFail(d, "sepay", r);
  auto body = ParseProviderBody(r.body);
  if (!body || !body->is_object()) return hookReply(400, false, "bad payload");
  std::string id = body->contains("id") ? IdText((*body)["id"]) : "";
  if (id.empty()) return hookReply(400, false, "bad payload");
  std::string type = text(*body, "transferType");
  // Money going out is acknowledged as a success without being applied. A missing type is treated
  // as incoming.
  if (!type.empty() && type != "in") return hookReply(200, true, "");
  std::string memo(base::TrimASCII(text(*body, "content") + " " + text(*body, "description")));
  // BankTxn has no field of its own for the code, so it joins the memo.
  if (auto it = body->find("code"); it != body->end() && it->is_string()) memo += " " + it->get<std::string>();
  BankTxn t{"sepay", id, 0, memo, text(*body, "accountNumber"), text(*body, "referenceCode"),
            text(*body, "transactionDate"), "webhook"};
  // Without a transferAmount the amount stays 0 and the transaction is still passed on.
  if (auto it = body->find("transferAmount"); it != body->end()) t.amount = AmountOf(*it);
  auto res = process(d, t);
  if (!res) return hookReply(500, false, "error");
  return hookReply(200, true, "", res->status);
}

http::Response hookCasso(const RouteDeps& d, http::Request& r) {
  if (auto refused = precheck(d, r)) return std::move(*refused);
  if (!verifyCasso(bankConfig(d.apply.store), r, d.apply.store.clock().Now())) return hookFail(d, "casso", r);
  auto body = ParseProviderBody(r.body);
  if (!body || !body->is_object()) return hookReply(400, false, "bad payload");
  std::vector<json> records;
  // "data" may be an array or a single object; both end up in one list. Anything else leaves it
  // empty, which is answered with a plain 200.
  if (auto it = body->find("data"); it != body->end()) {
    if (it->is_array())
      for (const auto& rec : *it) records.push_back(rec);
    else if (it->is_object())
      records.push_back(*it);
  }
  std::string last;
  for (const auto& rec : records) {
    auto t = CassoTxn(rec, "webhook");
    if (!t) continue;
    auto res = process(d, *t);
    // Stops at the first store error. Records before it have already been applied, and those after
    // it are not tried.
    if (!res) return hookReply(500, false, "error");
    // The status header can hold one value, so it reports the last record applied.
    last = res->status;
  }
  return hookReply(200, true, "", last);
}

}  // namespace

http::Routes HookRoutes(const RouteDeps& deps) {
  constexpr uint64_t kHookBody = 256 * 1024;
  return {
      {.pattern = "POST /hook/{shop}/sepay", .access = http::kPublic, .handler = http::bind(deps, hookSepay),
       .max_body = kHookBody},
      {.pattern = "POST /hook/{shop}/casso", .access = http::kPublic, .handler = http::bind(deps, hookCasso),
       .max_body = kHookBody},
  };
}

}  // namespace brimvex::bank
