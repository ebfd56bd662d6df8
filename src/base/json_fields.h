#pragma once
// Strict readers for the integer fields of request bodies. A JSON library converts 2.9 to 2, true
// to 1 and 2^40 to whatever an int keeps; these take only a JSON integer within the field's bounds
// and throw ErrBadJSON (answered 400 "bad_json") for anything else, so a record decoded with them
// either holds what was sent or is never built. A field whose range a store operation checks with
// its own answer (a price outside 0..100.000.000đ) gets the bounds of its type here, so that the
// operation's answer stays; a field nothing else checks gets its real bounds (an id is never below 0).
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/errors.h"

namespace brimvex::base {

inline constexpr ErrorKind ErrBadJSON{"bad request body", 400, "bad_json", "Dữ liệu gửi lên không hợp lệ"};

// The bounds of a field held in an int64_t, and in an int.
inline constexpr int64_t kIntMax = std::numeric_limits<int64_t>::max();
inline constexpr int64_t kIntMin = -kIntMax;
inline constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();
inline constexpr int64_t kInt32Min = -kInt32Max;

// The value itself as an integer in [min, max]; `what` names it in the error.
int64_t IntValue(const nlohmann::json& v, std::string_view what, int64_t min, int64_t max);
// The integer under key of an object: a missing key gives `missing`; null, a fraction, a string,
// a boolean or a value outside [min, max] throws, as does an object that is not one.
int64_t IntField(const nlohmann::json& obj, std::string_view key, int64_t min, int64_t max, int64_t missing = 0);
// As IntField, but a missing key or null is "not given".
std::optional<int64_t> OptIntField(const nlohmann::json& obj, std::string_view key, int64_t min, int64_t max);
// A list of integers each in [min, max]; a missing key or null is the empty list.
std::vector<int64_t> IntListField(const nlohmann::json& obj, std::string_view key, int64_t min, int64_t max);

}  // namespace brimvex::base
