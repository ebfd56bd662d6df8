#pragma once
// The backup feature as the server composes it; it has no routes of its own yet.
#include "http/feature.h"

namespace brimvex::db {
class Store;
}

namespace brimvex::backup {

struct Deps {
  db::Store& store;
};
// Owns the Manager: the backup configuration and state kept in backup.json.
http::Feature Feature(const Deps& deps);

}  // namespace brimvex::backup
