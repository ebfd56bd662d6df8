// The strict integer readers: only a JSON integer within the bounds, and what "not given" means
// for each reader.
#include "base/json_fields.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

namespace brimvex::base {
namespace {

using nlohmann::json;

// True only when the read throws an Error matching ErrBadJSON. An Error of another kind gives
// false, as does a read that succeeds; other exception types pass through and fail the test.
bool refused(const std::function<void()>& read) {
  try {
    read();
  } catch (const Error& e) {
    return e.Is(ErrBadJSON);
  }
  return false;
}

// Both bounds count as inside. 2.0 and 1e1 are refused although whole, because nlohmann parses
// them as floating point. The large values catch wrap-around: 4294967297 cut to 32 bits would be
// 1, and 18446744073709551615 read as int64_t would be -1.
TEST(JSONFields, OnlyAWholeNumberWithinTheBoundsIsTaken) {
  struct Case {
    const char* value;
    int64_t min, max;
    bool ok;
  } cases[] = {
      {"7", 0, 10, true},         {"0", 0, 10, true},        {"10", 0, 10, true},          {"-0", 0, 10, true},
      {"11", 0, 10, false},       {"-1", 0, 10, false},      {"2.9", 0, 10, false},         {"2.0", 0, 10, false},
      {"1e1", 0, 10, false},      {"\"3\"", 0, 10, false},   {"true", 0, 10, false},        {"null", 0, 10, false},
      {"[3]", 0, 10, false},      {"{}", 0, 10, false},      {"9223372036854775807", 0, kIntMax, true},
      {"9223372036854775808", 0, kIntMax, false},           {"18446744073709551615", kIntMin, kIntMax, false},
      {"-9223372036854775807", kIntMin, 0, true},            {"-9223372036854775809", kIntMin, 0, false},
      {"2147483648", kInt32Min, kInt32Max, false},           {"4294967297", kInt32Min, kInt32Max, false},
  };
  for (const auto& c : cases) {
    json v = json::parse(c.value);
    if (c.ok)
      EXPECT_EQ(IntValue(v, "n", c.min, c.max), json::parse(c.value).get<int64_t>()) << c.value;
    else
      EXPECT_TRUE(refused([&] { IntValue(v, "n", c.min, c.max); })) << c.value;
  }
}

// A missing field gives the default in IntField, nullopt in OptIntField and an empty list in
// IntListField. Null counts as missing for the last two, but IntField refuses it.
TEST(JSONFields, MissingNullAndListsPerReader) {
  json body = json::parse(R"({"a": 4, "n": null, "list": [1, 2], "notList": 3, "badList": [1, 2.5]})");
  EXPECT_EQ(IntField(body, "a", 0, 9), 4);
  EXPECT_EQ(IntField(body, "gone", 0, 9, 7), 7);  // missing: the default
  EXPECT_TRUE(refused([&] { IntField(body, "n", 0, 9); }));  // null is not a number
  EXPECT_EQ(OptIntField(body, "n", 0, 9), std::nullopt);
  EXPECT_EQ(OptIntField(body, "gone", 0, 9), std::nullopt);
  EXPECT_EQ(OptIntField(body, "a", 0, 9), 4);
  EXPECT_EQ(IntListField(body, "list", 0, 9), (std::vector<int64_t>{1, 2}));
  EXPECT_TRUE(IntListField(body, "n", 0, 9).empty());
  EXPECT_TRUE(IntListField(body, "gone", 0, 9).empty());
  EXPECT_TRUE(refused([&] { IntListField(body, "notList", 0, 9); }));
  EXPECT_TRUE(refused([&] { IntListField(body, "badList", 0, 9); }));
  // One element out of bounds refuses the whole list: 1 fits 0 to 1, 2 does not.
  EXPECT_TRUE(refused([&] { IntListField(body, "list", 0, 1); }));
  // A body that is not an object has no fields to default.
  for (const char* notObject : {"[]", "null", "5", "\"a\""})
    EXPECT_TRUE(refused([&] { IntField(json::parse(notObject), "a", 0, 9); })) << notObject;
}

}  // namespace
}  // namespace brimvex::base
