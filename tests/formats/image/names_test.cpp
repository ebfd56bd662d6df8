/*
 * Checks that newly made photo names pass the same validator that guards the accepted shape: item
 * or bottle, a decimal number, eight lower-case hex digits and .jpg, with nothing before or after.
 */
#include <gtest/gtest.h>

#include <set>

#include "formats/image/names.h"

using namespace brimvex::image;

TEST(PhotoNames, NewNamesPassTheRuleAndDiffer) {
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    std::string n = NewItemPhotoName(42);
    EXPECT_TRUE(ValidPhotoName(n)) << n;
    EXPECT_EQ(n.substr(0, 8), "item-42-");
    seen.insert(n);
  }
  // Allows a few repeats, since names are likely but not certain to differ.
  EXPECT_GT(seen.size(), 15u);
}

TEST(PhotoNames, OnlyTheExactShapePasses) {
  for (const char* ok : {"item-1-0a1b2c3d.jpg", "bottle-12345-ffffffff.jpg", "item-007-00000000.jpg"}) {
    EXPECT_TRUE(ValidPhotoName(ok)) << ok;
  }
  for (const char* bad : {"logo.jpg", "item-1-0A1B2C3D.jpg", "item--0a1b2c3d.jpg", "item-1-0a1b2c3.jpg",
                          "item-1-0a1b2c3d0.jpg", "item-1-0a1b2c3d.jpeg", "item-1-0a1b2c3d.jpg/", "../item-1-0a1b2c3d.jpg",
                          "item-1-0a1b2c3d.jpg\n", "item-x-0a1b2c3d.jpg", "stock-1-0a1b2c3d.jpg", "", "item-1-0a1b2c3d"}) {
    EXPECT_FALSE(ValidPhotoName(bad)) << bad;
  }
}
