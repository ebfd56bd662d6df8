// The transport over real loopback sockets, driven by a tiny blocking client.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/text.h"
#include "http/http.h"
#include "transport_kit.h"

namespace brimvex::http {
namespace {

using namespace std::chrono_literals;

// Runs an HTTP server on real loopback sockets and checks what a raw client sees and what the
// handler gets. A server test starts Running with a handler and sometimes options, sends request
// text through a Client and compares the Answer. Handlers and stream callbacks record into test
// locals captured by reference, so those locals are declared before the server and outlive it.
// Reading an answer or waiting on a Signal comes before the checks on what a handler recorded. The
// first test exercises Request and Response alone, and the last one calls HttpServer::Listen
// directly.
TEST(HttpRequest, HelpersDecodeQueryCookiesAndHeaders) {
  Request r;
  // Covers multi-byte escapes, a plus sign for a space, a broken escape, an empty value, a name
  // without "=" and a repeated name, where the first x wins.
  r.query = "x=1&name=Ph%E1%BB%9F+b%C3%B2&bad=%zz&empty=&flag&x=2";
  // Two cookie headers that differ in case are both searched, and the quotes around abc are not
  // part of the value.
  r.headers = {{"Cookie", "a=1; sid=\"abc\""}, {"X-Mixed", "v"}, {"cookie", "late=9"}};
  r.params = {{"id", "42"}};
  EXPECT_EQ(r.queryValue("x"), "1");
  EXPECT_EQ(r.queryValue("name"), "Phở bò");
  // A broken escape, an empty value and a missing name all read as an empty string, so a caller
  // cannot tell them apart.
  EXPECT_EQ(r.queryValue("bad"), "");
  EXPECT_EQ(r.queryValue("empty"), "");
  EXPECT_EQ(r.queryValue("missing"), "");
  EXPECT_EQ(r.cookie("sid"), "abc");
  EXPECT_EQ(r.cookie("a"), "1");
  EXPECT_EQ(r.cookie("late"), "9");
  EXPECT_EQ(r.cookie("none"), "");
  EXPECT_EQ(r.header("x-mixed"), "v");
  EXPECT_EQ(r.param("id"), "42");
  EXPECT_EQ(r.param("other"), "");

  Response res;
  res.set("Content-Type", "a");
  // Pushing directly bypasses set and leaves two entries whose names differ only in case. The next
  // set must replace both, so one header with the value "c" remains.
  res.headers.push_back({"content-type", "b"});
  res.set("CONTENT-TYPE", "c");
  ASSERT_EQ(res.headers.size(), 1u);
  EXPECT_EQ(res.header("content-type"), "c");
}

TEST(HttpServer, RequestRoundTripFillsTheRecord) {
  Request seen;
  Running s(
      [&](Request& r) {
        // Keeps a full copy, because the checks run after the handler has returned.
        seen = r;
        Response res;
        res.status = 201;
        res.set("X-Out", "yes");
        res.body = "done";
        return res;
      },
      {}, ":0");  // dual-stack: an IPv4 client shows up as plain IPv4
  Client c(s.port());
  // A plus sign means a space only in the query: the path decodes to "/api/a b/c+d", while
  // y=a+b%21 gives "a b!". The target and query fields keep their raw, undecoded text.
  c.Send("POST /api/a%20b/c+d?x=1&y=a+b%21 HTTP/1.1\r\nHost: t\r\nX-Test: v1\r\nContent-Length: 5\r\n\r\nhello");
  Answer a = c.Read();
  EXPECT_EQ(a.status, 201);
  EXPECT_EQ(a.headers["x-out"], "yes");
  EXPECT_EQ(a.body, "done");
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.target, "/api/a%20b/c+d?x=1&y=a+b%21");
  EXPECT_EQ(seen.path, "/api/a b/c+d");
  EXPECT_EQ(seen.query, "x=1&y=a+b%21");
  EXPECT_EQ(seen.queryValue("y"), "a b!");
  EXPECT_EQ(seen.header("x-test"), "v1");
  EXPECT_EQ(seen.body, "hello");
  EXPECT_EQ(seen.remote_ip, "127.0.0.1");
  EXPECT_NE(seen.remote_port, 0);
  EXPECT_EQ(seen.local_ip, "127.0.0.1");
}

TEST(HttpServer, BrokenRequestsAndFailingHandlers) {
  Running s([](Request& r) -> Response {
    if (r.path == "/throw") throw std::runtime_error("boom");
    Response res;
    res.status = 42;  // not a status code
    return res;
  });
  {
    Client c(s.port());
    c.Send("GET /throw HTTP/1.1\r\nHost: t\r\n\r\n");
    Answer a = c.Read();
    EXPECT_EQ(a.status, 500);
    // The client gets a fixed text; the exception's own "boom" stays out of the answer.
    EXPECT_EQ(a.body, "internal server error");
  }
  {
    Client c(s.port());
    c.Send("GET /odd HTTP/1.1\r\nHost: t\r\n\r\n");
    EXPECT_EQ(c.Read().status, 500);
  }
  {
    Client c(s.port());
    // %zz is not a hex escape. This handler could only lead to a 500, so a 400 shows that the
    // request was refused before reaching it.
    c.Send("GET /bad%zzpath HTTP/1.1\r\nHost: t\r\n\r\n");
    EXPECT_EQ(c.Read().status, 400);
    EXPECT_TRUE(c.AtEnd());
  }
}

TEST(HttpServer, KeepAliveServesSeveralRequestsOnOneConnectionAndHeadHasNoBody) {
  std::vector<uint16_t> ports;
  std::vector<std::string> methods;
  Running s([&](Request& r) {
    // The client's port identifies the connection: three equal ports mean that one connection
    // carried all three requests.
    ports.push_back(r.remote_port);
    methods.push_back(r.method);
    Response res;
    res.body = "body of " + r.path;
    return res;
  });
  Client c(s.port());
  c.Send("GET /one HTTP/1.1\r\nHost: t\r\n\r\n");
  EXPECT_EQ(c.Read().body, "body of /one");
  c.Send("HEAD /two HTTP/1.1\r\nHost: t\r\n\r\n");
  // Passing true makes Read stop after the head, since a HEAD answer announces a length but sends
  // no body.
  Answer head = c.Read(true);
  EXPECT_EQ(head.status, 200);
  // The length is the one a GET would have had: "body of /two" is 12 bytes.
  EXPECT_EQ(head.headers["content-length"], "12");
  // Were a body sent for HEAD, it would be read here as the next answer's start.
  c.Send("GET /three HTTP/1.1\r\nHost: t\r\n\r\n");
  Answer third = c.Read();
  EXPECT_EQ(third.status, 200);
  EXPECT_EQ(third.body, "body of /three");
  ASSERT_EQ(ports.size(), 3u);
  EXPECT_EQ(ports[0], ports[1]);
  EXPECT_EQ(ports[1], ports[2]);
  EXPECT_EQ(methods[1], "HEAD");
}

TEST(HttpServer, HeadersOverTheLimitAreRefused) {
  bool called = false;
  Running s([&](Request&) {
    called = true;
    return Response{};
  });
  Client c(s.port());
  // The value alone is 70 * 1024 = 71680 bytes. The refusal must come from the server itself, so
  // the handler's flag stays false.
  c.Send("GET / HTTP/1.1\r\nHost: t\r\nX-Big: " + std::string(70 * 1024, 'a') + "\r\n\r\n");
  EXPECT_EQ(c.Read().status, 431);
  EXPECT_TRUE(c.AtEnd());
  EXPECT_FALSE(called);
}

TEST(HttpServer, BodyOverThePolicyLimitGetsTheTooLargeAnswer) {
  std::vector<std::string> bodies, handed;
  HttpOptions o;
  // The policy is chosen from the head, before the body is accepted, so the limit can depend on
  // the path.
  o.body_policy = [](const Request& head) {
    BodyPolicy p;
    p.max_bytes = head.path == "/big" ? 100 : 10;
    // Params set here travel with the request, and the handler reads them back through
    // param("@head").
    p.params = {{"@head", head.path}};
    return p;
  };
  o.body_too_large = [](const Request& head) {
    Response r;
    r.status = 413;
    r.body = "too large for " + head.path;
    return r;
  };
  Running s(
      [&](Request& r) {
        bodies.push_back(r.body);
        handed.push_back(r.param("@head"));
        return Response{};
      },
      o);
  struct Case {
    std::string request;
    int status;
    std::string body;
  };
  // With a limit of 10, a declared length of 11 is refused and exactly 10 passes. The chunked body
  // announces no total and goes over only in its second chunk, at 6 + 6 = 12 bytes. The 50 bytes
  // to /big pass because its limit is 100.
  const Case cases[] = {
      {"POST /small HTTP/1.1\r\nHost: t\r\nContent-Length: 11\r\n\r\n0123456789A", 413, "too large for /small"},
      {"POST /small HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n6\r\n012345\r\n6\r\n6789AB\r\n0\r\n\r\n", 413,
       "too large for /small"},
      {"POST /small HTTP/1.1\r\nHost: t\r\nContent-Length: 10\r\n\r\n0123456789", 200, ""},
      {"POST /big HTTP/1.1\r\nHost: t\r\nContent-Length: 50\r\n\r\n" + std::string(50, 'x'), 200, ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.request.substr(0, 60));
    Client c(s.port());
    c.Send(k.request);
    Answer a = c.Read();
    EXPECT_EQ(a.status, k.status);
    EXPECT_EQ(a.body, k.body);
    if (k.status == 413) {
      // The connection has to end after a refusal, or leftover body bytes could be read as the
      // next request.
      EXPECT_TRUE(c.AtEnd());
    }
  }
  // Only the two accepted requests reach the handler; the refused bodies never show up here.
  EXPECT_EQ(bodies, (std::vector<std::string>{"0123456789", std::string(50, 'x')}));
  EXPECT_EQ(handed, (std::vector<std::string>{"/small", "/big"})) << "what the head's policy found reaches the handler";
}

TEST(HttpServer, ExpectContinueGetsTheGoAhead) {
  Running s([](Request& r) {
    Response res;
    res.body = r.body;
    return res;
  });
  Client c(s.port());
  c.Send("POST /u HTTP/1.1\r\nHost: t\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\n");
  // The body has not been sent yet, so this interim answer can rest on the head alone. The
  // handler's answer comes as a second one, after "abc".
  Answer cont = c.Read();
  EXPECT_EQ(cont.status, 100) << cont.body;
  c.Send("abc");
  EXPECT_EQ(c.Read().body, "abc");
}

TEST(HttpServer, StreamDeliversChunksInOrderAndReportsTheClientLeaving) {
  std::shared_ptr<StreamSink> sink;
  Signal opened, closed;
  Running s([&](Request&) {
    Response r;
    r.set("Content-Type", "text/event-stream");
    r.stream = [&](std::shared_ptr<StreamSink> out) {
      out->OnClose([&] { closed.Raise(); });
      out->Send("retry: 3000\n\n");
      // The sink is stored before opened is raised, so the test thread can use it once its wait
      // returns. The shared pointer keeps it usable after this callback ends.
      sink = out;
      opened.Raise();
    };
    return r;
  });
  Client c(s.port());
  c.Send("GET /events HTTP/1.1\r\nHost: t\r\n\r\n");
  // Only the head is read, because the body has no end while the stream is open.
  Answer head = c.Read(true);
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(base::LowerASCII(head.headers["transfer-encoding"]), "chunked");
  EXPECT_EQ(head.headers.count("content-length"), 0u);
  EXPECT_EQ(head.headers["content-type"], "text/event-stream");
  ASSERT_TRUE(opened.Wait());
  // Sends from several threads still come out whole and each thread's in its own order.
  std::vector<std::thread> producers;
  for (int t = 0; t < 3; ++t)
    producers.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) EXPECT_TRUE(sink->Send(std::to_string(t) + ":" + std::to_string(i) + "\n"));
    });
  for (auto& p : producers) p.join();
  std::string first;
  // All producers have finished by now, yet the first chunk must hold just the first Send, not
  // merged with later ones.
  ASSERT_TRUE(c.ReadChunk(first));
  EXPECT_EQ(first, "retry: 3000\n\n");
  std::string got;
  // Counts lines rather than chunks, so it does not matter how the 3 * 20 = 60 sends are split
  // into chunks.
  while (std::count(got.begin(), got.end(), '\n') < 60) {
    std::string chunk;
    ASSERT_TRUE(c.ReadChunk(chunk));
    got += chunk;
  }
  // Holds the number expected next from each thread. The line "2:17" gives t = 2 and must match
  // next[2] == 17; lines of different threads may interleave freely.
  int next[3] = {0, 0, 0};
  size_t pos = 0;
  while (pos < got.size()) {
    size_t e = got.find('\n', pos);
    std::string line = got.substr(pos, e - pos);
    int t = line[0] - '0';
    EXPECT_EQ(line.substr(2), std::to_string(next[t])) << line;
    ++next[t];
    pos = e + 1;
  }
  EXPECT_FALSE(sink->Closed());
  // Nothing is sent between this close and the wait, so the server has to notice the departure
  // without a failing write to tell it.
  c.Close();
  ASSERT_TRUE(closed.Wait());
  EXPECT_TRUE(sink->Closed());
  EXPECT_FALSE(sink->Send("late"));
  // A callback added after the end runs at once, and the first one ran only once.
  bool late = false;
  sink->OnClose([&] { late = true; });
  EXPECT_TRUE(late);
  EXPECT_EQ(closed.count, 1);
}

