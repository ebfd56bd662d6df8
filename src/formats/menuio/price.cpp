#include <string>

#include "base/fold.h"
#include "base/text.h"
#include "formats/menuio/reader.h"

namespace brimvex::menuio {

namespace {

constexpr int64_t kPriceCeiling = 1'000'000'000;

bool cutSuffix(std::string& s, std::string_view suffix) {
  if (s.size() < suffix.size() || s.compare(s.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
  s.erase(s.size() - suffix.size());
  return true;
}

std::string trimmed(std::string_view s) { return std::string(base::TrimSpace(s)); }

bool allZeros(std::string_view s) {
  for (char c : s)
    if (c != '0') return false;
  return true;
}

// Base-10 digits as a value up to the ceiling; false past it.
bool readWhole(std::string_view digits, int64_t& v) {
  v = 0;
  for (char c : digits) {
    v = v * 10 + (c - '0');
    if (v > kPriceCeiling) return false;
  }
  return true;
}

// Every group that follows a "." or "," has exactly three characters ("1.000.000", not "35.5").
bool thousandsGroups(std::string_view s) {
  size_t mark = s.find_first_of(".,");
  while (mark != std::string_view::npos) {
    size_t next = s.find_first_of(".,", mark + 1);
    size_t len = (next == std::string_view::npos ? s.size() : next) - mark - 1;
    if (len != 3) return false;
    mark = next;
  }
  return true;
}

// "35", "1.5", ".5", "5." times 1000, exactly; false when it is not a whole number of đồng.
bool readThousands(std::string_view s, int64_t& v) {
  auto dot = s.find('.');
  std::string_view whole = s.substr(0, dot);
  std::string_view frac = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
  if (whole.empty() && frac.empty()) return false;
  if ((!whole.empty() && !base::AllDigits(whole)) || (!frac.empty() && !base::AllDigits(frac))) return false;
  if (frac.size() > 3) {
    if (!allZeros(frac.substr(3))) return false;
    frac = frac.substr(0, 3);
  }
  int64_t w = 0;
  // Leading zeros would not change the value but could overflow the digit walk.
  while (whole.size() > 1 && whole.front() == '0') whole.remove_prefix(1);
  if (!readWhole(whole, w) || w > kPriceCeiling / 1000) return false;
  int64_t f = 0;
  for (size_t i = 0; i < 3; ++i) f = f * 10 + (i < frac.size() ? frac[i] - '0' : 0);
  v = w * 1000 + f;
  return true;
}

}  // namespace

Price ParsePrice(std::string_view text) {
  Price r;
  std::string s = trimmed(base::Lower(base::NFC(text)));
  for (std::string_view unit : {"vnđ", "vnd", "đồng", "dong", "đ", "₫", "d"}) {
    cutSuffix(s, unit);
    s = trimmed(s);
  }
  std::string compact;
  for (size_t i = 0; i < s.size();) {
    // Blanks of every kind, the no-break space included, may sit anywhere ("35 000").
    std::string_view rest(s.data() + i, s.size() - i);
    std::string_view cp = base::CutRunes(rest, 1);
    if (cp.empty()) cp = rest.substr(0, 1);
    if (base::TrimSpace(cp).empty()) {
      i += cp.size();
      continue;
    }
    compact.append(cp);
    i += cp.size();
  }
  s = compact;
  if (s.empty()) {
    r.error = "trống";
    return r;
  }
  bool negative = false;
  if (s[0] == '-' || s[0] == '+') {
    negative = s[0] == '-';
    s.erase(0, 1);
  }
  const std::string bad = "không đọc được giá “" + base::ValidUTF8(text) + "”";
  int64_t v = 0;
  std::string_view sv(s);
  if (sv.ends_with("k") || sv.ends_with("nghìn") || sv.ends_with("ngàn")) {
    cutSuffix(s, "k");
    cutSuffix(s, "nghìn");
    cutSuffix(s, "ngàn");
    for (char& c : s)
      if (c == ',') c = '.';
    if (!readThousands(s, v)) {
      r.error = bad;
      return r;
    }
  } else {
    auto first = s.find_first_of(".,");
    if (first != std::string::npos) {
      auto last = s.find_last_of(".,");
      if (s[last] != s[first]) {
        // Both marks present: the last one is the decimal mark ("35,000.00", "35.000,00").
        if (!allZeros(std::string_view(s).substr(last + 1))) {
          r.error = bad;
          return r;
        }
        s.erase(last);
      } else {
        std::string_view after = std::string_view(s).substr(first + 1);
        if (allZeros(after) && after.size() != 3) s.erase(first);
      }
    }
    // What is left of a mark is a thousands mark: "35.5" or "1.50" is a decimal the owner meant,
    // and reading it as 355 or 150 đ would sell far below the price.
    if (!thousandsGroups(s)) {
      r.error = bad;
      return r;
    }
    std::string digits;
    for (char c : s)
      if (c != '.' && c != ',') digits += c;
    if (!base::AllDigits(digits) || !readWhole(digits, v)) {
      r.error = bad;
      return r;
    }
  }
  if (v > kPriceCeiling) {
    r.error = bad;
    return r;
  }
  r.value = negative ? -v : v;
  return r;
}

}  // namespace brimvex::menuio
