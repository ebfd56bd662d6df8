// Reading a request: the head within its time and size, then the body within the limit and
// deadline the body policy gives for that head (with "100 Continue" when the client waits for it).
#include "http/transport_impl.h"

#include <boost/asio/write.hpp>
#include <boost/beast/http/read.hpp>

#include <cstdint>
#include <limits>

#include "base/log.h"
#include "base/text.h"

namespace brimvex::http::transport {

namespace {

bool isSyntaxError(const beast::error_code& ec) {
  static const auto& http_category = http::make_error_code(http::error::bad_method).category();
  return ec.category() == http_category && ec != http::error::end_of_stream && ec != http::error::partial_message &&
         ec != http::error::need_more;
}

}  // namespace

void Connection::waitRequest(bool first) {
  if (state_ == State::Closed) return;
  if (server_.stopping()) return close();
  parser_.emplace();
  parser_->header_limit(static_cast<std::uint32_t>(std::min<size_t>(opts().header_limit, UINT32_MAX)));
  // The body limit comes from the policy once the head is known.
  parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
  req_ = Request{};
  head_ = false;
  keep_alive_ = false;
  if (buffer_.size() > 0) return readHeader(!first);
  state_ = State::Idle;
  stream_.expires_after(first ? opts().header_timeout : opts().idle_timeout);
  stream_.async_read_some(buffer_.prepare(4096), [self = shared_from_this(), first](beast::error_code ec, size_t n) {
    if (ec) return self->close();
    self->buffer_.commit(n);
    self->readHeader(!first);
  });
}

void Connection::readHeader(bool restart_clock) {
  if (state_ == State::Closed) return;
  state_ = State::Reading;
  if (restart_clock) stream_.expires_after(opts().header_timeout);
  http::async_read_header(stream_, buffer_, *parser_,
                          [self = shared_from_this()](beast::error_code ec, size_t) { self->onHeader(ec); });
}

void Connection::onHeader(beast::error_code ec) {
  if (state_ == State::Closed) return;
  if (ec == http::error::header_limit) return answerAndClose(plainResponse(431, "request header fields too large"));
  if (ec) {
    if (isSyntaxError(ec)) return answerAndClose(plainResponse(400, "bad request: " + ec.message()));
    return close();
  }
  const auto& msg = parser_->get();
  version_ = msg.version();
  req_.method = std::string(msg.method_string());
  req_.target = std::string(msg.target());
  head_ = msg.method() == http::verb::head;
  for (const auto& f : msg) req_.headers.push_back({std::string(f.name_string()), std::string(f.value())});
  req_.remote_ip = remote_ip_;
  req_.remote_port = remote_port_;
  req_.local_ip = local_ip_;
  keep_alive_ = msg.keep_alive();

  std::string_view target = req_.target;
  size_t q = target.find('?');
  std::string_view raw_path = target.substr(0, q);
  if (q != std::string_view::npos) req_.query = std::string(target.substr(q + 1));
  // An absolute-form target (a proxy's) carries the scheme and host before the path.
  if (base::StartsWithIgnoreCase(raw_path, "http://") || base::StartsWithIgnoreCase(raw_path, "https://")) {
    size_t slash = raw_path.find('/', raw_path.find("//") + 2);
    raw_path = slash == std::string_view::npos ? std::string_view("/") : raw_path.substr(slash);
  }
  // '+' stays a plus in a path.
  auto path = base::PercentDecode(raw_path);
  if (!path) return answerAndClose(plainResponse(400, "bad request: invalid escape in path"));
  req_.path = std::move(*path);

  BodyPolicy policy;
  try {
    if (opts().body_policy) policy = opts().body_policy(req_);
  } catch (const std::exception& e) {
    base::Log("http: body policy failed: {}", e.what());
    return answerAndClose(plainResponse(500, "internal server error"));
  }
  if (auto len = parser_->content_length(); len && *len > policy.max_bytes) return tooLarge();
  if (parser_->is_done()) return handle();
  parser_->body_limit(policy.max_bytes);
  stream_.expires_after(policy.deadline);
  if (version_ >= 11 && base::EqualsIgnoreCase(req_.header("Expect"), "100-continue")) {
    static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
    return net::async_write(stream_, net::buffer(kContinue, sizeof kContinue - 1),
                            [self = shared_from_this()](beast::error_code ec, size_t) {
                              if (ec) return self->close();
                              self->readBody();
                            });
  }
  readBody();
}

void Connection::readBody() {
  http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, size_t) {
    if (self->state_ == State::Closed) return;
    if (ec == http::error::body_limit) return self->tooLarge();
    if (ec) {
      if (isSyntaxError(ec)) return self->answerAndClose(plainResponse(400, "bad request: " + ec.message()));
      return self->close();
    }
    self->req_.body = std::move(self->parser_->get().body());
    self->handle();
  });
}

void Connection::tooLarge() {
  Response r;
  try {
    r = opts().body_too_large ? opts().body_too_large(req_) : plainResponse(413, "request body too large");
  } catch (const std::exception& e) {
    base::Log("http: body too large answer failed: {}", e.what());
    r = plainResponse(413, "request body too large");
  }
  r.stream = nullptr;
  answerAndClose(std::move(r));
}

}  // namespace brimvex::http::transport
