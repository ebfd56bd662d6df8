#pragma once
// The shift routes of the till: the current shift (a cashier's reduced view until the blind count),
// opening, the float, the count, the owner's correction, the close with what it starts, the
// printed report and its picture, and the owner's shift list.
#include "base/background.h"
#include "features/printing/printers.h"
#include "http/feature.h"
#include "http/hub.h"
#include "http/route.h"

namespace brimvex::db {
class Store;
}

namespace brimvex::shifts {

struct RouteDeps {
  db::Store& store;
  http::Publish publish;
  printing::Printers& printers;
  base::WaitGroup& jobs;      // the server's background jobs, waited for at stop
};
http::Routes Routes(const RouteDeps& deps);

struct Deps {
  db::Store& store;
  http::Publish publish;
  printing::Printers& printers;
  base::WaitGroup& jobs;
};
// The feature as the server composes it; it opens a shift at a cashier's or owner's sign-in.
http::Feature Feature(const Deps& deps);

}  // namespace brimvex::shifts
