#include "base/text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace brimvex::base {
namespace {

TEST(Text, IgnoreCaseTouchesOnlyASCIILetters) {
  struct Case {
    std::string_view a, b;
    bool equal;
  } cases[] = {
      {"Content-Length", "content-length", true},
      {"", "", true},
      {"a", "", false},
      {"abc", "abd", false},
      {"É", "é", false},              // UTF-8 letters keep their case: no locale, no Unicode
      {"[", "{", false},              // 0x5B and 0x7B differ by 0x20 but are not letters
      {"@", "`", false},
  };
  for (const auto& c : cases) EXPECT_EQ(EqualsIgnoreCase(c.a, c.b), c.equal) << c.a << " / " << c.b;

  EXPECT_TRUE(StartsWithIgnoreCase("HTTP://host/x", "http://"));
  EXPECT_TRUE(StartsWithIgnoreCase("x", ""));
  EXPECT_FALSE(StartsWithIgnoreCase("http:", "http://"));
  EXPECT_EQ(LowerASCII("Brimvex-Đ.SERVICE"), "brimvex-Đ.service");
  EXPECT_EQ(LowerASCII(""), "");
}

TEST(Text, TrimASCII) {
  struct Case {
    std::string_view in, blanks, both, right;
  } cases[] = {
      {"  a b \t\r\n", " \t\r\n", "a b", "  a b"},
      {"", " \t\r\n", "", ""},
      {" \t\r\n", " \t\r\n", "", ""},
      {"\r\nx\r\n", " \t", "\r\nx\r\n", "\r\nx\r\n"},  // only the blanks asked for
      {"\xC2\xA0x\xC2\xA0", " \t\r\n", "\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"},  // no-break space is not ASCII
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TrimASCII(c.in, c.blanks), c.both) << c.in;
    EXPECT_EQ(TrimRightASCII(c.in, c.blanks), c.right) << c.in;
  }
  EXPECT_EQ(TrimASCII("\t[Unit]\r"), "[Unit]");
}

TEST(Text, HexAndPercentDecoding) {
  struct Case {
    std::string_view in;
    std::optional<std::string> path, query;
  } cases[] = {
      {"", "", ""},
      {"/a%20b+c", "/a b+c", "/a b c"},  // '+' is a blank only in a query
      {"%C3%A0%c3%a0", "àà", "àà"},      // either case of hex digits
      {"%2F%00", std::string("/\0", 2), std::string("/\0", 2)},
      {"100%", std::nullopt, std::nullopt},
      {"%4", std::nullopt, std::nullopt},
      {"%4g", std::nullopt, std::nullopt},
      {"%%41", std::nullopt, std::nullopt},
      {"a%zz", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PercentDecode(c.in), c.path) << c.in;
    EXPECT_EQ(PercentDecode(c.in, true), c.query) << c.in;
  }

  EXPECT_EQ(Unhex(""), "");
  EXPECT_EQ(Unhex("00fFa0"), std::string("\x00\xff\xa0", 3));
  EXPECT_EQ(Unhex("abc"), std::nullopt);
  EXPECT_EQ(Unhex("0g"), std::nullopt);
  EXPECT_EQ(Unhex("0 "), std::nullopt);
}

TEST(Text, UTF8EncodeAndDecode) {
  struct Case {
    char32_t c;
    std::string_view want;
  } encode[] = {
      {U'a', "a"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {U'đ', "đ"},
      {U'ồ', "ồ"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x1F600, "\xF0\x9F\x98\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0, "\xEF\xBF\xBD"},  // the invalid ones all become U+FFFD
      {0xD800, "\xEF\xBF\xBD"},
      {0xDFFF, "\xEF\xBF\xBD"},
      {0x110000, "\xEF\xBF\xBD"},
  };
  for (const auto& c : encode) {
    std::string out = "x";
    AppendUTF8(out, c.c);
    EXPECT_EQ(out, "x" + std::string(c.want)) << uint32_t(c.c);
  }

  // Each text decodes to these code points, with the offsets after each one.
  struct Decode {
    std::string_view in;
    std::vector<int32_t> runes;
    std::vector<size_t> ends;
  } decode[] = {
      {"", {}, {}},
      {"aồ", {'a', 0x1ED3}, {1, 4}},
      {"\xEF\xBF\xBD", {0xFFFD}, {3}},          // a real U+FFFD is not an error
      {"\xFF" "a", {-1, 'a'}, {1, 2}},           // a stray byte
      {"\xE1\xBB", {-1, -1}, {1, 2}},            // cut off
      {"\xC0\xAF", {-1, -1}, {1, 2}},            // overlong '/'
      {"\xED\xA0\x80", {-1, -1, -1}, {1, 2, 3}},  // a surrogate
      {"\xF4\x90\x80\x80", {-1, -1, -1, -1}, {1, 2, 3, 4}},  // past U+10FFFF
  };
  for (const auto& d : decode) {
    std::vector<int32_t> runes;
    std::vector<size_t> ends;
    for (size_t i = 0; i < d.in.size();) {
      runes.push_back(NextRune(d.in, i));
      ends.push_back(i);
    }
    EXPECT_EQ(runes, d.runes) << d.in;
    EXPECT_EQ(ends, d.ends) << d.in;
  }
}

}  // namespace
}  // namespace brimvex::base
