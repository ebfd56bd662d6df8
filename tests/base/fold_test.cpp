#include "base/fold.h"

#include <gtest/gtest.h>

#include "base/errors.h"

namespace brimvex::base {
namespace {

TEST(Fold, NameKeys) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"  Cà Phê   Sữa ", "ca phe sua"},
      {"Đá", "da"},
      {"đường", "duong"},
      {"Tuỳ chọn", "tuy chon"},
      {"Tùy chọn", "tuy chon"},
      {"Ca\xCC\x80 phe\xCC\x82", "ca phe"},  // typed decomposed
      {"BẠC XỈU", "bac xiu"},
      {"a\t\n\xC2\xA0 b", "a b"},            // any white-space run, no-break space included
      {"Trà\xE2\x80\x83sữa", "tra sua"},     // em space
      {"ẨN (x)", "an (x)"},
      {"", ""},
      {"   ", ""},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},    // an invalid byte stays visible as U+FFFD
  };
  for (const auto& c : cases) EXPECT_EQ(Fold(c.in), c.want) << c.in;
}

TEST(Fold, Utf8Helpers) {
  EXPECT_EQ(RuneCount("Sữa"), 3u);
  EXPECT_EQ(RuneCount("a\xFF"), 2u);
  EXPECT_EQ(std::string(CutRunes("Cà phê", 2)), "Cà");
  // "ệ" is three bytes: a cut inside it moves back to its start, a cut after it keeps it.
  EXPECT_EQ(std::string(CutBytes("Thiệt", 4)), "Thi");
  EXPECT_EQ(std::string(CutBytes("Thiệt", 5)), "Thi");
  EXPECT_EQ(std::string(CutBytes("Thiệt", 6)), "Thiệ");
  EXPECT_EQ(std::string(CutBytes("Thiệt", 60)), "Thiệt");
  EXPECT_EQ(ValidUTF8("ok\xC3"), "ok\xEF\xBF\xBD");
  EXPECT_EQ(ValidUTF8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // a surrogate is not UTF-8
  EXPECT_EQ(std::string(TrimSpace("\xC2\xA0 x y \t")), "x y");
  EXPECT_EQ(CollapseSpace("  Bánh   mì\t ốp la "), "Bánh mì ốp la");
  EXPECT_EQ(Lower("VNĐ"), "vnđ");
  EXPECT_EQ(NFC("đo\xCC\x82\xCC\x80ng"), "đồng");
}

TEST(CleanName, InvisibleAndLookAlikeCharactersGo) {
  struct Case {
    std::string in, want;  // want "" means refused as empty
  } cases[] = {
      {"Phục vụ Minh", "Phục vụ Minh"},
      {std::string("Lan\0Anh", 7), "LanAnh"},
      {"\u200b\u00ad\ufeff", ""},
      {"\u3164", ""},
      {"\u2800 \uffa0", ""},
      {"\u202ePhục vụ Minh\u202c", "Phục vụ Minh"},
      {"Bàn\u2066 5\u2069", "Bàn 5"},
      {" \t Cà\u00a0 phê \n", "Cà phê"},
      {"\xff", "\ufffd"},
  };
  for (const auto& c : cases) {
    if (c.want.empty()) {
      EXPECT_THROW(CleanName(c.in, "bàn"), UserError) << c.in;
    } else {
      EXPECT_EQ(CleanName(c.in, "bàn"), c.want) << c.in;
    }
  }
}

// A note keeps its lines; each line is cleaned as a name is, and a one-line text loses its breaks.
TEST(CleanNote, LinesStayEverythingInvisibleGoes) {
  struct Case {
    std::string in, note, line;
  } cases[] = {
      {"Ít đá\r\nkhông đường", "Ít đá\nkhông đường", "Ít đá không đường"},
      {"a\rb\u2028c\u2029d", "a\nb\nc\nd", "a b c d"},
      {"\n \r\nTrả NCC\n\n  gạo  \n\u200b\n", "Trả NCC\n\ngạo", "Trả NCC gạo"},
      {std::string("C\0a", 3), "Ca", "Ca"},
      {"\u202eMon\u202c ngon", "Mon ngon", "Mon ngon"},
      {"\u200b\u200d\ufeff\n\u2060", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CleanNote(c.in), c.note) << c.in;
    EXPECT_EQ(CleanLine(c.in), c.line) << c.in;
  }
}

}  // namespace
}  // namespace brimvex::base
