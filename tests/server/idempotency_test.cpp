/*
 * Exercises the wrapper that lets a request be sent twice without being carried out twice. A test
 * wraps a small handler, sends requests through it and compares the number of runs with the
 * answers that came back. The wrapper holds a lock on the key while it looks the key up, and then
 * replays a stored answer, refuses, rebuilds an answer from the recorded resource, or runs the
 * handler and stores what it said. The fixture's store and locks are shared by the handlers of one
 * test, so wrapping again keeps the stored keys. The last test checks the conflict envelope on its
 * own.
 */
#include "http/answers.h"
#include "server/idempotency.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/log.h"
#include "db/idempotency.h"
#include "testkit/testkit.h"

namespace brimvex::server {
namespace {

using nlohmann::json;

// Collects log lines for the life of the object.
struct LogCapture {
  std::vector<std::string> lines;
  LogCapture() {
    base::SetLogOutput([this](std::string_view l) { lines.emplace_back(l); });
  }
  // Must run before lines goes away: the installed function writes into this object.
  ~LogCapture() { base::SetLogOutput({}); }
};

struct IdempotencyWrapperTest : ::testing::Test {
  testkit::TestStore ts;
  IdemLocks locks;
  std::atomic<int> runs{0};
  // Counting reads status and body when it runs, not when it is wrapped, so a test can change them
  // between two requests.
  int status = 201;
  std::string body = "{\"id\":41}\n";

  std::vector<int64_t> rebuilt;  // the resource ids the replay was asked to answer from

