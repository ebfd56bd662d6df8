// The poll. Transport and answer errors of one provider do not stop the other's fetch nor the
// applying of what was read; every error ends up in the poll's error text.
#include "features/bank/poller.h"

#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>

#include "base/log.h"
#include "features/bank/payload.h"
#include "features/settings/settings.h"

namespace brimvex::bank {

using nlohmann::json;

namespace {

// The providers' own API addresses.
constexpr const char* kSepayAPI = "https://my.sepay.vn";
constexpr const char* kCassoAPI = "https://oauth.casso.vn";

std::string envOr(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  // A variable that is set but empty counts as unset.
  return v && *v ? v : fallback;
}

// The request paths begin with a slash, so one left on the base would double it.
std::string trimSlash(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

bool known(db::Store& s, const BankTxn& t) {
  return s.Read([&](db::Reader& r) {
    // Looks up the same pair that identifies a stored transaction, whichever source first
    // delivered it.
    return r.QueryInt("SELECT 1 FROM bank_txns WHERE provider=? AND txn_id=?", t.provider, t.txn_id).has_value();
  });
}

struct Fetch {
  std::vector<BankTxn> txns;
  std::string error;
};

// How one provider's list is asked for and read.
struct ListAPI {
  std::string auth;  // the Authorization header
  std::function<std::string(int page)> url;
  // Points into the body it is given, so the body must outlive the result; null when the answer
  // has another shape.
  std::function<const json*(const json& body)> records;
  std::function<std::optional<BankTxn>(const json& rec)> convert;
};

// Reads pages until one runs short, holds a stored transaction, or the limits end it.
Fetch fetchAll(db::Store& store, platform::HttpClient& client, const ListAPI& api, base::Instant deadline) {
  // An error on a later page still returns the transactions of the pages before it, next to the
  // error text.
  Fetch out;
  for (int page = 1; page <= Poller::kMaxPages; ++page) {
    // Measured on the monotonic clock, so a change of the wall clock neither stretches nor cuts
    // the poll.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - store.clock().Monotonic());
    if (left <= std::chrono::milliseconds(0)) {
      out.error = "hết thời gian chờ";
      return out;
    }
    platform::HttpRequest req;
    req.url = api.url(page);
    req.headers = {{"Authorization", api.auth}, {"Accept", "application/json"}};
    // The last request gets only what remains: with 35 of 40 seconds used, its timeout is 5
    // seconds and not 20.
    req.timeout = std::min<std::chrono::milliseconds>(Poller::kRequestLimit, left);
    req.max_body = Poller::kMaxAnswer;
    platform::HttpResponse res;
    try {
      res = client.Do(req);
    } catch (const std::exception& e) {
      out.error = e.what();
      return out;
    }
    if (res.status != 200) {
      out.error = "HTTP " + std::to_string(res.status);
      return out;
    }
    auto body = ParseProviderBody(res.body);
    const json* list = body ? api.records(*body) : nullptr;
    if (!list || !list->is_array()) {
      out.error = "câu trả lời không đọc được";
      return out;
    }
    bool seen = false;
    for (const auto& rec : *list) {
      std::optional<BankTxn> t = api.convert(rec);
      // One unusable record, such as one without an id, is skipped without failing the page.
      if (!t) continue;
      // Once a stored one is found the store is not asked again, but the rest of the page is still
      // collected; repeats among it are reported as duplicates when applied.
      seen = seen || known(store, *t);
      out.txns.push_back(std::move(*t));
    }
    // Counts the records as sent, not those converted, so skipped ones do not make a full page
    // look short. kPageSize must equal the page size asked for in the URLs, or the first page
    // would end the read or a short one would not.
    if (seen || int(list->size()) < Poller::kPageSize) return out;
  }
  return out;
}

// Null for a missing key and for a value that is not an object, so an unexpected answer can be
// walked without throwing.
const json* member(const json& o, const char* key) {
  if (!o.is_object()) return nullptr;
  auto it = o.find(key);
  return it == o.end() ? nullptr : &*it;
}

}  // namespace

// The client stays empty here; Poll makes a libcurl one for each run unless Override has supplied
// another.
Poller::Poller(ApplyDeps apply) : apply_(std::move(apply)) {
  api_.sepay = envOr("BRIMVEX_SEPAY_API", kSepayAPI);
  api_.casso = envOr("BRIMVEX_CASSO_API", kCassoAPI);
}

void Poller::Override(std::string sepayBase, std::string cassoBase, std::shared_ptr<platform::HttpClient> client) {
  std::lock_guard lock(mu_);
  // A poll already running works on its own copy and is not affected.
  api_ = API{std::move(sepayBase), std::move(cassoBase), std::move(client)};
}

Poller::API Poller::api() const {
  std::lock_guard lock(mu_);
  return api_;
}

PollState Poller::state() const {
  std::lock_guard lock(mu_);
  return state_;
}

PollOutcome Poller::Poll(std::chrono::seconds limit) {
  // One deadline for both providers: Casso gets the time SePay has left over.
  base::Instant deadline = apply_.store.clock().Monotonic() + limit;
  BankConfig cfg = bankConfig(apply_.store);
  API a = api();
  if (!a.client) a.client = platform::NewCurlClient();
  // Goes back a full day, so transfers from around midnight or from a short outage are asked for
  // again; those already stored come back as duplicates.
  std::string since = platform::QueryEscape(base::ShopDate(apply_.store.now() - std::chrono::hours(24)));
  std::vector<std::string> errors;
  std::vector<BankTxn> txns;
  auto read = [&](const char* name, const std::string& base, const ListAPI& list) {
    // Tested before any request, so the key is not sent to a refused address.
    if (!platform::SafeBaseURL(base)) {
      errors.push_back(std::string(name) + ": địa chỉ API phải là https");
      return;
    }
    Fetch f = fetchAll(apply_.store, *a.client, list, deadline);
    if (!f.error.empty()) errors.push_back(std::string(name) + ": " + f.error);
    // Moved over even when the fetch ended in an error, so what was read is still applied.
    for (auto& t : f.txns) txns.push_back(std::move(t));
  };
  if (!cfg.sepay_token.empty()) {
    std::string base = trimSlash(a.sepay);
    read("SePay", base,
         ListAPI{"Bearer " + cfg.sepay_token,
                 [&](int page) {
                   // The lambda holds base and since by reference, which works because read
                   // finishes before either goes out of scope.
                   return base + "/userapi/transactions/list?limit=100&transaction_date_min=" + since +
                          "&page=" + std::to_string(page);
                 },
                 [](const json& b) { return member(b, "transactions"); }, SepayListTxn});
  }
  if (!cfg.casso_api_key.empty()) {
    std::string base = trimSlash(a.casso);
    read("Casso", base,
         ListAPI{"Apikey " + cfg.casso_api_key,
                 [&](int page) {
                   return base + "/v2/transactions?sort=DESC&pageSize=100&fromDate=" + since +
                          "&page=" + std::to_string(page);
                 },
                 [](const json& b) {
                   const json* data = member(b, "data");
                   return data ? member(*data, "records") : nullptr;
                 },
                 [](const json& rec) { return CassoTxn(rec, "poll"); }});
  }
  PollOutcome out;
  // Applied only after both fetches are done. The check for stored transactions must not meet rows
  // from this same poll, as that would end the paging early.
  for (const auto& t : txns) {
    try {
      BankResult r = bankApply(apply_, t);
      if (r.status != "duplicate" && r.status != "ignored") ++out.fresh;
    } catch (const std::exception& e) {
      errors.push_back(e.what());
    }
  }
  for (const auto& e : errors) out.error += (out.error.empty() ? "" : "; ") + e;
  // Taken only now, so state() does not wait for the network. An exception earlier in the poll,
  // for instance from reading the configuration, leaves the previous state in place.
  std::lock_guard lock(mu_);
  state_.last_run = apply_.store.now();
  state_.last_error = out.error;
  return out;
}

void Poller::Tick() {
  // Covers the reading of the switch as well, so a failing store is logged and does not reach
  // whoever runs the minute's step.
  try {
    if (settings::setting(apply_.store, "bank_poll") != "1") return;
    PollOutcome o = Poll(kTaskLimit);
    if (!o.error.empty()) base::Log("bank poll: {}", o.error);
  } catch (const std::exception& e) {
    base::Log("bank poll: {}", e.what());
  }
}

}  // namespace brimvex::bank
