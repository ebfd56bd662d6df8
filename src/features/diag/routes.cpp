#include "features/diag/routes.h"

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

http::Response health(const RouteDeps& d) {
  db::Store& s = d.store;
  const std::string& version = d.version;
  int64_t schema = 0;
  try {
    schema = s.SchemaVersion();
  } catch (const std::exception& e) {
    // Monitors read the plain status; the reason goes to the log.
    base::Log("health: schema version: {}", e.what());
    return http::plainText(500, "db error");
  }
  if (const base::ErrorKind* problem = s.FileProblem()) {
    // Writes are refused: monitors and the owner's screens must not read this as healthy.
    http::Response w;
    w.status = problem->status;
    http::writeJSON(w, json{{"ok", false},
                            {"error", problem->code},
                            {"message", problem->message},
                            {"version", version},
                            {"schema", schema}});
    return w;
  }
  std::string shopName = settings::setting(s, "shop_name");
  bool counter = settings::setting(s, "service_mode") == "counter";
  bool setupNeeded = false;
  if (settings::setting(s, "setup_done") != "1") {
    try {
      setupNeeded = staff::ActiveOwnerCount(s) == 0;
    } catch (const std::exception& e) {
      // An unreadable count shows the sign-in rather than the wizard.
      base::Log("health: owner count: {}", e.what());
    }
  }
  return http::writeJSON(json{{"ok", true},
                              {"version", version},
                              {"schema", schema},
                              {"shop_name", shopName},
                              {"lan_urls", d.addresses ? platform::LANURLsFrom(d.addresses(), d.port)
                                                       : platform::LANURLs(d.port)},
                              {"service_mode", counter ? "counter" : "table"},
                              {"setup_needed", setupNeeded}});
}

}  // namespace

http::Routes Routes(const RouteDeps& d) {
  return {
      {"GET /api/health", http::kPublic, [d](http::Request&) { return health(d); }},
  };
}

}  // namespace brimvex::diag
