/*
 * Sends a provider client's POST and converts between JSON values and text. postTo sorts failures
 * into two kinds: an address that cannot work leaves as HttpError, a passed deadline or failed
 * exchange as Temporary. It does not judge the status of an answer, so the caller has to.
 */
#include "features/einvoice/client.h"

#include <algorithm>
#include <charconv>
#include <chrono>

#include <nlohmann/json.hpp>

#include "base/text.h"

namespace brimvex::einvoice {
namespace {

constexpr std::chrono::milliseconds kRequestLimit{30000};

}  // namespace

platform::HttpResponse postTo(platform::HttpClient& hc, const base::Clock& clock, const Ctx& ctx, const std::string& url,
                              std::vector<std::pair<std::string, std::string>> headers, std::string body) {
  if (platform::CheckURL(url) != platform::URLFault::kNone) {
    throw platform::HttpError(platform::HttpError::Kind::BadURL, "einvoice: provider address does not parse");
  }
  auto left = ctx.deadline - clock.Monotonic();
  if (left <= decltype(left)::zero()) throw Temporary(std::make_exception_ptr(base::Error(ErrDeadline)));
  platform::HttpRequest req;
  req.method = "POST";
  req.url = url;
  req.headers = std::move(headers);
  req.body = std::move(body);
  // The request gets the shorter of 30 seconds and the time left: with 12 seconds to the deadline
  // it may take 12.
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
    // Fixed notation writes 1e21 out in full digits; the longest doubles need over 300 characters,
    // hence the buffer's size.
    auto r = std::to_chars(buf, buf + sizeof buf, it->get<double>(), std::chars_format::fixed);
    return std::string(buf, r.ptr);
  }
  return "";
}

std::string dumpBody(const nlohmann::ordered_json& body) {
  return body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// The MISA client appends paths that begin with a slash, so one left on the address would be
// doubled.
std::string trimSlashes(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

}  // namespace brimvex::einvoice
