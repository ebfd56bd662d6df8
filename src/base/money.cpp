/*
 * Groups an amount's decimal digits in threes for display.
 */
#include "base/money.h"

namespace brimvex::base {

std::string fmtVND(int64_t amount) {
  std::string digits = std::to_string(amount);
  bool negative = !digits.empty() && digits[0] == '-';
  // The sign comes off the text, not the number, so even the smallest int64_t works.
  if (negative) digits.erase(0, 1);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    size_t remaining = digits.size() - i;
    // For 1234567 the dots go in at i = 1 and i = 4, with 6 and 3 digits left.
    if (i > 0 && remaining % 3 == 0) out += '.';
    out += digits[i];
  }
  return negative ? "-" + out : out;
}

}  // namespace brimvex::base
