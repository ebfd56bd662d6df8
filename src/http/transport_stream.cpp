// Streamed answers (server-sent events): the head goes out at once, then chunks as the producer
// sends them; the stream holds no thread, and a client that stops reading is dropped.
#include "http/transport_impl.h"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/status.hpp>

#include "base/log.h"

namespace brimvex::http::transport {

// The connection pointers are dropped only after the lock is released: the last one may destroy
// the connection, whose destructor ends this sink and takes the lock again.
bool Sink::Send(std::string chunk) {
  std::shared_ptr<Connection> conn;
  {
    std::lock_guard lock(mu_);
    if (closing_ || ended_) return false;
    if (chunk.empty()) return true;  // an empty chunk would end a chunked body
    conn = conn_.lock();
    if (!conn) return false;
    ++unwritten_;
    // Posting under the lock keeps the strand's order equal to the order of Send calls.
    net::post(conn->executor(), [conn, chunk = std::move(chunk)]() mutable { conn->queueChunk(std::move(chunk)); });
  }
  return true;
}

void Sink::Close() {
  std::shared_ptr<Connection> conn;
  {
    std::lock_guard lock(mu_);
    if (closing_ || ended_) return;
    closing_ = true;
    conn = conn_.lock();
    if (conn) net::post(conn->executor(), [conn] { conn->finishStream(); });
  }
}

bool Sink::Closed() const {
  std::lock_guard lock(mu_);
  return closing_ || ended_;
}

void Sink::OnClose(std::function<void()> fn) {
  {
    std::lock_guard lock(mu_);
    if (!ended_) {
      on_close_.push_back(std::move(fn));
      return;
    }
  }
  runQuietly(fn);
}

void Sink::End() {
  std::vector<std::function<void()>> fns;
  {
    std::lock_guard lock(mu_);
    if (ended_) return;
    ended_ = true;
    fns.swap(on_close_);
  }
  for (auto& fn : fns) runQuietly(fn);
}

void Sink::runQuietly(const std::function<void()>& fn) {
  try {
    if (fn) fn();
  } catch (const std::exception& e) {
    base::Log("http: stream close callback failed: {}", e.what());
  } catch (...) {
    base::Log("http: stream close callback failed");
  }
}

void Connection::queueChunk(std::string chunk) {
  if (state_ != State::Streaming || finishing_) {
    if (sink_) sink_->Written(1);
    return;
  }
  out_.push_back(chunked_ ? chunkFrame(chunk) : std::move(chunk));
  ++out_chunks_;
  pump();
}

void Connection::finishStream() {
  if (state_ != State::Streaming) return;
  finishing_ = true;
  pump();
}

void Connection::startStream(Response r) {
  state_ = State::Streaming;
  chunked_ = version_ >= 11 && !head_;
  sink_ = std::make_shared<Sink>(weak_from_this());

  http::response_header<> h;
  h.version(version_ == 10 ? 10 : 11);
  h.result(static_cast<unsigned>(r.status));
  copyHeaders(r, h);
  if (chunked_)
    h.set(http::field::transfer_encoding, "chunked");
  else
    h.set(http::field::connection, "close");
  auto code = http::int_to_status(static_cast<unsigned>(r.status));
  // A status Beast does not know goes out without a reason.
  beast::string_view reason = code == http::status::unknown ? beast::string_view() : http::obsolete_reason(code);
  std::string head;
  headText(head, h.version(), static_cast<unsigned>(r.status), reason, h);
  out_.push_back(std::move(head));

  // The only read while streaming: it ends when the client goes away.
  watchClient();
  pump();
  if (head_) sink_->Close();
  auto sink = sink_;
  try {
    r.stream(sink);
  } catch (const std::exception& e) {
    base::Log("http: stream producer failed for {}: {}", req_.path, e.what());
    sink->Close();
  } catch (...) {
    base::Log("http: stream producer failed for {}", req_.path);
    sink->Close();
  }
}

void Connection::watchClient() {
  socket_.async_read_some(net::buffer(discard_), [self = shared_from_this()](beast::error_code ec, size_t) {
    if (ec) return self->close();
    self->watchClient();
  });
}

void Connection::pump() {
  if (state_ != State::Streaming || writing_) return;
  if (out_.empty()) {
    if (!finishing_) return;
    if (chunked_ && !last_queued_) {
      last_queued_ = true;
      out_.push_back("0\r\n\r\n");
    } else {
      return close();
    }
  }
  pending_.clear();
  while (!out_.empty()) {
    pending_ += out_.front();
    out_.pop_front();
  }
  size_t chunks = out_chunks_;
  out_chunks_ = 0;
  writing_ = true;
  expireAfter(opts().stream_write_timeout);
  net::async_write(socket_, net::buffer(pending_), [self = shared_from_this(), chunks](beast::error_code ec, size_t) {
    self->writing_ = false;
    if (self->sink_) self->sink_->Written(chunks);
    if (ec) return self->close();
    self->expireNever();
    self->pump();
  });
}

}  // namespace brimvex::http::transport
