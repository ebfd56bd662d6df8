/*
 * Appends JSON to the caller's string as the calls arrive. Keys and values first pass through
 * separate(), which decides on the comma from a stack holding one flag per open container. Calls
 * must nest as the JSON does: a matching end for each begin, and in an object a key before each
 * value.
 */
#include "base/json_text.h"

#include <cassert>
#include <charconv>

#include <nlohmann/json.hpp>

namespace brimvex::base {

namespace {

// Length of the well-formed UTF-8 sequence at s[i] (RFC 3629: no overlong forms, no surrogates,
// nothing past U+10FFFF), 0 when the bytes there are not one.
size_t sequenceAt(std::string_view s, size_t i) {
  // Past the end reads as 0, which is no continuation byte, so a cut-off sequence fails without
  // separate bounds checks.
  auto at = [&](size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
  auto cont = [](unsigned c) { return (c & 0xC0) == 0x80; };
  unsigned c = at(0);
  if (c >= 0xC2 && c <= 0xDF) return cont(at(1)) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    // After E0 a byte below A0 would be overlong; after ED one above 9F would be a surrogate, so
    // ED A0 80 is refused.
    unsigned lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
    return at(1) >= lo && at(1) <= hi && cont(at(2)) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    // F0 below 90 is overlong; F4 above 8F lies past U+10FFFF.
    unsigned lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
    return at(1) >= lo && at(1) <= hi && cont(at(2)) && cont(at(3)) ? 4 : 0;
  }
  return 0;
}

// True when the text goes out as it is: well-formed UTF-8 with nothing to escape.
bool plain(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (c < 0x20 || c == '"' || c == '\\') return false;
      ++i;
      continue;
    }
    size_t n = sequenceAt(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

}  // namespace

void AppendJSONString(std::string& out, std::string_view v) {
  if (plain(v)) {
    out += '"';
    out.append(v);
    out += '"';
    return;
  }
  // Escapes and damaged text are rare: nlohmann's own writer handles them.
  out += nlohmann::json(std::string(v)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void JsonText::separate() {
  // The comma went before the key, so its value takes none. In {"a":1,"b":2} the second key finds
  // the flag cleared by the first and writes the comma.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  // A top-level value has no container.
  if (first_.empty()) return;
  if (!first_.back()) out_ += ',';
  first_.back() = false;
}

JsonText& JsonText::beginObject() {
  separate();
  out_ += '{';
  // Pushed after separate(), which must update the parent's flag, not the new one.
  first_.push_back(true);
#ifndef NDEBUG
  lastKey_.emplace_back();
#endif
  return *this;
}

JsonText& JsonText::endObject() {
  out_ += '}';
  first_.pop_back();
#ifndef NDEBUG
  lastKey_.pop_back();
#endif
  return *this;
}

JsonText& JsonText::beginArray() {
  separate();
  out_ += '[';
  first_.push_back(true);
#ifndef NDEBUG
  lastKey_.emplace_back();
#endif
  return *this;
}

JsonText& JsonText::endArray() {
  out_ += ']';
  first_.pop_back();
#ifndef NDEBUG
  lastKey_.pop_back();
#endif
  return *this;
}

JsonText& JsonText::key(std::string_view name) {
#ifndef NDEBUG
  // An object's first key has no predecessor to compare with.
  assert(!lastKey_.empty() && (first_.back() || lastKey_.back() < name) && plain(name));
  lastKey_.back() = std::string(name);
#endif
  separate();
  out_ += '"';
  out_.append(name);
  out_ += "\":";
  afterKey_ = true;
  return *this;
}

JsonText& JsonText::num(int64_t v) {
  separate();
  char buf[24];
  // The longest int64_t takes 20 characters, so to_chars cannot run out of room.
  out_.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
  return *this;
}

JsonText& JsonText::str(std::string_view v) {
  separate();
  AppendJSONString(out_, v);
  return *this;
}

JsonText& JsonText::boolean(bool v) {
  separate();
  out_ += v ? "true" : "false";
  return *this;
}

JsonText& JsonText::any(const nlohmann::json& v) {
  separate();
  out_ += v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return *this;
}

JsonText& JsonText::raw(std::string_view text) {
  separate();
  out_ += text;
  return *this;
}

}  // namespace brimvex::base
