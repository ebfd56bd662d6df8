// The features of the shop, lower ones first; what a feature needs of an earlier one comes from the
// earlier one's result. A new feature adds its one line here.
#include "db/store.h"
#include "features/audit/routes.h"
#include "features/backup/config.h"
#include "features/backup/routes.h"
#include "features/bank/routes.h"
#include "features/bar/routes.h"
#include "features/bills/routes.h"
#include "features/cashbook/routes.h"
#include "features/catalogue/routes.h"
#include "features/channels/routes.h"
#include "features/diag/routes.h"
#include "features/display/routes.h"
#include "features/einvoice/routes.h"
#include "features/kitchen/routes.h"
#include "features/live/routes.h"
#include "features/printing/routes.h"
#include "features/promotions/routes.h"
#include "features/reports/routes.h"
#include "features/setup/routes.h"
#include "features/shifts/routes.h"
#include "features/staff/routes.h"
#include "features/stock/routes.h"
#include "features/tax/routes.h"
#include "features/webapp/routes.h"
#include "server/server.h"

namespace brimvex::server {

// Adds the features in dependency order. A local reference such as printing or bills names a piece
// held by a feature already added, so moving a line above the feature whose piece it uses does not
// compile.
void Server::compose() {
  // These callbacks capture this, so the Server has to stay at one address for as long as a
  // feature may call them.
  http::Publish publish = [this](const std::string& type, int64_t orderID) { this->publish(type, orderID); };
  bills::PublishAt publishAt = [this](const std::string& type, int64_t orderID, int64_t tableID) {
    this->publishAt(type, orderID, tableID);
  };
  printing::QueueNotice notice = [this](const std::string& kind, const std::string& ref, const std::string& text) {
    return queueNotice(kind, ref, text);
  };

  add(webapp::Feature({Store, Version}));
  // The address list is handed over as a function, so diag gets the current value at each call,
  // not the one at start.
  add(diag::Feature({Store, Version, Port, [this] { return lanAddresses->get(); }}));
  add(staff::Feature({Store, publish, devices, Random}));
  add(live::Feature({Store, *hub_, streams}));
  add(audit::Feature({Store}));
  auto& backups = add(backup::Feature({Store})).get<backup::Manager>();
  add(stock::Feature({Store}));
  add(channels::Feature({Store, publish}));
  add(promotions::Feature({Store, publish}));
  add(catalogue::Feature({Store, publish, sys}));
  // The kit is shared out: bills takes all of it, shifts the printers, reports the watch and bank
  // the jobs.
  auto& printing = add(printing::Feature({Store, publish, notice, clock()})).get<printing::Kit>();
  add(shifts::Feature({Store, publish, printing.printers, bg}));
  // The feature itself is kept, not one piece, because einvoice needs its hooks and bank its print
  // kit.
  auto& bills = add(bills::Feature({Store, publish, publishAt, printing, bg}));
  auto& einvoice = add(einvoice::Feature({Store, publish, notice, bills.get<bills::EInvoiceHooks>()})).get<einvoice::Worker>();
  add(kitchen::Feature({Store, *hub_}));
  add(bar::Feature({Store, publish, sys}));
  auto& etax = add(tax::Feature({Store, publish})).get<tax::EtaxCache>();
  // The second group feeds from several features. The etax capture refers to the cache object, not
  // to the local name, so it stays valid after compose returns as long as the tax feature keeps
  // that cache.
  add(reports::Feature({Store, tax::YearlyDueOf}, {Store, &printing.watch, &einvoice, &backups,
                                                   [this] { return notices->Config(); },
                                                   [&etax](base::Time now) { return tax::DashboardItem(etax, now); }}));
  add(cashbook::Feature({Store, publish, sys}));
  auto& displays = add(display::Feature({Store, *hub_, streams})).get<display::Displays>();
  add(setup::Feature({Store, publish, Port, Random, devices, backups, sys, AllowedHosts, interfaceAddresses}));
  // Comes after display, printing and bills because it takes a piece of each.
  add(bank::Feature({Store, publish, notice, displays, printing.jobs, bills.get<bills::PrintKit>(), bg}));
}

}  // namespace brimvex::server
