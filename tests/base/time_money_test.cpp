/*
 * Checks shop dates, timestamp parsing and formatting, period bounds, money text and error
 * messages against fixed inputs. Instants are given as RFC 3339 text, while the expected dates are
 * in shop time, seven hours ahead of UTC, so many cases sit around 17:00Z, the shop's midnight.
 */
#include <gtest/gtest.h>

#include "base/errors.h"
#include "base/money.h"
#include "base/time.h"

using namespace brimvex::base;

namespace {
// Dereferences the optional unchecked, so it takes only text known to parse; bad text goes to
// ParseRFC3339 directly.
Time At(const char* text) { return *ParseRFC3339(text); }
}  // namespace

TEST(ShopTime, ShopDateTurnsAtSeventeenUTC) {
  EXPECT_EQ(ShopDate(At("2025-03-01T16:59:59Z")), "2025-03-01");
  // 17:00Z plus seven hours is 00:00 on 2 March, so the date turns at exactly this second.
  EXPECT_EQ(ShopDate(At("2025-03-01T17:00:00Z")), "2025-03-02");
  EXPECT_EQ(ShopDate(At("2025-03-01T23:30:00Z")), "2025-03-02");
}

TEST(ShopTime, StoredFormAndParsing) {
  EXPECT_EQ(ts(At("2025-03-01T17:00:00Z")), "2025-03-01T17:00:00Z");
  // Midnight at +07:00 is 17:00Z the day before; the stored form is UTC in whole seconds, so .250
  // is dropped.
  EXPECT_EQ(ts(At("2025-03-02T00:00:00.250+07:00")), "2025-03-01T17:00:00Z");
  for (const char* bad : {"", "2025-03-01", "2025-03-01T17:00:00", "2025-02-30T00:00:00Z", "2025-03-01T25:00:00Z",
                          "2025-03-01T17:00:00Zjunk"})
    EXPECT_FALSE(ParseRFC3339(bad).has_value()) << bad;
  EXPECT_EQ(FmtDateTime(At("2025-03-01T17:05:00Z")), "02/03/2025 00:05");
  EXPECT_EQ(FmtTimeDay(At("2025-03-01T17:05:00Z")), "00:05 02/03");
  EXPECT_EQ(FmtDate(At("2025-03-01T17:05:00Z")), "02/03/2025");
}

TEST(Period, BoundsAreHalfOpenShopDays) {
  auto [from, to] = Period{"2025-03-01", "2025-03-01"}.Bounds();
  // Shop day 1 March starts at 17:00Z on 28 February; the end is exclusive and is the start of 2
  // March.
  EXPECT_EQ(from, "2025-02-28T17:00:00Z");
  EXPECT_EQ(to, "2025-03-01T17:00:00Z");
}

TEST(Period, RefusesBadPeriodsWithDetailPeriod) {
  struct Case {
    const char* from;
    const char* to;
    bool ok;
  } cases[] = {
      {"2025-03-02", "2025-03-01", false},  // to before from
      {"2025/03/01", "2025/03/02", false},  // another form
      {"2025-01-01", "2026-01-03", false},  // 367 days apart
      {"2024-01-01", "2025-01-01", true},   // 366 days apart (leap year)
      {"2025-01-01", "2026-01-02", true},   // 366 days apart
      {"2025-02-29", "2025-03-01", false},  // no such date
  };
  for (const auto& c : cases) {
    Period p{c.from, c.to};
    if (c.ok) {
      EXPECT_NO_THROW(p.Bounds()) << c.from << " " << c.to;
      continue;
    }
    try {
      p.Bounds();
      // Reached only when Bounds() returns. ADD_FAILURE lets the remaining cases run, where FAIL
      // would leave the test.
      ADD_FAILURE() << "accepted " << c.from << " " << c.to;
    } catch (const Error& e) {
      EXPECT_TRUE(e.Is(ErrInvalid));
      EXPECT_STREQ(e.what(), "invalid input: period");
      EXPECT_EQ(e.Detail(), "period");
    }
  }
}

TEST(Period, DaysIncludeLeapDay) {
  auto days = Period{"2024-02-27", "2024-03-01"}.Days();
  // Both end dates are listed, unlike the exclusive end of Bounds().
  EXPECT_EQ(days, (std::vector<std::string>{"2024-02-27", "2024-02-28", "2024-02-29", "2024-03-01"}));
}

TEST(Money, FmtVND) {
  struct Case {
    int64_t amount;
    const char* text;
  } cases[] = {{0, "0"},           {999, "999"},           {1000, "1.000"}, {1234567, "1.234.567"},
               {-45000, "-45.000"}, {-999, "-999"}, {INT64_MAX, "9.223.372.036.854.775.807"}};
  // Digits are grouped from the right without counting the sign: -999 gets no dot, -45000 becomes
  // -45.000.
  for (const auto& c : cases) EXPECT_EQ(fmtVND(c.amount), c.text) << c.amount;
}

TEST(Errors, UserErrorKeepsKindAndMessageAlone) {
  UserError e(ErrInUse, "Danh mục còn món, không xoá được");
  // Read through the base class, as a handler catching const Error& would see it.
  const Error& base = e;
  EXPECT_TRUE(base.Is(ErrInUse));
  EXPECT_STREQ(e.what(), "Danh mục còn món, không xoá được");
  auto wrapped = Error::Wrap(ErrInvalid, "shop name required");
  EXPECT_TRUE(wrapped.Is(ErrInvalid));
  EXPECT_STREQ(wrapped.what(), "invalid input: shop name required");
}
