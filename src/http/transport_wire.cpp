// Small pieces of the wire format shared by the plain and the streamed answers.
#include "http/transport_impl.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "base/text.h"

namespace brimvex::http::transport {

namespace {

// The characters a header name may hold: visible ASCII apart from the separators.
constexpr std::array<bool, 256> kNameChars = [] {
  std::array<bool, 256> ok{};
  for (int c = '!'; c < 0x7f; ++c) ok[size_t(c)] = true;
  for (char c : std::string_view("()<>@,;:\\\"/[]?={}")) ok[static_cast<unsigned char>(c)] = false;
  return ok;
}();

bool validHeaderName(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name)
    if (!kNameChars[c]) return false;
  return true;
}

size_t countHeaders(const Request& r, std::string_view name) {
  size_t n = 0;
  for (const auto& h : r.headers)
    if (base::EqualsIgnoreCase(h.name, name)) ++n;
  return n;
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
    // A header value never carries a line break onto the wire (no response splitting).
    std::string_view value = h.value;
    std::string blanked;
    if (value.find_first_of("\r\n") != std::string_view::npos) {
      blanked = h.value;
      std::replace_if(blanked.begin(), blanked.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
      value = blanked;
    }
    m.insert(h.name, beast::string_view(value.data(), value.size()));
  }
}

std::string plainIp(const net::ip::address& a) {
  if (a.is_v6() && a.to_v6().is_v4_mapped()) return net::ip::make_address_v4(net::ip::v4_mapped, a.to_v6()).to_string();
  return a.to_string();
}

std::string checkHead(Request& r) {
  // Two of these leave the gate to guess which one counts.
  if (countHeaders(r, "Host") > 1) return "more than one Host header";
  if (countHeaders(r, "Origin") > 1) return "more than one Origin header";
  std::string_view target = r.target;
  // An absolute-form target (a proxy's) names the host the request is for; the Host header is ignored.
  if (base::StartsWithIgnoreCase(target, "http://") || base::StartsWithIgnoreCase(target, "https://")) {
    size_t start = target.find("//") + 2;
    size_t end = target.find_first_of("/?#", start);
    std::string_view authority = target.substr(start, end == std::string_view::npos ? end : end - start);
    if (authority.empty() || authority.find('@') != std::string_view::npos) return "invalid target";
    std::erase_if(r.headers, [](const Header& h) { return base::EqualsIgnoreCase(h.name, "Host"); });
    r.headers.push_back({"Host", std::string(authority)});
    target = end == std::string_view::npos ? std::string_view() : target.substr(end);
  }
  size_t q = target.find('?');
  if (q != std::string_view::npos) r.query = std::string(target.substr(q + 1));
  // '+' stays a plus in a path.
  auto path = base::PercentDecode(target.substr(0, q));
  if (!path) return "invalid escape in path";
  r.path = path->empty() ? "/" : std::move(*path);
  return {};
}

void headText(std::string& out, unsigned version, unsigned status, beast::string_view reason, const http::fields& f) {
  out.clear();
  out += version == 10 ? "HTTP/1.0 " : "HTTP/1.1 ";
  out += std::to_string(status);
  out += ' ';
  out.append(reason.data(), reason.size());
  out += "\r\n";
  for (const auto& field : f) {
    out.append(field.name_string().data(), field.name_string().size());
    out += ": ";
    out.append(field.value().data(), field.value().size());
    out += "\r\n";
  }
  out += "\r\n";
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
