/*
 * Maps the request path to the name of an embedded file, finds it by exact match in web::files()
 * and answers with its bytes and a Content-Type chosen from the name's extension. A path that
 * matches no name gets a plain-text 404, and the disk is not read.
 */
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/embedded.h"
#include "server/answers.h"
#include "server/server.h"

namespace brimvex::server::web {
const std::vector<base::EmbeddedFile>& files();
}

namespace brimvex::server {
namespace {

std::string contentType(std::string_view name) {
  static const std::map<std::string_view, std::string_view> types = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".webp", "image/webp"},
      {".gif", "image/gif"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain; charset=utf-8"},
      {".xml", "text/xml; charset=utf-8"},
  };
  auto dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    // The key keeps its dot and its case: "app.min.js" looks up ".js", while "LOGO.PNG" matches
    // nothing and falls through to the generic type.
    if (auto it = types.find(name.substr(dot)); it != types.end()) return std::string(it->second);
  }
  return "application/octet-stream";
}

// The result points into the vector that web::files() returns by reference, so it stays valid only
// while that vector is unchanged.
const base::EmbeddedFile* findFile(std::string_view name) {
  for (const auto& f : web::files())
    if (f.name == name) return &f;
  return nullptr;
}

}  // namespace

Response Server::staticFile(Request& r) {
  std::string_view path = r.path;
  if (path.empty() || path.front() != '/') return plainText(404, "404 page not found");
  std::string name(path.substr(1));
  // "/" becomes "index.html" and "/admin/" becomes "admin/index.html"; "/admin" is looked up as it
  // stands.
  if (name.empty() || name.back() == '/') name += "index.html";
  // Embedded names never hold "..", so a climbing path simply finds nothing.
  const base::EmbeddedFile* f = findFile(name);
  if (!f) return plainText(404, "404 page not found");
  Response w;
  w.set("Content-Type", contentType(f->name));
  w.body = std::string(f->data);
  return w;
}

}  // namespace brimvex::server
