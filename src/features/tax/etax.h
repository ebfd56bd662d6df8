#pragma once
// The filing calendar: which declarations the shop owes (01/CNKD from the period in which the
// year's revenue passes 1 billion, else the yearly 01/TKN-CNKD), their deadlines moved past days
// off, their statuses, and the owner's record that one was filed in the tax authority's app.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/time.h"
#include "db/store.h"

namespace brimvex::tax {

inline constexpr const char* kFormPeriodic = "01/CNKD";
inline constexpr const char* kFormYearly = "01/TKN-CNKD";

struct EtaxSubmission {
  int64_t id = 0;
  std::string key;
  std::string form;
  std::string submitted_on;  // shop date
  std::string reference;
  int64_t revenue = 0;
  int64_t tax = 0;
  std::string staff_name;
  std::string created_at;  // stored timestamp
};

struct EtaxItem {
  std::string key;   // "2026-M07", "2026-Q3", "2026-Y"
  std::string form;  // kFormPeriodic or kFormYearly
  std::string kind;  // "month", "quarter" or "year"
  int year = 0;
  int n = 0;  // 0 for a year
  std::string label;
  std::string from, to;  // shop dates
  std::string due;          // the legal deadline
  std::string due_shifted;  // the next working day when the deadline is a day off, else ""
  int64_t days_left = 0;    // from today to `due`, negative once passed
  std::string status;       // "open", "due", "overdue" or "submitted"
  int64_t revenue = 0;
  int64_t tax = 0;
  std::optional<EtaxSubmission> submission;  // the newest recording of the key
};

void to_json(nlohmann::json& j, const EtaxSubmission& s);
void to_json(nlohmann::json& j, const EtaxItem& i);

struct EtaxKey {
  std::string kind;
  int year = 0;
  int n = 0;
};

// The legal deadline in shop dates: month → the 20th of the next month, quarter → the last day of
// the month after it, year → 31 January of the next year.
std::chrono::year_month_day EtaxDeadline(const std::string& kind, int year, int n);
// The day itself or the first later day that is no weekend and none of 01-01, 04-30, 05-01, 09-02.
std::chrono::year_month_day NextWorkingDay(std::chrono::year_month_day d);
std::string etaxKey(const std::string& kind, int year, int n);
std::string etaxKeyLabel(const std::string& kind, int year, int n);
// Throws a UserError of kind invalid input ("Kỳ khai không hợp lệ") for anything but the three forms.
EtaxKey ParseEtaxKey(const std::string& key);
// One obligation at `now`, without revenue, tax or submission.
EtaxItem etaxItem(const std::string& form, const std::string& kind, int year, int n, base::Time now);

// The obligations of last year (from 2026 on) and this year, in calendar order.
std::vector<EtaxItem> EtaxObligations(db::Store& s, base::Time now);
// The recordings of a key ("" all keys), newest first, at most 200.
std::vector<EtaxSubmission> EtaxSubmissions(db::Store& s, const std::string& key);
std::map<std::string, EtaxSubmission> etaxLatest(db::Store& s);
// Records a filing, drops the period's pending reminders and writes the audit row, in one
// transaction. Throws a UserError of kind invalid input naming the first failed check.
EtaxSubmission RecordEtaxSubmission(db::Store& s, const std::string& key, const std::string& submittedOn,
                                    const std::string& reference, int64_t staffID, base::Time now);

}  // namespace brimvex::tax