TEST(HttpServer, ClosingAStreamEndsTheBody) {
  Signal closed;
  Running s([&](Request&) {
    Response r;
    r.stream = [&](std::shared_ptr<StreamSink> out) {
      out->OnClose([&] { closed.Raise(); });
      out->Send("a");
      out->Send("");  // must not end a chunked body early
      out->Send("b");
      // Closing inside the callback must still deliver the "a" and "b" already accepted, while a
      // later Send returns false and adds nothing to the body.
      out->Close();
      EXPECT_FALSE(out->Send("c"));
    };
    return r;
  });
  {
    Client c(s.port());
    c.Send("GET /s HTTP/1.1\r\nHost: t\r\n\r\n");
    Answer a = c.Read();
    EXPECT_EQ(a.body, "ab");
    EXPECT_TRUE(c.AtEnd());
    // The signal counts closings across both connections, so this block waits for 1 and the next
    // one for 2.
    EXPECT_TRUE(closed.Wait(1));
  }
  {
    // HTTP/1.0 has no chunks: the body ends with the connection.
    Client c(s.port());
    c.Send("GET /s HTTP/1.0\r\n\r\n");
    // Without a length or chunks, Read cannot find the body's end. It takes the head, and the loop
    // below collects raw bytes until the connection closes.
    Answer a = c.Read(true);
    EXPECT_EQ(a.headers.count("transfer-encoding"), 0u);
    EXPECT_EQ(base::LowerASCII(a.headers["connection"]), "close");
    std::string rest;
    while (!c.AtEnd()) rest += c.ReadSome();
    EXPECT_EQ(rest, "ab");
    EXPECT_TRUE(closed.Wait(2));
  }
}

