// What a hostile client cannot do to the transport: smuggle a request past the framing, leave it
// guessing which Host counts, crash it with a trailer, hold every connection, or fill its memory
// with bodies. Real loopback sockets; 127.0.0.x addresses stand for separate devices.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "http/http.h"
#include "transport_kit.h"

namespace brimvex::http {
namespace {

using namespace std::chrono_literals;

// Records what reached the handler.
struct Seen {
  // The handler adds from the server's threads while the test thread takes.
  std::mutex mu;
  std::vector<std::string> requests;  // "path|Host|body"
  void add(const Request& r) {
    std::lock_guard l(mu);
    requests.push_back(r.path + "|" + r.header("Host") + "|" + r.body);
  }
  // Empties the record as it returns it, so each check sees only the requests since the previous
  // one.
  std::vector<std::string> take() {
    std::lock_guard l(mu);
    return std::exchange(requests, {});
  }
};

// The handler keeps a reference, so a Seen must outlive its server. The tests declare it before
// Running, which is therefore destroyed first and joins its thread.
Handler recording(Seen& seen) {
  return [&seen](Request& r) {
    seen.add(r);
    Response res;
    res.body = "ok " + r.path;
    return res;
  };
}

TEST(HttpFraming, MalformedRequestsAreRefusedWith400AndNeverReachTheHandler) {
  Seen seen;
  Running s(recording(seen));
  // Sent right behind a bad request. If the server misjudged where that one ends, this would be
  // read as a request of its own and show up in the record.
  const std::string smuggled = "GET /smuggled HTTP/1.1\r\nHost: t\r\n\r\n";
  const std::string bigTrailer = "X-T: " + std::string(64 * 1024, 'a') + "\r\n";
  // Each trailer is 40 KiB, smaller than the single one above; only their sum of 80 KiB is too
  // much, so the limit has to count all trailers together.
  const std::string twoTrailers = "X-A: " + std::string(40 * 1024, 'a') + "\r\nX-B: " + std::string(40 * 1024, 'b') + "\r\n";
  struct Case {
    const char* name;
    std::string request;
  } cases[] = {
      {"coding other than chunked", "POST /x HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: gzip\r\n\r\n" + smuggled},
      {"chunked not last", "POST /x HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked, gzip\r\n\r\n0\r\n\r\n" + smuggled},
      {"coding with a length", "POST /x HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: identity\r\nContent-Length: 4\r\n\r\nabcd"},
      {"empty coding", "POST /x HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: \r\n\r\n" + smuggled},
      {"two Host headers", "GET /x HTTP/1.1\r\nHost: pos\r\nHost: evil.example\r\n\r\n"},
      {"two Origin headers", "POST /x HTTP/1.1\r\nHost: t\r\nOrigin: http://t\r\nOrigin: http://evil\r\nContent-Length: 0\r\n\r\n"},
      {"user in an absolute target", "GET http://pos@evil.example/x HTTP/1.1\r\nHost: pos\r\n\r\n"},
      {"absolute target without host", "GET http:///x HTTP/1.1\r\nHost: pos\r\n\r\n"},
      {"trailer of 64 KiB", "POST /x HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n" + bigTrailer + "\r\n"},
      {"trailers over the head limit",
       "POST /x HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n" + twoTrailers + "\r\n"},
      {"chunk extension over the head limit",
       "POST /x HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n3;e=" + std::string(70 * 1024, 'e') + "\r\nabc\r\n0\r\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Client cl(s.port());
    // The server may answer and close before the long requests are fully written, so a failed send
    // is no error here.
    cl.TrySend(c.request);
    Answer a = cl.Read();
    EXPECT_EQ(a.status, 400);
    EXPECT_EQ(a.body.rfind("bad request: ", 0), 0u) << a.body;
    // After a framing error nobody can tell where the next request starts, so the connection has
    // to end.
    EXPECT_TRUE(cl.AtEnd());
  }
  // Checked once after all cases, which is enough because a single request that got through would
  // stay in the record.
  EXPECT_EQ(seen.take(), std::vector<std::string>{});
}

// The counterpart of the refusals above. Codings other than the final chunked are not decoded: the
// handler gets "abc" as it was sent. With an absolute target, the target's host replaces the Host
// header, and an empty path becomes "/".
TEST(HttpFraming, WellFormedVariantsAreRead) {
  Seen seen;
  Running s(recording(seen));
  struct Case {
    const char* name;
    std::string request;
    std::string seen;
  } cases[] = {
      {"chunked last", "POST /x HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: gzip, chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", "/x|t|abc"},
      {"codings over two headers",
       "POST /x HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nz\r\n0\r\n\r\n", "/x|t|z"},
      {"a small trailer", "POST /x HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nhi\r\n0\r\nX-Sum: 1\r\n\r\n", "/x|t|hi"},
      {"absolute target names the host", "GET http://shop.local:8080/api/a?b=1 HTTP/1.1\r\nHost: evil.example\r\n\r\n",
       "/api/a|shop.local:8080|"},
      {"absolute target without path", "GET https://pos HTTP/1.1\r\n\r\n", "/|pos|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Client cl(s.port());
    cl.Send(c.request);
    EXPECT_EQ(cl.Read().status, 200);
    // The handler records before it returns, so once the answer has been read the entry is there.
    EXPECT_EQ(seen.take(), std::vector<std::string>{c.seen});
  }
}

// The limits tests run one pool thread, so the server sees the clients' steps in their order.
HttpOptions limits(size_t max, size_t reserved, size_t per_ip) {
  HttpOptions o;
  o.threads = 1;
  o.max_connections = max;
  // Part of the maximum, not added to it: limits(5, 2, 8) leaves 5 - 2 = 3 places for untrusted
  // connections.
  o.reserved_connections = reserved;
  o.max_connections_per_ip = per_ip;
  // Trust is decided from the request head alone; in these tests the X-Signed header plays the
  // signed-in device.
  o.trusted = [](const Request& head) { return head.header("X-Signed") == "1"; };
  return o;
}

// One request and its answer; the connection then waits idle.
int get(Client& c, const std::string& path, bool signedIn = false) {
  c.Send("GET " + path + " HTTP/1.1\r\nHost: t\r\n" + (signedIn ? "X-Signed: 1\r\n" : "") + "\r\n");
  return c.Read().status;
}

TEST(HttpConnections, OneAddressHoldsOnlyItsShare) {
  Seen seen;
  // With 16 places in all and two clients connected, only the limit of 2 per address can turn the
  // third away.
  Running s(recording(seen), limits(16, 4, 2));
  Client a(s.port(), "127.0.0.2"), b(s.port(), "127.0.0.2");
  EXPECT_EQ(get(a, "/a"), 200);
  EXPECT_EQ(get(b, "/b"), 200);
  Client third(s.port(), "127.0.0.2");
  // The connection ends without any HTTP answer.
  EXPECT_TRUE(third.AtEnd()) << "closed at once";
  Client other(s.port(), "127.0.0.3");
  EXPECT_EQ(get(other, "/c"), 200);
  EXPECT_EQ(get(a, "/a2"), 200) << "the first two stay";
}

TEST(HttpConnections, UntrustedShareFullTheLongestWaitingMakesRoom) {
  Seen seen;
  Running s(recording(seen), limits(5, 2, 8));
  Client trusted(s.port(), "127.0.0.9");
  EXPECT_EQ(get(trusted, "/me", true), 200);
  // Three untrusted places: two idle, one still sending its head.
  Client idle1(s.port(), "127.0.0.2"), idle2(s.port(), "127.0.0.3");
  EXPECT_EQ(get(idle1, "/1"), 200);
  EXPECT_EQ(get(idle2, "/2"), 200);
  Client slow(s.port(), "127.0.0.4");
  // The head stops in the middle of a header and never completes, so this connection takes a place
  // without ever becoming a request.
  slow.Send("GET /slow HTTP/1.1\r\nHost:");
  // Kept until the end of the test, so the newcomers hold their places. If each closed after its
  // answer, the next would find room without anyone being pushed out.
  std::vector<std::unique_ptr<Client>> newcomers;
  for (const char* from : {"127.0.0.5", "127.0.0.6", "127.0.0.7"}) {
    SCOPED_TRACE(from);
    newcomers.push_back(std::make_unique<Client>(s.port(), from));
    EXPECT_EQ(get(*newcomers.back(), "/new"), 200);
  }
  // Three newcomers for three places: all the earlier untrusted connections had to go, and an
  // unfinished head protects no more than idling does.
  EXPECT_TRUE(idle1.AtEnd());
  EXPECT_TRUE(idle2.AtEnd());
  EXPECT_TRUE(slow.AtEnd());
  EXPECT_EQ(get(trusted, "/me", true), 200) << "a signed-in device keeps its connection";
}

TEST(HttpConnections, AtTheCapAnIdleConnectionMakesRoomAndBusyOnesDoNot) {
  std::mutex hold;
  Signal entered;
  HttpOptions o = limits(2, 0, 8);
  // Two requests will sit in the handler at the same time; with the single thread from limits()
  // the second would never enter it.
  o.threads = 2;
  Running s(
      [&](Request& r) {
        if (r.path == "/hold") {
          entered.Raise();
          // Blocks while the test holds the mutex. The guard ends with this block, so after one
          // unlock the two held requests pass one after the other.
          std::lock_guard wait(hold);
        }
        Response res;
        res.body = r.path;
        return res;
      },
      o);
  hold.lock();
  Client idle(s.port(), "127.0.0.2"), busy(s.port(), "127.0.0.3");
  EXPECT_EQ(get(idle, "/idle"), 200);
  busy.Send("GET /hold HTTP/1.1\r\nHost: t\r\n\r\n");
  // Only once the request is inside the handler does its connection count as busy for certain;
  // connecting the third client earlier would leave open which one has to go.
  ASSERT_TRUE(entered.Wait(1));
  Client third(s.port(), "127.0.0.4");
  EXPECT_EQ(get(third, "/third"), 200);
  EXPECT_TRUE(idle.AtEnd()) << "the idle one made room";
  // Now both are busy: a newcomer waits in accept until one of them is done.
  third.Send("GET /hold HTTP/1.1\r\nHost: t\r\n\r\n");
  ASSERT_TRUE(entered.Wait(2));
  Client fourth(s.port(), "127.0.0.5");
  fourth.Send("GET /fourth HTTP/1.1\r\nHost: t\r\n\r\n");
  // Its request is already sent, yet nothing comes back: the newcomer is neither answered nor does
  // it push out a busy connection.
  EXPECT_FALSE(fourth.Readable(300ms));
  hold.unlock();
  EXPECT_EQ(busy.Read().body, "/hold");
  EXPECT_EQ(third.Read().body, "/hold");
  EXPECT_EQ(fourth.Read().body, "/fourth");
}

TEST(HttpBodies, ARefusedHeadIsAnsweredWithoutItsBody) {
  Seen seen;
  HttpOptions o;
  o.body_policy = [](const Request& head) {
    BodyPolicy p;
    // 1 << 30 is 1073741824, the length announced below, so size is no ground for refusal and only
    // the policy's answer can be.
    p.max_bytes = 1 << 30;
    if (head.path == "/guarded") {
      Response r;
      r.status = 401;
      r.body = "sign in";
      p.answer = r;
    }
    return p;
  };
  Running s(recording(seen), o);
  // No body byte is sent in any of the three, so an answer proves that the server decided from the
  // head and did not wait.
  for (std::string framing : {"Content-Length: 1073741824\r\n", "Transfer-Encoding: chunked\r\n",
                              "Expect: 100-continue\r\nContent-Length: 1073741824\r\n"}) {
    SCOPED_TRACE(framing);
    Client c(s.port());
    c.Send("POST /guarded HTTP/1.1\r\nHost: t\r\n" + framing + "\r\n");
    Answer a = c.Read();
    EXPECT_EQ(a.status, 401) << "no 100 Continue for a body that is not wanted";
    EXPECT_EQ(a.body, "sign in");
    // The announced body was never read, so the connection can't be reused for another request.
    EXPECT_TRUE(c.AtEnd());
  }
  EXPECT_EQ(seen.take(), std::vector<std::string>{});
}

TEST(HttpBodies, AllBodiesTogetherStayWithinTheirRoom) {
  Seen seen;
  HttpOptions o = limits(16, 0, 16);
  o.body_memory = 4 << 20;  // untrusted bodies get 2 MiB of it
  o.body_policy = [](const Request&) {
    BodyPolicy p;
    // Above every announced length in this test, so a 503 comes from the shared room and not from
    // the size of one body.
    p.max_bytes = 3 << 20;
    return p;
  };
  Running s(recording(seen), o);
  // Sends only the head and returns the first answer: 100 when the body's room was granted,
  // otherwise the final refusal.
  auto post = [](Client& c, size_t length, bool signedIn) {
    c.Send("POST /up HTTP/1.1\r\nHost: t\r\nExpect: 100-continue\r\nContent-Length: " + std::to_string(length) +
           "\r\n" + (signedIn ? "X-Signed: 1\r\n" : "") + "\r\n");
    return c.Read();
  };
  const std::string half(size_t(1) << 19, 'h');  // 512 KiB
  Client first(s.port());
  ASSERT_EQ(post(first, 3 * half.size(), false).status, 100);  // 1.5 MiB held while it arrives
  // Only a third of the body arrives, but the whole announced length counts. The next request asks
  // for 1 MiB: 1.5 + 1 is over the 2 MiB, whereas the received 0.5 + 1 would have fitted.
  first.Send(half);
  Client second(s.port());
  Answer refused = post(second, 2 * half.size(), false);
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(refused.headers["retry-after"], "10");
  EXPECT_TRUE(second.AtEnd());
  // A signed-in device still has the other half.
  Client owner(s.port());
  // 1.5 MiB is still held, and 2 MiB more makes 3.5 of the 4 MiB.
  ASSERT_EQ(post(owner, 4 * half.size(), true).status, 100);
  owner.Send(half + half + half + half);
  EXPECT_EQ(owner.Read().status, 200);
  // A chunked body is counted as it grows.
  Client chunked(s.port());
  chunked.Send("POST /up HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n");
  bool answered = false;
  for (int i = 0; i < 8 && !answered; ++i) {
    // 80000 is hexadecimal for the 524288 bytes of one half. 512 KiB of untrusted room is left, so
    // the second chunk goes past it; the loop allows more because the refusal may take a moment to
    // show, as an answer or a failed send.
    answered = !chunked.TrySend("80000\r\n" + half + "\r\n") || chunked.Readable(0ms);
  }
  EXPECT_EQ(chunked.Read().status, 503);
  // Once the first body is done its room is free again.
  first.Send(half + half);
  EXPECT_EQ(first.Read().status, 200);
  Client again(s.port());
  // Asks for the whole untrusted 2 MiB, which fits only if the first body and the refused chunked
  // one have both given back what they held.
  EXPECT_EQ(post(again, 4 * half.size(), false).status, 100);
  again.Send(half + half + half + half);
  EXPECT_EQ(again.Read().status, 200);
  // The bodies of first, owner and again; the two refused ones never reached the handler.
  EXPECT_EQ(seen.take().size(), 3u);
}

TEST(HttpBodies, EachDeviceHoldsOnlyItsShareAndASlowBodyIsCutOff) {
  Seen seen;
  HttpOptions o = limits(16, 0, 16);
  o.body_memory = 8 << 20;
  o.body_memory_per_ip = 2 << 20;
  // 256 KiB per second, asked for once the one-second grace is over.
  o.body_min_rate = 256 << 10;
  o.body_grace = 1s;
  o.body_policy = [](const Request&) {
    BodyPolicy p;
    p.max_bytes = 3 << 20;
    p.deadline = 60s;
    return p;
  };
  Running s(recording(seen), o);
  auto post = [](Client& c, size_t length) {
    // Every request here is signed in, which shows that the share per device binds trusted clients
    // too.
    c.Send("POST /up HTTP/1.1\r\nHost: t\r\nExpect: 100-continue\r\nX-Signed: 1\r\nContent-Length: " +
           std::to_string(length) + "\r\n\r\n");
    return c.Read().status;
  };
  const size_t mib = size_t(1) << 20;
  // A signed-in device opens two bodies and sends a trickle: the second is past its share.
  Client slow(s.port(), "127.0.0.2"), more(s.port(), "127.0.0.2");
  ASSERT_EQ(post(slow, mib + mib / 2), 100);
  slow.Send(std::string(1024, 's'));
  // 1.5 MiB held plus 1 MiB is over the device's 2 MiB, although the 8 MiB for everyone is mostly
  // free.
  EXPECT_EQ(post(more, mib), 503);
  // Another device still sends its body, with room to spare.
  Client owner(s.port(), "127.0.0.3");
  // Exactly the share: a body that just fills it is accepted.
  ASSERT_EQ(post(owner, 2 * mib), 100);
  owner.Send(std::string(2 * mib, 'o'));
  EXPECT_EQ(owner.Read().status, 200);
  // The trickle falls behind the minimum rate and is cut off long before its deadline, giving its
  // device's share back.
  EXPECT_TRUE(slow.AtEnd());
  Client again(s.port(), "127.0.0.2");
  // Needs the full 2 MiB, so it is granted only if nothing of the slow body or the refused one is
  // still counted for this address.
  ASSERT_EQ(post(again, 2 * mib), 100);
  again.Send(std::string(2 * mib, 'a'));
  EXPECT_EQ(again.Read().status, 200);
  // Only owner and again completed; a body that was cut off is not handed over in part.
  EXPECT_EQ(seen.take().size(), 2u);
}

}  // namespace
}  // namespace brimvex::http
