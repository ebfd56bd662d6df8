#pragma once
// The e-invoice routes: the owner's settings (view, save, connection test, send now), the list of a
// period and its workbook; a bill's e-invoice (view, request with buyer data, retry, cancel).
#include "features/einvoice/worker.h"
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

}  // namespace brimvex::einvoice
