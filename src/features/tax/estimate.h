#pragma once
// The VAT and PIT estimate of a month or quarter on the percentage-of-revenue method: revenue per
// tax group, the yearly 1-billion threshold, the PIT reduction of 2026 and 2027, the warnings, and
// the revenue of every period of a year. Revenue is the paid bills' total on the shop day of payment.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "db/store.h"
#include "features/tax/config.h"

namespace brimvex::tax {

inline constexpr int64_t kThreshold = 1'000'000'000;        // đồng a year
inline constexpr int64_t kReduceLimit = 10'000'000'000;     // no PIT reduction above this
inline constexpr int64_t kIncomeMethodWarn = 3'000'000'000;
inline constexpr int64_t kReductionPct = 30;                // in 2026 and 2027
inline constexpr const char* kDraftMark = "BẢN NHÁP — kiểm tra với kế toán trước khi nộp";

struct TaxPeriod {
  std::string kind;  // "month" or "quarter"
  int year = 0;
  int n = 0;         // month 1-12 or quarter 1-4
  std::string from;  // first and last shop date "YYYY-MM-DD"
  std::string to;
  std::string label;  // "Tháng 03/2026", "Quý 1/2026"
};

struct TaxGroupRow {
  TaxGroup group;  // its fields sit at the top level of the JSON object
  int64_t revenue = 0;
  int64_t pit_base = 0;  // the group's share of the period's PIT base
  int64_t vat = 0;
  int64_t pit = 0;  // before the reduction
  int64_t pit_cut = 0;
  int64_t pit_due = 0;
  std::vector<std::string> categories;
};

struct TaxReport {
  TaxPeriod period;
  TaxProfile profile;
  std::vector<TaxGroupRow> groups;
  int64_t revenue = 0;
  int64_t unassigned = 0;  // paid total minus the bills' line value, spread over the groups
  int64_t ytd_before = 0;
  int64_t ytd = 0;
  int64_t threshold = kThreshold;
  bool above = false;
  int64_t reduce_limit = kReduceLimit;
  int64_t reduction_pct = 0;
  int64_t vat = 0, pit = 0, pit_cut = 0, pit_due = 0, total = 0;
  int64_t bills = 0;
  std::vector<std::string> warnings;
  std::string draft = kDraftMark;
};

struct TaxYear {
  int year = 0;
  int64_t revenue = 0;
  int64_t threshold = kThreshold;
  std::vector<TaxPeriod> periods;
  std::vector<int64_t> by_period;
};

// A period's revenue by group: what groupRevenue answers.
struct GroupRevenue {
  std::map<std::string, int64_t> revenue;                // group code → amount
  std::map<std::string, std::vector<std::string>> names;  // group code → category names
  int64_t paid = 0;
  int64_t difference = 0;
  int64_t bills = 0;
};

void to_json(nlohmann::json& j, const TaxPeriod& p);
void to_json(nlohmann::json& j, const TaxGroupRow& r);
void to_json(nlohmann::json& j, const TaxReport& r);
void to_json(nlohmann::json& j, const TaxYear& y);

// The period, or a UserError of kind invalid input ("Năm không hợp lệ", "Quý 1–4", "Tháng 1–12",
// "Chọn tháng hoặc quý").
TaxPeriod NewTaxPeriod(const std::string& kind, int year, int n);

// Spreads the difference between the paid total and the line values (code → value) over the
// groups in proportion; the truncation remainder goes to the largest line value, the first code
// on a tie. Without line value the whole paid total lands on "fnb".
std::map<std::string, int64_t> spreadDifference(const std::map<std::string, int64_t>& lines, int64_t paid);

// The estimate from what the store read: the groups in their order, the period's revenue and the
// year's revenue before the period.
TaxReport estimate(const TaxPeriod& period, const TaxProfile& profile, const std::vector<TaxGroup>& groups,
                   const GroupRevenue& revenue, int64_t ytdBefore);

// Sum of the paid bills' totals and their number for the shop dates from..to.
std::pair<int64_t, int64_t> paidTotal(db::Store& s, const std::string& from, const std::string& to);
GroupRevenue groupRevenue(db::Store& s, const std::string& from, const std::string& to);
// As groupRevenue, with the period's paid total and bill count already known.
GroupRevenue groupRevenue(db::Store& s, const std::string& from, const std::string& to, int64_t paid, int64_t bills);

// The estimate of the period; the year's paid days are read once, those before the period giving
// the year to date.
TaxReport TaxReportFor(db::Store& s, const TaxPeriod& period);
// Every month or quarter of the year with its revenue, from one read of the year's paid days; a kind
// other than month or quarter fails.
TaxYear TaxYearFor(db::Store& s, int year, const std::string& kind);

}  // namespace brimvex::tax
