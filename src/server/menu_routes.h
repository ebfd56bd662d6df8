#pragma once
// Pieces shared by the menu, floor and photo route files (not for other features).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "server/http.h"

namespace brimvex::store {
class Store;
}

namespace brimvex::server {

class Server;

namespace menuhttp {

// Registers one route through the server's router.
using RouteAdder = std::function<void(const std::string& pattern, Handler handler)>;

void addMenuAdminRoutes(Server& s, const RouteAdder& add);
void addFloorRoutes(Server& s, const RouteAdder& add);
void addPhotoRoutes(Server& s, const RouteAdder& add);

// False after answering 403 "forbidden" when the signed-in member is not an owner.
bool ownerOnly(Response& w, const Request& r);
// 0 for a route without an {id} (a creation), else the path id; nullopt after answering 400 "bad_id".
std::optional<int64_t> optionalID(Response& w, const Request& r);
// Runs the save or delete; an error goes to the store error mapper, success publishes the event
// and answers {ok: true, id}.
Response saved(Server& s, const std::string& event, const std::function<int64_t()>& op);
// An owner's delete of the row named by the path id, answered and published as `saved` does.
using RowRemover = void (*)(store::Store& s, int64_t id, int64_t staff);
Response deleted(Server& s, Request& r, const std::string& event, RowRemover remove);

// The images folder of the data folder.
std::string imagesDir(const Server& s);
// Deletes a stored photo; a name outside the photo name rule, or a missing file, is ignored.
void removeImage(const Server& s, const std::string& name);
// True after answering 507 "disk_full" when the disk watchdog rates free space critical.
bool diskFull(const Server& s, Response& w);
// The item photo upload, whose body is refused unread while the disk is critical.
bool isPhotoUpload(const Request& head);

}  // namespace menuhttp
}  // namespace brimvex::server
