/*
 * Builds photo names and checks them from front to back: the kind, a dash, the digits, then a tail
 * of fixed length.
 */
#include "formats/image/names.h"

#include "base/crypto.h"

namespace brimvex::image {

std::string NewPhotoName(std::string_view kind, int64_t id) {
  return std::string(kind) + "-" + std::to_string(id) + "-" + base::Hex(base::RandomBytes(4)) + ".jpg";
}

std::string NewItemPhotoName(int64_t itemID) { return NewPhotoName("item", itemID); }

bool ValidPhotoName(std::string_view name) { return PhotoNameOf("item", name) || PhotoNameOf("bottle", name); }

bool PhotoNameOf(std::string_view kind, std::string_view name) {
  // The size test comes first so that the character after the kind exists. Requiring a dash there
  // stops "items-5" from passing as kind "item".
  if (name.size() <= kind.size() || name.substr(0, kind.size()) != kind || name[kind.size()] != '-') return false;
  std::string_view rest = name.substr(kind.size() + 1);
  size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  if (digits == 0) return false;
  rest.remove_prefix(digits);
  // "-" + 8 hex digits + ".jpg"
  if (rest.size() != 13 || rest[0] != '-' || rest.substr(9) != ".jpg") return false;
  // Upper-case hex is refused.
  for (char c : rest.substr(1, 8)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace brimvex::image
