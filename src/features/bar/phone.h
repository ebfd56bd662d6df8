#pragma once
// Guest phone numbers and the numbers typed into free-text notes. The guest register comes later;
// until then the bar normalises numbers itself and links a customer by an exact phone match.
#include <cstdint>
#include <optional>
#include <string>

#include "db/store.h"

namespace brimvex::bar {

struct NormalPhone {
  std::string number;  // digits only, a leading 0
  bool valid = false;
};

// Keeps digits and skips blanks, parentheses, "-" and "."; a "+" only first; 0084 (or 84 on more
// than 10 digits) becomes 0, nine digits get a leading 0, old 11-digit mobile prefixes take their
// new form. Valid: 10 digits starting 03/05/07/08/09, or 11 digits starting 02.
NormalPhone NormalizePhone(const std::string& text);
// The normalised number when it is a valid 10-digit mobile number.
std::optional<std::string> MobilePhone(const std::string& text);
// Every run of 12 or more digits (single blanks or "-" between groups allowed, as card numbers are
// typed) becomes "***" and its last four digits, so no card number is kept in full.
std::string MaskLongNumbers(const std::string& text);
// The customer with exactly that phone who is not anonymised, inside the caller's transaction.
std::optional<int64_t> customerByPhoneTx(db::Tx& tx, const std::string& phone);

}  // namespace brimvex::bar
