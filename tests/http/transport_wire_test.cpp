// The answer's bytes on the wire: the status line, the headers in the order the handler gave them
// with the transport's own framing headers, and the body; pipelined and split requests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/http.h"
#include "transport_kit.h"

namespace brimvex::http {
namespace {

// Reads until n bytes arrived or the server stopped sending.
std::string readBytes(Client& c, size_t n) {
  std::string got;
  while (got.size() < n) {
    std::string more = c.ReadSome();
    if (more.empty()) break;
    got += more;
  }
  return got;
}

Response answerFor(const Request& r) {
  Response w;
  if (r.path == "/plain") {
    w.headers = {{"Content-Type", "text/plain"}, {"x-lower", "  padded\t"}};
    w.body = "hi";
  } else if (r.path == "/filtered") {
    w.headers = {{"Bad Name", "x"},        {"Connection", "keep-alive"}, {"Transfer-Encoding", "chunked"},
                 {"Content-Length", "99"}, {"X-Split", "a\r\nSet-Cookie: b"}, {"", "empty"}};
    w.body = "abc";
  } else if (r.path == "/nocontent") {
    w.status = 204;
    w.headers = {{"Content-Length", "5"}};
    w.body = "never";
  } else if (r.path == "/odd") {
    w.status = 299;  // a code Beast has no reason for
  } else if (r.path == "/close") {
    w.headers = {{"Connection", "close"}};
    w.body = "bye";
  }
  return w;
}

TEST(HttpWire, AnswersGoOutByteForByte) {
  Running s([](Request& r) { return answerFor(r); });
  struct Case {
    std::string request, answer;
    bool closes;
  };
  const std::vector<Case> cases = {
      {"GET /plain HTTP/1.1\r\nHost: t\r\n\r\n",
       "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nx-lower: padded\r\nContent-Length: 2\r\n\r\nhi", false},
      // Invalid names, framing headers and the handler's own length are dropped; line breaks blanked.
      {"GET /filtered HTTP/1.1\r\nHost: t\r\n\r\n",
       "HTTP/1.1 200 OK\r\nX-Split: a  Set-Cookie: b\r\nContent-Length: 3\r\n\r\nabc", false},
      {"HEAD /plain HTTP/1.1\r\nHost: t\r\n\r\n",
       "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nx-lower: padded\r\nContent-Length: 2\r\n\r\n", false},
      {"GET /nocontent HTTP/1.1\r\nHost: t\r\n\r\n", "HTTP/1.1 204 No Content\r\n\r\n", false},
      {"GET /odd HTTP/1.1\r\nHost: t\r\n\r\n", "HTTP/1.1 299 <unknown-status>\r\nContent-Length: 0\r\n\r\n", false},
      {"GET /plain HTTP/1.0\r\nConnection: keep-alive\r\n\r\n",
       "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nx-lower: padded\r\nContent-Length: 2\r\nConnection: keep-alive\r\n\r\nhi",
       false},
      {"GET /plain HTTP/1.0\r\n\r\n",
       "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nx-lower: padded\r\nContent-Length: 2\r\n\r\nhi", true},
      {"GET /plain HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n",
       "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nx-lower: padded\r\nContent-Length: 2\r\nConnection: close\r\n\r\nhi",
       true},
      {"GET /close HTTP/1.1\r\nHost: t\r\n\r\n", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nConnection: close\r\n\r\nbye", true},
  };
  for (const Case& c : cases) {
    Client client(s.port());
    client.Send(c.request);
    EXPECT_EQ(readBytes(client, c.answer.size()), c.answer) << c.request;
    if (c.closes) {
      EXPECT_TRUE(client.AtEnd()) << c.request;
      continue;
    }
    // The connection still serves: nothing of the answer was left unsent or sent twice.
    client.Send("GET /plain HTTP/1.1\r\nHost: t\r\n\r\n");
    EXPECT_EQ(client.Read().body, "hi") << c.request;
  }
}

TEST(HttpWire, AnswerLargerThanTheSocketTakesAtOnceArrivesWhole) {
  const std::string big(16 << 20, 'b');
  Running s([&](Request& r) {
    Response w;
    w.body = r.path == "/big" ? big : "small";
    return w;
  });
  Client c(s.port());
  c.Send("GET /big HTTP/1.1\r\nHost: t\r\n\r\nGET /after HTTP/1.1\r\nHost: t\r\n\r\n");
  Answer first = c.Read();
  EXPECT_EQ(first.body.size(), big.size());
  EXPECT_TRUE(first.body == big);
  EXPECT_EQ(c.Read().body, "small");
}

TEST(HttpWire, PipelinedAndSplitRequestsAreAnsweredInOrder) {
  std::vector<std::string> seen;
  Running s([&](Request& r) {
    seen.push_back(r.method + " " + r.path + " " + r.body);
    Response w;
    w.body = r.path;
    return w;
  });
  Client c(s.port());
  c.Send("GET /one HTTP/1.1\r\nHost: t\r\n\r\nPOST /two HTTP/1.1\r\nHost: t\r\nContent-Length: 4\r\n\r\nbodyGET /three HTTP/1.1\r\nHo");
  EXPECT_EQ(c.Read().body, "/one");
  EXPECT_EQ(c.Read().body, "/two");
  // The third head is still incomplete: nothing is answered until its end arrives.
  EXPECT_FALSE(c.Readable(std::chrono::milliseconds(100)));
  c.Send("st: t\r\n");
  c.Send("\r\n");
  EXPECT_EQ(c.Read().body, "/three");
  EXPECT_EQ(seen, (std::vector<std::string>{"GET /one ", "POST /two body", "GET /three "}));
}

}  // namespace
}  // namespace brimvex::http
