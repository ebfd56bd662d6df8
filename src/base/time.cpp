/*
 * Converts between moments in UTC and their text forms, stored and shop-time. Shop time is made by
 * adding kShopOffset before formatting as UTC and taking it off after parsing, so the machine's
 * own time zone plays no part. Period builds its timestamp bounds and its list of dates on the
 * shop-date functions.
 */
#include "base/time.h"

#include <cstdio>
#include <ctime>

#include "base/errors.h"

namespace brimvex::base {

using namespace std::chrono;

namespace {

// Formats t as UTC; callers that want shop time shift t first. Patterns must stay short, as the
// text and its closing zero have to fit in buf.
std::string Format(Time t, const char* pattern) {
  std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, pattern, &tm);
  return buf;
}

// Takes exactly n digits, with no sign or blank, and fails when s ends too soon.
bool ParseDigits(const std::string& s, size_t pos, size_t n, int& out) {
  if (pos + n > s.size()) return false;
  out = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

std::optional<sys_days> ParseYMD(const std::string& s, size_t pos) {
  int y, m, d;
  // The length test stands before the reads of s[pos + 4] and s[pos + 7], which it keeps inside
  // the text.
  if (!ParseDigits(s, pos, 4, y) || s.size() < pos + 10 || s[pos + 4] != '-' ||
      !ParseDigits(s, pos + 5, 2, m) || s[pos + 7] != '-' || !ParseDigits(s, pos + 8, 2, d))
    return std::nullopt;
  year_month_day ymd{year{y}, month{unsigned(m)}, day{unsigned(d)}};
  // Refuses dates the calendar lacks, such as 2023-02-29.
  if (!ymd.ok()) return std::nullopt;
  return sys_days{ymd};
}

}  // namespace

std::string ts(Time t) { return Format(t, "%Y-%m-%dT%H:%M:%SZ"); }

std::optional<Time> ParseRFC3339(const std::string& s) {
  auto day = ParseYMD(s, 0);
  // 20 is the shortest form, 19 characters of date and time plus "Z"; it also keeps the fixed
  // positions below in range.
  if (!day || s.size() < 20 || (s[10] != 'T' && s[10] != 't' && s[10] != ' ')) return std::nullopt;
  int h, mi, se;
  // Second 60 is let through for leap seconds and rolls over: 23:59:60 becomes 00:00:00 of the
  // next day.
  if (!ParseDigits(s, 11, 2, h) || s[13] != ':' || !ParseDigits(s, 14, 2, mi) || s[16] != ':' ||
      !ParseDigits(s, 17, 2, se) || h > 23 || mi > 59 || se > 60)
    return std::nullopt;
  size_t pos = 19;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    // The fraction needs at least one digit but is then dropped, since Time counts whole seconds.
    size_t start = pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
    if (pos == start) return std::nullopt;
  }
  seconds offset{0};
  if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
    ++pos;
  } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    int oh, om;
    if (!ParseDigits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' ||
        !ParseDigits(s, pos + 4, 2, om))
      return std::nullopt;
    offset = hours{oh} + minutes{om};
    if (s[pos] == '-') offset = -offset;
    pos += 6;
  } else {
    return std::nullopt;
  }
  if (pos != s.size()) return std::nullopt;
  // The offset is subtracted to reach UTC: 09:30:00+07:00 becomes 02:30:00Z.
  return Time{*day} + hours{h} + minutes{mi} + seconds{se} - offset;
}

// 20:00 UTC is 03:00 the next day in the shop, so the date moves on by one.
std::string ShopDate(Time t) { return Format(t + kShopOffset, "%Y-%m-%d"); }

std::optional<Time> ParseShopDate(const std::string& date) {
  if (date.size() != 10) return std::nullopt;
  auto day = ParseYMD(date, 0);
  if (!day) return std::nullopt;
  return Time{*day} - kShopOffset;
}

std::string FmtDateTime(Time t) { return Format(t + kShopOffset, "%d/%m/%Y %H:%M"); }
std::string FmtTimeDay(Time t) { return Format(t + kShopOffset, "%H:%M %d/%m"); }
std::string FmtDate(Time t) { return Format(t + kShopOffset, "%d/%m/%Y"); }

std::pair<std::string, std::string> Period::Bounds() const {
  auto f = ParseShopDate(from);
  auto t = ParseShopDate(to);
  // Both ends count, so a difference of 366 days makes 367 dates.
  if (!f || !t || *t < *f || *t - *f > days{366}) throw Error::Wrap(ErrInvalid, "period");
  // The end is exclusive: a `to` of 2024-01-31 gives 2024-01-31T17:00:00Z, the shop's next
  // midnight.
  return {ts(*f), ts(*t + days{1})};
}

std::vector<std::string> Period::Days() const {
  std::vector<std::string> out;
  auto f = ParseShopDate(from);
  auto t = ParseShopDate(to);
  if (!f || !t) return out;
  // Shop time has a fixed offset, so steps of 24 hours land on each midnight.
  for (Time d = *f; d <= *t; d += days{1}) out.push_back(ShopDate(d));
  return out;
}

}  // namespace brimvex::base
