#pragma once
// The floor of every read answer: a bare Boost.Beast HTTP/1.1 server that answers any request with
// the same 120-byte JSON body on keep-alive connections, no routing, no guard, no database.
#include <utility>  // before Asio (Boost 1.74 with C++20)

#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace brimvex::bench {

class BareBeast {
 public:
  // Listens on 127.0.0.1 with a port of its own and serves on `threads` threads.
  explicit BareBeast(int threads) : ioc_(threads), acceptor_(ioc_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
    body_ = R"({"ok":true,"name":"floor","note":"a fixed answer of one hundred and twenty bytes"})";
    body_.resize(120, ' ');
    accept();
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { ioc_.run(); });
  }
  ~BareBeast() {
    ioc_.stop();
    for (auto& t : threads_) t.join();
  }
  BareBeast(const BareBeast&) = delete;
  BareBeast& operator=(const BareBeast&) = delete;

  int port() const { return acceptor_.local_endpoint().port(); }

 private:
  using tcp = boost::asio::ip::tcp;

  struct Session : std::enable_shared_from_this<Session> {
    Session(tcp::socket s, const std::string& body) : stream(std::move(s)), body(body) {}
    boost::beast::tcp_stream stream;
    boost::beast::flat_buffer buf;
    boost::beast::http::request<boost::beast::http::empty_body> req;
    boost::beast::http::response<boost::beast::http::string_body> res;
    const std::string& body;

    void read() {
      req = {};
      boost::beast::http::async_read(stream, buf, req, [self = shared_from_this()](boost::beast::error_code ec, size_t) {
        if (!ec) self->answer();
      });
    }
    void answer() {
      res = {boost::beast::http::status::ok, req.version()};
      res.set(boost::beast::http::field::content_type, "application/json");
      res.keep_alive(req.keep_alive());
      res.body() = body;
      res.prepare_payload();
      boost::beast::http::async_write(stream, res, [self = shared_from_this()](boost::beast::error_code ec, size_t) {
        if (!ec && self->res.keep_alive()) self->read();
      });
    }
  };

  void accept() {
    acceptor_.async_accept(boost::asio::make_strand(ioc_), [this](boost::beast::error_code ec, tcp::socket s) {
      if (ec) return;
      s.set_option(tcp::no_delay(true));
      std::make_shared<Session>(std::move(s), body_)->read();
      accept();
    });
  }

  boost::asio::io_context ioc_;
  tcp::acceptor acceptor_;
  std::string body_;
  std::vector<std::thread> threads_;
};

}  // namespace brimvex::bench
