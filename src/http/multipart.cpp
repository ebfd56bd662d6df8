/*
 * Finds one uploaded file in a multipart/form-data body without copying its bytes. formFile gets
 * the boundary from the Content-Type through headerParams, then moves from delimiter to delimiter
 * and reads each part's Content-Disposition with the same parser, until a part has the wanted
 * field name and a file name. The returned bytes are a view, so the body must outlive the result.
 */
#include "http/multipart.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/text.h"

namespace brimvex::http {
namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

// The parameters of a header value such as `form-data; name="image"; filename="a.png"`, keys in
// lower case; the first element (the value itself) comes under the empty key.
Params headerParams(std::string_view v) {
  Params out;
  bool first = true;
  // The bound includes v.size(), so even an empty value yields one element; formFile relies on
  // this when it calls front().
  for (size_t i = 0; i <= v.size();) {
    // A quoted value may hold ';'.
    size_t j = i;
    bool quoted = false;
    for (; j < v.size(); ++j) {
      if (quoted && v[j] == '\\') {
        // An escaped character is skipped so that \" does not end the quoted value. A backslash at
        // the very end takes j past the size, hence the min below.
        ++j;
        continue;
      }
      if (v[j] == '"') quoted = !quoted;
      else if (v[j] == ';' && !quoted) break;
    }
    std::string_view el = base::TrimASCII(v.substr(i, std::min(j, v.size()) - i));
    if (first) {
      out.emplace_back("", std::string(el));
      first = false;
    } else if (auto eq = el.find('='); eq != std::string_view::npos) {
      std::string key = base::LowerASCII(base::TrimASCII(el.substr(0, eq)));
      std::string_view raw = base::TrimASCII(el.substr(eq + 1));
      std::string value;
      if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') {
        raw = raw.substr(1, raw.size() - 2);
        for (size_t k = 0; k < raw.size(); ++k) {
          // Drops the backslash and keeps the character after it: a\"b becomes a"b.
          if (raw[k] == '\\' && k + 1 < raw.size()) ++k;
          value += raw[k];
        }
      } else {
        value = std::string(raw);
      }
      out.emplace_back(std::move(key), std::move(value));
    }
    i = j + 1;
  }
  return out;
}

// The first value of the key; a repeated parameter does not override it.
const std::string* param(const Params& ps, std::string_view key) {
  for (const auto& [k, v] : ps)
    if (k == key) return &v;
  return nullptr;
}

}  // namespace

std::optional<FormFile> formFile(std::string_view contentType, std::string_view body, std::string_view field) {
  Params type = headerParams(contentType);
  if (!base::EqualsIgnoreCase(type.front().second, "multipart/form-data")) return std::nullopt;
  const std::string* boundary = param(type, "boundary");
  if (!boundary || boundary->empty() || boundary->size() > 70) return std::nullopt;
  const std::string delim = "--" + *boundary;
  // The line break before a delimiter belongs to the delimiter, so searching for both together
  // keeps it out of the file's bytes.
  const std::string next = "\r\n" + delim;
  // The first delimiter opens the body or ends a preamble.
  size_t at = 0;
  if (body.starts_with(delim)) {
    at = delim.size();
  } else {
    at = body.find(next);
    if (at == std::string_view::npos) return std::nullopt;
    at += next.size();
  }
  while (true) {
    if (body.substr(at, 2) == "--") return std::nullopt;  // the closing delimiter
    size_t lineEnd = body.find("\r\n", at);
    if (lineEnd == std::string_view::npos) return std::nullopt;
    // The search starts at the line break itself, so a part without headers is found too: headEnd
    // then equals lineEnd and head is empty.
    size_t headEnd = body.find("\r\n\r\n", lineEnd);
    if (headEnd == std::string_view::npos) return std::nullopt;
    // The head keeps the line break of its last header, so each line in it ends the same way for
    // the loop below.
    std::string_view head = body.substr(lineEnd + 2, headEnd + 2 - (lineEnd + 2));
    size_t dataStart = headEnd + 4;
    size_t dataEnd = body.find(next, dataStart);
    if (dataEnd == std::string_view::npos) return std::nullopt;  // cut off inside the part

    Params disposition;
    for (size_t p = 0; p < head.size();) {
      size_t e = head.find("\r\n", p);
      if (e == std::string_view::npos) e = head.size();
      std::string_view line = head.substr(p, e - p);
      p = e + 2;
      auto colon = line.find(':');
      if (colon != std::string_view::npos &&
          base::EqualsIgnoreCase(base::TrimASCII(line.substr(0, colon)), "Content-Disposition"))
        disposition = headerParams(line.substr(colon + 1));
    }
    if (!disposition.empty() && base::EqualsIgnoreCase(disposition.front().second, "form-data")) {
      const std::string* name = param(disposition, "name");
      const std::string* filename = param(disposition, "filename");
      // A part with the right name but no file name is passed over, and the search goes on to
      // later parts.
      if (name && *name == field && filename && !filename->empty())
        return FormFile{*filename, body.substr(dataStart, dataEnd - dataStart)};
    }
    // Lands just behind the next delimiter, the same position as before the first part. It grows
    // with each round, so the loop ends.
    at = dataEnd + next.size();
  }
}

std::optional<FormFile> formFile(const Request& r, std::string_view field) {
  // The Content-Type may be a temporary here, since the result holds a copied file name and a view
  // into r.body alone.
  return formFile(r.header("Content-Type"), r.body, field);
}

}  // namespace brimvex::http
