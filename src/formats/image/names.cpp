#include "formats/image/names.h"

#include "base/crypto.h"

namespace brimvex::image {

std::string NewItemPhotoName(int64_t itemID) {
  return "item-" + std::to_string(itemID) + "-" + base::Hex(base::RandomBytes(4)) + ".jpg";
}

bool ValidPhotoName(std::string_view name) {
  std::string_view rest;
  if (name.substr(0, 5) == "item-") rest = name.substr(5);
  else if (name.substr(0, 7) == "bottle-") rest = name.substr(7);
  else return false;
  size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  if (digits == 0) return false;
  rest.remove_prefix(digits);
  // "-" + 8 hex digits + ".jpg"
  if (rest.size() != 13 || rest[0] != '-' || rest.substr(9) != ".jpg") return false;
  for (char c : rest.substr(1, 8)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace brimvex::image
