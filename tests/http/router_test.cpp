// The multiplexer's matching rules and the registrar's access-table check.
#include <gtest/gtest.h>

#include <initializer_list>

#include <nlohmann/json.hpp>

#include "testkit/server_fixture.h"
#include "http/router.h"

namespace brimvex::http {
namespace {

using testkit::makeRequest;

// Each route answers with its pattern and the path values it was given.
Mux echoMux(std::initializer_list<const char*> patterns) {
  Mux m;
  for (const char* p : patterns) {
    std::string pattern = p;
    m.Add({pattern, kPublic, [pattern](Request& r) {
      Response w;
      w.body = pattern;
      for (const auto& h : r.params) w.body += " " + h.name + "=" + h.value;
      return w;
    }});
  }
  return m;
}

Mux sampleMux() {
  return echoMux({"GET /", "GET /api/", "GET /api/orders/open", "GET /api/orders/{id}", "POST /api/orders/{id}/items",
                  "POST /api/orders/{id}/stations/{station}/done", "GET /api/images/{name}", "PUT /api/settings",
                  "GET /api/settings", "GET /q/{shop}/{name}", "GET /root/{$}"});
}

struct Case {
  const char* method;
  const char* path;
  int status;
  const char* body;  // checked for a 200
};

void expectServes(const Mux& m, std::initializer_list<Case> cases) {
  for (const auto& c : cases) {
    Request r = makeRequest(c.method, c.path);
    Response w = m.Serve(r);
    EXPECT_EQ(w.status, c.status) << c.method << " " << c.path;
    if (c.status == 200) EXPECT_EQ(w.body, c.body) << c.method << " " << c.path;
  }
}

TEST(Mux, MostSpecificPatternWinsAndFillsPathValues) {
  expectServes(sampleMux(), {
      {"GET", "/api/orders/open", 200, "GET /api/orders/open"},
      {"GET", "/api/orders/42", 200, "GET /api/orders/{id} id=42"},
      {"HEAD", "/api/orders/42", 200, "GET /api/orders/{id} id=42"},
      {"POST", "/api/orders/5/items", 200, "POST /api/orders/{id}/items id=5"},
      {"POST", "/api/orders/5/stations/bar/done", 200, "POST /api/orders/{id}/stations/{station}/done id=5 station=bar"},
      {"GET", "/api/orders/5/nothing", 200, "GET /api/"},
      {"GET", "/api/", 200, "GET /api/"},
      {"GET", "/api/orders/", 200, "GET /api/"},
      {"GET", "/app.js", 200, "GET /"},
      {"GET", "/", 200, "GET /"},
      {"GET", "/fonts/a/b.woff2", 200, "GET /"},
      {"GET", "/q/shop1/index.html", 200, "GET /q/{shop}/{name} shop=shop1 name=index.html"},
      {"GET", "/root/", 200, "GET /root/{$}"},
      {"GET", "/root/x", 200, "GET /"},
      {"PUT", "/api/settings", 200, "PUT /api/settings"},
      {"GET", "/api/settings", 200, "GET /api/settings"},
  });
}

TEST(Mux, WrongMethodIs405WithAllow) {
  Mux m = sampleMux();
  Request r = makeRequest("DELETE", "/api/settings");
  Response w = m.Serve(r);
  EXPECT_EQ(w.status, 405);
  EXPECT_EQ(w.header("Allow"), "GET, HEAD, PUT");
  Request post = makeRequest("POST", "/api/unknown");
  EXPECT_EQ(m.Serve(post).status, 405) << "GET /api/ covers the path for GET only";
}

// The lookup only tries the routes that can take a path of its length: a subtree added after the
// exact routes still covers every length, paths longer than any exact route included, and of two
// equally specific routes the first added wins.
TEST(Mux, RoutesAddedInAnyOrderMatchPathsOfEveryLength) {
  Mux m = echoMux({"GET /a/{x}", "GET /a/{y}", "GET /a/b/c", "GET /a/", "POST /a/b", "GET /z/{$}"});
  expectServes(m, {
      {"GET", "/a/q", 200, "GET /a/{x} x=q"},
      {"GET", "/a/b/c", 200, "GET /a/b/c"},
      {"HEAD", "/a/b/c", 200, "GET /a/b/c"},
      {"POST", "/a/b", 200, "POST /a/b"},
      // The exact route of that path takes another method: the wildcard of the same length serves.
      {"GET", "/a/b", 200, "GET /a/{x} x=b"},
      {"GET", "/a/b/d", 200, "GET /a/"},
      {"GET", "/a/1/2/3/4/5/6/7/8", 200, "GET /a/"},
      {"GET", "/z/", 200, "GET /z/{$}"},
      {"GET", "/z/y", 404, ""},
      {"DELETE", "/a/b", 405, ""},
  });
  Request del = makeRequest("DELETE", "/a/b");
  EXPECT_EQ(m.Serve(del).header("Allow"), "GET, HEAD, POST");
}

TEST(Mux, NothingMatchingIs404AndBadPatternsAreRefused) {
  Mux m;
  m.Add({"GET /api/me", kPublic, [](Request&) { return Response{}; }});
  Request r = makeRequest("GET", "/api/me/");
  EXPECT_EQ(m.Serve(r).status, 404);
  Request empty = makeRequest("GET", "/api//x");
  EXPECT_EQ(m.Serve(empty).status, 404);
  EXPECT_THROW(m.Add({"GET /api/me", kPublic, [](Request&) { return Response{}; }}), std::invalid_argument);
  EXPECT_THROW(m.Add({"/api/x", kPublic, [](Request&) { return Response{}; }}), std::invalid_argument);
}

}  // namespace
}  // namespace brimvex::http
