// Guest phone numbers as typed at the bar, and card numbers typed into notes.
#include <gtest/gtest.h>

#include "features/bar/phone.h"

namespace brimvex::bar {
namespace {

TEST(Phone, NormalisesTypedNumbers) {
  struct Case {
    const char* typed;
    const char* number;
    bool valid;
  } cases[] = {
      {"0912 345 678", "0912345678", true},
      {"+84 912-345-678", "0912345678", true},
      {"0084912345678", "0912345678", true},
      {"912345678", "0912345678", true},
      {"(0168) 123.4567", "0381234567", true},  // old 11-digit mobile prefix
      {"02838123456", "02838123456", true},     // landline: valid, but not a mobile
      {"0412345678", "0412345678", false},
      {"09123x5678", "", false},
      {"09+12345678", "", false},
  };
  for (const auto& c : cases) {
    NormalPhone p = NormalizePhone(c.typed);
    EXPECT_EQ(p.valid, c.valid) << c.typed;
    if (c.valid) EXPECT_EQ(p.number, c.number) << c.typed;
  }
  EXPECT_EQ(MobilePhone("02838123456"), std::nullopt);
  EXPECT_EQ(MobilePhone(" 0912345678 "), "0912345678");
}

TEST(Phone, LongNumbersInNotesKeepOnlyTheirLastFour) {
  struct Case {
    const char* note;
    const char* kept;
  } cases[] = {
      {"Visa 4111111111111111 giữ 2tr", "Visa ***1111 giữ 2tr"},
      {"thẻ 4111 1111 1111 1234", "thẻ ***1234"},
      {"CCCD 079-123-456-789", "CCCD ***6789"},
      {"Bàn 12, giữ 500000 đ", "Bàn 12, giữ 500000 đ"},
      {"12345678901", "12345678901"},  // eleven digits stay
  };
  for (const auto& c : cases) EXPECT_EQ(MaskLongNumbers(c.note), c.kept) << c.note;
}

}  // namespace
}  // namespace brimvex::bar
