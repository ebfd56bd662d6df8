/*
 * Brings typed phone numbers into one form so they can be compared by plain equality, and shortens
 * long digit runs in notes. MobilePhone narrows the result of NormalizePhone, and
 * customerByPhoneTx matches text exactly, so its callers pass a number already normalised.
 */
#include "features/bar/phone.h"

#include <array>
#include <utility>

namespace brimvex::bar {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Old 11-digit mobile prefixes and the 10-digit prefixes that replaced them (2018).
constexpr std::array<std::pair<const char*, const char*>, 21> kOldPrefixes{{
    {"0120", "070"}, {"0121", "079"}, {"0122", "077"}, {"0126", "076"}, {"0128", "078"}, {"0123", "083"},
    {"0124", "084"}, {"0125", "085"}, {"0127", "081"}, {"0129", "082"}, {"0162", "032"}, {"0163", "033"},
    {"0164", "034"}, {"0165", "035"}, {"0166", "036"}, {"0167", "037"}, {"0168", "038"}, {"0169", "039"},
    {"0186", "056"}, {"0188", "058"}, {"0199", "059"},
}};

}  // namespace

// A character outside the accepted set ends the parse at once and returns the digits read so far
// as invalid.
NormalPhone NormalizePhone(const std::string& text) {
  std::string d;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (isDigit(c)) d += c;
    else if (c == ' ' || c == '\t' || c == '(' || c == ')' || c == '-' || c == '.') continue;
    else if (c == '+' && d.empty() && text.find_first_not_of(" \t") == i) continue;
    else return {d, false};
  }
  // The country code goes first because the later steps rely on the length: 841234567890 becomes
  // 01234567890, then 0834567890 by the prefix table. The length test keeps 841234567, a number
  // merely missing its 0, from losing its own 84.
  if (d.rfind("0084", 0) == 0) d = "0" + d.substr(4);
  else if (d.rfind("84", 0) == 0 && d.size() > 10) d = "0" + d.substr(2);
  if (d.size() == 9 && d[0] != '0') d = "0" + d;
  if (d.size() == 11)
    for (auto [from, to] : kOldPrefixes)
      if (d.rfind(from, 0) == 0) {
        d = to + d.substr(4);
        break;
      }
  bool valid = false;
  if (d.size() == 10 && d[0] == '0') valid = std::string("35789").find(d[1]) != std::string::npos;
  if (d.size() == 11) valid = d.rfind("02", 0) == 0;
  return {d, valid};
}

std::optional<std::string> MobilePhone(const std::string& text) {
  NormalPhone p = NormalizePhone(text);
  // Landlines pass NormalizePhone with 11 digits, so validity alone is not enough here.
  if (!p.valid || p.number.size() != 10) return std::nullopt;
  return p.number;
}

std::string MaskLongNumbers(const std::string& text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (!isDigit(text[i])) {
      out += text[i++];
      continue;
    }
    // One run: digit groups joined by a single blank or "-".
    size_t end = i;
    std::string digits;
    while (end < text.size()) {
      if (isDigit(text[end])) {
        digits += text[end++];
      } else if ((text[end] == ' ' || text[end] == '-') && end + 1 < text.size() && isDigit(text[end + 1])) {
        ++end;
      } else {
        break;
      }
    }
    // Only digits count towards the 12: "1234 5678 9012 3456" becomes "***3456". A shorter run is
    // copied with its separators, so phone numbers in notes stay readable.
    if (digits.size() >= 12) out += "***" + digits.substr(digits.size() - 4);
    else out.append(text, i, end - i);
    i = end;
  }
  return out;
}

std::optional<int64_t> customerByPhoneTx(db::Tx& tx, const std::string& phone) {
  // A guest without a number must not be linked to a customer whose stored phone is empty.
  if (phone.empty()) return std::nullopt;
  return tx.QueryInt("SELECT id FROM customers WHERE phone = ? AND anonymized_at IS NULL", phone);
}

}  // namespace brimvex::bar
