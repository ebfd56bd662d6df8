#include <gtest/gtest.h>

#include "formats/menuio/reader.h"
#include "formats/menuio/rows.h"

namespace brimvex::menuio {
namespace {

struct Rec {
  int n;
  std::vector<std::string> cells;
  bool operator==(const Rec&) const = default;
};

std::vector<Rec> records(std::string_view text) {
  std::vector<Rec> out;
  ReadCSV(text, [&](int n, std::vector<std::string>& cells) { out.push_back({n, cells}); });
  return out;
}

TEST(MenuCSV, SeparatorByTheFirstLine) {
  EXPECT_EQ(SniffSeparator("a;b;c;d\n1,2"), ';');
  EXPECT_EQ(SniffSeparator("a;b,c\n"), ',');  // equal counts: comma
  EXPECT_EQ(SniffSeparator("a,b,c"), ',');
  EXPECT_EQ(SniffSeparator("a\tb\tc;d\n"), '\t');
  EXPECT_EQ(SniffSeparator(""), ',');
  // Only the first line counts.
  EXPECT_EQ(records("a;b;c\n1,5;2"), (std::vector<Rec>{{1, {"a", "b", "c"}}, {2, {"1,5", "2"}}}));
  EXPECT_EQ(records("a\tb\n1\t2,5\n"), (std::vector<Rec>{{1, {"a", "b"}}, {2, {"1", "2,5"}}}));
}

TEST(MenuCSV, LaxQuotesVaryingFieldsAndBlankLines) {
  struct Case {
    const char* text;
    std::vector<Rec> want;
  } cases[] = {
      {"a,\"b,c\",d", {{1, {"a", "b,c", "d"}}}},
      {"\"say \"\"hi\"\"\",x", {{1, {"say \"hi\"", "x"}}}},
      {"5\" pizza,x", {{1, {"5\" pizza", "x"}}}},          // a quote inside an unquoted field
      {"\"a\"b\",c", {{1, {"a\"b", "c"}}}},                 // an undoubled quote inside quotes stays
      {"\"line\none\",2\r\nnext", {{1, {"line\none", "2"}}, {2, {"next"}}}},
      {"a\n\n\r\nb,c,d\n", {{1, {"a"}}, {2, {"b", "c", "d"}}}},  // blank lines get no number
      {"a,\n", {{1, {"a", ""}}}},
      {"\"open to the end", {{1, {"open to the end"}}}},
      {"x\r", {{1, {"x"}}}},
  };
  for (const auto& c : cases) EXPECT_EQ(records(c.text), c.want) << c.text;
}

TEST(MenuCSV, ByteOrderMarksAndLimits) {
  EXPECT_EQ(records("\xEF\xBB\xBF" "a;b"), (std::vector<Rec>{{1, {"a", "b"}}}));
  // UTF-16 little endian with its mark, as spreadsheets save "Unicode text".
  std::string u16("\xFF\xFE", 2);
  for (char16_t c : std::u16string(u"Giá\tĐá\n")) {
    u16 += char(c & 0xFF);
    u16 += char(c >> 8);
  }
  EXPECT_EQ(records(u16), (std::vector<Rec>{{1, {"Giá", "Đá"}}}));

  std::string wide;
  for (int i = 0; i < 60; ++i) wide += std::to_string(i) + ",";
  auto r = records(wide + "\n\"" + std::string(100000, 'x') + "\"");
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].cells.size(), 50u);
  EXPECT_EQ(r[0].cells[49], "49");
  EXPECT_EQ(r[1].cells[0].size(), kCellByteCap);  // a huge field is never held whole
}

}  // namespace
}  // namespace brimvex::menuio
