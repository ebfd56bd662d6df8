// Small pieces of the wire format shared by the plain and the streamed answers.
#include "http/transport_impl.h"

#include <cstdio>
#include <string_view>

#include "base/text.h"

namespace brimvex::http::transport {

namespace {

bool validHeaderName(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (c <= ' ' || c >= 0x7f) return false;
    if (std::string_view("()<>@,;:\\\"/[]?={}").find(char(c)) != std::string_view::npos) return false;
  }
  return true;
}

// A header value never carries a line break onto the wire (no response splitting).
std::string safeHeaderValue(std::string_view v) {
  std::string out(v);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

}  // namespace

Response plainResponse(int status, std::string text) {
  Response r;
  r.status = status;
  r.set("Content-Type", "text/plain; charset=utf-8");
  r.body = std::move(text);
  return r;
}

void copyHeaders(const Response& r, http::fields& m) {
  for (const auto& h : r.headers) {
    if (!validHeaderName(h.name)) continue;
    if (base::EqualsIgnoreCase(h.name, "Transfer-Encoding") || base::EqualsIgnoreCase(h.name, "Connection")) continue;
    if (r.stream && base::EqualsIgnoreCase(h.name, "Content-Length")) continue;
    m.insert(h.name, safeHeaderValue(h.value));
  }
}

std::string chunkFrame(const std::string& data) {
  char size[24];
  int n = std::snprintf(size, sizeof size, "%zx\r\n", data.size());
  std::string out;
  out.reserve(size_t(n) + data.size() + 2);
  out.append(size, size_t(n));
  out += data;
  out += "\r\n";
  return out;
}

}  // namespace brimvex::http::transport
