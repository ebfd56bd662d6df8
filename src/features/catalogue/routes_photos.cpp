// Item photos: upload (normalised to a small JPEG on white), serving to staff devices, removal.
// Only names of the photo name rule ever become paths, so nothing from outside picks a file.
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <system_error>

#include "base/files.h"
#include "db/store.h"
#include "features/catalogue/menu_admin.h"
#include "features/catalogue/routes_shared.h"
#include "formats/image/names.h"
#include "formats/image/resize.h"
#include "http/answers.h"
#include "http/multipart.h"

namespace brimvex::catalogue {

namespace menuhttp {

std::string imagesDir(const db::Store& s) { return s.DataDir() + "/images"; }

void removeImage(const db::Store& s, const std::string& name) {
  if (!image::ValidPhotoName(name)) return;
  std::remove((imagesDir(s) + "/" + name).c_str());
}

}  // namespace menuhttp

namespace {

using nlohmann::json;
using namespace menuhttp;

// The handler's own cap; the route's lower body limit is the one that binds.
constexpr size_t kMaxUpload = 12 << 20;
constexpr int kItemSide = 512;

constexpr const char* kChooseImage = "Chọn ảnh (JPG, PNG, WebP, tối đa 10 MB)";
constexpr const char* kUnreadable = "Không đọc được ảnh (dùng JPG, PNG hoặc WebP)";

// Creates the images folder when missing; throws std::system_error.
std::string ensureImagesDir(const db::Store& s) {
  std::string dir = imagesDir(s);
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    throw std::system_error(errno, std::generic_category(), "create " + dir);
  return dir;
}

http::Response uploadItemImage(const RouteDeps& d, http::Request& r) {
  http::Response w;
  auto id = http::pathID(w, r);
  if (!id) return w;
  // While the disk is critical the body was refused unread, so this answer comes first.
  d.sys.requireRoomForUpload();
  std::optional<http::FormFile> file;
  if (r.body.size() <= kMaxUpload) file = http::formFile(r, "image");
  if (!file) return http::apiError(400, "bad_image", kChooseImage);
  std::string jpeg;
  try {
    jpeg = image::resizeJPEGSide(file->bytes, kItemSide);
  } catch (const std::exception&) {
    return http::apiError(400, "bad_image", kUnreadable);
  }
  std::string name = image::NewItemPhotoName(*id);
  std::string path = ensureImagesDir(d.store) + "/" + name;
  base::WriteFileAtomic(path, jpeg);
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
  if (!image::ValidPhotoName(name)) return http::apiError(404, "not_found", "Không tìm thấy");
  return http::sendPhotoFile(imagesDir(d.store) + "/" + name);
}

}  // namespace

http::Routes photoRoutes(const RouteDeps& d) {
  using std::chrono::seconds;
  return {
      {.pattern = "POST /api/admin/items/{id}/image",
       .access = http::kOwner,
       .handler = http::bind(d, uploadItemImage),
       .max_body = 8 * http::kMiB,
       .body_deadline = seconds(120),
       .disk_upload = true,
       .heavy = true},
      // Same path as the upload, so the same body limits.
      {.pattern = "DELETE /api/admin/items/{id}/image",
       .access = http::kOwner,
       .handler = http::bind(d, deleteItemImage),
       .max_body = 8 * http::kMiB,
       .body_deadline = seconds(120)},
      {"GET /api/images/{name}", http::kStaff, http::bind(d, serveImage)},
  };
}

}  // namespace brimvex::catalogue
