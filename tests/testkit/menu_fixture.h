#pragma once
// A served shop for the catalogue routes: a signed-in owner, cashier and waiter, and a live stream
// that records what the routes publish.
#include <gtest/gtest.h>

#include <string>

#include "testkit/signin_fixture.h"

namespace brimvex::testkit {

struct CatalogueShop : SigninServer {
  int64_t owner = addStaff("Lan", "owner", "482913");
  int64_t cashier = addStaff("Bình", "cashier", "2468");
  int64_t waiter = addStaff("An", "waiter", "3857");
  std::string ownerToken = login(owner, "482913").token();
  std::string cashierToken = login(cashier, "2468").token();
  std::string waiterToken = login(waiter, "3857").token();
  CatalogueShop() { record(); }

  Reply owned(const std::string& method, const std::string& path, const nlohmann::json& body = nullptr) {
    return call(method, path, body, ownerToken);
  }
  // The id of a successful save, which answers 200 {ok, id}; -1 (and a failure) otherwise.
  int64_t saveOK(const std::string& method, const std::string& path, const nlohmann::json& body) {
    Reply r = owned(method, path, body);
    EXPECT_EQ(r.status, 200) << method << " " << path << ": " << r.body;
    if (r.status != 200 || r.json().value("ok", false) != true) return -1;
    return r.json().value("id", int64_t(-1));
  }
  nlohmann::json tillMenu(const std::string& token = "") {
    return call("GET", "/api/menu", nullptr, token.empty() ? waiterToken : token).json();
  }
};

}  // namespace brimvex::testkit
