// Request and response helpers; no Beast here, so the frame's tests build fast.
#include "http/http.h"

#include "base/text.h"

namespace brimvex::http {

namespace {

constexpr std::string_view kOWS = " \t";  // the optional white space around header parts

}  // namespace

// The first header of that name wins; a missing one and an empty one both give an empty string.
std::string Request::header(std::string_view name) const {
  for (const auto& h : headers)
    if (base::EqualsIgnoreCase(h.name, name)) return h.value;
  return {};
}

// Walks the pairs from left to right and returns the first match, so "from=a&from=b" gives "a".
std::string Request::queryValue(std::string_view key) const {
  std::string_view rest = query;
  while (!rest.empty()) {
    size_t amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    // Without the npos check, npos + 1 would wrap to 0 and the loop would read the last pair again
    // for ever.
    rest = amp == std::string_view::npos ? std::string_view{} : rest.substr(amp + 1);
    if (pair.empty()) continue;
    size_t eq = pair.find('=');
    auto k = base::PercentDecode(pair.substr(0, eq), true);
    if (!k || *k != key) continue;
    auto v = base::PercentDecode(eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1), true);
    // A value that does not decode is passed over, and a later pair with the same key can still
    // answer.
    if (v) return *v;
  }
  return {};
}

std::string Request::cookie(std::string_view name) const {
  for (const auto& h : headers) {
    if (!base::EqualsIgnoreCase(h.name, "Cookie")) continue;
    std::string_view rest = h.value;
    while (!rest.empty()) {
      size_t semi = rest.find(';');
      std::string_view part = base::TrimASCII(rest.substr(0, semi), kOWS);
      rest = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
      size_t eq = part.find('=');
      if (eq == std::string_view::npos) continue;
      if (base::TrimASCII(part.substr(0, eq), kOWS) != name) continue;
      std::string_view value = base::TrimASCII(part.substr(eq + 1), kOWS);
      // The size check keeps a lone quote, which is both front and back, from being cut away.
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
  // Erasing comes first because the lambda reads name, which the next line moves away.
  std::erase_if(headers, [&](const Header& h) { return base::EqualsIgnoreCase(h.name, name); });
  headers.push_back({std::move(name), std::move(value)});
}

std::string Response::header(std::string_view name) const {
  for (const auto& h : headers)
    if (base::EqualsIgnoreCase(h.name, name)) return h.value;
  return {};
}

}  // namespace brimvex::http
