// Request and response helpers; no Beast here, so the frame's tests build fast.
#include <optional>

#include "server/http.h"

namespace brimvex::server {
namespace {

// Folds ASCII letters only and ignores the locale, so header names compare the same on every
// machine.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool equalFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Query decoding: %XX and '+' as a space; nullopt on a broken escape (the pair is then ignored).
std::optional<std::string> decodeQueryPart(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      // Both digits must exist: for "%4" at i = 0 the test is 2 >= 2 and fails the part, while
      // "%41" has size 3 and passes.
      if (i + 2 >= s.size()) return std::nullopt;
      int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      // "%C3" gives 12 * 16 + 3 = 195, one raw byte; the result is not checked as UTF-8.
      out += char(hi * 16 + lo);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::string_view trimSpace(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

// Returns the first match. An absent header and an empty one both give "".
std::string Request::header(std::string_view name) const {
  for (const auto& h : headers)
    if (equalFold(h.name, name)) return h.value;
  return {};
}

// Returns the first pair whose key matches and whose value decodes: for key a, "a=%ZZ&a=1" gives
// "1".
std::string Request::queryValue(std::string_view key) const {
  std::string_view rest = query;
  while (!rest.empty()) {
    size_t amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    // Moved on before any continue, so a skipped pair cannot stall the loop.
    rest = amp == std::string_view::npos ? std::string_view{} : rest.substr(amp + 1);
    if (pair.empty()) continue;
    size_t eq = pair.find('=');
    auto k = decodeQueryPart(pair.substr(0, eq));
    if (!k || *k != key) continue;
    // A key without '=' counts as present with an empty value.
    auto v = decodeQueryPart(eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1));
    if (v) return *v;
  }
  return {};
}

// Searches all Cookie headers in order. The header name ignores case, the cookie name does not.
std::string Request::cookie(std::string_view name) const {
  for (const auto& h : headers) {
    if (!equalFold(h.name, "Cookie")) continue;
    std::string_view rest = h.value;
    while (!rest.empty()) {
      size_t semi = rest.find(';');
      std::string_view part = trimSpace(rest.substr(0, semi));
      rest = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
      // Splits at the first '=', so a value may itself contain '=' characters.
      size_t eq = part.find('=');
      if (eq == std::string_view::npos) continue;
      if (trimSpace(part.substr(0, eq)) != name) continue;
      std::string_view value = trimSpace(part.substr(eq + 1));
      // One pair of surrounding quotes is removed; the size test keeps a lone quote as it is.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      return std::string(value);
    }
  }
  return {};
}

std::string Request::param(std::string_view name) const {
  for (const auto& p : params)
    if (p.name == name) return p.value;
  return {};
}

void Response::set(std::string name, std::string value) {
  // Drops every header of that name in any case, so one remains after the push. This must run
  // before name is moved from.
  std::erase_if(headers, [&](const Header& h) { return equalFold(h.name, name); });
  headers.push_back({std::move(name), std::move(value)});
}

std::string Response::header(std::string_view name) const {
  for (const auto& h : headers)
    if (equalFold(h.name, name)) return h.value;
  return {};
}

}  // namespace brimvex::server
