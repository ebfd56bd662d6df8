#pragma once
// The one multipart/form-data reader of the upload routes: it finds a single file field and
// refuses anything it cannot read with certainty.
#include <optional>
#include <string>
#include <string_view>

#include "http/http.h"

namespace brimvex::http {

struct FormFile {
  std::string filename;    // never empty: a part without one is a plain form value
  std::string_view bytes;  // points into the body it came from
};

// The first file part sent under `field` in a body of the given Content-Type; nullopt when the
// type is not multipart/form-data with a boundary of 1–70 characters, when the body is cut off
// or malformed before that part ends, or when no part of that name carries a file name.
std::optional<FormFile> formFile(std::string_view contentType, std::string_view body, std::string_view field);
// The same for a request's own Content-Type and body.
std::optional<FormFile> formFile(const Request& r, std::string_view field);

}  // namespace brimvex::http
