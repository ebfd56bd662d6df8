#pragma once
// Shop time (fixed UTC+7 "ICT"), the stored timestamp form and report periods.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace brimvex::base {

using Time = std::chrono::sys_seconds;

inline constexpr std::chrono::seconds kShopOffset{7 * 3600};
inline constexpr const char* kShopZoneName = "ICT";

// Stored form: UTC "YYYY-MM-DDTHH:MM:SSZ".
std::string ts(Time t);
// Parses an RFC 3339 time ("Z" or a numeric offset, optional fraction); nullopt when it is not one.
std::optional<Time> ParseRFC3339(const std::string& text);
// The shop date "YYYY-MM-DD" of a moment.
std::string ShopDate(Time t);
// Parses a shop date "YYYY-MM-DD" to its local midnight as a moment; nullopt when malformed.
std::optional<Time> ParseShopDate(const std::string& date);
// Shop-time display forms: "02/01/2006 15:04", "15:04 02/01", "02/01/2006".
std::string FmtDateTime(Time t);
std::string FmtTimeDay(Time t);
std::string FmtDate(Time t);

// A range of shop dates, both inclusive, at most 367 dates.
struct Period {
  std::string from;
  std::string to;

  // Half-open stored-timestamp range [from 00:00 ICT, day after to 00:00 ICT);
  // throws the invalid-input error with detail "period" when the period is not acceptable.
  std::pair<std::string, std::string> Bounds() const;
  // Every date from `from` to `to`; only for a period that Bounds accepts.
  std::vector<std::string> Days() const;
};

}  // namespace brimvex::base
