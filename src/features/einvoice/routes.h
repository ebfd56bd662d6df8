#pragma once
// The e-invoice routes: the owner's settings (view, save, connection test, send now), the list of a
// period and its workbook; a bill's e-invoice (view, request with buyer data, retry, cancel).
#include <memory>

#include "features/bills/einvoice_seam.h"
#include "features/einvoice/worker.h"
#include "http/feature.h"
#include "http/hub.h"
#include "http/route.h"

namespace brimvex::db {
class Store;
}

namespace brimvex::einvoice {

struct RouteDeps {
  db::Store& store;
  http::Publish publish;
  Worker& worker;
};
http::Routes Routes(const RouteDeps& deps);

struct Deps {
  db::Store& store;
  http::Publish publish;
  Worker::Notice notice;
  bills::EInvoiceHooks& hooks;  // what payment and receipts ask of the worker, filled in here
};
// The feature as the server composes it; it owns the Worker (BRIMVEX_EINVOICE_API points it at
// another provider address) and runs it every 30 seconds, at once when kicked.
http::Feature Feature(const Deps& deps);
// Points payment's and receipts' hooks at the worker.
void FillHooks(bills::EInvoiceHooks& hooks, std::shared_ptr<Worker> worker, db::Store& store);

}  // namespace brimvex::einvoice
