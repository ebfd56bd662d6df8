// Item photos: upload (normalised to a small JPEG on white), serving to staff devices, removal.
// Only names of the photo name rule ever become paths, so nothing from outside picks a file.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string_view>

#include "base/files.h"
#include "base/log.h"
#include "image/names.h"
#include "image/resize.h"
#include "server/answers.h"
#include "server/menu_routes.h"
#include "server/multipart.h"
#include "server/server.h"
#include "store/menu_admin.h"

namespace brimvex::server::menuhttp {
namespace {

using nlohmann::json;

// The handler's own cap; the frame's lower limit for this path is the one that binds.
constexpr size_t kMaxUpload = 12 << 20;
constexpr int kItemSide = 512;

constexpr const char* kChooseImage = "Chọn ảnh (JPG, PNG, WebP, tối đa 10 MB)";
constexpr const char* kUnreadable = "Không đọc được ảnh (dùng JPG, PNG hoặc WebP)";

// Creates the images folder when missing; throws std::system_error.
std::string ensureImagesDir(const Server& s) {
  std::string dir = imagesDir(s);
  // EEXIST is the normal case after the first upload. Any other failure, such as a read-only disk,
  // is thrown before a file is written.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    throw std::system_error(errno, std::generic_category(), "create " + dir);
  return dir;
}

// The order keeps an item from naming a file that isn't there: the new file is written first, then
// the store takes its name, and only then is the former file removed. Each failure returns before
// the next step.
Response uploadItemImage(Server& s, Request& r) {
  Response w;
  if (!ownerOnly(w, r)) return w;
  auto id = pathID(w, r);
  if (!id) return w;
  if (diskFull(s, w)) return w;
  std::optional<FormFile> file;
  // A body over the cap is not parsed, so file stays empty and the answer is the same as for a
  // missing "image" field.
  if (r.body.size() <= kMaxUpload) file = formFile(r, "image");
  if (!file) return apiError(400, "bad_image", kChooseImage);
  std::string jpeg;
  try {
    jpeg = image::resizeJPEGSide(file->bytes, kItemSide);
  } catch (const std::exception&) {
    return apiError(400, "bad_image", kUnreadable);
  }
  // The name has to differ from the item's former one. If they were equal, removeImage below would
  // delete the file just written.
  std::string name = image::NewItemPhotoName(*id);
  std::string path;
  try {
    path = ensureImagesDir(s) + "/" + name;
    base::WriteFileAtomic(path, jpeg);
  } catch (...) {
    return storeError(std::current_exception());
  }
  std::string former;
  try {
    former = store::SetItemImage(s.Store, *id, name);
  } catch (...) {
    // No item refers to the new file when the store refuses its name, so it is taken away again.
    std::remove(path.c_str());
    return storeError(std::current_exception());
  }
  removeImage(s, former);
  s.publish("menu", 0);
  return writeJSON(json{{"ok", true}, {"image", name}});
}

Response deleteItemImage(Server& s, Request& r) {
  Response w;
  if (!ownerOnly(w, r)) return w;
  auto id = pathID(w, r);
  if (!id) return w;
  // A throw here leaves the handler before the file is removed, so the item keeps its photo.
  std::string former = store::SetItemImage(s.Store, *id, "");
  removeImage(s, former);
  s.publish("menu", 0);
  return writeJSON(json{{"ok", true}});
}

Response serveImage(Server& s, Request& r) {
  std::string name = r.param("name");
  if (!image::ValidPhotoName(name)) return apiError(404, "not_found", "Không tìm thấy");
  Response w;
  try {
    w.body = base::ReadFile(imagesDir(s) + "/" + name);
  } catch (const std::exception&) {
    // A file that can't be read gets the same answer as a bad name.
    return apiError(404, "not_found", "Không tìm thấy");
  }
  w.set("Content-Type", "image/jpeg");
  // 86400 seconds is one day; "private" keeps the photo out of shared caches.
  w.set("Cache-Control", "private, max-age=86400");
  return w;
}

}  // namespace

std::string imagesDir(const Server& s) { return s.Store.DataDir() + "/images"; }

void removeImage(const Server& s, const std::string& name) {
  if (!image::ValidPhotoName(name)) return;
  // The result is ignored, so a file already gone is no error.
  std::remove((imagesDir(s) + "/" + name).c_str());
}

// True means w already holds the 507 answer and the caller must return it as it is.
bool diskFull(const Server& s, Response& w) {
  if (!s.sys.diskCritical()) return false;
  apiError(w, 507, "disk_full",
           "Ổ đĩa máy bán hàng gần đầy — tạm dừng tải ảnh. Dọn bớt file trên máy rồi thử lại.");
  return true;
}

bool isPhotoUpload(const Request& head) {
  constexpr std::string_view prefix = "/api/admin/items/", suffix = "/image";
  std::string_view p = head.path;
  // The strict length test demands at least one character of id and keeps prefix and suffix from
  // sharing a slash. They are 17 and 6 long, so "/api/admin/items/42/image" (25) leaves "42",
  // while "/api/admin/items//image" (23) is refused.
  if (head.method != "POST" || p.size() <= prefix.size() + suffix.size()) return false;
  if (p.substr(0, prefix.size()) != prefix || p.substr(p.size() - suffix.size()) != suffix) return false;
  std::string_view id = p.substr(prefix.size(), p.size() - prefix.size() - suffix.size());
  // The id must be a single segment, so "4/x" is no photo upload. Whether it is a number is not
  // checked here.
  return id.find('/') == std::string_view::npos;
}

void addPhotoRoutes(Server& s, const RouteAdder& add) {
  auto h = [&s](Response (*fn)(Server&, Request&)) { return [&s, fn](Request& r) { return fn(s, r); }; };
  add("POST /api/admin/items/{id}/image", h(uploadItemImage));
  add("DELETE /api/admin/items/{id}/image", h(deleteItemImage));
  add("GET /api/images/{name}", h(serveImage));
}

}  // namespace brimvex::server::menuhttp
