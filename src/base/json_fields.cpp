/*
 * Reads integers from a parsed JSON body without silent conversion. The field readers look up the
 * key and settle what a missing key or null means, then IntValue checks type and range; refusals
 * leave as ErrBadJSON with the field's name in front.
 */
#include "base/json_fields.h"

#include <string>

#include <nlohmann/json.hpp>

namespace brimvex::base {
namespace {

[[noreturn]] void refuse(std::string_view what, std::string_view why) {
  throw Error::Wrap(ErrBadJSON, std::string(what) + ": " + std::string(why));
}

// nullptr means the key is absent; a JSON null comes back as a pointer to a null value, so callers
// can tell them apart.
const nlohmann::json* find(const nlohmann::json& obj, std::string_view key) {
  if (!obj.is_object()) refuse(key, "the body is not an object");
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

}  // namespace

int64_t IntValue(const nlohmann::json& v, std::string_view what, int64_t min, int64_t max) {
  // is_number_integer is false for 2.0 and 1e3 as well: only digits without a point or exponent.
  if (!v.is_number_integer()) refuse(what, "whole number expected");
  // Checked while still unsigned: 18446744073709551615 would otherwise convert to -1 and could
  // pass the range below.
  if (v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(kIntMax)) refuse(what, "out of range");
  int64_t n = v.get<int64_t>();
  if (n < min || n > max) refuse(what, "out of range");
  return n;
}

int64_t IntField(const nlohmann::json& obj, std::string_view key, int64_t min, int64_t max, int64_t missing) {
  const nlohmann::json* v = find(obj, key);
  return v ? IntValue(*v, key, min, max) : missing;
}

std::optional<int64_t> OptIntField(const nlohmann::json& obj, std::string_view key, int64_t min, int64_t max) {
  const nlohmann::json* v = find(obj, key);
  if (!v || v->is_null()) return std::nullopt;
  return IntValue(*v, key, min, max);
}

std::vector<int64_t> IntListField(const nlohmann::json& obj, std::string_view key, int64_t min, int64_t max) {
  const nlohmann::json* v = find(obj, key);
  std::vector<int64_t> out;
  if (!v || v->is_null()) return out;
  if (!v->is_array()) refuse(key, "list expected");
  out.reserve(v->size());
  // One bad element refuses the whole list.
  for (const auto& el : *v) out.push_back(IntValue(el, key, min, max));
  return out;
}

}  // namespace brimvex::base
