#include "features/stock/routes.h"

#include "base/errors.h"
#include "db/store.h"
#include "formats/image/names.h"
#include "http/answers.h"

namespace brimvex::stock {
namespace {

// Only the generated name forms ever become paths, which keeps every request inside the folder.
http::Response servePhoto(const RouteDeps& d, http::Request& r) {
  std::string name = r.param("name");
  if (!image::PhotoNameOf("stockin", name) && !image::PhotoNameOf("cash", name))
    throw base::Error(base::ErrNotFound);
  return http::sendPhotoFile(d.store.DataDir() + "/images/" + name);
}

}  // namespace

http::Routes Routes(const RouteDeps& deps) {
  return {{"GET /api/stock/photos/{name}", http::kOwner, http::bind(deps, servePhoto)}};
}

http::Feature Feature(const RouteDeps& deps) { return http::Feature("stock", Routes(deps)); }

}  // namespace brimvex::stock
