/*
 * Builds two JSON answers from what the store holds at the moment of the request, keeping nothing
 * between calls. In both handlers the first guarded read decides whether the request fails with an
 * error answer; a failure in the later guarded read still gives a normal answer.
 */
#include <nlohmann/json.hpp>

#include "server/answers.h"
#include "server/lan.h"
#include "server/server.h"
#include "store/settings.h"

namespace brimvex::server {

using nlohmann::json;

Response Server::health(Request&) {
  int64_t schema = 0;
  try {
    // Doubles as the database probe: if it throws, the answer is a plain-text 500 rather than
    // JSON.
    schema = Store.SchemaVersion();
  } catch (const std::exception&) {
    return plainText(500, "db error");
  }
  std::string shopName = store::setting(Store, "shop_name");
  bool counter = store::setting(Store, "service_mode") == "counter";
  bool setupNeeded = false;
  // Owners are counted only while setup_done is not "1". One active owner gives false even without
  // the flag; a sole owner with active = 0 gives true.
  if (store::setting(Store, "setup_done") != "1") {
    try {
      int64_t owners = Store.Read([](store::Reader& db) {
        return db.QueryInt("SELECT COUNT(*) FROM staff WHERE role = 'owner' AND active = 1").value_or(0);
      });
      setupNeeded = owners == 0;
    } catch (const std::exception&) {
      setupNeeded = false;
    }
  }
  return writeJSON(json{{"ok", true},
                        {"version", Version},
                        {"schema", schema},
                        {"shop_name", shopName},
                        {"lan_urls", LANURLs(Port)},
                        {"service_mode", counter ? "counter" : "table"},
                        {"setup_needed", setupNeeded}});
}

Response Server::loginInfo(Request&) {
  store::Settings settings;
  try {
    settings = store::GetSettings(Store);
  } catch (const std::exception& e) {
    return storeError(e);
  }
  // No printer fails before the watchdogs exist, so every configured printer counts as OK.
  json out{{"printers", settings.printers.size()},
           {"printers_ok", settings.printers.size()},
           {"shop_address", settings.shop_address}};
  try {
    Store.Read([&](store::Reader& db) {
      // The highest id is the latest shift. An open one has a null closed_at, so shift_closed_at
      // is left out; with no rows both keys are missing.
      auto q = db.Query("SELECT opened_at, closed_at FROM shifts ORDER BY id DESC LIMIT 1");
      if (!q.Next()) return;
      out["shift_opened_at"] = q.Text(0);
      if (auto closed = q.OptText(1)) out["shift_closed_at"] = *closed;
    });
  } catch (const std::exception&) {
    // A shift that cannot be read is shown as no shift.
  }
  return writeJSON(out);
}

}  // namespace brimvex::server