TEST(HttpServer, StalledStreamWriteClosesTheStream) {
  HttpOptions o;
  o.stream_write_timeout = 200ms;
  std::shared_ptr<StreamSink> sink;
  Signal opened, closed;
  Running s(
      [&](Request&) {
        Response r;
        r.stream = [&](std::shared_ptr<StreamSink> out) {
          out->OnClose([&] { closed.Raise(); });
          sink = out;
          opened.Raise();
        };
        return r;
      },
      o);
  Client c(s.port());  // sends the request and then never reads
  c.Send("GET /events HTTP/1.1\r\nHost: t\r\n\r\n");
  ASSERT_TRUE(opened.Wait());
  const std::string block(256 * 1024, 'x');
  // Fills the socket buffers until a write stalls for longer than 200 ms. The count caps the data
  // at 400 * 256 KiB = 100 MiB, and a false Send ends the loop early.
  for (int i = 0; i < 400 && sink->Send(block); ++i) {
    std::unique_lock l(closed.mu);
    // Waits up to 20 ms between blocks, which gives the write timeout time to fire and leaves the
    // loop as soon as the stream closes.
    if (closed.cv.wait_for(l, 20ms, [&] { return closed.count > 0; })) break;
  }
  EXPECT_TRUE(closed.Wait());
  EXPECT_FALSE(sink->Send("more"));
}

