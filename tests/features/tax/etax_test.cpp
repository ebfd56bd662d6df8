// The filing calendar with a set clock: deadlines and their shifts, keys, which obligations a
// year owes and their statuses, and the owner's record of a filing with each refusal.
#include "features/tax/etax.h"

#include "base/errors.h"
#include "tax_shop.h"

namespace brimvex::taxtest {
namespace {

using namespace std::chrono;
using tax::EtaxItem;

// The parts of a year_month_day are class types and can't pass through printf's variable
// arguments, so they are converted to plain integers first. Ten characters and the terminator fit
// the 16 bytes.
std::string iso(year_month_day d) {
  char b[16];
  std::snprintf(b, sizeof b, "%04d-%02u-%02u", int(d.year()), unsigned(d.month()), unsigned(d.day()));
  return b;
}

base::Time at(const std::string& rfc) { return *base::ParseRFC3339(rfc); }

// Flattens each item to "key form status", so that one comparison checks the order, the form and
// the status together.
std::vector<std::string> keys(const std::vector<EtaxItem>& items) {
  std::vector<std::string> out;
  for (const EtaxItem& i : items) out.push_back(i.key + " " + i.form + " " + i.status);
  return out;
}

TEST(EtaxCalendar, DeadlinesMovePastWeekendsAndFixedHolidays) {
  struct Case {
    const char* kind;
    int year, n;
    const char* due;
    const char* shifted;  // "" when the deadline is a working day
  };
  // A month is due on the 20th of the next month, a quarter or a year on the last day of the month
  // after it. In the first row 30 April and 1 May are holidays and 2 and 3 May a weekend, so the
  // shifted date is Monday 4 May. The legal date stays in `due`; the later one is kept beside it.
  const Case cases[] = {
      {"quarter", 2026, 1, "2026-04-30", "2026-05-04"},  // two holidays, then a weekend
      {"quarter", 2026, 2, "2026-07-31", ""},
      {"quarter", 2026, 3, "2026-10-31", "2026-11-02"},  // a Saturday
      {"quarter", 2026, 4, "2027-01-31", "2027-02-01"},
      {"year", 2026, 0, "2027-01-31", "2027-02-01"},
      {"month", 2026, 8, "2026-09-20", "2026-09-21"},  // a Sunday
      {"month", 2026, 12, "2027-01-20", ""},
      {"month", 2027, 2, "2027-03-20", "2027-03-22"},
  };
  for (const Case& c : cases) {
    // The periodic form is passed for the yearly row too: the deadline follows from the kind and
    // not from the form.
    EtaxItem it = tax::etaxItem("01/CNKD", c.kind, c.year, c.n, at("2026-03-02T02:00:00Z"));
    EXPECT_EQ(it.due, c.due) << c.kind << c.year << "/" << c.n;
    EXPECT_EQ(it.due_shifted, c.shifted) << c.kind << c.year << "/" << c.n;
  }
  // 2 September 2026 is a Wednesday holiday, so the next day serves. 1 January 2027 is a Friday,
  // and the weekend after it pushes the date on to Monday the 4th.
  EXPECT_EQ(iso(tax::NextWorkingDay(year{2026} / September / 2)), "2026-09-03");
  EXPECT_EQ(iso(tax::NextWorkingDay(year{2027} / January / 1)), "2027-01-04");
}

TEST(EtaxCalendar, KeysLabelsAndStatuses) {
  EXPECT_EQ(tax::etaxKey("month", 2026, 7), "2026-M07");
  EXPECT_EQ(tax::etaxKey("quarter", 2026, 3), "2026-Q3");
  EXPECT_EQ(tax::etaxKeyLabel("year", 2026, 0), "Năm 2026");
  for (const char* good : {"2026-M07", "2026-Q4", "2100-Y"}) EXPECT_NO_THROW(tax::ParseEtaxKey(good)) << good;
  EXPECT_EQ(tax::ParseEtaxKey("2026-M12").n, 12);
  // Keys must have one exact spelling, since they are also stored and compared as text: two digits
  // for a month, four for a year, a capital letter. The years are bounded as well: 2026 and 2100
  // pass, 2025 and 2101 don't.
  for (const char* bad : {"2026-M7", "2026-M13", "2026-Q5", "2025-Y", "2101-Y", "02026-Y", "2026-y", "2026-Q", "", "-Y"}) {
    try {
      tax::ParseEtaxKey(bad);
      ADD_FAILURE() << bad;
    } catch (const base::UserError& e) {
      EXPECT_STREQ(e.Msg(), "Kỳ khai không hợp lệ") << bad;
    }
  }

  struct Case {
    const char* now;
    const char* status;
    int64_t days;
  };
  // Q3 2026 ends 30 September and is due 31 October (shifted to 2 November, never counted).
  for (const Case& c : {Case{"2026-09-30T16:59:00Z", "open", 31}, Case{"2026-09-30T17:00:00Z", "due", 30},
                        Case{"2026-10-31T05:00:00Z", "due", 0}, Case{"2026-11-01T05:00:00Z", "overdue", -1}}) {
    // 16:59 and 17:00 UTC are the last minute of 30 September and the first of 1 October in the
    // shop, where the status turns from open to due and the count from 31 to 30. On 1 November the
    // filing is overdue by a day, though the shifted date is still ahead.
    EtaxItem it = tax::etaxItem("01/CNKD", "quarter", 2026, 3, at(c.now));
    EXPECT_EQ(it.status, c.status) << c.now;
    EXPECT_EQ(it.days_left, c.days) << c.now;
  }
}

TEST(EtaxObligations, PeriodicFromTheQuarterThatPassesTheThresholdAndYearlyOtherwise) {
  TaxShop s;
  // The running total goes 400M, 800M, 1.1bn, so the threshold is passed in the third quarter with
  // 100M to spare. That excess is the PIT base in the October figures.
  s.Bill("2026-02-10T05:00:00Z", {{1, 400'000'000}});
  s.Bill("2026-05-10T05:00:00Z", {{1, 400'000'000}});
  s.Bill("2026-08-10T05:00:00Z", {{1, 300'000'000}});
  // In Q3: only Q3 so far, still open; the quarters before it owe nothing.
  EXPECT_EQ(keys(tax::EtaxObligations(*s.st, at("2026-09-15T05:00:00Z"))),
            (std::vector<std::string>{"2026-Q3 01/CNKD open"}));
  // Once the threshold is passed, the fourth quarter is listed as soon as it begins, even with no
  // revenue yet.
  std::vector<EtaxItem> oct = tax::EtaxObligations(*s.st, at("2026-10-05T05:00:00Z"));
  EXPECT_EQ(keys(oct), (std::vector<std::string>{"2026-Q3 01/CNKD due", "2026-Q4 01/CNKD open"}));
  EXPECT_EQ(oct[0].revenue, 300'000'000);
  EXPECT_EQ(oct[0].tax, 9'000'000 + 1'050'000);  // VAT 3 % of 300M; PIT 1,5 % of 100M less 30 %
  EXPECT_EQ(oct[0].days_left, 26);

  // Across the year: 2026's quarters stay listed in 2027; a new year without revenue owes its notice.
  EXPECT_EQ(keys(tax::EtaxObligations(*s.st, at("2027-01-10T05:00:00Z"))),
            (std::vector<std::string>{"2026-Q3 01/CNKD overdue", "2026-Q4 01/CNKD due", "2027-Y 01/TKN-CNKD open"}));
}

TEST(EtaxObligations, YearlyNoticesAroundTheTurnOfTheYear) {
  TaxShop s;
  // Before 2027 nothing earlier than 2026 is ever listed.
  EXPECT_EQ(keys(tax::EtaxObligations(*s.st, at("2026-03-02T02:00:00Z"))),
            (std::vector<std::string>{"2026-Y 01/TKN-CNKD open"}));
  // A year without revenue is not listed once it is over.
  EXPECT_EQ(keys(tax::EtaxObligations(*s.st, at("2027-01-10T05:00:00Z"))),
            (std::vector<std::string>{"2027-Y 01/TKN-CNKD open"}));
  // The same date is asked before and after this bill, so the bill alone brings the 2026 notice
  // back into the list. 500,000 is far below the threshold, so the tax is 0 and the form is still
  // owed.
  s.Bill("2026-06-10T05:00:00Z", {{1, 500'000}});
  std::vector<EtaxItem> jan = tax::EtaxObligations(*s.st, at("2027-01-10T05:00:00Z"));
  EXPECT_EQ(keys(jan), (std::vector<std::string>{"2026-Y 01/TKN-CNKD due", "2027-Y 01/TKN-CNKD open"}));
  EXPECT_EQ(jan[0].revenue, 500'000);
  EXPECT_EQ(jan[0].tax, 0);
  EXPECT_EQ(jan[0].days_left, 21);
  EXPECT_EQ(tax::EtaxObligations(*s.st, at("2027-02-01T05:00:00Z"))[0].status, "overdue")
      << "the legal deadline counts, not the shifted one";
}

TEST(EtaxRecording, EachRefusalAnswersItsSentenceAndWritesNothing) {
  TaxShop s;
  s.clock.set(at("2027-01-15T05:00:00Z"));
  s.Bill("2026-06-10T05:00:00Z", {{1, 500'000}});
  std::string ref81, ref80;
  // 80 accented letters sit exactly on the limit and one more goes over it. They take several
  // bytes each, so a limit counted in bytes would wrongly refuse ref80.
  for (int i = 0; i < 80; ++i) ref80 += "ố";
  ref81 = ref80 + "a";
  struct Case {
    const char* what;
    std::string key, date, ref, message;
  };
  // Apart from the fault named, the inputs of a row would pass, so each sentence is tied to its
  // own check. 2026-Q2 is a well-formed key, but with 500,000 of revenue the year owes a yearly
  // notice and no quarters. 2027-Y is owed already, yet can't have been filed on the last day of
  // 2026.
  const Case cases[] = {
      {"bad key", "2026-M7", "", "", "Kỳ khai không hợp lệ"},
      {"long reference", "2026-Y", "", ref81, "Mã tham chiếu tối đa 80 ký tự"},
      {"unpadded date", "2026-Y", "2027-1-10", "", "Ngày nộp không hợp lệ"},
      {"no such date", "2026-Y", "2026-02-30", "", "Ngày nộp không hợp lệ"},
      {"tomorrow", "2026-Y", "2027-01-16", "", "Ngày nộp không được sau hôm nay"},
      {"nothing owed", "2026-Q2", "", "", "Kỳ Quý 2/2026 không có tờ khai cần nộp trên eTax Mobile"},
      {"before the period", "2027-Y", "2026-12-31", "", "Ngày nộp trước khi kỳ khai bắt đầu"},
  };
  for (const Case& c : cases) {
    try {
      tax::RecordEtaxSubmission(*s.st, c.key, c.date, c.ref, 1, s.clock.get());
      ADD_FAILURE() << c.what;
    } catch (const base::UserError& e) {
      EXPECT_EQ(std::string(e.Msg()), c.message) << c.what;
    }
  }
  // Counted after the whole loop: a refusal must leave neither a filing nor an audit entry behind.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM etax_submissions"), 0);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM audit_log WHERE action='etax_submitted'"), 0);
  // 80 Vietnamese letters (160 bytes) pass; an empty date is today.
  tax::EtaxSubmission ok = tax::RecordEtaxSubmission(*s.st, "2026-Y", "", "  " + ref80 + " ", 0, s.clock.get());
  EXPECT_EQ(ok.submitted_on, "2027-01-15");
  EXPECT_EQ(ok.reference, ref80);
  EXPECT_EQ(ok.staff_name, "");
}

TEST(EtaxRecording, DropsThePeriodsPendingRemindersAndAuditsTheFiling) {
  TaxShop s;
  s.clock.set(at("2027-01-15T05:00:00Z"));
  s.Bill("2026-06-10T05:00:00Z", {{1, 500'000}});
  // The first two rows are what the filing must drop, on whatever channel. The others must stay:
  // one already sent, one for another year, and one whose key merely begins with 2026-Y, which a
  // prefix match without the colon would catch.
  s.st.Sql("INSERT INTO outbox(kind, ref, text, status, channel, chat_id) VALUES"
           " ('etax', 'etax:2026-Y:d7', 'a', 'pending', 'telegram', '1'),"
           " ('etax', 'etax:2026-Y:d7', 'a', 'pending', 'zalo', '2'),"
           " ('etax', 'etax:2026-Y:d0', 'a', 'sent', 'telegram', '1'),"
           " ('etax', 'etax:2027-Y:d7', 'a', 'pending', 'telegram', '1'),"
           " ('etax', 'etax:2026-YX:d7', 'a', 'pending', 'telegram', '1')");
  int64_t owner = s.count("SELECT id FROM staff WHERE role='owner'");
  tax::EtaxSubmission first = tax::RecordEtaxSubmission(*s.st, "2026-Y", "2027-01-12", "", owner, s.clock.get());
  EXPECT_EQ(first.form, "01/TKN-CNKD");
  EXPECT_EQ(first.revenue, 500'000);
  EXPECT_EQ(first.staff_name, "Chủ");
  // Two dates are kept apart: the day the owner says it was filed, 12 January, and the moment it
  // was recorded.
  EXPECT_EQ(first.created_at, "2027-01-15T05:00:00Z");
  EXPECT_EQ(s.st.Text("SELECT group_concat(ref || '=' || status, ' ') FROM (SELECT * FROM outbox ORDER BY id)"),
            "etax:2026-Y:d7=dropped etax:2026-Y:d7=dropped etax:2026-Y:d0=sent etax:2027-Y:d7=pending "
            "etax:2026-YX:d7=pending");
  // The reason is written on the two dropped rows alone, so the outbox itself tells why they
  // weren't sent.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM outbox WHERE last_error='Đã nộp tờ khai'"), 2);
  json detail = json::parse(s.st.Text("SELECT detail FROM audit_log WHERE action='etax_submitted'"));
  EXPECT_EQ(detail["summary"], "Đã nộp 01/TKN-CNKD Năm 2026 trên eTax Mobile ngày 2027-01-12");
  EXPECT_EQ(detail["key"], "2026-Y");
  EXPECT_EQ(detail["revenue"], 500'000);

  // A supplementary filing is a second row; the item shows the later one.
  tax::EtaxSubmission second = tax::RecordEtaxSubmission(*s.st, "2026-Y", "", "BS-01", owner, s.clock.get());
  // There are two audit entries by now, so the newest is picked by id. Its summary ends with the
  // reference, a part the first one left out because it had none.
  json last = json::parse(s.st.Text("SELECT detail FROM audit_log WHERE action='etax_submitted' ORDER BY id DESC LIMIT 1"));
  EXPECT_EQ(last["summary"], "Đã nộp 01/TKN-CNKD Năm 2026 trên eTax Mobile ngày 2027-01-15 · mã BS-01");
  std::vector<EtaxItem> items = tax::EtaxObligations(*s.st, s.clock.get());
  // Stops the test here if no filing is attached, because the lines below read through the
  // pointer-like member.
  ASSERT_TRUE(items[0].submission);
  EXPECT_EQ(items[0].status, "submitted");
  EXPECT_EQ(items[0].submission->id, second.id);
  // The earlier filing is kept beside the later one, not replaced by it.
  EXPECT_EQ(tax::EtaxSubmissions(*s.st, "2026-Y").size(), 2u);
}

}  // namespace
}  // namespace brimvex::taxtest
