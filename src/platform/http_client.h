#pragma once
// The HTTP client for outside services (e-invoice providers and later the bots, banks and feeds).
// Callers see this small interface; the program passes the libcurl one, tests point it at fake
// servers on 127.0.0.1.
#include <chrono>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brimvex::platform {

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;  // sent in this order
  std::string body;
  std::chrono::milliseconds timeout{30000};  // the whole exchange, connect included
  size_t max_body = 1 << 20;                 // answer bytes kept; the rest is not read
};

struct HttpResponse {
  int status = 0;
  std::string body;  // at most max_body bytes
};

// A request that did not get an answer: the address did not parse, the name did not resolve, the
// connection failed or broke, or the time ran out.
class HttpError : public std::runtime_error {
 public:
  enum class Kind { BadURL, Resolve, Connect, Timeout, IO };
  HttpError(Kind kind, const std::string& text) : std::runtime_error(text), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // One exchange; any status is an answer. Throws HttpError. Safe to call from several threads.
  virtual HttpResponse Do(const HttpRequest& req) = 0;
};

// libcurl: http and https only, TLS 1.2 at least with the system's certificates, no redirects; an
// address with a CheckURL fault throws BadURL before anything is sent.
std::shared_ptr<HttpClient> NewCurlClient();

// An application/x-www-form-urlencoded body: keys in byte order, a blank as "+", every byte but
// A-Z a-z 0-9 - _ . ~ percent-encoded.
std::string FormEncode(const std::map<std::string, std::string>& form);
// One query component: a blank as "+", every byte but A-Z a-z 0-9 - _ . ~ percent-encoded.
std::string QueryEscape(std::string_view s);
// What is wrong with an outside-service address as libcurl's URL parser reads it, the parser that
// makes the request: every judgement of scheme, host and port comes from that one parse.
enum class URLFault {
  kNone,
  kMalformed,  // not an http or https address naming a host
  kUserInfo,   // a user or password before the host: it hides which host is meant
  kLinkLocal,  // 169.254.0.0/16 or fe80::/10, where cloud metadata services answer
  kPlainHTTP,  // http to another machine (only SafeBaseURL asks for https)
};
// The fault of an address any request may go to; the client refuses every address with one.
URLFault CheckURL(const std::string& url);
// CheckURL's fault, else kPlainHTTP unless the address is https or http on this machine (127.x,
// localhost, [::1]): credentials never cross the network in the clear.
URLFault CheckBaseURL(const std::string& url);
inline bool SafeBaseURL(const std::string& url) { return CheckBaseURL(url) == URLFault::kNone; }
// One path segment with "/", "?", "#", "%", blanks and non-ASCII bytes percent-encoded.
std::string EscapePathSegment(std::string_view segment);

}  // namespace brimvex::platform
