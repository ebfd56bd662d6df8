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

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool equalFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The parameters of a header value such as `form-data; name="image"; filename="a.png"`; the first
// element (the value itself) comes under the empty key.
std::vector<std::pair<std::string, std::string>> headerParams(std::string_view v) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t i = 0;
  bool first = true;
  while (i <= v.size()) {
    // Find the end of this element, skipping semicolons inside quotes.
    size_t j = i;
    bool quoted = false;
    for (; j < v.size(); ++j) {
      if (quoted && v[j] == '\\') {
        ++j;
        continue;
      }
      if (v[j] == '"') quoted = !quoted;
      else if (v[j] == ';' && !quoted) break;
    }
    std::string_view el = trim(v.substr(i, j - i));
    if (first) {
      out.emplace_back("", std::string(el));
      first = false;
    } else if (auto eq = el.find('='); eq != std::string_view::npos) {
      std::string key;
      for (char c : trim(el.substr(0, eq))) key += lower(c);
      std::string_view raw = trim(el.substr(eq + 1));
      std::string value;
      if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') {
        raw = raw.substr(1, raw.size() - 2);
        for (size_t k = 0; k < raw.size(); ++k) {
          if (raw[k] == '\\' && k + 1 < raw.size()) ++k;
          value += raw[k];
        }
      } else {
        value = std::string(raw);
      }
      out.emplace_back(std::move(key), std::move(value));
    }
    i = j + 1;
  }
  return out;
}

const std::string* param(const std::vector<std::pair<std::string, std::string>>& ps, std::string_view key) {
  for (const auto& [k, v] : ps)
    if (k == key) return &v;
  return nullptr;
}

// The bytes of the first file part of a multipart/form-data body sent under the field name;
// nullopt when the body is not such a form or has no such file.
std::optional<std::string> formFile(const Request& r, std::string_view field) {
  auto type = headerParams(r.header("Content-Type"));
  if (!equalFold(type.front().second, "multipart/form-data")) return std::nullopt;
  const std::string* boundary = param(type, "boundary");
  if (!boundary || boundary->empty() || boundary->size() > 70) return std::nullopt;
  const std::string delim = "--" + *boundary;
  std::string_view body = r.body;
  size_t at = body.rfind(delim, 0) == 0 ? 0 : body.find("\r\n" + delim);
  if (at == std::string_view::npos) return std::nullopt;
  if (at > 0) at += 2;
  while (true) {
    at += delim.size();
    if (body.substr(at, 2) == "--") return std::nullopt;  // the closing delimiter
    size_t lineEnd = body.find("\r\n", at);
    if (lineEnd == std::string_view::npos) return std::nullopt;
    size_t headEnd = body.find("\r\n\r\n", lineEnd);
    if (headEnd == std::string_view::npos) return std::nullopt;
    std::string_view head = body.substr(lineEnd + 2, headEnd + 2 - (lineEnd + 2));
    size_t dataStart = headEnd + 4;
    size_t next = body.find("\r\n" + delim, dataStart);
    if (next == std::string_view::npos) return std::nullopt;
    bool wanted = false;
    for (size_t p = 0; p < head.size();) {
      size_t e = head.find("\r\n", p);
      if (e == std::string_view::npos) e = head.size();
      std::string_view line = head.substr(p, e - p);
      p = e + 2;
      auto colon = line.find(':');
      if (colon == std::string_view::npos || !equalFold(trim(line.substr(0, colon)), "Content-Disposition")) continue;
      auto ps = headerParams(line.substr(colon + 1));
      const std::string* name = param(ps, "name");
      // A part without a file name is a plain form value, not an uploaded file.
      wanted = equalFold(ps.front().second, "form-data") && name && *name == field && param(ps, "filename");
    }
    if (wanted) return std::string(body.substr(dataStart, next - dataStart));
    at = next + 2;
  }
}

// Creates the images folder when missing; throws std::system_error.
std::string ensureImagesDir(const Server& s) {
  std::string dir = imagesDir(s);
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    throw std::system_error(errno, std::generic_category(), "create " + dir);
  return dir;
}

Response uploadItemImage(Server& s, Request& r) {
  Response w;
  if (!ownerOnly(w, r)) return w;
  auto id = pathID(w, r);
  if (!id) return w;
  if (diskFull(s, w)) return w;
  std::optional<std::string> file;
  if (r.body.size() <= kMaxUpload) file = formFile(r, "image");
  if (!file) return apiError(400, "bad_image", kChooseImage);
  std::string jpeg;
  try {
    jpeg = image::resizeJPEGSide(*file, kItemSide);
  } catch (const std::exception&) {
    return apiError(400, "bad_image", kUnreadable);
  }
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
    return apiError(404, "not_found", "Không tìm thấy");
  }
  w.set("Content-Type", "image/jpeg");
  w.set("Cache-Control", "private, max-age=86400");
  return w;
}

}  // namespace

std::string imagesDir(const Server& s) { return s.Store.DataDir() + "/images"; }

void removeImage(const Server& s, const std::string& name) {
  if (!image::ValidPhotoName(name)) return;
  std::remove((imagesDir(s) + "/" + name).c_str());
}

bool diskFull(const Server& s, Response& w) {
  if (!s.sys.diskCritical()) return false;
  apiError(w, 507, "disk_full",
           "Ổ đĩa máy bán hàng gần đầy — tạm dừng tải ảnh. Dọn bớt file trên máy rồi thử lại.");
  return true;
}

bool isPhotoUpload(const Request& head) {
  constexpr std::string_view prefix = "/api/admin/items/", suffix = "/image";
  std::string_view p = head.path;
  if (head.method != "POST" || p.size() <= prefix.size() + suffix.size()) return false;
  if (p.substr(0, prefix.size()) != prefix || p.substr(p.size() - suffix.size()) != suffix) return false;
  std::string_view id = p.substr(prefix.size(), p.size() - prefix.size() - suffix.size());
  return id.find('/') == std::string_view::npos;
}

void addPhotoRoutes(Server& s, const RouteAdder& add) {
  auto h = [&s](Response (*fn)(Server&, Request&)) { return [&s, fn](Request& r) { return fn(s, r); }; };
  add("POST /api/admin/items/{id}/image", h(uploadItemImage));
  add("DELETE /api/admin/items/{id}/image", h(deleteItemImage));
  add("GET /api/images/{name}", h(serveImage));
}

}  // namespace brimvex::server::menuhttp
