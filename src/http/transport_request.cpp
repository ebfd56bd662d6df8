// Reading a request: the head within its time and size, then the body within the limit and
// deadline the body policy gives for that head (with "100 Continue" when the client waits for it),
// counted against the memory all bodies may hold.
#include "http/transport_impl.h"

#include <boost/asio/write.hpp>
#include <boost/beast/core/read_size.hpp>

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
  in_chunk_head_ = false;
  lane_ = nullptr;
  since_ = Clock::now().time_since_epoch().count();
  if (buffer_.size() > 0) return readHeader(!first);
  // A full server waits for a connection to close: an idle one does so at once.
  if (!first && server_.crowded()) return close();
  state_ = State::Idle;
  expireAfter(first ? opts().header_timeout : opts().idle_timeout);
  socket_.async_read_some(buffer_.prepare(4096), [self = shared_from_this(), first](beast::error_code ec, size_t n) {
    if (ec) return self->close();
    self->buffer_.commit(n);
    self->readHeader(!first);
  });
}

void Connection::readHeader(bool restart_clock) {
  if (state_ == State::Closed) return;
  state_ = State::Reading;
  if (restart_clock) expireAfter(opts().header_timeout);
  parseHeader();
}

// The head is parsed from what has arrived, and more is read only while it is incomplete, as
// Beast's header read does; a head that came whole is answered on this turn of the loop.
void Connection::parseHeader() {
  if (state_ == State::Closed) return;
  while (!parser_->is_header_done()) {
    beast::error_code ec;
    if (buffer_.size() > 0) {
      size_t used = parser_->put(buffer_.data(), ec);
      buffer_.consume(used);
      if (ec && ec != http::error::need_more) return onHeader(ec);
      if (!ec && used > 0) continue;
    }
    auto more = buffer_.prepare(beast::read_size(buffer_, 65536));
    return socket_.async_read_some(more, [self = shared_from_this()](beast::error_code e, size_t n) {
      // The client left, or the head missed its deadline.
      if (e) return self->close();
      self->buffer_.commit(n);
      self->parseHeader();
    });
  }
  onHeader({});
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
  if (std::string bad = checkHead(req_); !bad.empty()) return answerAndClose(plainResponse(400, "bad request: " + bad));
  // A body the parser would not read as chunked would be read as the next request.
  if (msg.find(http::field::transfer_encoding) != msg.end() && !parser_->chunked())
    return answerAndClose(plainResponse(400, "bad request: the last transfer coding must be chunked"));

  if (!trusted_ && opts().trusted) {
    try {
      if (opts().trusted(req_)) {
        trusted_ = true;
        server_.trust(this);
      }
    } catch (const std::exception& e) {
      base::Log("http: trust check failed for {} {}: {}", req_.method, req_.path, e.what());
    }
  }
  try {
    lane_ = server_.laneFor(req_);
  } catch (const std::exception& e) {
    base::Log("http: lane choice failed for {} {}: {}", req_.method, req_.path, e.what());
  }
  if (parser_->is_done()) return handle();

  BodyPolicy policy;
  try {
    if (opts().body_policy) policy = opts().body_policy(req_);
  } catch (const std::exception& e) {
    base::Log("http: body policy failed: {}", e.what());
    return answerAndClose(plainResponse(500, "internal server error"));
  }
  if (policy.answer) {
    Response r = std::move(*policy.answer);
    r.stream = nullptr;
    return answerAndClose(std::move(r));
  }
  auto len = parser_->content_length();
  if (len && *len > policy.max_bytes) return tooLarge();
  charge_trusted_ = trusted_;
  for (auto& p : policy.params) req_.params.push_back(std::move(p));
  // The parser makes room for a declared length at once.
  if (len && !chargeBody(*len)) return busy();
  parser_->body_limit(policy.max_bytes);
  parser_->eager(true);
  body_start_ = Clock::now();
  body_end_ = body_start_ + policy.deadline;
  body_got_ = 0;
  paceBody();
  if (version_ >= 11 && base::EqualsIgnoreCase(req_.header("Expect"), "100-continue")) {
    static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
    return net::async_write(socket_, net::buffer(kContinue, sizeof kContinue - 1),
                            [self = shared_from_this()](beast::error_code ec, size_t) {
                              if (ec) return self->close();
                              self->readBody();
                            });
  }
  readBody();
}

// The body is parsed here rather than by Beast's read operation, so that what the parser holds
// is counted as it grows and a trailer the parser cannot store is answered instead of thrown.
void Connection::readBody() {
  if (state_ == State::Closed) return;
  while (buffer_.size() > 0 && !parser_->is_done()) {
    // What waits unparsed is a chunk header or the trailer: no longer than a head may be.
    if (in_chunk_head_ && buffer_.size() > opts().header_limit)
      return answerAndClose(plainResponse(400, "bad request: chunk header or trailer too large"));
    beast::error_code ec;
    size_t used = 0;
    try {
      used = parser_->put(buffer_.data(), ec);
    } catch (const std::exception& e) {
      return answerAndClose(plainResponse(400, std::string("bad request: ") + e.what()));
    }
    buffer_.consume(used);
    if (!chargeBody(parser_->get().body().capacity())) return busy();
    if (ec == http::error::body_limit) return tooLarge();
    in_chunk_head_ = ec == http::error::need_more;
    if (in_chunk_head_) {
      if (buffer_.size() > opts().header_limit)
        return answerAndClose(plainResponse(400, "bad request: chunk header or trailer too large"));
      break;
    }
    if (ec) return answerAndClose(plainResponse(400, "bad request: " + ec.message()));
    if (used == 0) break;
  }
  if (parser_->is_done()) return bodyRead();
  socket_.async_read_some(buffer_.prepare(65536), [self = shared_from_this()](beast::error_code ec, size_t n) {
    if (self->state_ == State::Closed) return;
    // The client left, or the body missed its deadline.
    if (ec) return self->close();
    self->buffer_.commit(n);
    self->body_got_ += n;
    self->paceBody();
    self->readBody();
  });
}

void Connection::bodyRead() {
  req_.body = std::move(parser_->get().body());
  handle();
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
