#pragma once
// The menu and floor routes: the till's menu and sold-out mark, the owner's menu and floor editing,
// item photos and menu workbooks (export, template, import preview and confirm).
#include "features/catalogue/pending_imports.h"
#include "features/diag/hooks.h"
#include "http/feature.h"
#include "http/hub.h"
#include "http/route.h"

namespace brimvex::db {
class Store;
}

namespace brimvex::catalogue {

struct RouteDeps {
  db::Store& store;
  http::Publish publish;
  const diag::sysState& sys;        // photo uploads stop while the disk is nearly full
  PendingImports& pendingImports;   // previewed uploads waiting for their confirmation
};
http::Routes Routes(const RouteDeps& deps);

struct Deps {
  db::Store& store;
  http::Publish publish;
  const diag::sysState& sys;
};
// The feature as the server composes it; it owns the previewed menu uploads.
http::Feature Feature(const Deps& deps);

}  // namespace brimvex::catalogue
