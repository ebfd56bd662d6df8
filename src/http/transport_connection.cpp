// One keep-alive connection: its start and close, the synchronous handler, and the plain answer
// (a refused request gets its answer before the close). Reading the request: transport_request.cpp.
#include "http/transport_impl.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/status.hpp>

#include <array>

#include "base/log.h"
#include "base/text.h"

namespace brimvex::http::transport {

namespace {

// Beast refuses a status outside 100…999; such an answer is a handler fault.
void checkStatus(Response& r) {
  if (r.status >= 100 && r.status <= 999) return;
  base::Log("http: handler answered invalid status {}", r.status);
  r = plainResponse(500, "internal server error");
}

bool bodyless(int status) { return (status >= 100 && status < 200) || status == 204 || status == 304; }

Response callHandler(const Handler& handler, Request& req) {
  try {
    return handler(req);
  } catch (const std::exception& e) {
    base::Log("http: handler failed for {} {}: {}", req.method, req.path, e.what());
  } catch (...) {
    base::Log("http: handler failed for {} {}", req.method, req.path);
  }
  return plainResponse(500, "internal server error");
}

}  // namespace

Connection::~Connection() {
  if (sink_) sink_->End();
  releaseBody();
  server_.release(this);
}

void Connection::Start() {
  boost::system::error_code ec;
  socket_.set_option(tcp::no_delay(true), ec);
  socket_.set_option(net::socket_base::keep_alive(true), ec);
  // Answers are first written straight away (sendAnswer); a full socket buffer must not block.
  socket_.non_blocking(true, ec);
  auto remote = socket_.remote_endpoint(ec);
  if (!ec) remote_port_ = remote.port();
  auto local = socket_.local_endpoint(ec);
  if (!ec) local_ip_ = plainIp(local.address());
  net::dispatch(socket_.get_executor(), [self = shared_from_this()] { self->waitRequest(true); });
}

void Connection::post(void (Connection::*fn)()) {
  net::post(socket_.get_executor(), [self = shared_from_this(), fn] { ((*self).*fn)(); });
}

// One deadline per connection, held in a field: a keep-alive request moves it later without a
// timer operation, and the timer, when it fires early, waits again for the deadline it finds.
void Connection::expireAfter(Clock::duration d) {
  deadline_ = Clock::now() + d;
  if (timer_waiting_ && timer_.expiry() <= deadline_) return;
  armTimer();
}

void Connection::armTimer() {
  timer_.expires_at(deadline_);
  timer_waiting_ = true;
  timer_.async_wait([weak = weak_from_this()](beast::error_code ec) {
    // Cancelled: waiting again for an earlier deadline, or closed.
    if (ec) return;
    if (auto self = weak.lock()) self->onTimer();
  });
}

void Connection::onTimer() {
  timer_waiting_ = false;
  if (state_ == State::Closed || deadline_ == Clock::time_point::max()) return;
  if (Clock::now() >= deadline_) return close();
  armTimer();
}

void Connection::closeIfIdle() {
  if (state_ == State::Idle) close();
}

void Connection::forceClose() { close(); }

void Connection::answerAndClose(Response r) {
  // No Beast operation holds the parser here; a body it took in is not wanted any more.
  parser_.reset();
  releaseBody();
  keep_alive_ = false;
  if (version_ == 0) version_ = 11;
  writeResponse(std::move(r));
}

void Connection::handle() {
  state_ = State::Busy;
  expireNever();
  if (!lane_) return answered(callHandler(server_.handler(), req_));
  // The lane's thread owns the request until its handler returned; then the request (without its
  // body) and the answer come back to the strand.
  in_lane_ = true;
  bool queued = lane_->push(remote_ip_, [self = shared_from_this(), req = std::move(req_)]() mutable {
    Response res = callHandler(self->server_.handler(), req);
    std::string().swap(req.body);
    net::post(self->executor(), [self, req = std::move(req), res = std::move(res)]() mutable {
      self->req_ = std::move(req);
      self->in_lane_ = false;
      self->answered(std::move(res));
    });
  });
  if (!queued) {
    in_lane_ = false;
    answered(lane_->refusal());
  }
}

void Connection::answered(Response res) {
  // The handler is done with the body: its memory goes back to the server's room.
  std::string().swap(req_.body);
  releaseBody();
  if (state_ == State::Closed) return;
  if (res.stream && res.status >= 100 && res.status <= 999) return startStream(std::move(res));
  writeResponse(std::move(res));
}

void Connection::writeResponse(Response r) {
  if (state_ == State::Closed) return;
  state_ = State::Busy;
  checkStatus(r);
  if (server_.stopping()) keep_alive_ = false;
  if (base::EqualsIgnoreCase(r.header("Connection"), "close")) keep_alive_ = false;
  http::response<http::empty_body> res;
  wire_body_.clear();
  res.version(version_ == 10 ? 10 : 11);
  res.result(static_cast<unsigned>(r.status));
  copyHeaders(r, res);
  if (bodyless(r.status)) {
    res.erase(http::field::content_length);
  } else if (head_) {
    // HEAD answers tell the length of the body they do not carry.
    if (res.find(http::field::content_length) == res.end())
      res.set(http::field::content_length, std::to_string(r.body.size()));
  } else {
    res.set(http::field::content_length, std::to_string(r.body.size()));
    wire_body_ = std::move(r.body);
  }
  res.keep_alive(keep_alive_);
  headText(wire_head_, res.version(), static_cast<unsigned>(r.status),
           http::obsolete_reason(static_cast<http::status>(r.status)), res);
  expireNever();
  sendAnswer();
}

// Written at once when the socket takes it all, as it nearly always does; the rest is written
// when the socket has room.
void Connection::sendAnswer() {
  std::array<net::const_buffer, 2> wire{net::buffer(wire_head_), net::buffer(wire_body_)};
  size_t total = wire_head_.size() + wire_body_.size();
  beast::error_code ec;
  size_t sent = socket_.write_some(wire, ec);
  if (ec == net::error::would_block || ec == net::error::try_again) ec = {};
  if (ec) return close();
  if (sent == total) return answerSent();
  size_t body_from = sent > wire_head_.size() ? sent - wire_head_.size() : 0;
  std::array<net::const_buffer, 2> rest{wire[0] + sent, wire[1] + body_from};
  net::async_write(socket_, rest, [self = shared_from_this()](beast::error_code e, size_t) {
    if (e) return self->close();
    self->answerSent();
  });
}

void Connection::answerSent() {
  // The body's memory goes back now, not when the next answer replaces it.
  std::string().swap(wire_body_);
  if (!keep_alive_) return lingerClose();
  // Pipelined requests are read on a later turn: answering each at once would nest one call
  // deeper per request.
  if (buffer_.size() > 0) return post(&Connection::waitNext);
  waitRequest(false);
}

// Stops sending, then reads what the client still sends for a moment, so that a refused upload
// gets our answer instead of a reset.
void Connection::lingerClose() {
  if (state_ == State::Closed) return;
  state_ = State::Closing;
  boost::system::error_code ec;
  socket_.shutdown(tcp::socket::shutdown_send, ec);
  if (ec) return close();
  expireAfter(std::chrono::seconds(2));
  drain();
}

void Connection::drain() {
  // Large reads: a client may push a refused upload at full speed until the linger ends, and
  // every read is one allocation.
  buffer_.clear();
  socket_.async_read_some(buffer_.prepare(65536), [self = shared_from_this()](beast::error_code ec, size_t) {
    if (ec) return self->close();
    self->drain();
  });
}

void Connection::close() {
  if (state_ == State::Closed) return;
  state_ = State::Closed;
  // A handler on a lane still holds the body; its answer (or the end) gives the room back.
  if (!in_lane_) releaseBody();
  boost::system::error_code ec;
  socket_.shutdown(tcp::socket::shutdown_both, ec);
  socket_.close(ec);
  timer_.cancel();
  if (sink_) sink_->End();
}

}  // namespace brimvex::http::transport
