#pragma once
// The bill routes of the till and the waiters' phones: the floor plan with its open bills, open
// bills, lines, quantities, discounts, sending to the stations, payment with the printing after it,
// receipts, pre-bills, cup labels, the cash drawer, void and the print status after a payment.
#include <cstdint>
#include <functional>
#include <string>

#include "base/background.h"
#include "features/bills/einvoice_seam.h"
#include "features/bills/order_print.h"
#include "features/printing/print_status.h"
#include "features/printing/printers.h"
#include "features/printing/receipts.h"
#include "features/printing/routes.h"
#include "features/printing/station_send.h"
#include "features/printing/watch.h"
#include "http/feature.h"
#include "http/hub.h"
#include "http/route.h"

namespace brimvex::db {
class Store;
}

namespace brimvex::bills {

// Publishes an event about a bill whose table the caller already read (0 for none).
using PublishAt = std::function<void(const std::string& type, int64_t orderID, int64_t tableID)>;

struct RouteDeps {
  db::Store& store;
  http::Publish publish;  // looks the bill's table up first
  PublishAt publishAt;
  printing::PrintJobs& printJobs;  // the printing after each payment
  printing::StationSender& stations;  // the one station send of the server
  printing::Printers& printers;
  printing::PrinterWatch& watch;
  printing::LogoCache& logos;
  base::WaitGroup& jobs;  // the server's background jobs, waited for at stop
  const EInvoiceHooks& einvoice;  // filled in by the server when it wires e-invoicing
};
http::Routes Routes(const RouteDeps& deps);
// Picks up, on the background jobs, the printing after payments that a stop or crash cut short.
void ResumeAfterPayments(const RouteDeps& deps);

struct Deps {
  db::Store& store;
  http::Publish publish;
  PublishAt publishAt;
  printing::Kit& printing;
  base::WaitGroup& jobs;
};
// The feature as the server composes it; it owns the EInvoiceHooks (filled by the e-invoice feature)
// and the PrintKit the bank's receipts share.
http::Feature Feature(const Deps& deps);

}  // namespace brimvex::bills
