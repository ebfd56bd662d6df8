// The printer test of the settings page and the setup wizard.
#include "features/printing/routes.h"

#include <nlohmann/json.hpp>

#include "db/store.h"
#include "features/printing/errors.h"
#include "features/printing/routes_shared.h"
#include "features/printing/test_page.h"
#include "features/settings/settings.h"
#include "features/staff/routes.h"
#include "http/answers.h"
#include "platform/cups_spooler.h"
#include "platform/printer.h"

namespace brimvex::printing {
namespace {

// Runs the posted printer through the settings' own Normalize and prints a test page on the
// result, without saving anything here.
http::Response testPrinter(const RouteDeps& d, http::Request& r) {
  http::Response w;
  settings::Printer p;
  if (!http::readJSON(w, r, p)) return w;
  // Checked and completed exactly as a printer of the saved settings.
  settings::Settings probe;
  // Filler for the probe; the page carries the stored shop name read below.
  probe.shop_name = "x";
  probe.printers = {p};
  try {
    probe.Normalize();
    std::string shop = settings::GetSettings(d.store).shop_name;
    testPrint(d.printers, probe.printers[0], shop, staff::staffFrom(r).name, d.store.now());
  } catch (const platform::PrintError& e) {
    // This handler has to stand before the std::exception one, which would otherwise take print
    // failures too and pass them to settingsError.
    return http::storeError(PrintFailed(e.what()));
  } catch (const std::exception& e) {
    return settingsError(e);
  }
  return http::writeJSON(nlohmann::json{{"ok", true}});
}

}  // namespace

http::Routes Routes(const RouteDeps& deps) {
  http::Routes routes = {
      {"POST /api/printers/test", http::kOwner, http::bind(deps, testPrinter)},
  };
  for (auto& route : settingsRoutes(deps)) routes.push_back(std::move(route));
  return routes;
}

// stations keeps references to printers and watch, so both must stay declared before it in Kit:
// members are built in declaration order and destroyed in reverse.
Kit::Kit(db::Store& store, const http::Publish& publish, const base::Clock& clock)
    : watch([publish](const std::string& type) { publish(type, 0); }, clock),
      printers(platform::NewCupsSpooler(), base::systemClock()),  // print deadlines bound real sockets
      stations(store, printers, watch) {}

http::Feature Feature(const Deps& deps) {
  http::Feature f("printing");
  // The feature owns the Kit because the routes are given a reference to kit.printers, which must
  // stay valid while they can be called.
  auto& kit = f.own(std::make_shared<Kit>(deps.store, deps.publish, deps.clock));
  f.routes = Routes({deps.store, deps.publish, kit.printers, deps.queueNotice});
  return f;
}

}  // namespace brimvex::printing
