#pragma once
// The request multiplexer: "METHOD /path" patterns with {name} segments, "/" subtrees, the most
// specific pattern wins, GET also answers HEAD.
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "http/http.h"
#include "http/route.h"

namespace brimvex::http {

class Mux {
 public:
  // Adds a route; throws std::invalid_argument for a malformed or duplicate pattern.
  void Add(Route route);
  // The route that would serve the request, nullptr when none does.
  const Route* Find(const Request& r) const;
  // Runs the most specific route for the request (path values go to r.params); 405 with Allow when
  // only other methods match the path, plain 404 when nothing does.
  Response Serve(Request& r) const;
  // Every route added, in order.
  std::vector<const Route*> All() const;

 private:
  struct Entry {
    Route route;
    std::string method;
    std::vector<std::string> segments;  // "{name}" for a wildcard, "{$}" for an exact end
    bool subtree = false;               // the path ended in "/": covers everything below
  };
  // Whether the route takes the path; rank (larger is more specific) and path values come with a match.
  static bool match(const Entry& e, const std::vector<std::string_view>& path, bool trailingSlash,
                    std::vector<int>& rank, std::vector<Header>& params);
  // The best entry for the request and its path values; allow collects the methods of other matches.
  const Entry* best(const Request& r, std::vector<Header>& params, std::vector<std::string>& allow) const;
  // The entries that may take a path of that many segments, in the order they were added: the
  // exact routes of that length and every subtree or "{$}" route.
  const std::vector<size_t>& candidates(size_t segments) const;
  // The exact route without path values that names the request's path, if any: no other route
  // can be more specific.
  const Entry* literal(const Request& r, std::string_view path) const;

  struct PathHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::vector<Entry> routes_;
  // Exact routes without path values by their path, in the order they were added.
  std::unordered_map<std::string, std::vector<size_t>, PathHash, std::equal_to<>> literal_;
  std::vector<std::vector<size_t>> by_length_;  // index: segment count
  std::vector<size_t> open_ended_;              // subtree and "{$}" routes, for longer paths
};

}  // namespace brimvex::http