  static int64_t CallerOf(const http::Request& r) {
    std::string s = r.header("X-Test-Caller");
    return s.empty() ? int64_t(0) : int64_t(std::stoll(s));
  }
  // The member id travels in a test header, as the session would give it.
  http::Handler Wrap(http::Handler next) {
    return withIdempotency(locks, *ts, CallerOf, std::move(next), [this](http::Request&, int64_t id) {
      rebuilt.push_back(id);
      http::Response r;
      r.status = 201;
      r.body = "{\"rebuilt\":" + std::to_string(id) + "}\n";
      return r;
    });
  }
  // A handler whose change records the key it was handed with bill 41, as the bill operations do.
  http::Handler Claiming(std::function<http::Response()> after) {
    // The wrapper puts the key in a request param, and the claim is written in a transaction as
    // part of the change. after() runs once that has committed, so a throw there leaves a change
    // on record with no answer. It is captured by value because the handler outlives this call.
    return Wrap([this, after](http::Request& r) {
      ++runs;
      db::IdemClaim claim{r.param(http::kIdemKeyParam), CallerOf(r), r.method, r.path};
      ts->Write([&](db::Tx& tx) { db::claimTx(tx, claim, 41); });
      return after();
    });
  }
  http::Handler Counting() {
    return Wrap([this](http::Request&) {
      ++runs;
      http::Response r;
      r.status = status;
      r.set("Content-Type", "application/json; charset=utf-8");
      r.body = body;
      return r;
    });
  }
  static http::Request Req(const std::string& key, int64_t staff = 3, const std::string& path = "/api/orders") {
    http::Request r;
    r.method = "POST";
    r.path = path;
    r.target = path;
    if (!key.empty()) r.headers.push_back({"Idempotency-Key", key});
    r.headers.push_back({"X-Test-Caller", std::to_string(staff)});
    return r;
  }
  static std::string Code(const http::Response& r) { return json::parse(r.body).value("error", ""); }
  static std::string Message(const http::Response& r) { return json::parse(r.body).value("message", ""); }
};

TEST_F(IdempotencyWrapperTest, WithoutKeyRunsEveryTimeAndStoresNothing) {
  http::Handler h = Counting();
  http::Request a = Req(""), b = Req("");
  h(a);
  http::Response r = h(b);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(r.header("Idempotent-Replayed"), "");
  EXPECT_EQ(ts->Read([](db::Reader& q) { return q.QueryInt("SELECT COUNT(*) FROM idempotency_keys"); }), 0);
}

TEST_F(IdempotencyWrapperTest, BadKeyIsRefusedBeforeTheHandler) {
  http::Handler h = Counting();
  // Two keys fail on length, at 7 and 101 characters; the other two have 9 and fail on the dot and
  // the space.
  for (std::string key : {std::string(7, 'a'), std::string(101, 'a'), std::string("abcd.efgh"), std::string("abcd efgh")}) {
    http::Request r = Req(key);
    http::Response res = h(r);
    EXPECT_EQ(res.status, 400) << key;
    EXPECT_EQ(Code(res), "bad_idempotency_key");
    EXPECT_EQ(Message(res), "Idempotency-Key không hợp lệ");
  }
  EXPECT_EQ(runs, 0);
}

TEST_F(IdempotencyWrapperTest, RepeatReplaysTheFirstAnswerByteForByte) {
  body = std::string("{\"id\":41,\"n\":\"Bàn 4\"}\n");
  http::Handler h = Counting();
  http::Request first = Req("order-0001");
  http::Response a = h(first);
  EXPECT_EQ(a.header("Idempotent-Replayed"), "");
  body = "{\"id\":42}\n";  // a second run would answer differently
  http::Request again = Req("order-0001");
  http::Response b = h(again);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(b.status, 201);
  EXPECT_EQ(b.body, a.body);
  EXPECT_EQ(b.header("Idempotent-Replayed"), "true");
  EXPECT_EQ(b.header("Content-Type"), "application/json; charset=utf-8");
  // The lock entry goes away with its last user, so the table does not grow with every key ever
  // sent.
  EXPECT_EQ(locks.Size(), 0u);
}

TEST_F(IdempotencyWrapperTest, AnotherMemberGetsConflictEvenForAStoredFailure) {
  // The stored answer is a 409 too, so the status cannot tell a replay from the refusal; the error
  // code and the missing replay header do.
  status = 409;
  body = R"({"error":"table_busy","message":"Bàn này đang có hoá đơn"})";
  http::Handler h = Counting();
  http::Request mine = Req("order-0002", 3);
  h(mine);
  http::Request theirs = Req("order-0002", 4);
  http::Response res = h(theirs);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(res.status, 409);
  EXPECT_EQ(Code(res), "idempotency_conflict");
  EXPECT_EQ(Message(res), "Mã yêu cầu này thuộc về nhân viên khác");
  EXPECT_EQ(res.header("Idempotent-Replayed"), "");
}

TEST_F(IdempotencyWrapperTest, SameKeyOnAnotherRouteOrBillIsRefusedNotReplayed) {
  http::Handler h = Counting();
  http::Request items = Req("order-0003", 3, "/api/orders/7/items");
  h(items);
  // The same member sends all three, so only the path differs: another bill, another action on
  // bill 7, and the route without a bill.
  for (std::string path : {"/api/orders/8/items", "/api/orders/7/send", "/api/orders"}) {
    http::Request other = Req("order-0003", 3, path);
    http::Response res = h(other);
    EXPECT_EQ(res.status, 422) << path;
    EXPECT_EQ(Code(res), "idempotency_key_reused");
    EXPECT_EQ(Message(res), "Mã chống gửi trùng đã dùng cho yêu cầu khác");
    EXPECT_EQ(res.header("Idempotent-Replayed"), "");
  }
  EXPECT_EQ(runs, 1);
  // The first route still replays its own answer.
  http::Request again = Req("order-0003", 3, "/api/orders/7/items");
  EXPECT_EQ(h(again).header("Idempotent-Replayed"), "true");
  EXPECT_EQ(runs, 1);
}

TEST_F(IdempotencyWrapperTest, RetryableAnswersAreNotStored) {
  for (int s : {401, 403, 429, 500, 503}) {
    status = s;
    runs = 0;
    http::Handler h = Counting();
    std::string key = "retry-" + std::to_string(s);
    http::Request a = Req(key), b = Req(key);
    h(a);
    http::Response res = h(b);
    EXPECT_EQ(runs, 2) << s;
    EXPECT_EQ(res.header("Idempotent-Replayed"), "") << s;
  }
  // After a refused attempt the same key runs and is then kept.
  status = 201;
  runs = 0;
  http::Handler h = Counting();
  // The key was sent twice in the 403 round above. The first request here runs, which shows
  // nothing was kept from those, and the second replays its 201.
  http::Request a = Req("retry-403"), b = Req("retry-403");
  h(a);
  EXPECT_EQ(h(b).header("Idempotent-Replayed"), "true");
  EXPECT_EQ(runs, 1);
}

TEST_F(IdempotencyWrapperTest, HandlerFailureReleasesTheKeyAndStoresNothing) {
  http::Handler h = Wrap([this](http::Request&) -> http::Response {
    ++runs;
    throw std::runtime_error("boom");
  });
  http::Request a = Req("order-0004");
  EXPECT_THROW(h(a), std::runtime_error);
  // The lock must be let go on a throw as well, or the next request with this key would wait on
  // it.
  EXPECT_EQ(locks.Size(), 0u);
  http::Request b = Req("order-0004");
  EXPECT_THROW(h(b), std::runtime_error);
  EXPECT_EQ(runs, 2);
}

TEST_F(IdempotencyWrapperTest, LookupFailureAnswersInternalAndDoesNotRun) {
  // With the table gone the wrapper cannot know whether the key was used, so it answers 500 rather
  // than risk a second run.
  ts->Write([](db::Tx& q) { q.Exec("DROP TABLE idempotency_keys"); });
  LogCapture log;
  http::Handler h = Counting();
  http::Request r = Req("order-0005");
  http::Response res = h(r);
  EXPECT_EQ(res.status, 500);
  EXPECT_EQ(Code(res), "internal");
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("api error: "), std::string::npos) << log.lines[0];
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(locks.Size(), 0u);
}

TEST_F(IdempotencyWrapperTest, StoreFailureIsLoggedAndTheAnswerStands) {
  // The trigger lets the lookup work and fails only the insert that stores the answer. The handler
  // has run by then, so the caller still gets the 201 and the trouble goes to the log.
  ts->Write([](db::Tx& q) {
    q.ExecScript(
        "CREATE TRIGGER no_keys BEFORE INSERT ON idempotency_keys BEGIN SELECT RAISE(ABORT, 'disk says no'); END");
  });
  LogCapture log;
  auto& lines = log.lines;
  http::Handler h = Counting();
  http::Request a = Req("order-0006"), b = Req("order-0006");
  http::Response first = h(a);
  http::Response second = h(b);
  EXPECT_EQ(first.status, 201);
  EXPECT_EQ(first.body, body);
  EXPECT_EQ(runs, 2);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find("idempotency: store order-0006: "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("disk says no"), std::string::npos) << lines[0];
}

TEST_F(IdempotencyWrapperTest, ACommittedChangeWithoutItsAnswerIsAnsweredFromWhatItMadeNeverRunAgain) {
  // The handler fails after its change committed (as a crash between the commit and the answer).
  http::Handler failing = Claiming([]() -> http::Response { throw std::runtime_error("gone after the commit"); });
  http::Request a = Req("order-0009");
  EXPECT_THROW(failing(a), std::runtime_error);
  http::Request again = Req("order-0009");
  http::Response r = failing(again);
  // The claim on bill 41 was committed before the throw, so the retry finds it, skips the handler
  // and asks the replay callback to answer from id 41.
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(r.status, 201);
  EXPECT_EQ(r.body, "{\"rebuilt\":41}\n");
  EXPECT_EQ(r.header("Idempotent-Replayed"), "true");
  // The rebuilt answer is kept: later replays give the same bytes without rebuilding.
  http::Request third = Req("order-0009");
  EXPECT_EQ(failing(third).body, r.body);
  EXPECT_EQ(rebuilt, std::vector<int64_t>{41});
  // The key stays the member's own.
  http::Request theirs = Req("order-0009", 4);
  EXPECT_EQ(Code(failing(theirs)), "idempotency_conflict");

  // The answer is formed but cannot be stored (a full disk after the commit).
  ts.Sql("CREATE TRIGGER no_answers BEFORE UPDATE ON idempotency_keys BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  // The trigger blocks only updates, so the claim's insert still goes in and the step that adds
  // the answer to that row fails.
  LogCapture log;
  http::Handler answering = Claiming([this] {
    http::Response ok;
    ok.status = 201;
    ok.body = body;
    return ok;
  });
  http::Request b = Req("order-0010");
  EXPECT_EQ(answering(b).body, body);
  http::Request retry = Req("order-0010");
  http::Response replay = answering(retry);
  // Counted over both halves: one run for order-0009 and one for order-0010, so the retry did not
  // run the handler.
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(replay.body, "{\"rebuilt\":41}\n");
  EXPECT_EQ(rebuilt.size(), 2u);
  ASSERT_FALSE(log.lines.empty());
  EXPECT_NE(log.lines[0].find("idempotency: store order-0010: "), std::string::npos) << log.lines[0];
}

// A change that kept its answer in its own transaction takes the key back from the request; the
// wrapper then writes nothing after it, and the replay is the answer the change kept.
TEST_F(IdempotencyWrapperTest, AnAnswerKeptByTheChangeCostsNoSecondCommit) {
  for (bool takesKeyBack : {true, false}) {
    std::string key = takesKeyBack ? "order-kept-in-tx" : "order-kept-after";
    http::Handler h = Wrap([&](http::Request& r) {
      ++runs;
      db::IdemClaim claim{r.param(http::kIdemKeyParam), CallerOf(r), r.method, r.path};
      ts->Write([&](db::Tx& tx) {
        db::claimTx(tx, claim, 41);
        // Fills in the answer within the transaction that makes the claim, so both commit or
        // neither does.
        if (takesKeyBack) tx.Exec("UPDATE idempotency_keys SET status=201, body=? WHERE key=?", body, claim.key);
      });
      // Removing the param is the signal to the wrapper that no answer needs storing. The claim
      // above reads the key from it, so this has to come afterwards.
      if (takesKeyBack) std::erase_if(r.params, [](const http::Header& p) { return p.name == http::kIdemKeyParam; });
      http::Response ok;
      ok.status = 201;
      ok.body = body;
      return ok;
    });
    uint64_t before = ts->Generation();
    http::Request first = Req(key);
    EXPECT_EQ(h(first).body, body);
    // Generation grows by one per commit: the change alone is 1, and the change followed by the
    // wrapper's own store is 2.
    EXPECT_EQ(ts->Generation(), before + (takesKeyBack ? 1 : 2)) << key;
    http::Request again = Req(key);
    http::Response replay = h(again);
    EXPECT_EQ(replay.body, body) << key;
    EXPECT_EQ(replay.header("Idempotent-Replayed"), "true") << key;
  }
  EXPECT_EQ(runs, 2);
  EXPECT_TRUE(rebuilt.empty());
}

TEST_F(IdempotencyWrapperTest, ConcurrentRequestsWithOneKeyRunTheHandlerOnce) {
  constexpr int kRequests = 6;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> entered;
  http::Handler h = Wrap([&](http::Request&) {
    if (++runs == 1) entered.set_value();
    released.wait();
    http::Response r;
    r.status = 201;
    r.body = "{\"id\":9}\n";
    return r;
  });

  std::vector<std::future<http::Response>> answers;
  // A thread of its own is required: a deferred call would start only at get(), and the wait on
  // the next line would never end.
  answers.push_back(std::async(std::launch::async, [&] { http::Request r = Req("order-0007"); return h(r); }));
  entered.get_future().wait();
  for (int i = 1; i < kRequests; ++i)
    answers.push_back(std::async(std::launch::async, [&] { http::Request r = Req("order-0007"); return h(r); }));
  // Every later request is queued on the key before the first one finishes.
  while (locks.Holders("order-0007") < kRequests) std::this_thread::yield();

  // A request with another key does not wait for the held one.
  http::Handler other = Counting();
  http::Request free = Req("order-0008");
  // Called on the test's own thread while order-0007 is still held: were one lock shared by all
  // keys, this would block before release is set.
  EXPECT_EQ(other(free).status, 201);

  release.set_value();
  int replays = 0;
  for (auto& f : answers) {
    http::Response r = f.get();
    EXPECT_EQ(r.status, 201);
    EXPECT_EQ(r.body, "{\"id\":9}\n");
    replays += r.header("Idempotent-Replayed") == "true";
  }
  EXPECT_EQ(replays, kRequests - 1);
  EXPECT_EQ(runs, 2);  // one for order-0007, one for order-0008
  EXPECT_EQ(locks.Size(), 0u);
}

TEST(ConflictJSONTest, ExtraFieldsJoinTheEnvelope) {
  // The extra fields are laid over the envelope, so a message among them replaces the given one,
  // while error and price stand side by side. JSON objects compare here without regard to the
  // order of their keys.
  http::Response r = http::conflictJSON("price_changed", "Giá món đã thay đổi", json{{"price", 45000}, {"message", "khác"}});
  EXPECT_EQ(r.status, 409);
  EXPECT_EQ(r.header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(json::parse(r.body), (json{{"error", "price_changed"}, {"message", "khác"}, {"price", 45000}}));
}

}  // namespace
}  // namespace brimvex::server
