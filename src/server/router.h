#pragma once
// The request multiplexer ("METHOD /path" patterns with {name} segments, "/" subtrees, the most
// specific pattern wins, GET also answers HEAD) and the registrar that gives every route its guard.
#include <string>
#include <string_view>
#include <vector>

#include "server/access.h"
#include "server/http.h"

namespace brimvex::server {

class Mux {
 public:
  // Adds a route; throws std::invalid_argument for a malformed or duplicate pattern.
  void Add(const std::string& pattern, Handler handler);
  // Runs the most specific route for the request (path values go to r.params); 405 with Allow when
  // only other methods match the path, plain 404 when nothing does.
  Response Serve(Request& r) const;

 private:
  struct Route {
    std::string pattern;
    std::string method;
    std::vector<std::string> segments;  // "{name}" for a wildcard, "{$}" for an exact end
    bool subtree = false;               // the path ended in "/": covers everything below
    Handler handler;
  };
  // Whether the route takes the path; rank (larger is more specific) and path values come with a match.
  static bool match(const Route& route, const std::vector<std::string_view>& path, bool trailingSlash,
                    std::vector<int>& rank, std::vector<Header>& params);
  std::vector<Route> routes_;
};

class Server;

// Registers each route with the guard of the level that the access table gives its pattern.
class Router {
 public:
  Router(Server& server, Mux& mux, const AccessTable& table = routeAccess())
      : server_(server), mux_(mux), table_(table) {}
  // Throws std::logic_error "route \"<pattern>\" has no access level in routeAccess" for an unlisted pattern.
  void Handle(const std::string& pattern, Handler handler);

 private:
  Server& server_;
  Mux& mux_;
  const AccessTable& table_;
};

}  // namespace brimvex::server
