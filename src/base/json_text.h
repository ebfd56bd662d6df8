#pragma once
// JSON written straight into a string, for answers built on every request: no tree of values is
// made and freed. The text is byte for byte what nlohmann's dump(-1, ' ', false, replace) writes for
// the same values, as long as every object's keys come in ascending byte order (the order
// nlohmann's objects keep them in); a Debug build checks that order.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace brimvex::base {

class JsonText {
 public:
  explicit JsonText(std::string& out) : out_(out) {}

  JsonText& beginObject();
  JsonText& endObject();
  JsonText& beginArray();
  JsonText& endArray();
  // Names the next value in the open object; a plain ASCII name greater than the one before.
  JsonText& key(std::string_view name);
  JsonText& num(int64_t v);
  JsonText& str(std::string_view v);
  JsonText& boolean(bool v);
  // A value that only nlohmann knows how to write (a nested record with its own to_json).
  JsonText& any(const nlohmann::json& v);
  // A value already written as JSON text (as dump writes it), copied as it is.
  JsonText& raw(std::string_view text);

 private:
  // Writes the comma before a value or key that is not its container's first.
  void separate();

  std::string& out_;
  std::vector<bool> first_;  // per open container: nothing written in it yet
  bool afterKey_ = false;
#ifndef NDEBUG
  std::vector<std::string> lastKey_;  // per open container
#endif
};

// Appends the JSON string of v as nlohmann writes it (UTF-8 kept, invalid bytes replaced).
void AppendJSONString(std::string& out, std::string_view v);

}  // namespace brimvex::base
