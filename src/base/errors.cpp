/*
 * Recovers the detail from a wrapped error's text and stores a refusal's extra fields.
 */
#include "base/errors.h"

#include <cstring>

#include <nlohmann/json.hpp>

namespace brimvex::base {

std::string Error::Detail() const {
  std::string text = what();
  size_t n = std::strlen(kind_->text);
  // "invalid input: period" has n = 13, so the detail starts at offset 15.
  if (text.size() > n + 2 && text.compare(0, n, kind_->text) == 0 && text.compare(n, 2, ": ") == 0)
    return text.substr(n + 2);
  return "";
}

UserError::UserError(const ErrorKind& kind, const std::string& msg, const nlohmann::json& fields)
    : Error(kind, msg), fields_(std::make_shared<const nlohmann::json>(fields)) {}

}  // namespace brimvex::base
