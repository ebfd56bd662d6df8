// Kiosk exit tokens and the service worker.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "features/webapp/webapp.h"
#include "testkit/signin_fixture.h"

namespace brimvex::webapp {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testkit::Reply;
using testkit::SigninServer;

TEST(KioskTokens, SingleUseWithinSixtySeconds) {
  kioskTokens k;
  // Any fixed instant would do: issue and redeem take the time as an argument, so the test never
  // waits.
  auto t0 = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
  std::string a = k.issue(t0);
  // 48 hex digits spell 24 bytes.
  EXPECT_EQ(a.size(), 48u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_TRUE(k.redeem(a, t0 + 60s));  // the last second still counts
  // Same instant as the successful call, so only the earlier use can be the reason for the
  // refusal.
  EXPECT_FALSE(k.redeem(a, t0 + 60s));

  std::string b = k.issue(t0);
  // One second past the limit. The attempt still consumes the token, which is why the next call
  // fails although its time, t0, would be early enough.
  EXPECT_FALSE(k.redeem(b, t0 + 61s));
  EXPECT_FALSE(k.redeem(b, t0));  // the late attempt used it up
  EXPECT_FALSE(k.redeem("", t0));
  EXPECT_FALSE(k.redeem(std::string(129, 'a'), t0));
  // The published SHA-256 test value for "abc": it pins kioskHash to the plain, unsalted digest in
  // lower-case hex.
  EXPECT_EQ(kioskHash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(KioskExit, OwnerPINGivesATokenTheWindowRedeemsOnce) {
  SigninServer s;
  s.addStaff("Chủ", "owner", "246813");
  s.addStaff("Thu", "cashier", "5821");

  // A PIN of spaces counts as none given and gets its own message, apart from the one for a wrong
  // PIN.
  Reply empty = s.call("POST", "/api/kiosk/exit", {{"pin", " "}});
  EXPECT_EQ(empty.status, 403);
  EXPECT_EQ(empty.message(), "Cần mã PIN chủ quán");
  // A real staff PIN, but not the owner's. With the blank one this makes two refusals, fewer than
  // the five that bring the lock in the next test, so the owner's PIN still gets through.
  Reply cashierPIN = s.call("POST", "/api/kiosk/exit", {{"pin", "5821"}});
  EXPECT_EQ(cashierPIN.status, 403);
  EXPECT_EQ(cashierPIN.error(), "owner_pin_required");
  EXPECT_EQ(cashierPIN.message(), "Sai mã PIN chủ quán");

  Reply ok = s.call("POST", "/api/kiosk/exit", {{"pin", "246813"}});
  ASSERT_EQ(ok.status, 200) << ok.body;
  EXPECT_EQ(ok.json()["expires_in"], 60);
  std::string token = ok.json()["token"];
  // One row after three attempts: the refusals wrote no kiosk_exit entry.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM audit_log WHERE action = 'kiosk_exit'"), 1);

  // Spaces around the token are ignored, so it is redeemed here and the clean copy sent next is
  // already a second use.
  EXPECT_EQ(s.call("POST", "/api/kiosk/redeem", {{"token", " " + token + " "}}).json(), json({{"ok", true}}));
  Reply again = s.call("POST", "/api/kiosk/redeem", {{"token", token}});
  EXPECT_EQ(again.status, 403);
  EXPECT_EQ(again.error(), "bad_token");
  EXPECT_EQ(again.message(), "Mã thoát không hợp lệ hoặc đã hết hạn");

  // A fresh token that is never redeemed in time, so its age alone explains the 403 once the clock
  // has moved 61 seconds.
  std::string late = s.call("POST", "/api/kiosk/exit", {{"pin", "246813"}}).json()["token"];
  s.clock.advance(61s);
  EXPECT_EQ(s.call("POST", "/api/kiosk/redeem", {{"token", late}}).status, 403);
  EXPECT_EQ(s.call("POST", "/api/kiosk/redeem", {{"token", std::string(129, 'a')}}).status, 403);
}

TEST(KioskExit, FiveWrongPINsLockTheKioskKey) {
  SigninServer s;
  s.addStaff("Chủ", "owner", "246813");
  // The fifth wrong PIN is still answered 403; the lock shows from the sixth request on.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(s.call("POST", "/api/kiosk/exit", {{"pin", "111111"}}).status, 403);
  // The right PIN is refused as well, so the lock takes precedence over a correct entry.
  Reply locked = s.call("POST", "/api/kiosk/exit", {{"pin", "246813"}});
  EXPECT_EQ(locked.status, 429);
  EXPECT_EQ(locked.message(), "Nhập sai PIN quá nhiều lần, thử lại sau 60 giây");
  // Moves the fixture's clock past the 60 seconds named in the message, without a real wait.
  s.clock.advance(61s);
  EXPECT_EQ(s.call("POST", "/api/kiosk/exit", {{"pin", "246813"}}).status, 200);
}

TEST(ServiceWorker, CacheNameFollowsVersionAndFiles) {
  // `other` differs from `one` by a single byte of content and must change the hash; `reordered`
  // holds the same files in another order and must not.
  std::vector<base::EmbeddedFile> one{{"app.js", "a"}, {"style.css", "b"}};
  std::vector<base::EmbeddedFile> other{{"app.js", "a"}, {"style.css", "c"}};
  std::vector<base::EmbeddedFile> reordered{{"style.css", "b"}, {"app.js", "a"}};
  std::string h = uiHashOf(one);
  EXPECT_EQ(h.size(), 10u);
  EXPECT_NE(h, uiHashOf(other));
  EXPECT_EQ(h, uiHashOf(reordered));
  // The space and the plus each become an underscore while dots stay: "1.2 beta+x" turns into
  // "1.2_beta_x".
  EXPECT_EQ(swCacheNameFor("1.2 beta+x", "abc"), "brimvex-1.2_beta_x-abc");

  SigninServer s;
  Reply sw = s.call("GET", "/sw.js");
  ASSERT_EQ(sw.status, 200);
  EXPECT_NE(sw.head.find("Content-Type: text/javascript; charset=utf-8"), std::string::npos);
  EXPECT_NE(sw.head.find("Cache-Control: no-cache"), std::string::npos);
  std::string name = swCacheName("1.2.3");  // the test server's version
  EXPECT_EQ(name, "brimvex-1.2.3-" + uiHash());
  EXPECT_NE(sw.body.find("const CACHE = '" + name + "';"), std::string::npos);
  // No placeholder with this prefix may survive in the script that is served.
  EXPECT_EQ(sw.body.find("__BRIMVEX_"), std::string::npos);
  // The offline fallback answers the browser's own error response.
  EXPECT_NE(sw.body.find("if (!navigate) return Response.error();"), std::string::npos);
  EXPECT_EQ(sw.body.find("::"), std::string::npos);
  EXPECT_NE(sw.body.find("\"/app.js\""), std::string::npos);
  // Every style sheet the page links is in the offline shell.
  const base::EmbeddedFile* index = webFile("index.html");
  ASSERT_NE(index, nullptr);
  std::string_view html = index->data;
  constexpr std::string_view link = "<link rel=\"stylesheet\" href=\"";
  int sheets = 0;
  // Each pass starts searching just behind the previous match, so the loop moves on and ends when
  // no link is left. It finds only tags written exactly like `link`.
  for (size_t at = html.find(link); at != std::string_view::npos; at = html.find(link, at)) {
    at += link.size();
    std::string href(html.substr(at, html.find('"', at) - at));
    EXPECT_NE(sw.body.find("\"" + href + "\""), std::string::npos) << href;
    ++sheets;
  }
  // Guards the loop itself: if the page wrote its links another way, none would be found and the
  // checks inside would pass without running.
  EXPECT_GE(sheets, 5);
}

TEST(StaticFiles, MissingPagesAnswerInVietnamese) {
  SigninServer s;
  // A manual chapter the shop server does not carry points to the online manual.
  Reply chapter = s.call("GET", "/guides/manual/thu-ngan.html");
  EXPECT_EQ(chapter.status, 404);
  EXPECT_NE(chapter.head.find("Content-Type: text/html; charset=utf-8"), std::string::npos);
  EXPECT_NE(chapter.body.find("chỉ có bản trực tuyến"), std::string::npos);
  Reply other = s.call("GET", "/khong-co.html");
  EXPECT_EQ(other.status, 404);
  EXPECT_NE(other.body.find("Không tìm thấy trang này"), std::string::npos);
  // Neither page may fall back to the plain English text.
  for (const Reply* r : {&chapter, &other}) EXPECT_EQ(r->body.find("404 page not found"), std::string::npos);
  // The guides the server carries and the client's files are served; notes for developers are not.
  for (const char* carried : {"/guides/manual/bat-dau.html", "/guides/manual/chu-quan.html"})
    EXPECT_EQ(s.call("GET", carried).status, 200) << carried;
  EXPECT_EQ(s.call("GET", "/README.md").status, 404);
  // The file is absent from the embedded set itself, not merely refused by the route.
  EXPECT_EQ(webFile("README.md"), nullptr);
}

}  // namespace
}  // namespace brimvex::webapp
