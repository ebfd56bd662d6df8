#include "features/diag/routes.h"

#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "db/store.h"
#include "features/settings/settings.h"
#include "features/staff/staff.h"
#include "http/answers.h"
#include "platform/lan.h"

namespace brimvex::diag {

using nlohmann::json;

namespace {

// The healthy answer changes only with a write (settings, owners) or the machine's addresses, and
// every device and monitor asks for it often: it is built once per generation and address list.
// A build that could not read everything says so through `keep` and is not kept.
class HealthCache {
 public:
  template <typename F>
  http::Response get(uint64_t generation, const std::vector<std::string>& urls, F&& build) {
    {
      std::lock_guard lock(mu_);
      if (kept_ && generation_ == generation && urls_ == urls) return *kept_;
    }
    bool keep = true;
    http::Response w = build(keep);
    if (w.status != 200 || !keep) return w;
    std::lock_guard lock(mu_);
    // Of two builds racing, the newer generation stays.
    if (!kept_ || generation >= generation_) {
      kept_ = w;
      generation_ = generation;
      urls_ = urls;
    }
    return w;
  }

 private:
  std::mutex mu_;
  std::optional<http::Response> kept_;
  uint64_t generation_ = 0;
  std::vector<std::string> urls_;
};

// The schema version, or the plain 500 monitors read when not even that answers.
std::optional<int64_t> schemaOf(db::Store& s) {
  try {
    return s.SchemaVersion();
  } catch (const std::exception& e) {
    // Monitors read the plain status; the reason goes to the log.
    base::Log("health: schema version: {}", e.what());
    return std::nullopt;
  }
}

http::Response fileProblem(db::Store& s, const base::ErrorKind& problem, const std::string& version) {
  std::optional<int64_t> schema = schemaOf(s);
  if (!schema) return http::plainText(500, "db error");
  // Writes are refused: monitors and the owner's screens must not read this as healthy.
  http::Response w;
  w.status = problem.status;
  http::writeJSON(w, json{{"ok", false},
                          {"error", problem.code},
                          {"message", problem.message},
                          {"version", version},
                          {"schema", *schema}});
  return w;
}

http::Response healthy(db::Store& s, const std::string& version, const std::vector<std::string>& urls, bool& keep) {
  std::optional<int64_t> schema = schemaOf(s);
  if (!schema) return http::plainText(500, "db error");
  std::string shopName = settings::setting(s, "shop_name");
  bool counter = settings::setting(s, "service_mode") == "counter";
  bool setupNeeded = false;
  if (settings::setting(s, "setup_done") != "1") {
    try {
      setupNeeded = staff::ActiveOwnerCount(s) == 0;
    } catch (const std::exception& e) {
      // An unreadable count shows the sign-in rather than the wizard.
      base::Log("health: owner count: {}", e.what());
      keep = false;
    }
  }
  return http::writeJSON(json{{"ok", true},
                              {"version", version},
                              {"schema", *schema},
                              {"shop_name", shopName},
                              {"lan_urls", urls},
                              {"service_mode", counter ? "counter" : "table"},
                              {"setup_needed", setupNeeded}});
}

http::Response health(const RouteDeps& d, HealthCache& cache) {
  db::Store& s = d.store;
  const std::string& version = d.version;
  if (const base::ErrorKind* problem = s.FileProblem()) return fileProblem(s, *problem, version);
  std::vector<std::string> urls = d.addresses ? platform::LANURLsFrom(d.addresses(), d.port) : platform::LANURLs(d.port);
  // Taken before the build: a write landing during it costs a rebuild, never a stale answer.
  uint64_t generation = s.Generation();
  return cache.get(generation, urls, [&](bool& keep) { return healthy(s, version, urls, keep); });
}

}  // namespace

http::Routes Routes(const RouteDeps& d) {
  return {
      {"GET /api/health", http::kPublic,
       [d, cache = std::make_shared<HealthCache>()](http::Request&) { return health(d, *cache); }},
  };
}

}  // namespace brimvex::diag
