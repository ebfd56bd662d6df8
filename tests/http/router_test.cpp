// The multiplexer's matching rules and the registrar's access-table check.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "testkit/server_fixture.h"
#include "http/router.h"

namespace brimvex::http {
namespace {

using testkit::makeRequest;

Mux sampleMux() {
  Mux m;
  for (const char* p : {"GET /", "GET /api/", "GET /api/orders/open", "GET /api/orders/{id}", "POST /api/orders/{id}/items",
                        "POST /api/orders/{id}/stations/{station}/done", "GET /api/images/{name}", "PUT /api/settings",
                        "GET /api/settings", "GET /q/{shop}/{name}", "GET /root/{$}"}) {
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

TEST(Mux, MostSpecificPatternWinsAndFillsPathValues) {
  Mux m = sampleMux();
  struct Case {
    const char* method;
    const char* path;
    int status;
    const char* body;
  } cases[] = {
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
  };
  for (const auto& c : cases) {
    Request r = makeRequest(c.method, c.path);
    Response w = m.Serve(r);
    EXPECT_EQ(w.status, c.status) << c.method << " " << c.path;
    EXPECT_EQ(w.body, c.body) << c.method << " " << c.path;
  }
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