TEST(HttpServer, SlowHeadersAndIdleConnectionsAreClosed) {
  HttpOptions o;
  o.header_timeout = 200ms;
  o.idle_timeout = 200ms;
  int calls = 0;
  Running s(
      [&](Request&) {
        ++calls;
        return Response{};
      },
      o);
  Client slow(s.port());
  slow.Send("GET / HTTP/1.1\r\nHost: t\r\n");  // the head never completes
  // The connection ends without any answer, since no complete request ever arrived.
  EXPECT_TRUE(slow.AtEnd());
  Client idle(s.port());
  idle.Send("GET / HTTP/1.1\r\nHost: t\r\n\r\n");
  EXPECT_EQ(idle.Read().status, 200);
  EXPECT_TRUE(idle.AtEnd());
  // Only the idle client's request counts; the unfinished head never reached the handler.
  EXPECT_EQ(calls, 1);
}

// The idle time counts from the last answer, and a head begun after a long idle wait still has
// only the head's time.
TEST(HttpServer, IdleTimeCountsFromTheLastAnswerAndAHeadHasItsOwnTime) {
  HttpOptions o;
  o.header_timeout = 300ms;
  o.idle_timeout = 1500ms;
  Running s([](Request&) { return Response{}; }, o);
  Client busy(s.port());
  auto start = std::chrono::steady_clock::now();
  // Runs for 2500 ms, past the 1500 ms idle time, with pauses of only 250 ms. If the idle time
  // counted from the connect, a request would fail midway.
  while (std::chrono::steady_clock::now() - start < 2500ms) {
    busy.Send("GET / HTTP/1.1\r\nHost: t\r\n\r\n");
    ASSERT_EQ(busy.Read().status, 200);
    std::this_thread::sleep_for(250ms);
  }
  Client slow(s.port());
  slow.Send("GET / HTTP/1.1\r\nHost: t\r\n\r\n");
  EXPECT_EQ(slow.Read().status, 200);
  auto begun = std::chrono::steady_clock::now();
  slow.Send("GET / HTTP/1.1\r\n");  // the head never completes
  EXPECT_TRUE(slow.AtEnd());
  // The bound lies between the head's 300 ms and the idle 1500 ms, so it tells which of the two
  // limits closed the connection.
  EXPECT_LT(std::chrono::steady_clock::now() - begun, 1200ms) << "closed by the idle time, not the head's";
}

