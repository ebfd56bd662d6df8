/*
 * Checks the URL helpers and the curl-backed client, from plain text handling up to whole
 * exchanges. The helpers are pure functions, so their tests compare them with literal results. The
 * client tests start a FakeHTTP, tell it what to answer, send one request and then look at both
 * the response and what the server recorded. Tests of requests that get no answer go through
 * failure(), which reduces the thrown HttpError to its kind.
 */
#include "platform/http_client.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "testkit/fake_http.h"

namespace brimvex::platform {
namespace {

TEST(FormEncode, SortsKeysAndEscapesLikeAQueryString) {
  EXPECT_EQ(FormEncode({{"transactionUuid", "BVEX-A 01"}, {"supplierTaxCode", "0101234567-001"}}),
            "supplierTaxCode=0101234567-001&transactionUuid=BVEX-A+01");
  // The letter "ỷ" is three UTF-8 bytes, E1 BB B7, and each is escaped on its own. A space becomes
  // "+", so a real "+" has to become %2B or the two could not be told apart.
  EXPECT_EQ(FormEncode({{"r", "Huỷ: a/b&c=d+e~_."}}), "r=Hu%E1%BB%B7%3A+a%2Fb%26c%3Dd%2Be~_.");
  EXPECT_EQ(FormEncode({}), "");
}

TEST(EscapePathSegment, KeepsTheSegmentOneSegment) {
  EXPECT_EQ(EscapePathSegment("0101234567-001"), "0101234567-001");
  // In a path "+" is a literal plus, so the space must be %20 here, unlike in FormEncode. An
  // unescaped "/" would start a new segment, and "?" or "#" would end the path.
  EXPECT_EQ(EscapePathSegment("a/b?c#d%e f"), "a%2Fb%3Fc%23d%25e%20f");
  EXPECT_EQ(EscapePathSegment("mã"), "m%C3%A3");
}

TEST(CurlClient, SendsTheRequestAsGivenAndReturnsAnyStatus) {
  testkit::FakeHTTP http;
  // The status is deliberately an error code: Do hands it back with its body and throws only when
  // no answer came.
  http.on("/p", {418, R"({"x":1})"});
  auto hc = NewCurlClient();
  HttpRequest req;
  req.method = "POST";
  req.url = http.url() + "/p?a=1&b=2";
  req.headers = {{"Content-Type", "application/json"}, {"ClientID", "C1"}, {"Cookie", "access_token=t"}};
  req.body = std::string(5000, 'z');  // large enough that a client would otherwise wait for 100-continue
  HttpResponse res = hc->Do(req);
  EXPECT_EQ(res.status, 418);
  EXPECT_EQ(res.body, R"({"x":1})");
  auto seen = http.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/p?a=1&b=2");
  EXPECT_EQ(seen[0].header("ClientID"), "C1");
  EXPECT_EQ(seen[0].header("Cookie"), "access_token=t");
  EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
  EXPECT_EQ(seen[0].header("Expect"), "");
  EXPECT_EQ(seen[0].body, req.body);
}

TEST(CurlClient, KeepsOnlyTheFirstBytesOfALongAnswer) {
  testkit::FakeHTTP http;
  http.on("/big", {200, std::string(100000, 'a')});
  HttpRequest req;
  req.url = http.url() + "/big";
  // The server sends 100,000 bytes against a cap of 1,000. Reaching the cap cuts the body but is
  // no error, so the status is still 200.
  req.max_body = 1000;
  HttpResponse res = NewCurlClient()->Do(req);
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(res.body, std::string(1000, 'a'));
}

// Uses a new client for each call, so no connection carries over between cases. If Do returns
// normally, ADD_FAILURE has already failed the test, and the IO returned afterwards only satisfies
// the signature.
HttpError::Kind failure(const HttpRequest& req) {
  try {
    NewCurlClient()->Do(req);
  } catch (const HttpError& e) {
    return e.kind();
  }
  ADD_FAILURE() << "no error for " << req.url;
  return HttpError::Kind::IO;
}

TEST(CurlClient, NamesWhyARequestGotNoAnswer) {
  HttpRequest req;
  req.url = "ftp://127.0.0.1/x";
  EXPECT_EQ(failure(req), HttpError::Kind::BadURL);
  req.url = "http://[::1";
  EXPECT_EQ(failure(req), HttpError::Kind::BadURL);

  testkit::FakeHTTP http;
  http.on("/drop", {.drop = true});
  req.url = http.url() + "/drop";
  EXPECT_EQ(failure(req), HttpError::Kind::IO);

  // These three are declared before the server because its handler refers to them, and locals are
  // destroyed in reverse order.
  std::mutex mu;
  std::condition_variable cv;
  bool release = false;
  testkit::FakeHTTP slow([&](const testkit::FakeRequest&) -> std::optional<testkit::FakeReply> {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return release; });
    return testkit::FakeReply{200, "late"};
  });
  req.url = slow.url() + "/slow";
  // The handler cannot reply until release is set further down, so these 200 ms are certain to run
  // out first.
  req.timeout = std::chrono::milliseconds(200);
  EXPECT_EQ(failure(req), HttpError::Kind::Timeout);
  {
    std::lock_guard lock(mu);
    // Set under the mutex so the handler cannot miss it between testing the predicate and going to
    // sleep. Without it the handler would wait forever.
    release = true;
  }
  cv.notify_all();
}

