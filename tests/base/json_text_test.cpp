// JSON written straight as text reads byte for byte as nlohmann writes the same value.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "base/json_text.h"

namespace brimvex::base {
namespace {

using nlohmann::json;
using namespace std::string_literals;

// Compact output, since an indent of -1 adds no line breaks. The replace handler turns invalid
// UTF-8 into U+FFFD, where the default strict handler would throw on the damaged cases below.
std::string dumped(const json& v) { return v.dump(-1, ' ', false, json::error_handler_t::replace); }

TEST(JsonText, StringsMatchNlohmannIncludingEscapesAndDamagedUTF8) {
  const std::string cases[] = {
      "",
      "Cà phê sữa đá",
      "quote \" backslash \\ slash /",
      "line\nbreak\ttab\r\b\f",
      "nul \0 and \x1f and \x7f"s,
      "emoji \xF0\x9F\x98\x80 and U+10FFFF \xF4\x8F\xBF\xBF",
      "lone continuation \x80 here",
      "overlong \xC0\x80 and \xE0\x80\xAF",
      "surrogate \xED\xA0\x80",
      "past U+10FFFF \xF4\x90\x80\x80 and \xF5\x80",
      "cut short \xE1\xBA",
      "\xE1\xBA",
  };
  for (const std::string& s : cases) {
    std::string out;
    AppendJSONString(out, s);
    EXPECT_EQ(out, dumped(json(s))) << testing::PrintToString(s);
  }
}

// The keys are written in alphabetical order because nlohmann dumps an object's keys sorted, and
// the comparison is byte for byte.
TEST(JsonText, NestedValuesMatchNlohmann) {
  std::string out;
  JsonText w(out);
  w.beginObject();
  w.key("a_empty_list").beginArray().endArray();
  w.key("b_empty").beginObject().endObject();
  w.key("flag").boolean(true);
  w.key("list").beginArray();
  w.num(std::numeric_limits<int64_t>::min()).num(0).num(std::numeric_limits<int64_t>::max());
  w.beginObject().key("id").num(-7).key("name").str("Trà đào").endObject();
  w.str("x").boolean(false);
  w.endArray();
  // The json value sorts its own keys, so a precedes z in the expected text although z is given
  // first.
  w.key("nested").any(json{{"z", 1}, {"a", nullptr}});
  w.key("off").boolean(false);
  w.endObject();

  // A braced list whose elements are all pairs starting with a string becomes an object; the one
  // under list starts with a number, so it stays an array.
  json want = {{"a_empty_list", json::array()},
               {"b_empty", json::object()},
               {"flag", true},
               {"list",
                {std::numeric_limits<int64_t>::min(), 0, std::numeric_limits<int64_t>::max(),
                 {{"id", -7}, {"name", "Trà đào"}}, "x", false}},
               {"nested", {{"z", 1}, {"a", nullptr}}},
               {"off", false}};
  EXPECT_EQ(out, dumped(want));
}

}  // namespace
}  // namespace brimvex::base
