#pragma once
// Pieces shared by the catalogue's route files; the disk and photo helpers also serve the setup
// wizard's logo upload.
#include <cstdint>
#include <optional>
#include <string>

#include "features/catalogue/routes.h"
#include "http/http.h"
#include "http/route.h"

namespace brimvex::db {
class Store;
}

namespace brimvex::catalogue {

// Each route file's list; Routes joins them.
http::Routes tillRoutes(const RouteDeps& d);
http::Routes adminRoutes(const RouteDeps& d);
http::Routes floorRoutes(const RouteDeps& d);
http::Routes photoRoutes(const RouteDeps& d);
http::Routes importRoutes(const RouteDeps& d);

namespace menuhttp {

// 0 for a route without an {id} (a creation), else the path id; nullopt after answering 400 "bad_id".
std::optional<int64_t> optionalID(http::Response& w, const http::Request& r);
// The answer of a save or delete that went through: publishes the event, answers {ok: true, id}.
http::Response saved(const RouteDeps& d, const std::string& event, int64_t id);
// The delete of the row named by the path id, answered and published as `saved` does.
using RowRemover = void (*)(db::Store& s, int64_t id, int64_t staff);
http::Response deleted(const RouteDeps& d, http::Request& r, const std::string& event, RowRemover remove);

// The images folder of the data folder.
std::string imagesDir(const db::Store& s);
// Deletes a stored photo; a name outside the photo name rule, or a missing file, is ignored.
void removeImage(const db::Store& s, const std::string& name);

}  // namespace menuhttp
}  // namespace brimvex::catalogue
