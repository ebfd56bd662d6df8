#pragma once
// The bar routes: tabs, stored bottles with their pours and photos.
#include "features/diag/hooks.h"
#include "http/feature.h"
#include "http/hub.h"
#include "http/route.h"

namespace brimvex::db {
class Store;
}

namespace brimvex::bar {

struct RouteDeps {
  db::Store& store;
  http::Publish publish;
  const diag::sysState& sys;  // photo uploads stop while the disk is nearly full
};
http::Routes Routes(const RouteDeps& deps);
// The feature as the server composes it.
http::Feature Feature(const RouteDeps& deps);

}  // namespace brimvex::bar
