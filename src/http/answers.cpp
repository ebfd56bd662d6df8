/*
 * Fills in the API's HTTP responses and turns exceptions into them. JSON values are serialised by
 * writeJSON, and apiError wraps a code and message on top of it. storeError searches an exception
 * and everything nested in it for something it can answer, and falls back to a logged 500. The
 * request readers write their own 400 into the response, so a handler that gets false or nullopt
 * should return that response as it stands.
 */
#include "http/answers.h"

#include <cerrno>
#include <charconv>
#include <sstream>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "base/files.h"
#include "base/log.h"

namespace brimvex::http {

using nlohmann::json;

void writeJSON(Response& w, const json& v) {
  w.set("Content-Type", std::string(kJSONType));
  // The replace handler matters: by default dump throws on invalid UTF-8, and one bad stored
  // string would cost the whole answer. The -1 keeps the output on one line.
  w.body = v.dump(-1, ' ', false, json::error_handler_t::replace);
  w.body += '\n';
}

// The text is sent as given, without parsing, so the caller must pass complete, valid JSON.
void writeJSONText(Response& w, std::string text) {
  w.set("Content-Type", std::string(kJSONType));
  w.body = std::move(text);
  w.body += '\n';
}

Response writeJSON(const json& v) {
  Response w;
  writeJSON(w, v);
  return w;
}

void created(Response& w) {
  w.set("Content-Type", std::string(kJSONType));
  w.status = 201;
}

void apiError(Response& w, int status, std::string_view code, std::string_view message) {
  w.status = status;
  writeJSON(w, json{{"error", code}, {"message", message}});
}

Response apiError(int status, std::string_view code, std::string_view message) {
  Response w;
  apiError(w, status, code, message);
  return w;
}

namespace {

// The innermost-first chain of an error: the error itself, then what it nests.
template <typename F>
bool walk(const std::exception& e, F&& visit) {
  // The outer error is visited before the one it nests, so within one walk the outermost match
  // decides.
  if (visit(e)) return true;
  try {
    std::rethrow_if_nested(e);
  } catch (const std::exception& inner) {
    return walk(inner, visit);
  } catch (...) {
    // Not one of ours: the outer error is answered as unknown, and the log says what it carried.
    base::Log("api error: {} carries an exception that is not a std::exception", e.what());
  }
  return false;
}

}  // namespace

// Walks the chain once per kind of answer, so priority goes by kind before depth: a UserError
// nested inside a base::Error is still the one answered.
Response storeError(const std::exception& error) {
  Response w;
  bool done = walk(error, [&](const std::exception& e) {
    if (auto* u = dynamic_cast<const base::UserError*>(&e)) {
      const base::ErrorKind& k = u->kind();
      // A kind with status 0 has no answer of its own and borrows the code and status of
      // ErrInvalid; the message stays the error's own. Extra fields are copied in afterwards and
      // replace these two on a clash.
      json body{{"error", k.status ? k.code : base::ErrInvalid.code}, {"message", u->Msg()}};
      if (const json* extra = u->Fields(); extra && extra->is_object())
        for (const auto& [key, v] : extra->items()) body[key] = v;
      w.status = k.status ? k.status : base::ErrInvalid.status;
      writeJSON(w, body);
      return true;
    }
    return false;
  });
  if (done) return w;
  done = walk(error, [&](const std::exception& e) {
    auto* err = dynamic_cast<const base::Error*>(&e);
    // Status 0 counts as no match here, so the walk goes on to the nested error.
    if (!err || err->kind().status == 0) return false;
    apiError(w, err->kind().status, err->kind().code, err->kind().message);
    return true;
  });
  if (done) return w;
  // A file the disk had no room for is a full disk too, not an internal failure.
  done = walk(error, [&](const std::exception& e) {
    auto* sys = dynamic_cast<const std::system_error*>(&e);
    // An exceeded disk quota has no std::errc name, so EDQUOT is compared by its raw value.
    if (!sys || (sys->code() != std::errc::no_space_on_device && sys->code().value() != EDQUOT)) return false;
    base::Log("disk full: {}", e.what());
    apiError(w, base::ErrDiskFull.status, base::ErrDiskFull.code, base::ErrDiskFull.message);
    return true;
  });
  if (done) return w;
  // The detail goes to the log only; the client gets a general message.
  base::Log("api error: {}", error.what());
  return apiError(500, "internal", "Lỗi hệ thống, vui lòng thử lại");
}

// Rethrows to recover the exception's type; the pointer must not be null.
Response storeError(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return storeError(e);
  } catch (...) {
    base::Log("api error: {}", "unknown exception");
    return apiError(500, "internal", "Lỗi hệ thống, vui lòng thử lại");
  }
}

