#include "http/router.h"

#include <fmt/core.h>

#include <algorithm>
#include <stdexcept>

#include "http/answers.h"

namespace brimvex::http {
namespace {

std::vector<std::string_view> splitPath(std::string_view path) {
  std::vector<std::string_view> out;
  size_t i = 1;  // after the leading '/'
  while (i <= path.size()) {
    size_t slash = path.find('/', i);
    if (slash == std::string_view::npos) slash = path.size();
    out.push_back(path.substr(i, slash - i));
    i = slash + 1;
  }
  return out;
}

bool wildcard(std::string_view seg) { return seg.size() > 2 && seg.front() == '{' && seg.back() == '}'; }

}  // namespace

void Mux::Add(Route r) {
  const std::string& pattern = r.pattern;
  auto blank = pattern.find(' ');
  if (blank == std::string::npos || pattern.size() <= blank + 1 || pattern[blank + 1] != '/')
    throw std::invalid_argument("bad route pattern \"" + pattern + "\"");
  Entry e;
  e.method = pattern.substr(0, blank);
  std::string path = pattern.substr(blank + 1);
  e.subtree = path.back() == '/';
  if (e.subtree) path.pop_back();
  if (!path.empty()) {
    for (auto seg : splitPath(path)) e.segments.emplace_back(seg);
  }
  for (const auto& have : routes_)
    if (have.route.pattern == pattern) throw std::invalid_argument("duplicate route \"" + pattern + "\"");
  e.route = std::move(r);
  routes_.push_back(std::move(e));
  // Every request looks its route up (twice: once on the head for its lane and body, once to serve
  // it), so a path that an exact route names is found by its text, and otherwise the lookup only
  // tries the routes that can take a path of its length.
  size_t at = routes_.size() - 1;
  const Entry& added = routes_.back();
  bool openEnded = added.subtree || (!added.segments.empty() && added.segments.back() == "{$}");
  if (!openEnded && std::none_of(added.segments.begin(), added.segments.end(), wildcard)) literal_[path].push_back(at);
  if (openEnded) {
    open_ended_.push_back(at);
    for (auto& list : by_length_) list.push_back(at);
  } else {
    if (by_length_.size() <= added.segments.size()) by_length_.resize(added.segments.size() + 1, open_ended_);
    by_length_[added.segments.size()].push_back(at);
  }
}

const std::vector<size_t>& Mux::candidates(size_t segments) const {
  return segments < by_length_.size() ? by_length_[segments] : open_ended_;
}

// Rank per path segment: 3 literal, 2 wildcard, 1 covered by a subtree; then 1 for an exact
// route over a subtree. The lexicographically largest rank is the most specific route.
bool Mux::match(const Entry& route, const std::vector<std::string_view>& path, bool trailingSlash,
                std::vector<int>& rank, std::vector<Header>& params) {
  rank.clear();
  params.clear();
  const auto& segs = route.segments;
  size_t n = segs.size();
  bool exactEnd = n > 0 && segs.back() == "{$}";
  if (exactEnd) --n;
  // Path segments of "/a/b/" are {"a","b",""}; a subtree "/a/" has segments {"a"}.
  size_t have = path.size();
  if (route.subtree) {
    if (have < n + 1) return false;
  } else if (exactEnd) {
    if (!trailingSlash || have != n + 1) return false;
  } else {
    if (have != n || trailingSlash) return false;
  }
  for (size_t i = 0; i < n; ++i) {
    if (wildcard(segs[i])) {
      if (path[i].empty()) return false;
      params.push_back({segs[i].substr(1, segs[i].size() - 2), std::string(path[i])});
      rank.push_back(2);
    } else {
      if (path[i] != segs[i]) return false;
      rank.push_back(3);
    }
  }
  for (size_t i = n; i < have; ++i) rank.push_back(route.subtree ? 1 : 3);
  rank.push_back(route.subtree ? 0 : 1);
  return true;
}

// An exact route of literal segments ranks highest on every segment of its path: it wins over any
// wildcard or subtree route, and of two that take the method (a HEAD and a GET) the first added.
const Mux::Entry* Mux::literal(const Request& r, std::string_view path) const {
  auto it = literal_.find(path);
  if (it == literal_.end()) return nullptr;
  for (size_t at : it->second) {
    const Entry& e = routes_[at];
    if (e.method == r.method || (e.method == "GET" && r.method == "HEAD")) return &e;
  }
  return nullptr;
}

const Mux::Entry* Mux::best(const Request& r, std::vector<Header>& bestParams, std::vector<std::string>& allow) const {
  std::string_view path = r.path.empty() ? std::string_view("/") : std::string_view(r.path);
  if (const Entry* e = literal(r, path)) return e;
  auto segs = splitPath(path);
  bool trailingSlash = !segs.empty() && segs.back().empty();
  const Entry* found = nullptr;
  std::vector<int> bestRank, rank;
  std::vector<Header> params;
  for (size_t at : candidates(segs.size())) {
    const Entry& e = routes_[at];
    if (!match(e, segs, trailingSlash, rank, params)) continue;
    bool methodOK = e.method == r.method || (e.method == "GET" && r.method == "HEAD");
    if (!methodOK) {
      allow.push_back(e.method);
      if (e.method == "GET") allow.push_back("HEAD");
      continue;
    }
    if (!found || rank > bestRank) {
      found = &e;
      bestRank = rank;
      bestParams = params;
    }
  }
  return found;
}

const Route* Mux::Find(const Request& r) const {
  std::vector<Header> params;
  std::vector<std::string> allow;
  const Entry* e = best(r, params, allow);
  return e ? &e->route : nullptr;
}

std::vector<const Route*> Mux::All() const {
  std::vector<const Route*> out;
  for (const auto& e : routes_) out.push_back(&e.route);
  return out;
}

Response Mux::Serve(Request& r) const {
  std::vector<Header> params;
  std::vector<std::string> allow;
  const Entry* e = best(r, params, allow);
  if (!e) {
    if (allow.empty()) return plainText(404, "404 page not found");
    std::sort(allow.begin(), allow.end());
    allow.erase(std::unique(allow.begin(), allow.end()), allow.end());
    std::string list;
    for (const auto& m : allow) list += (list.empty() ? "" : ", ") + m;
    Response w = plainText(405, "Method Not Allowed");
    w.set("Allow", list);
    return w;
  }
  for (auto& p : params) r.params.push_back(std::move(p));
  return e->route.handler(r);
}

}  // namespace brimvex::http
