#pragma once
// The owner's shop settings (shop, bank account, printers, switches) and the printer test.
#include <functional>
#include <string>

#include "features/printing/print_status.h"
#include "features/printing/printers.h"
#include "features/printing/receipts.h"
#include "features/printing/station_send.h"
#include "features/printing/watch.h"
#include "http/feature.h"
#include "http/hub.h"
#include "http/route.h"

namespace brimvex::db {
class Store;
}

namespace brimvex::printing {

// Queues an owner notice (kind, de-duplication reference, text); returns the number queued.
using QueueNotice = std::function<int(const std::string& kind, const std::string& ref, const std::string& text)>;

struct RouteDeps {
  db::Store& store;
  http::Publish publish;
  Printers& printers;
  QueueNotice queueNotice;
};
http::Routes Routes(const RouteDeps& deps);

// What printing keeps for the whole run: the printing after each payment, what it reports for the
// watchdogs, the shop's printers (CUPS serves the "windows" ones), the one station send and the
// receipt logo, decoded once per change of its file.
struct Kit {
  // The watch dates what it sees by clock (the server's, which follows the store's).
  Kit(db::Store& store, const http::Publish& publish, const base::Clock& clock);
  PrintJobs jobs;
  PrinterWatch watch;
  Printers printers;
  StationSender stations;
  LogoCache logos;
};

struct Deps {
  db::Store& store;
  http::Publish publish;
  QueueNotice queueNotice;
  const base::Clock& clock;
};
// The feature as the server composes it; it owns the Kit.
http::Feature Feature(const Deps& deps);

}  // namespace brimvex::printing
