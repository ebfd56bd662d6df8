#include "platform/http_client.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "base/text.h"

namespace brimvex::platform {

// One parse of an address by libcurl, with what is wrong with it.
struct ParsedURL {
  explicit ParsedURL(const std::string& url);
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle;
  URLFault fault = URLFault::kNone;
  std::string scheme, host;  // lower case; host as the parser writes it ("[::1]", dotted IPv4)
};

namespace {

struct Sink {
  std::string* body;
  size_t max;
  bool full = false;
};

size_t onData(char* data, size_t size, size_t n, void* user) {
  auto* sink = static_cast<Sink*>(user);
  size_t len = size * n;
  size_t room = sink->max - sink->body->size();
  if (len > room) {
    sink->body->append(data, room);
    sink->full = true;
    return 0;  // ends the transfer: the rest is not wanted
  }
  sink->body->append(data, len);
  return len;
}

HttpError::Kind kindOf(CURLcode rc) {
  switch (rc) {
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return HttpError::Kind::BadURL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return HttpError::Kind::Resolve;
    case CURLE_COULDNT_CONNECT:
      return HttpError::Kind::Connect;
    case CURLE_OPERATION_TIMEDOUT:
      return HttpError::Kind::Timeout;
    default:
      return HttpError::Kind::IO;
  }
}

std::string part(CURLU* u, CURLUPart which) {
  char* out = nullptr;
  if (curl_url_get(u, which, &out, 0) != CURLUE_OK || !out) return "";
  std::string s(out);
  curl_free(out);
  return s;
}

bool linkLocal(const std::string& host) {
  std::string bare = host.size() > 2 && host.front() == '[' ? host.substr(1, host.size() - 2) : host;
  bare = bare.substr(0, bare.find('%'));  // an IPv6 zone
  in_addr v4{};
  if (inet_pton(AF_INET, bare.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 16) == 0xa9fe;
  in6_addr v6{};
  if (inet_pton(AF_INET6, bare.c_str(), &v6) != 1) return false;
  if (v6.s6_addr[0] == 0xfe && (v6.s6_addr[1] & 0xc0) == 0x80) return true;
  return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 169 && v6.s6_addr[13] == 254;
}

}  // namespace

ParsedURL::ParsedURL(const std::string& url) : handle(curl_url(), curl_url_cleanup) {
  if (!handle || url.find_first_of(" \t\r\n") != std::string::npos ||
      curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    fault = URLFault::kMalformed;
    return;
  }
  scheme = base::LowerASCII(part(handle.get(), CURLUPART_SCHEME));
  host = base::LowerASCII(part(handle.get(), CURLUPART_HOST));
  if ((scheme != "http" && scheme != "https") || host.empty()) fault = URLFault::kMalformed;
  else if (!part(handle.get(), CURLUPART_USER).empty() || !part(handle.get(), CURLUPART_PASSWORD).empty())
    fault = URLFault::kUserInfo;
  else if (linkLocal(host)) fault = URLFault::kLinkLocal;
}

namespace {

class CurlClient final : public HttpClient {
 public:
  HttpResponse Do(const HttpRequest& req) override {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> h(curl_easy_init(), curl_easy_cleanup);
    if (!h) throw HttpError(HttpError::Kind::IO, "http: cannot start a request");
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, curl_slist_free_all);
    auto add = [&](const std::string& line) {
      curl_slist* next = curl_slist_append(headers.get(), line.c_str());
      if (!next) throw HttpError(HttpError::Kind::IO, "http: out of memory");
      headers.release();
      headers.reset(next);
    };
    for (const auto& [name, value] : req.headers) add(name + ": " + value);
    add("Expect:");  // no 100-continue round trip for larger bodies

    HttpResponse res;
    Sink sink{&res.body, req.max_body};
    CURL* c = h.get();
    // The request goes to the very parse that was judged.
    ParsedURL url(req.url);
    if (url.fault != URLFault::kNone)
      // Not named: what stands before the host may be a password.
      throw HttpError(HttpError::Kind::BadURL, "http " + req.method + ": refused address (not http(s), a user or "
                                               "password before the host, or a link-local host)");
    curl_easy_setopt(c, CURLOPT_CURLU, url.handle.get());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // timeouts without SIGALRM in threads
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<int64_t>(1, req.timeout.count())));
    curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, req.method.c_str());
    if (req.method == "HEAD") curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    if (!req.body.empty() || req.method == "POST" || req.method == "PUT") {
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, req.body.data());
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
    }
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onData);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);

    CURLcode rc = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // A body cut at max_body is still an answer: what was read is used.
    if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && sink.full)) {
      std::string detail = errbuf[0] ? errbuf : curl_easy_strerror(rc);
      throw HttpError(kindOf(rc), "http " + req.method + " " + hostOf(req.url) + ": " + detail);
    }
    res.status = static_cast<int>(status);
    return res;
  }

 private:
  // Scheme and host only: paths and queries may carry tax codes or tokens that stay out of logs.
  static std::string hostOf(const std::string& url) {
    size_t scheme = url.find("://");
    size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    size_t end = url.find_first_of("/?#", start);
    return url.substr(0, end == std::string::npos ? url.size() : end);
  }
};

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

void appendEscape(std::string& out, unsigned char c) {
  static const char* hex = "0123456789ABCDEF";
  out += '%';
  out += hex[c >> 4];
  out += hex[c & 15];
}

}  // namespace

std::string QueryEscape(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (unreserved(c)) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      appendEscape(out, c);
    }
  }
  return out;
}

std::shared_ptr<HttpClient> NewCurlClient() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  return std::make_shared<CurlClient>();
}

std::string FormEncode(const std::map<std::string, std::string>& form) {
  std::string out;
  for (const auto& [key, value] : form) {
    if (!out.empty()) out += '&';
    out += QueryEscape(key);
    out += '=';
    out += QueryEscape(value);
  }
  return out;
}

std::string EscapePathSegment(std::string_view segment) {
  std::string out;
  for (unsigned char c : segment) {
    // Sub-delimiters stay as they are inside a segment; "/" would start a new one.
    if (unreserved(c) || std::string_view("$&+,:;=@").find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else {
      appendEscape(out, c);
    }
  }
  return out;
}

URLFault CheckURL(const std::string& url) { return ParsedURL(url).fault; }

URLFault CheckBaseURL(const std::string& url) {
  ParsedURL p(url);
  if (p.fault != URLFault::kNone || p.scheme == "https") return p.fault;
  // The parser writes every IPv4 form (0x7f.1, 2130706433 …) as dotted numbers.
  in_addr v4{};
  bool loopback = p.host == "localhost" || p.host == "[::1]" ||
                  (inet_pton(AF_INET, p.host.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127);
  return loopback ? URLFault::kNone : URLFault::kPlainHTTP;
}

}  // namespace brimvex::platform
