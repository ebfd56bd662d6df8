// Cleaning, wrapping and clipping of paper texts, and the built-in fonts.
#include <gtest/gtest.h>

#include "base/fold.h"
#include "base/text.h"
#include "formats/receipt/fonts.h"
#include "formats/receipt/text.h"

namespace brimvex::receipt {
namespace {

using Lines = std::vector<std::string>;

TEST(Clean, KeepsLineFeedsAndDropsControlsAndOverrides) {
  // A tab is dropped, not turned into a space, so the words around it join. The case with a NUL
  // gives its length explicitly, since a plain literal would end at that byte.
  struct Case {
    std::string in, want;
  } cases[] = {
      {"a\tb\r\nc", "ab\nc"},
      {std::string("x\0y", 3) + "\x1f\x7f", "xy"},
      {"m\u0085\u009fn", "mn"},                        // C1 controls
      {"\u202Ebàn 5\u202D", "bàn 5"},                  // direction overrides
      {"a\u200Eb\u202Cc", "a\u200Eb\u202Cc"},          // other format characters stay
      {"e\u0302\u0301 \u0111a\u0300", "ế đà"},        // composed to NFC
  };
  for (const auto& c : cases) EXPECT_EQ(clean(c.in), c.want) << base::Quote(c.in);
}

TEST(Wrap, ParagraphsAndWhiteSpace) {
  Face& f = face(false, 21);
  // Empty text still gives one empty line, never an empty list, and a trailing line feed opens
  // another one.
  EXPECT_EQ(wrap(f, "", 500), Lines{""});
  EXPECT_EQ(wrap(f, "a\n\nb", 500), (Lines{"a", "", "b"}));
  EXPECT_EQ(wrap(f, "   a \t  b  ", 500), Lines{"a b"});
  EXPECT_EQ(wrap(f, "  \n", 500), (Lines{"", ""}));
}

TEST(Wrap, LongWordsBreakBetweenCharactersAndTheLastPieceGoesOn) {
  Face& f = face(false, 21);
  // The nine m's do not fit beside "ab", so they start a new line and split 4 + 4 + 1. The
  // leftover "m" stays open and takes the next word.
  EXPECT_EQ(wrap(f, "ab mmmmmmmmm i", f.width("mmmm")), (Lines{"ab", "mmmm", "mmmm", "m i"}));
  // A single character wider than the column stands alone.
  EXPECT_EQ(wrap(f, "ỒỒ", 1), (Lines{"Ồ", "Ồ"}));
}

TEST(Wrap, VietnameseLinesFitTheColumnAndKeepEveryWord) {
  Face& f = face(true, 25);
  const std::string text = "Cà phê sữa đá, bánh mì ốp la, nước ép ổi và Càphêsữađábánhmìốplanướcépổi";
  for (int width : {60, f.width("Bánh mì"), 200, 552}) {
    // Line breaks swallow spaces, so both sides are compared without them. Going byte by byte is
    // fine in UTF-8, where a space never occurs inside a longer character.
    std::string words, back;
    for (char ch : text)
      if (ch != ' ') words += ch;
    for (const auto& l : wrap(f, text, width)) {
      EXPECT_LE(f.width(l), width) << l;
      for (char ch : l)
        if (ch != ' ') back += ch;
    }
    EXPECT_EQ(back, words) << width;
  }
}

TEST(Clip, KeepsLinesAndEndsTheLastOneInAnEllipsis) {
  Face& f = face(false, 18);
  Lines two{"Trà sữa trân châu", "đường đen"};
  // Two lines are within the limit, so they come back untouched although 10 dots is too narrow for
  // them. The width matters once lines are cut off.
  EXPECT_EQ(clip(f, two, 2, 10), two);
  Lines three{"Trà sữa trân châu", "đường đen size lớn", "thêm thạch"};
  int width = f.width("đường đen…");
  Lines got = clip(f, three, 2, width);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], three[0]);
  EXPECT_EQ(got[1], "đường đen…");
  EXPECT_EQ(three.size(), 3u);  // the input stays as it was
  // The ellipsis is kept even when it is itself wider than the column.
  EXPECT_EQ(clip(f, three, 1, 1), Lines{"…"});
}

TEST(Fonts, VietnameseTextHasARealGlyphForEveryCharacter) {
  const std::string dish = "Cà phê sữa đá, bánh mì ốp la, nước ép ổi";
  // Typed with combining marks, the text must still draw from composed glyphs once cleaned.
  const std::string decomposed = "Ca\u0300 phe\u0302 su\u031B\u0303a \u0111a\u0301, ba\u0301nh mi\u0300 "
                                 "o\u0302\u0301p la, nu\u031Bo\u031B\u0301c e\u0301p o\u0302\u0309i";
  // Composing comes first because the glyph loop looks up one code point at a time; the loop then
  // covers the cleaned form too, as both strings are equal.
  ASSERT_EQ(clean(decomposed), dish);
  for (bool bold : {false, true}) {
    Face& f = face(bold, bold ? 33 : 18);
    for (size_t i = 0; i < dish.size();) {
      size_t at = i;
      // NextRune moves i past the character it read, which is why the loop has no step of its own;
      // at keeps the start for the failure message.
      int32_t r = base::NextRune(dish, i);
      EXPECT_NE(f.glyphIndex(char32_t(r)), 0u) << dish.substr(at, i - at) << (bold ? " bold" : " regular");
    }
    EXPECT_EQ(f.glyphIndex(U'\u4E00'), 0u);  // the check can fail: a CJK ideograph is not in the font
  }
}

TEST(Fonts, SizesAndMeasures) {
  EXPECT_EQ(fontSizes(384), (std::array<double, 5>{18, 22, 28, 46, 72}));
  EXPECT_EQ(fontSizes(576), (std::array<double, 5>{21, 25, 33, 60, 96}));
  Face& small = face(false, 18);
  Face& big = face(false, 96);
  // Compares addresses: the same weight and size give the same object, even after another face was
  // created in between.
  EXPECT_EQ(&face(false, 18), &small);  // cached
  EXPECT_NE(&face(true, 18), &small);
  // The sizes differ by 96 / 18, about 5.3 times, so a factor of 4 leaves room for rounding.
  EXPECT_GT(big.lineHeight(), 4 * small.lineHeight());
  EXPECT_GT(small.lineHeight(), small.ascent());
  EXPECT_EQ(small.width(""), 0);
  EXPECT_LT(small.width("iii"), small.width("MMM"));
}

}  // namespace
}  // namespace brimvex::receipt