Response conflictJSON(const std::string& code, const std::string& message, const json& extra) {
  json body{{"error", code}, {"message", message}};
  // A null or other non-object extra adds nothing.
  if (extra.is_object())
    for (const auto& [k, v] : extra.items()) body[k] = v;
  Response r;
  r.status = 409;
  writeJSON(r, body);
  return r;
}

Response okAnswer() { return writeJSON(nlohmann::json{{"ok", true}}); }

// Goes through storeError so that the answer matches that of a thrown ErrForbidden.
Response forbidden() { return storeError(base::Error(base::ErrForbidden)); }

Response plainText(int status, std::string_view text) {
  Response w;
  w.status = status;
  w.set("Content-Type", std::string(kTextType));
  w.body = std::string(text);
  // Empty text becomes a single line feed, and text already ending in one gets no second.
  if (w.body.empty() || w.body.back() != '\n') w.body += '\n';
  return w;
}

bool readJSON(Response& w, const Request& r, json& target) {
  // The size is checked before parsing; a body of exactly kMaxJSONBody bytes still passes.
  if (r.body.empty() || r.body.size() > kMaxJSONBody) {
    apiError(w, base::ErrBadJSON.status, base::ErrBadJSON.code, base::ErrBadJSON.message);
    return false;
  }
  try {
    // Reads the first value only; whatever follows it is left unread.
    std::istringstream in(r.body);
    in >> target;
  } catch (const std::exception&) {
    apiError(w, base::ErrBadJSON.status, base::ErrBadJSON.code, base::ErrBadJSON.message);
    return false;
  }
  return true;
}

std::optional<int64_t> pathID(Response& w, const Request& r) {
  std::string text = r.param("id");
  int64_t id = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  // The whole text must be one number above zero: "12a" stops before its end, "+5" is not accepted
  // by from_chars, an overflow sets ec, and "0" or "-3" fails the last test.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || id <= 0) {
    apiError(w, 400, "bad_id", "Mã không hợp lệ");
    return std::nullopt;
  }
  return id;
}

Response sendPNG(std::string bytes) {
  Response w;
  w.set("Content-Type", "image/png");
  w.body = std::move(bytes);
  return w;
}

// Any read failure becomes a 404, and the caching headers are set only once the bytes are there,
// so the 404 does not carry them.
Response sendPhotoFile(const std::string& path) {
  Response w;
  try {
    w.body = base::ReadFile(path);
  } catch (const std::exception&) {
    return apiError(404, "not_found", "Không tìm thấy");
  }
  w.set("Content-Type", "image/jpeg");
  w.set("Cache-Control", "private, max-age=86400");
  return w;
}

Response sendXLSX(std::string bytes, const std::string& filename) {
  // The name goes inside a quoted header value.
  std::string name;
  // A quote or backslash would upset the quoted value and a line break would end the header, so
  // they are dropped: a"b.xlsx is sent as ab.xlsx.
  for (char c : filename)
    if (c != '"' && c != '\\' && c != '\r' && c != '\n') name += c;
  Response w;
  w.status = 200;
  w.set("Content-Type", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
  w.set("Content-Disposition", "attachment; filename=\"" + name + "\"");
  w.body = std::move(bytes);
  return w;
}

}  // namespace brimvex::http
