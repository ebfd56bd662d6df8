#include "features/einvoice/client.h"

#include <algorithm>
#include <charconv>
#include <chrono>

#include <nlohmann/json.hpp>

#include "base/text.h"

namespace brimvex::einvoice {
namespace {

constexpr std::chrono::milliseconds kRequestLimit{30000};

bool parses(const std::string& url) {
  std::string lower = base::LowerASCII(url);
  size_t start = lower.starts_with("https://") ? 8 : lower.starts_with("http://") ? 7 : 0;
  if (start == 0) return false;
  size_t end = url.find_first_of("/?#", start);
  return (end == std::string::npos ? url.size() : end) > start &&
         url.find_first_of(" \t\r\n") == std::string::npos;
}

}  // namespace

platform::HttpResponse postTo(platform::HttpClient& hc, const base::Clock& clock, const Ctx& ctx, const std::string& url,
                              std::vector<std::pair<std::string, std::string>> headers, std::string body) {
  if (!parses(url)) {
    throw platform::HttpError(platform::HttpError::Kind::BadURL, "einvoice: provider address does not parse");
  }
  auto left = ctx.deadline - clock.Monotonic();
  if (left <= decltype(left)::zero()) throw Temporary(std::make_exception_ptr(base::Error(ErrDeadline)));
  platform::HttpRequest req;
  req.method = "POST";
  req.url = url;
  req.headers = std::move(headers);
  req.body = std::move(body);
  req.timeout = std::min(kRequestLimit, std::chrono::duration_cast<std::chrono::milliseconds>(left));
  try {
    return hc.Do(req);
  } catch (const platform::HttpError&) {
    throw Temporary(std::current_exception());
  }
}

std::string textOf(const nlohmann::json& obj, const char* key) {
  if (!obj.is_object()) return "";
  auto it = obj.find(key);
  if (it == obj.end()) return "";
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return it->dump();
  if (it->is_number_float()) {
    // Shortest digits that give the value back, never with an exponent.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, it->get<double>(), std::chars_format::fixed);
    return std::string(buf, r.ptr);
  }
  return "";
}

std::string dumpBody(const nlohmann::ordered_json& body) {
  return body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string trimSlashes(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

}  // namespace brimvex::einvoice
