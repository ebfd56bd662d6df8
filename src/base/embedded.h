#pragma once
// Files built into the program at build time (migrations, the web client).
#include <string_view>
#include <vector>

namespace brimvex::base {

struct EmbeddedFile {
  std::string_view name;  // path relative to the embedded folder, with '/' separators
  std::string_view data;
};

}  // namespace brimvex::base
