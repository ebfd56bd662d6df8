#include "base/errors.h"

#include <cstring>

namespace brimvex::base {

std::string Error::Detail() const {
  std::string text = what();
  size_t n = std::strlen(kind_->text);
  if (text.size() > n + 2 && text.compare(0, n, kind_->text) == 0 && text.compare(n, 2, ": ") == 0)
    return text.substr(n + 2);
  return "";
}

}  // namespace brimvex::base
