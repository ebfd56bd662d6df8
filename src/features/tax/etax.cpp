/*
 * Works out which tax declarations are owed from the year's paid revenue and stores the filings
 * the owner reports. EtaxObligations chooses between periodic forms and the yearly one, fills in
 * revenue and tax, then lays the newest recording of each key over the result.
 * RecordEtaxSubmission looks its key up in that same list and saves the figures as they stand at
 * that moment, so the stored row does not follow later changes of the bills. Days are largely
 * ordered by comparing "YYYY-MM-DD" text, which is why a typed date must pass parseDay first.
 */
#include "features/tax/etax.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "base/fold.h"
#include "base/text.h"
#include "db/audit.h"
#include "features/notify/outbox.h"
#include "features/tax/config.h"
#include "features/tax/estimate.h"

namespace brimvex::tax {

using nlohmann::json;
using namespace std::chrono;

namespace {

constexpr size_t kMaxReference = 80;
constexpr int kListed = 200;

// The zero padding keeps text order equal to date order: "2026-03-09" sorts before "2026-10-01".
std::string isoDay(year_month_day d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", int(d.year()), unsigned(d.month()), unsigned(d.day()));
  return buf;
}

// The offset is added before flooring, so the day changes at shop midnight.
year_month_day shopDay(base::Time now) { return year_month_day{floor<days>(now + base::kShopOffset)}; }

// Formatting the parsed day again and comparing it with the input refuses any spelling the parser
// might tolerate but text comparison would order wrongly.
std::optional<year_month_day> parseDay(const std::string& text) {
  auto t = base::ParseShopDate(text);
  if (!t || base::ShopDate(*t) != text) return std::nullopt;
  return shopDay(*t);
}

// An empty key switches the WHERE filter off. The LEFT JOIN keeps filings stored without a staff
// member, whose name then reads "". etaxLatest depends on the descending id order.
std::vector<EtaxSubmission> readSubmissions(db::Conn& c, const std::string& key) {
  std::vector<EtaxSubmission> out;
  db::Stmt q = c.Query(
      "SELECT e.id, e.period_key, e.form, e.submitted_on, e.reference, e.revenue, e.tax, COALESCE(st.name,''),"
      " e.created_at FROM etax_submissions e LEFT JOIN staff st ON st.id=e.staff_id"
      " WHERE ?1='' OR e.period_key=?1 ORDER BY e.id DESC LIMIT ?2",
      key, kListed);
  // Columns fill EtaxSubmission by position, so the SELECT list and the struct's fields must keep
  // the same order.
  while (q.Next())
    out.push_back({q.Int(0), q.Text(1), q.Text(2), q.Text(3), q.Text(4), q.Int(5), q.Int(6), q.Text(7), q.Text(8)});
  return out;
}

}  // namespace

void to_json(json& j, const EtaxSubmission& s) {
  j = json{{"id", s.id},         {"key", s.key},         {"form", s.form},
           {"submitted_on", s.submitted_on}, {"reference", s.reference}, {"revenue", s.revenue},
           {"tax", s.tax},       {"staff_name", s.staff_name}, {"created_at", s.created_at}};
}

void to_json(json& j, const EtaxItem& i) {
  j = json{{"key", i.key},         {"form", i.form},       {"kind", i.kind},       {"year", i.year},
           {"n", i.n},             {"label", i.label},     {"from", i.from},       {"to", i.to},
           {"due", i.due},         {"due_shifted", i.due_shifted}, {"days_left", i.days_left},
           {"status", i.status},   {"revenue", i.revenue}, {"tax", i.tax}};
  // The name is absent, not null, while the item has no recording.
  if (i.submission) j["submission"] = *i.submission;
}

year_month_day EtaxDeadline(const std::string& kind, int y, int n) {
  if (kind == "month") {
    // Adding months carries into the next year: month 12 of 2026 gives 2027-01-20.
    year_month next = year{y} / month(unsigned(n)) + months{1};
    return next / day{20};
  }
  if (kind == "quarter") {
    // 3 * n is the quarter's closing month, so quarter 1 of 2026 gives April and its last day,
    // 2026-04-30.
    year_month next = year{y} / month(unsigned(3 * n)) + months{1};
    return next / last;
  }
  return year{y + 1} / January / 31;
}

// Tests the day again after each step, so adjoining days off are crossed together. From Thursday
// 2026-04-30 it passes the holiday 05-01 and the weekend of 05-02 and 05-03, and returns
// 2026-05-04.
year_month_day NextWorkingDay(year_month_day d) {
  for (;;) {
    weekday w{sys_days{d}};
    unsigned m = unsigned(d.month()), dd = unsigned(d.day());
    bool holiday = (m == 1 && dd == 1) || (m == 4 && dd == 30) || (m == 5 && dd == 1) || (m == 9 && dd == 2);
    if (w != Saturday && w != Sunday && !holiday) return d;
    d = year_month_day{sys_days{d} + days{1}};
  }
}

std::string etaxKey(const std::string& kind, int year, int n) {
  char buf[32];
  if (kind == "month") std::snprintf(buf, sizeof buf, "%d-M%02d", year, n);
  else if (kind == "quarter") std::snprintf(buf, sizeof buf, "%d-Q%d", year, n);
  else std::snprintf(buf, sizeof buf, "%d-Y", year);
  return buf;
}

std::string etaxKeyLabel(const std::string& kind, int year, int n) {
  char buf[32];
  if (kind == "month") std::snprintf(buf, sizeof buf, "Tháng %02d/%d", n, year);
  else if (kind == "quarter") std::snprintf(buf, sizeof buf, "Quý %d/%d", n, year);
  else std::snprintf(buf, sizeof buf, "Năm %d", year);
  return buf;
}

EtaxKey ParseEtaxKey(const std::string& key) {
  auto refuse = [] { return base::UserInvalid("Kỳ khai không hợp lệ"); };
  size_t dash = key.find('-');
  // At most four digits may precede the dash, which also keeps the sum below from overflowing an
  // int.
  if (dash == std::string::npos || dash == 0 || dash > 4) throw refuse();
  int y = 0;
  for (size_t i = 0; i < dash; ++i) {
    if (key[i] < '0' || key[i] > '9') throw refuse();
    y = y * 10 + (key[i] - '0');
  }
  if (y < 2026 || y > 2100) throw refuse();
  std::string rest = key.substr(dash + 1);
  if (rest == "Y") return {"year", y, 0};
  if (rest.size() == 2 && rest[0] == 'Q' && rest[1] >= '1' && rest[1] <= '4') return {"quarter", y, rest[1] - '0'};
  if (rest.size() == 3 && rest[0] == 'M' && base::AllDigits(rest.substr(1))) {
    int m = std::stoi(rest.substr(1));
    if (m >= 1 && m <= 12 && key == etaxKey("month", y, m)) return {"month", y, m};
  }
  throw refuse();
}

// days_left counts to the legal deadline, not to due_shifted. For month 3 of 2026, due 2026-04-20,
// it is 5 on 04-15 (status "due") and -1 on 04-21 ("overdue").
EtaxItem etaxItem(const std::string& form, const std::string& kind, int year, int n, base::Time now) {
  EtaxItem it;
  it.key = etaxKey(kind, year, n);
  it.form = form;
  it.kind = kind;
  it.year = year;
  it.n = n;
  // NewTaxPeriod takes only months and quarters, so the year's range and label are built here.
  if (kind == "year") {
    it.label = etaxKeyLabel(kind, year, n);
    it.from = std::to_string(year) + "-01-01";
    it.to = std::to_string(year) + "-12-31";
  } else {
    TaxPeriod p = NewTaxPeriod(kind, year, n);
    it.label = p.label;
    it.from = p.from;
    it.to = p.to;
  }
  year_month_day due = EtaxDeadline(kind, year, n), shifted = NextWorkingDay(due);
  it.due = isoDay(due);
  if (shifted != due) it.due_shifted = isoDay(shifted);
  year_month_day today = shopDay(now);
  it.days_left = (sys_days{due} - sys_days{today}).count();
  // The period's last day still counts as open.
  if (isoDay(today) <= it.to) it.status = "open";
  else it.status = it.days_left < 0 ? "overdue" : "due";
  return it;
}

std::vector<EtaxItem> EtaxObligations(db::Store& s, base::Time now) {
  TaxConfig config = TaxConfigGet(s);
  std::string cycle = config.profile.cycle == "month" ? "month" : "quarter";
  year_month_day todayYMD = shopDay(now);
  std::string today = isoDay(todayYMD);
  int thisYear = int(todayYMD.year());
  std::vector<EtaxItem> out;
  // In 2026 only that year is visited; in 2028 both 2027 and 2028 are.
  for (int y = std::max(thisYear - 1, 2026); y <= thisYear; ++y) {
    TaxYear ty = TaxYearFor(s, y, cycle);
    // The size serves as "never crossed" until the loop finds the period that passes the
    // threshold.
    size_t crossing = ty.by_period.size();
    int64_t running = 0;
    for (size_t k = 0; k < ty.by_period.size(); ++k) {
      running += ty.by_period[k];
      // Strictly greater, so exactly 1 billion keeps the yearly form. Quarters of 400, 500 and 300
      // million run to 400, 900 and 1200, making the third quarter the first one owed, with 900
      // million before it.
      if (running > kThreshold) {
        crossing = k;
        break;
      }
    }
    if (crossing < ty.periods.size()) {
      // The estimate of each owed period from the year view: the periods before it are the year to date.
      int64_t before = 0;
      for (size_t k = 0; k < crossing; ++k) before += ty.by_period[k];
      // Periods that have not begun are left out; the running one is included with its revenue so
      // far.
      for (size_t k = crossing; k < ty.periods.size() && ty.periods[k].from <= today; ++k) {
        const TaxPeriod& p = ty.periods[k];
        EtaxItem it = etaxItem(kFormPeriodic, cycle, y, p.n, now);
        // The year view already holds the period's paid total, so it is handed over instead of
        // being read again. The bill count can be 0 because only revenue and total are taken from
        // the report.
        TaxReport r = estimate(p, config.profile, config.groups, groupRevenue(s, p.from, p.to, ty.by_period[k], 0), before);
        it.revenue = r.revenue;
        it.tax = r.total;
        before += ty.by_period[k];
        out.push_back(std::move(it));
      }
    } else if (y == thisYear || ty.revenue != 0) {
      EtaxItem it = etaxItem(kFormYearly, "year", y, 0, now);
      it.revenue = ty.revenue;
      out.push_back(std::move(it));
    }
  }
  // Runs last because a recording replaces whatever status the dates gave, "overdue" included.
  std::map<std::string, EtaxSubmission> latest = etaxLatest(s);
  for (EtaxItem& it : out) {
    auto found = latest.find(it.key);
    if (found == latest.end()) continue;
    it.submission = found->second;
    it.status = "submitted";
  }
  return out;
}

std::vector<EtaxSubmission> EtaxSubmissions(db::Store& s, const std::string& key) {
  return s.Read([&](db::Reader& r) { return readSubmissions(r, key); });
}

std::map<std::string, EtaxSubmission> etaxLatest(db::Store& s) {
  std::map<std::string, EtaxSubmission> out;
  for (EtaxSubmission& e : EtaxSubmissions(s, "")) out.emplace(e.key, std::move(e));  // newest first: the first stays
  return out;
}

// Reads the obligations directly, not through EtaxCache, so the saved figures are current. It does
// not clear that cache either: a cached list shows the filing only after forget or a
// recomputation.
EtaxSubmission RecordEtaxSubmission(db::Store& s, const std::string& key, const std::string& submittedOn,
                                    const std::string& reference, int64_t staffID, base::Time now) {
  EtaxKey parsed = ParseEtaxKey(key);
  std::string ref(base::TrimSpace(reference));
  // Counted in characters after trimming, so accented letters do not use up the limit faster.
  if (base::RuneCount(ref) > kMaxReference) throw base::UserInvalid("Mã tham chiếu tối đa 80 ký tự");
  std::string today = isoDay(shopDay(now));
  std::string date = submittedOn.empty() ? today : submittedOn;
  if (!parseDay(date)) throw base::UserInvalid("Ngày nộp không hợp lệ");
  if (date > today) throw base::UserInvalid("Ngày nộp không được sau hôm nay");
  std::optional<EtaxItem> item;
  for (EtaxItem& it : EtaxObligations(s, now))
    if (it.key == key) item = std::move(it);
  if (!item)
    throw base::UserInvalid("Kỳ " + etaxKeyLabel(parsed.kind, parsed.year, parsed.n) +
                            " không có tờ khai cần nộp trên eTax Mobile");
  // Only the start is checked, so a filing dated inside a period that is still running is
  // accepted.
  if (date < item->from) throw base::UserInvalid("Ngày nộp trước khi kỳ khai bắt đầu");

  std::string summary = "Đã nộp " + item->form + " " + item->label + " trên eTax Mobile ngày " + date;
  if (!ref.empty()) summary += " · mã " + ref;
  // One transaction, so a failure cannot leave reminders dropped without a stored filing, or a
  // filing without its audit row.
  int64_t id = s.Write([&](db::Tx& tx) {
    tx.Exec("INSERT INTO etax_submissions(period_key, form, submitted_on, reference, revenue, tax, staff_id, created_at)"
            " VALUES(?,?,?,?,?,?,?,?)",
            key, item->form, date, ref, item->revenue, item->tax,
            staffID > 0 ? std::optional<int64_t>(staffID) : std::nullopt, base::ts(now));
    int64_t row = tx.LastInsertId();
    // This prefix must match the keys built in etaxReminders, where the level follows the last
    // colon; it covers d7, d2 and d0 alike.
    notify::dropPendingTx(tx, "etax:" + key + ":", "Đã nộp tờ khai");
    db::auditTx(tx, staffID, std::nullopt, "etax_submitted", 0,
                json{{"key", key}, {"form", item->form}, {"submitted_on", date}, {"reference", ref},
                     {"revenue", item->revenue}, {"tax", item->tax}, {"summary", summary}});
    return row;
  });
  // Read back to obtain the staff name, which comes from the join and not from the inserted
  // values.
  for (EtaxSubmission& e : EtaxSubmissions(s, key))
    if (e.id == id) return e;
  throw db::DbError(0, "etax: recorded submission " + std::to_string(id) + " not found");
}

}  // namespace brimvex::tax
