// Item photos: upload (normalised to a small JPEG on white), serving to staff devices, removal.
// Only names of the photo name rule ever become paths, so nothing from outside picks a file.
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "db/store.h"
#include "features/catalogue/menu_admin.h"
#include "features/catalogue/routes_shared.h"
#include "formats/image/names.h"
#include "http/answers.h"
#include "upload/photo.h"

namespace brimvex::catalogue {

namespace menuhttp {

std::string imagesDir(const db::Store& s) { return upload::ImagesDir(s.DataDir()); }

void removeImage(const db::Store& s, const std::string& name) {
  if (!image::ValidPhotoName(name)) return;
  std::remove((imagesDir(s) + "/" + name).c_str());
}

}  // namespace menuhttp

namespace {

using nlohmann::json;
using namespace menuhttp;

constexpr int kItemSide = 512;

http::Response uploadItemImage(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  // While the disk is critical the body was refused unread, so this answer comes first.
  d.sys.requireRoomForUpload();
  std::string jpeg = upload::Photo(r, kItemSide);
  std::string name = image::NewItemPhotoName(*id);
  std::string path = upload::SavePhoto(d.store.DataDir(), name, jpeg);
  std::string former;
  try {
    former = SetItemImage(d.store, *id, name);
  } catch (...) {
    std::remove(path.c_str());  // no item holds the new file
    throw;
  }
  removeImage(d.store, former);
  d.publish("menu", 0);
  return http::writeJSON(json{{"ok", true}, {"image", name}});
}

http::Response deleteItemImage(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  removeImage(d.store, SetItemImage(d.store, *id, ""));
  d.publish("menu", 0);
  return http::writeJSON(json{{"ok", true}});
}

http::Response serveImage(const RouteDeps& d, http::Request& r) {
  std::string name = r.param("name");
  if (!image::ValidPhotoName(name)) throw base::Error(base::ErrNotFound);
  return http::sendPhotoFile(imagesDir(d.store) + "/" + name);
}

}  // namespace

http::Routes photoRoutes(const RouteDeps& d) {
  using std::chrono::seconds;
  return {
      {.pattern = "POST /api/admin/items/{id}/image",
       .access = http::kOwner,
       .handler = http::bind(d, uploadItemImage),
       .max_body = upload::kPhotoBody,
       .body_deadline = seconds(120),
       .disk_upload = true,
       .heavy = true},
      // Same path as the upload, so the same body limits.
      {.pattern = "DELETE /api/admin/items/{id}/image",
       .access = http::kOwner,
       .handler = http::bind(d, deleteItemImage),
       .max_body = upload::kPhotoBody,
       .body_deadline = seconds(120)},
      {"GET /api/images/{name}", http::kStaff, http::bind(d, serveImage)},
  };
}

}  // namespace brimvex::catalogue
