/*
 * Speaks HTTP/1.1 by hand over one blocking loopback socket. Received bytes collect in a buffer
 * that lives across calls: the read helpers cut off what they need and leave the rest, so a recv
 * that brings more than one answer loses nothing. After Read with head_only on a chunked answer, a
 * test can take the body piece by piece with ReadChunk until it returns false.
 */
#include "testkit/raw_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace brimvex::testkit {

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

RawClient::RawClient(uint16_t port, const std::string& from) {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd_ < 0) throw std::system_error(errno, std::system_category(), "socket");
  timeval tv{5, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  if (!from.empty()) {
    sockaddr_in src{};
    src.sin_family = AF_INET;
    ::inet_pton(AF_INET, from.c_str(), &src.sin_addr);
    // The source port stays 0, so the kernel picks a free one.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&src), sizeof src) != 0) {
      // errno is saved first because closing the socket may change it. The destructor does not run
      // when a constructor throws, so the socket must be closed here.
      int e = errno;
      Close();
      throw std::system_error(e, std::system_category(), "bind " + from);
    }
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    int e = errno;
    Close();
    throw std::system_error(e, std::system_category(), "connect");
  }
}

RawClient::~RawClient() { Close(); }

void RawClient::Close() {
  if (fd_ >= 0) ::close(fd_);
  // The -1 keeps the destructor from closing the number again after an explicit Close, when it may
  // already belong to another descriptor.
  fd_ = -1;
}

void RawClient::Send(const std::string& data) {
  if (!TrySend(data)) throw std::system_error(errno, std::system_category(), "send");
}

bool RawClient::TrySend(const std::string& data) {
  size_t off = 0;
  while (off < data.size()) {
    // MSG_NOSIGNAL turns a send to a closed peer into an error instead of a SIGPIPE that ends the
    // process. One send may take only part of the data.
    ssize_t n = ::send(fd_, data.data() + off, data.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return false;
    off += size_t(n);
  }
  return true;
}

bool RawClient::Readable(std::chrono::milliseconds wait) {
  // poll sees only the socket and would miss bytes an earlier recv already took.
  if (!buf_.empty()) return true;
  pollfd p{fd_, POLLIN, 0};
  return ::poll(&p, 1, int(wait.count())) > 0;
}

RawAnswer RawClient::Read(bool head_only) {
  RawAnswer a;
  // ReadUntil drops the mark, so one CRLF is put back to let the last header line end like the
  // others.
  std::string head = ReadUntil("\r\n\r\n") + "\r\n";
  size_t line_end = head.find("\r\n");
  // In "HTTP/1.1 404 Not Found" the status starts after nine characters, giving 404.
  a.status = std::stoi(head.substr(9, 3));
  size_t pos = line_end + 2;
  while (pos < head.size()) {
    size_t e = head.find("\r\n", pos);
    std::string line = head.substr(pos, e - pos);
    size_t colon = line.find(':');
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    a.headers[lower(line.substr(0, colon))] = value;
    pos = e + 2;
  }
  if (head_only) return a;
  // Chunked framing wins over a content-length; with neither, the body stays empty and later bytes
  // stay buffered.
  if (lower(a.headers["transfer-encoding"]) == "chunked") {
    for (std::string chunk; ReadChunk(chunk);) a.body += chunk;
  } else if (a.headers.count("content-length")) {
    a.body = ReadExactly(std::stoul(a.headers["content-length"]));
  }
  return a;
}

bool RawClient::ReadChunk(std::string& out) {
  // The size line is hexadecimal: "1a" means 26 bytes. Parsing stops at a ';', so chunk extensions
  // are ignored.
  size_t n = std::stoul(ReadUntil("\r\n"), nullptr, 16);
  if (n == 0) {
    ReadUntil("\r\n");
    return false;
  }
  out = ReadExactly(n);
  // The CRLF after the data is not counted in the size and must go before the next size line.
  ReadExactly(2);
  return true;
}

std::string RawClient::ReadSome() {
  if (buf_.empty()) {
    char tmp[4096];
    ssize_t n = ::recv(fd_, tmp, sizeof tmp, 0);
    if (n > 0) buf_.append(tmp, size_t(n));
  }
  return std::exchange(buf_, {});
}

bool RawClient::AtEnd() {
  for (;;) {
    // A byte received below lands in buf_, so the next round returns false and the byte is kept
    // for a later read.
    if (!buf_.empty()) return false;
    char c;
    ssize_t n = ::recv(fd_, &c, 1, 0);
    if (n == 0) return true;
    // A reset counts as closed; a timeout does not.
    if (n < 0) return errno == ECONNRESET;
    buf_ += c;
  }
}

void RawClient::Fill() {
  char tmp[4096];
  ssize_t n = ::recv(fd_, tmp, sizeof tmp, 0);
  if (n <= 0) throw std::runtime_error("connection ended or timed out");
  buf_.append(tmp, size_t(n));
}

std::string RawClient::ReadUntil(const std::string& mark) {
  for (;;) {
    // The whole buffer is searched after each Fill, so a mark split over two recvs is still found.
    size_t p = buf_.find(mark);
    if (p != std::string::npos) {
      std::string out = buf_.substr(0, p);
      buf_.erase(0, p + mark.size());
      return out;
    }
    Fill();
  }
}

std::string RawClient::ReadExactly(size_t n) {
  while (buf_.size() < n) Fill();
  std::string out = buf_.substr(0, n);
  buf_.erase(0, n);
  return out;
}

}  // namespace brimvex::testkit
