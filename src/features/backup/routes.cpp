/*
 * Builds the backup feature around one Manager, whose construction already loads backup.json.
 */
#include "features/backup/routes.h"

#include "features/backup/config.h"

namespace brimvex::backup {

http::Feature Feature(const Deps& deps) {
  http::Feature f("backup");
  f.own(std::make_shared<Manager>(deps.store));
  return f;
}

}  // namespace brimvex::backup
