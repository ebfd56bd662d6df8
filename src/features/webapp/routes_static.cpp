/*
 * Serves the web client's embedded files and answers for paths that match none. staticFile maps
 * the request path to an embedded name, and contentType picks the header from the name's
 * extension. Names without a file go to missing, which answers 404 with a page or, failing that,
 * plain text. Unknown API paths have their own route, so they end in an error and not in a web
 * page.
 */
#include "features/webapp/routes_static.h"

#include <map>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "features/webapp/webapp.h"
#include "http/answers.h"

namespace brimvex::webapp {
namespace {

// The extension runs from the last dot, so "app.min.js" is looked up as ".js". The match is
// case-sensitive: ".PNG", like a name without a dot, falls back to the general binary type.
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
    if (auto it = types.find(name.substr(dot)); it != types.end()) return std::string(it->second);
  }
  return "application/octet-stream";
}

// A missing page still answers in Vietnamese: a manual chapter the shop server does not carry
// gets the page that sends the reader to the online manual, anything else the not-found page.
http::Response missing(std::string_view name) {
  // "guides/a.html" counts as a chapter, but "guides/a.png" does not and gets the ordinary
  // not-found page.
  bool chapter = name.starts_with("guides/") && name.ends_with(".html");
  const base::EmbeddedFile* page = webFile(chapter ? "guides/chi-co-ban-truc-tuyen.html" : "khong-tim-thay.html");
  // The error page is itself an embedded file and may be absent, so this last answer depends on no
  // file.
  if (!page) return http::plainText(404, "Không tìm thấy trang này");
  http::Response w;
  // Has to be set here, since the body is an ordinary page and nothing else marks the answer as a
  // failure.
  w.status = 404;
  w.set("Content-Type", contentType(page->name));
  w.body = std::string(page->data);
  return w;
}

http::Response staticFile(const http::Request& r) {
  std::string_view path = r.path;
  // Checked before substr(1), which would throw on an empty path and cut a real character from one
  // without a slash.
  if (path.empty() || path.front() != '/') return missing("");
  std::string name(path.substr(1));
  // "/" becomes "index.html" and "/guides/" becomes "guides/index.html". "/guides" without the
  // final slash is looked up as it stands.
  if (name.empty() || name.back() == '/') name += "index.html";
  // Embedded names never hold "..", so a climbing path simply finds nothing.
  const base::EmbeddedFile* f = webFile(name);
  if (!f) return missing(name);
  http::Response w;
  w.set("Content-Type", contentType(f->name));
  w.body = std::string(f->data);
  return w;
}

}  // namespace

// "GET /" takes any path left over, so the longer "GET /api/" must win in the router for API
// clients to get the ErrNotFound answer.
http::Routes staticRoutes() {
  return {
      {"GET /", http::kPublic, [](http::Request& r) { return staticFile(r); }},
      {"GET /api/", http::kPublic, [](http::Request&) -> http::Response { throw base::Error(base::ErrNotFound); }},
  };
}

}  // namespace brimvex::webapp
