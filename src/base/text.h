#pragma once
// Small text helpers shared by every module.
#include <string>
#include <string_view>

namespace brimvex::base {

// The text in double quotes with quotes, backslashes and control characters escaped
// ("%q" of the messages: `unexpected argument "x"`).
std::string Quote(std::string_view s);
// Appends the code point as UTF-8; invalid code points (NUL, surrogates, past U+10FFFF) become U+FFFD.
void AppendUTF8(std::string& out, char32_t c);

}  // namespace brimvex::base