TEST(SafeBaseURL, HttpsOrHttpOnThisMachineOnly) {
  EXPECT_TRUE(SafeBaseURL("https://my.sepay.vn"));
  EXPECT_TRUE(SafeBaseURL("http://127.0.0.1:8123"));
  EXPECT_TRUE(SafeBaseURL("http://localhost/x"));
  EXPECT_FALSE(SafeBaseURL("http://my.sepay.vn"));
  // The loopback address is only the beginning of this host name, so a prefix comparison would
  // wrongly accept it.
  EXPECT_FALSE(SafeBaseURL("http://127.0.0.1.evil.example"));
  EXPECT_FALSE(SafeBaseURL("http://localhost.evil.example"));
}

TEST(CheckBaseURL, JudgesTheHostTheRequestWouldReach) {
  struct Case {
    const char* url;
    URLFault want;
  } cases[] = {
      {"http://127.0.0.1:1@192.0.2.1/m", URLFault::kUserInfo},
      {"https://user:pw@my.sepay.vn", URLFault::kUserInfo},
      {"http://127.0.0.1@127.0.0.1/", URLFault::kUserInfo},
      {"https://169.254.169.254/latest/meta-data", URLFault::kLinkLocal},
      {"http://169.254.1.1/", URLFault::kLinkLocal},
      {"https://[fe80::1]/", URLFault::kLinkLocal},
      {"https://[febf::1]:8443/", URLFault::kLinkLocal},
      {"https://[::ffff:169.254.169.254]/", URLFault::kLinkLocal},
      {"http://2130706433/", URLFault::kNone},  // 127.0.0.1 written as one number
      {"http://[::1]:8123/x", URLFault::kNone},
      {"https://[fec0::1]/", URLFault::kNone},
      {"http://192.0.2.1/m", URLFault::kPlainHTTP},
      {"ftp://127.0.0.1/", URLFault::kMalformed},
      {"https://", URLFault::kMalformed},
      {"https://a b.vn/", URLFault::kMalformed},
  };
  for (const auto& c : cases) EXPECT_EQ(int(CheckBaseURL(c.url)), int(c.want)) << c.url;
}

TEST(CurlClient, RefusesAnAddressWithAUserBeforeConnecting) {
  try {
    NewCurlClient()->Do(HttpRequest{.url = "http://127.0.0.1:1@192.0.2.1/m", .timeout = std::chrono::seconds(2)});
    ADD_FAILURE() << "sent";
  } catch (const HttpError& e) {
    EXPECT_EQ(e.kind(), HttpError::Kind::BadURL);
  }
}

}  // namespace
}  // namespace brimvex::platform
