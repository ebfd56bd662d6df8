/*
 * Checks how whole amounts of đồng are spelled out in Vietnamese, one fixed phrase per amount,
 * including zero, negatives and eighteen digits.
 */
#include "features/einvoice/words.h"

#include <gtest/gtest.h>

namespace brimvex::einvoice {
namespace {

// The last digit changes its word with the tens before it: 11 ends in một but 21 in mốt, 14 in bốn
// but 24 in tư, and 15 in lăm. A lower group is padded once a higher one was read, so 1005 gets
// "không trăm lẻ năm" while 5 stays "Năm".
TEST(AmountInWords, ReadsTheWorkedAmountsAndTheirEdges) {
  struct Case {
    int64_t amount;
    const char* words;
  } cases[] = {
      {0, "Không đồng"},
      {5, "Năm đồng"},
      {10, "Mười đồng"},
      {11, "Mười một đồng"},
      {14, "Mười bốn đồng"},
      {15, "Mười lăm đồng"},
      {21, "Hai mươi mốt đồng"},
      {24, "Hai mươi tư đồng"},
      {25, "Hai mươi lăm đồng"},
      {55, "Năm mươi lăm đồng"},
      {101, "Một trăm lẻ một đồng"},
      {110, "Một trăm mười đồng"},
      {1005, "Một nghìn không trăm lẻ năm đồng"},
      {1010, "Một nghìn không trăm mười đồng"},
      {15000, "Mười lăm nghìn đồng"},
      {45500, "Bốn mươi lăm nghìn năm trăm đồng"},
      {60000, "Sáu mươi nghìn đồng"},
      {105000, "Một trăm lẻ năm nghìn đồng"},
      {1000000, "Một triệu đồng"},
      {1001000, "Một triệu không trăm lẻ một nghìn đồng"},
      {2005000, "Hai triệu không trăm lẻ năm nghìn đồng"},
      {1000000000, "Một tỷ đồng"},
      {1000000000000, "Một nghìn tỷ đồng"},
      {-21000, "Âm hai mươi mốt nghìn đồng"},
      {-5, "Âm năm đồng"},
      {999999999999999999,
       "Chín trăm chín mươi chín triệu tỷ chín trăm chín mươi chín nghìn tỷ chín trăm chín mươi chín tỷ "
       "chín trăm chín mươi chín triệu chín trăm chín mươi chín nghìn chín trăm chín mươi chín đồng"},
  };
  for (const auto& c : cases) EXPECT_EQ(AmountInWords(c.amount), c.words) << c.amount;
}

// The padding "không trăm" may appear inside, as for 1001, but must not leak to the front of a
// number's first group.
TEST(AmountInWords, OnlyZeroStartsWithTheWordForZero) {
  for (int64_t a : {1, 7, 100, 1000, 1001, 20000, 300001}) {
    EXPECT_FALSE(AmountInWords(a).starts_with("Không")) << a;
  }
}

}  // namespace
}  // namespace brimvex::einvoice
