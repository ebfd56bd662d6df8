#pragma once
// The JSON answers of the API: success values, creations, the error envelope {error, message},
// the one mapping of store errors, and the request readers that answer 400 themselves.
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/json_fields.h"
#include "http/http.h"

namespace brimvex::http {

inline constexpr std::string_view kJSONType = "application/json; charset=utf-8";
inline constexpr std::string_view kTextType = "text/plain; charset=utf-8";
// The largest JSON body readJSON accepts, on top of the path's body limit.
inline constexpr size_t kMaxJSONBody = 65536;

// Writes v as JSON (keys sorted, invalid UTF-8 replaced) and a line feed; the status stays as set
// (200 by default, 201 after created).
void writeJSON(Response& w, const nlohmann::json& v);
Response writeJSON(const nlohmann::json& v);
// The same for JSON text written without a value (base::JsonText).
void writeJSONText(Response& w, std::string text);
// Marks a creation: the JSON content type and status 201. Follow with writeJSON.
void created(Response& w);
// The error envelope {error: code, message: message} with the status.
void apiError(Response& w, int status, std::string_view code, std::string_view message);
Response apiError(int status, std::string_view code, std::string_view message);
// The answer for an error thrown by a store operation (or anything else a handler throws).
// Unknown errors are logged as "api error: …" and answered 500 "internal".
Response storeError(std::exception_ptr error);
Response storeError(const std::exception& error);
// A 409 answer {"error": code, "message": message} plus the extra fields (which win on a clash).
Response conflictJSON(const std::string& code, const std::string& message, const nlohmann::json& extra);
// 200 {"ok": true}, the whole answer of a change with nothing to tell: also what a keyed change of
// that kind answers again when its first answer was lost.
Response okAnswer();
// 403 "forbidden".
Response forbidden();
// Workbook bytes as a download named `filename` (quotes and line breaks dropped from the name).
Response sendXLSX(std::string bytes, const std::string& filename);
// PNG bytes as an image answer.
Response sendPNG(std::string bytes);
// A stored JPEG photo (kept privately for a day); 404 "not_found" when the file cannot be read.
// The caller has checked that the path is one of its own generated names.
Response sendPhotoFile(const std::string& path);
// A plain-text answer ending with a line feed.
Response plainText(int status, std::string_view text);

// Decodes one JSON value from the body (at most kMaxJSONBody bytes); false after answering
// 400 "bad_json" in w.
bool readJSON(Response& w, const Request& r, nlohmann::json& target);
// As above, converting into a record through its from_json, whose integer fields go through the
// strict readers of base/json_fields.h: a wrong type or a value out of bounds is 400 "bad_json".
template <typename T, typename J = nlohmann::json>
bool readJSON(Response& w, const Request& r, T& target) {
  J j;
  if (!readJSON(w, r, j)) return false;
  try {
    j.get_to(target);
  } catch (const std::exception&) {
    apiError(w, base::ErrBadJSON.status, base::ErrBadJSON.code, base::ErrBadJSON.message);
    return false;
  }
  return true;
}

// The path value `id` as a positive integer; nullopt after answering 400 "bad_id" in w.
std::optional<int64_t> pathID(Response& w, const Request& r);

}  // namespace brimvex::http
