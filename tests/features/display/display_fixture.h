/*
 * Starts a server with a waiter, a cashier and one dish, and plays both sides of a customer
 * display: staff calls go out with a session token, display calls with the display's own cookie. A
 * display first says hello and gets a token and a code; the cashier then sends that code with a
 * till id, and from there the token can read what the till shows. Bills are opened by the waiter,
 * while pairing and till state go through the cashier.
 */
#pragma once
// A served shop with a cashier, a waiter and one dish, and the calls of a customer display.
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "features/settings/settings.h"
#include "testkit/raw_http.h"
#include "testkit/signin_fixture.h"

namespace brimvex::display {

using nlohmann::json;
using testkit::Reply;

// Two different ids in the accepted format, so a test can check that what happens to one till
// leaves the other alone.
inline constexpr const char* kTill = "till-0123456789abcdef01234567";
inline constexpr const char* kOtherTill = "till-fedcba9876543210fedcba98";

struct DisplayShop : testkit::SigninServer {
  std::string waiter, cashier;
  DisplayShop() {
    waiter = login(addStaff("An", "waiter", "3857"), "3857").token();
    cashier = login(addStaff("Minh", "cashier", "2749"), "2749").token();
    st->Write([](db::Tx& tx) {
      tx.ExecScript(
          "INSERT INTO categories(id, name, station) VALUES(1, 'Đồ uống', 'bar');"
          "INSERT INTO items(id, category_id, name, price) VALUES(1, 1, 'Cà phê sữa', 25000);");
    });
  }
  // A takeaway bill with qty cups of coffee.
  int64_t bill(int64_t qty) {
    int64_t id = call("POST", "/api/orders", json::object(), waiter).json()["id"];
    addCups(id, qty);
    return id;
  }
  // The answer is not checked here, so a refused item shows up only in what the test looks at
  // later.
  void addCups(int64_t id, int64_t qty) {
    call("POST", "/api/orders/" + std::to_string(id) + "/items", {{"item_id", 1}, {"qty", qty}}, waiter);
  }
  // Written straight into the settings, without a route or a signed-in owner.
  void bank() {
    settings::setSetting(*st, "bank_bin", "970436");
    settings::setSetting(*st, "bank_account", "0123456789");
    settings::setSetting(*st, "account_name", "NGUYEN VAN AN");
  }

  // A display request carrying the display's token (none when empty), from `from` when given.
  Reply screen(const std::string& method, const std::string& path, const std::string& token,
               const std::string& from = "") {
    // The cookie is written by hand as a raw header, so the line must end with CRLF or it would
    // run into what follows.
    testkit::RequestExtra extra;
    if (!token.empty()) extra.headers = "Cookie: brimvex_display=" + token + "\r\n";
    return testkit::httpCall(port(), method, path, "", "", extra, from);
  }
  Reply hello(const std::string& token = "", const std::string& from = "") {
    return screen("POST", "/api/display/screen/hello", token, from);
  }
  // Returns the token from a Set-Cookie answer, or an empty string if none was set, as when a
  // waiting display says hello again. 16 is the length of "brimvex_display=".
  static std::string tokenOf(const Reply& r) {
    std::string c = r.setCookie();
    if (c.rfind("brimvex_display=", 0) != 0) return "";
    return c.substr(16, c.find(';') - 16);
  }
  // A display paired to the till: its token.
  std::string pairedDisplay(const std::string& device = kTill) {
    // Code and token must come from the same hello, since pairing by the code is what makes this
    // token valid.
    Reply h = hello();
    std::string token = tokenOf(h);
    Reply p = call("POST", "/api/display/pair", {{"code", h.json()["code"]}, {"device", device}}, cashier);
    EXPECT_EQ(p.status, 200) << p.body;
    return token;
  }
  Reply state(const json& body) { return call("POST", "/api/display/state", body, cashier); }
  json view(const std::string& token) { return screen("GET", "/api/display/screen/view", token).json(); }

  // Opens a stream and reads its first answer: the greeting, or a refusal.
  std::unique_ptr<testkit::RawClient> stream(const std::string& path, const std::string& cookie,
                                             const std::string& from, std::string& got) {
    // The whole text so far is searched, not just the last piece, because a marker may be split
    // over two reads. An empty read ends the loop, so got may hold no marker. Keep the returned
    // client for as long as the stream is needed.
    auto c = std::make_unique<testkit::RawClient>(port(), from);
    c->Send("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + cookie + "\r\n\r\n");
    got.clear();
    while (got.find("event: hello") == std::string::npos && got.find("too_many_streams") == std::string::npos &&
           got.find("unpaired") == std::string::npos) {
      std::string more = c->ReadSome();
      if (more.empty()) break;
      got += more;
    }
    return c;
  }
};

}  // namespace brimvex::display
