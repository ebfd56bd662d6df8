/*
 * Looks up embedded web client files by name, issues and redeems one-time tokens, and builds the
 * service worker script with its cache name. That name carries a hash over the embedded files and
 * the unfilled worker script, so changed content gives a new name, and the worker's activate step
 * then deletes the older caches of the same prefix. The shell list written into the script is
 * gathered from index.html, fixed names and the embedded scripts and fonts. Tokens live in a map
 * guarded by a mutex; the hash is computed once and kept.
 */
#include "features/webapp/webapp.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/crypto.h"

namespace brimvex::webapp {

using nlohmann::json;

namespace {

// The worker script; __BRIMVEX_CACHE__ and __BRIMVEX_SHELL__ are filled in when it is served.
constexpr std::string_view kWorker = R"JS(// Lets the staff page open while the shop PC cannot be reached.
'use strict';
const CACHE = '__BRIMVEX_CACHE__';
const SHELL = __BRIMVEX_SHELL__;
const NETWORK_ONLY = ['/api/', '/q/', '/o/', '/hook/', '/relay/', '/sw.js'];

self.addEventListener('install', (event) => {
  // One missing file must not keep the rest of the shell out of the cache.
  event.waitUntil(caches.open(CACHE)
    .then((cache) => Promise.all(SHELL.map((url) => cache.add(url).catch(() => undefined))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names
      .filter((name) => name.startsWith('brimvex-') && name !== CACHE)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const req = event.request;
  if (req.method !== 'GET') return;
  const url = new URL(req.url);
  if (url.origin !== self.location.origin) return;
  if (NETWORK_ONLY.some((p) => url.pathname.startsWith(p))) return;
  if (url.pathname.startsWith('/fonts/')) {
    event.respondWith(caches.match(req).then((hit) => hit || fetch(req)));
    return;
  }
  const navigate = req.mode === 'navigate';
  event.respondWith(fetch(req).then((res) => {
    if (res.ok && res.type === 'basic') {
      const copy = res.clone();
      caches.open(CACHE).then((cache) => cache.put(req, copy));
    }
    return res;
  }).catch(() => caches.open(CACHE).then((cache) =>
    cache.match(req, { ignoreSearch: navigate }).then((hit) => {
      if (hit) return hit;
      if (!navigate) return Response.error();
      const fallback = url.pathname.startsWith('/customer-display') ? '/customer-display' : '/';
      return cache.match(fallback).then((page) => page || Response.error());
    }))));
});
)JS";

// The files the staff page loads through the given opening of a tag, in its order.
std::vector<std::string> pageFiles(std::string_view tag) {
  std::vector<std::string> out;
  const base::EmbeddedFile* index = webFile("index.html");
  if (!index) return out;
  std::string_view html = index->data;
  // The position moves past the tag to the start of the quoted value, and the next search goes on
  // from there, so each pass advances. A value without a closing quote ends the walk.
  for (size_t at = html.find(tag); at != std::string_view::npos; at = html.find(tag, at)) {
    at += tag.size();
    size_t end = html.find('"', at);
    if (end == std::string_view::npos) break;
    std::string src(html.substr(at, end - at));
    // Only root-relative paths that name an embedded file count: "/a.css" is looked up as "a.css",
    // while "/a.css?v=2" or a full address finds no file and is dropped.
    if (!src.empty() && src.front() == '/' && webFile(src.substr(1))) out.push_back(src);
  }
  return out;
}

// The app shell: the pages, their style sheets, scripts, manifests, icons and fonts that exist.
std::vector<std::string> shellList() {
  // These two are page addresses, not file names, so they go in without a lookup. The worker's
  // offline fallback asks the cache for exactly these two.
  std::vector<std::string> out{"/", "/customer-display"};
  auto add = [&](const std::string& name) {
    // Embedded names have no leading slash but the list's entries do. A name that is missing or
    // already listed is skipped, so the sources below may overlap.
    if (webFile(name) && std::find(out.begin(), out.end(), "/" + name) == out.end()) out.push_back("/" + name);
  };
  // Every style sheet the page links, so a new one is cached without touching this list.
  for (const auto& href : pageFiles("<link rel=\"stylesheet\" href=\"")) add(href.substr(1));
  for (const char* css : {"tokens", "components", "style", "phaseb", "online", "pos", "fonts", "display"})
    add(std::string(css) + ".css");
  // The whole module graph: every script, whichever module imports it.
  for (const auto& f : web::files()) {
    std::string_view n = f.name;
    if (n.ends_with(".js")) add(std::string(n));
  }
  add("icons.svg");
  for (const char* m : {"manifest.webmanifest", "kds.webmanifest", "display.webmanifest"}) add(m);
  for (const char* i : {"icons/icon-192.png", "icons/icon-512.png", "icons/icon-512-maskable.png",
                        "icons/apple-touch-icon.png", "icons/favicon-32.png"})
    add(i);
  std::vector<std::string> fonts;
  for (const auto& f : web::files()) {
    std::string_view n = f.name;
    if (n.rfind("fonts/", 0) == 0 && (n.ends_with(".ttf") || n.ends_with(".woff2") || n.ends_with(".woff")))
      fonts.emplace_back(n);
  }
  // Sorting keeps the font order independent of the order in which the files were embedded.
  std::sort(fonts.begin(), fonts.end());
  for (const auto& f : fonts) add(f);
  return out;
}

}  // namespace

// The match is exact and case-sensitive. The pointer refers to an element of the vector behind
// web::files(), so the caller must not free it.
const base::EmbeddedFile* webFile(std::string_view name) {
  for (const auto& f : web::files())
    if (f.name == name) return &f;
  return nullptr;
}

std::string kioskHash(std::string_view text) { return base::Sha256Hex(text); }

std::string kioskTokens::issue(base::TimePoint now) {
  std::string token = base::Hex(base::RandomBytes(24));
  std::lock_guard lock(mu_);
  // Sweeping on each issue keeps expired, unredeemed tokens from piling up. An entry expiring
  // exactly now stays, because redeem still accepts it at that instant.
  std::erase_if(byHash_, [&](const auto& e) { return e.second < now; });
  byHash_[kioskHash(token)] = now + kLife;
  return token;
}

bool kioskTokens::redeem(const std::string& token, base::TimePoint now) {
  // Issued tokens have 48 characters, so this turns away empty or oversized input before any
  // hashing.
  if (token.empty() || token.size() > 128) return false;
  std::string key = kioskHash(token);
  std::lock_guard lock(mu_);
  auto it = byHash_.find(key);
  if (it == byHash_.end()) return false;
  // The limit is inclusive: a token issued at 12:00:00 still works at 12:01:00 exactly.
  bool ok = !(now > it->second);
  // Erased even when expired, and under the same lock as the lookup, so two threads redeeming one
  // token cannot both succeed.
  byHash_.erase(it);
  return ok;
}

std::string uiHashOf(std::vector<base::EmbeddedFile> files) {
  // The by-value parameter gives a private copy to sort; without sorting, a mere change of
  // embedding order would change the hash.
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  std::string all;
  for (const auto& f : files) {
    all += "static/";
    all += f.name;
    all += f.data;
  }
  return base::Sha256Hex(all).substr(0, 10);
}

const std::string& uiHash() {
  // The worker script is part of what the browser caches by, so a change to it counts too.
  static const std::string hash = [] {
    std::vector<base::EmbeddedFile> files = web::files();
    // The raw template is hashed, not the served script: the served one contains the cache name,
    // which itself contains this hash.
    files.push_back({"sw.js", kWorker});
    return uiHashOf(std::move(files));
  }();
  return hash;
}

std::string swCacheNameFor(std::string_view version, std::string_view hash) {
  std::string v(version);
  for (char& c : v) {
    // Every other byte becomes "_", so "1.4 beta+2" gives "1.4_beta_2". This also keeps quotes and
    // backslashes in a version out of the worker's quoted string.
    bool ok = c == '-' || c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!ok) c = '_';
  }
  return "brimvex-" + v + "-" + std::string(hash);
}

std::string serviceWorkerScript(const std::string& cacheName) {
  std::string out(kWorker);
  // Each placeholder is 17 characters long; renaming one means changing its count here too.
  if (auto at = out.find("__BRIMVEX_CACHE__"); at != std::string::npos) out.replace(at, 17, cacheName);
  // A dumped JSON array is also a JavaScript array literal, which is why this placeholder stands
  // without quotes in the template.
  if (auto at = out.find("__BRIMVEX_SHELL__"); at != std::string::npos) out.replace(at, 17, json(shellList()).dump());
  return out;
}

std::string swCacheName(std::string_view version) { return swCacheNameFor(version, uiHash()); }

}  // namespace brimvex::webapp
