#pragma once
// Files written whole: a temporary name (mode 0600) renamed over the final one.
#include <string>
#include <string_view>

namespace brimvex::base {

// Writes the bytes to path+".tmp", syncs it and renames it over path; throws std::system_error.
void WriteFileAtomic(const std::string& path, std::string_view data);
// Reads a whole file; throws std::system_error when it cannot.
std::string ReadFile(const std::string& path);

}  // namespace brimvex::base
