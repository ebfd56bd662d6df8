#include "features/diag/routes.h"

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "db/store.h"
#include "features/settings/settings.h"
#include "features/staff/staff.h"
#include "http/answer_cache.h"
#include "http/answers.h"
#include "platform/lan.h"

namespace brimvex::diag {

using nlohmann::json;

namespace {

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

http::Response health(const RouteDeps& d, http::AnswerCache& cache) {
  db::Store& s = d.store;
  const std::string& version = d.version;
  if (const base::ErrorKind* problem = s.FileProblem()) return fileProblem(s, *problem, version);
  if (s.DiskFull()) return fileProblem(s, base::ErrDiskFull, version);
  std::vector<std::string> urls = d.addresses ? platform::LANURLsFrom(d.addresses(), d.port) : platform::LANURLs(d.port);
  // The healthy answer changes only with a write (settings, owners) or the machine's addresses, and
  // every device and monitor asks for it often. The stamp is taken before the build.
  std::string key;
  for (const auto& u : urls) key += u + "\n";
  return cache.get(key, {s.Generation(), 0}, [&](bool& keep) { return healthy(s, version, urls, keep); });
}

}  // namespace

http::Routes Routes(const RouteDeps& d) {
  return {
      {"GET /api/health", http::kPublic,
       [d, cache = std::make_shared<http::AnswerCache>()](http::Request&) { return health(d, *cache); }},
  };
}

http::Feature Feature(const RouteDeps& deps) { return http::Feature("diag", Routes(deps)); }

}  // namespace brimvex::diag
