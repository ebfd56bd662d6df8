#include <gtest/gtest.h>

#include "formats/menuio/reader.h"

namespace brimvex::menuio {
namespace {

TEST(ParsePrice, TypedPrices) {
  struct Case {
    const char* in;
    int64_t want;
  } cases[] = {
      {"35k", 35000},          {"35 K", 35000},         {"35.000", 35000},       {"35,000", 35000},
      {"35000đ", 35000},       {"35.000 VNĐ", 35000},   {"35000 ₫", 35000},      {"35 nghìn", 35000},
      {"35 ngàn", 35000},      {"35000 đồng", 35000},   {"35000 dong", 35000},   {"35000vnd", 35000},
      {"1,5k", 1500},          {"-5k", -5000},          {"+5k", 5000},           {"1000000000", 1000000000},
      {"35000.00", 35000},     {"1.000.000", 1000000},  {"35 000", 35000},
      {"35\xC2\xA0" "000", 35000}, {"35000,", 35000},   {"0", 0},                {".5k", 500},
      {"35.0000", 35},         // a decimal fraction of zeros is dropped
      {"35,000.00", 35000},    // both marks: the last one is the decimal mark
      {"35.000,00", 35000},    {"1,000,000.00", 1000000},
      {"35000 đo\xCC\x82\xCC\x80ng", 35000},  // the unit word typed decomposed
  };
  for (const auto& c : cases) {
    Price p = ParsePrice(c.in);
    ASSERT_TRUE(p.ok()) << c.in << ": " << p.error;
    EXPECT_EQ(p.value, c.want) << c.in;
  }
}

TEST(ParsePrice, Errors) {
  EXPECT_EQ(ParsePrice("").error, "trống");
  EXPECT_EQ(ParsePrice("  đ ").error, "trống");
  EXPECT_EQ(ParsePrice("₫").error, "trống");
  EXPECT_EQ(ParsePrice("abc").error, "không đọc được giá “abc”");
  // The message quotes the text as it came in.
  EXPECT_EQ(ParsePrice(" 12x ").error, "không đọc được giá “ 12x ”");
  for (const char* bad : {"1000000001", "1.2345k", "1,000.5", "--5", "-", "1e3", "k", "5k5", "99999999999999999999999"})
    EXPECT_FALSE(ParsePrice(bad).ok()) << bad;
  // A mark followed by anything but groups of three digits is a decimal the owner typed, not
  // thousands: read as 355, "35.5" would sell at a hundredth of its price.
  for (const char* decimal : {"35.5", "35,5", "1.50", "1,50", "12.3456", "1.000.00", "35.50 đ", "-2.5"})
    EXPECT_EQ(ParsePrice(decimal).error, "không đọc được giá “" + std::string(decimal) + "”") << decimal;
}

}  // namespace
}  // namespace brimvex::menuio