TEST(HttpServer, ShutdownWithAnOpenStreamEndsItAndServeReturns) {
  Signal opened, closed;
  std::vector<std::string> order;
  std::mutex order_mu;
  // The lock is there because the shutdown hook and the close callback may run on different
  // threads.
  auto note = [&](std::string s) {
    std::lock_guard l(order_mu);
    order.push_back(std::move(s));
  };
  Running s([&](Request&) {
    Response r;
    r.stream = [&](std::shared_ptr<StreamSink> out) {
      out->OnClose([&] {
        // Noted before the signal is raised, so the entry is in place once the test's wait on
        // closed returns.
        note("stream closed");
        closed.Raise();
      });
      out->Send("hello");
      opened.Raise();
    };
    return r;
  });
  s.server->OnShutdown([&] { note("hook"); });
  Client stream(s.port());
  stream.Send("GET /events HTTP/1.1\r\nHost: t\r\n\r\n");
  stream.Read(true);
  ASSERT_TRUE(opened.Wait());

  auto started = std::chrono::steady_clock::now();
  // This stream never ends by itself; the shutdown has to end it, after running the hook.
  s.server->Shutdown(500ms);
  auto took = std::chrono::steady_clock::now() - started;
  // Joining first proves that serving returned, and makes the served flag settled before it is
  // read.
  s.thread.join();
  EXPECT_TRUE(s.served);
  EXPECT_LT(took, 2s);
  ASSERT_TRUE(closed.Wait());
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0], "hook");
  std::string chunk;
  // Data sent before the shutdown still arrives ahead of the end of the body.
  ASSERT_TRUE(stream.ReadChunk(chunk));
  EXPECT_EQ(chunk, "hello");
  EXPECT_TRUE(stream.AtEnd());
  s.server->Shutdown(100ms);  // a second call is harmless
}

TEST(HttpServer, ShutdownLetsARequestInFlightFinish) {
  Signal entered;
  std::mutex gate;
  // The test holds the gate, so the handler stays blocked inside the request until the unlock
  // below.
  gate.lock();
  Running s([&](Request&) {
    entered.Raise();
    std::lock_guard wait(gate);
    Response r;
    r.body = "finished";
    return r;
  });
  Client c(s.port());
  c.Send("GET / HTTP/1.1\r\nHost: t\r\n\r\n");
  // Waits until the handler has been entered, so the request is in flight before the shutdown is
  // asked for.
  ASSERT_TRUE(entered.Wait());
  // Runs on its own thread so that the test thread stays free to open the gate and read the
  // answer.
  std::thread stopper([&] { s.server->Shutdown(5s); });
  gate.unlock();
  Answer a = c.Read();
  EXPECT_EQ(a.body, "finished");
  // HTTP/1.1 would normally keep the connection open; here it must close after the answer.
  EXPECT_TRUE(c.AtEnd());
  stopper.join();
  s.thread.join();
}

TEST(HttpServer, ListenReportsTheSystemsError) {
  // Port 0 lets the system pick a free port, and Port() reports the one chosen, which the second
  // listener then asks for.
  auto first = HttpServer::Listen("127.0.0.1:0", [](Request&) { return Response{}; });
  try {
    HttpServer::Listen("127.0.0.1:" + std::to_string(first->Port()), [](Request&) { return Response{}; });
    FAIL() << "a second listener on a used port opened";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), EADDRINUSE);
  }
  // In order: no colon before the port, a port above 65535, an unclosed bracket and a port that is
  // not a number.
  for (std::string bad : {"8080", "127.0.0.1:99999", "[::1:80", "127.0.0.1:x"})
    EXPECT_THROW(HttpServer::Listen(bad, [](Request&) { return Response{}; }), std::system_error) << bad;
  auto v6 = HttpServer::Listen("[::1]:0", [](Request&) { return Response{}; });
  EXPECT_NE(v6->Port(), 0);
}

}  // namespace
}  // namespace brimvex::http
