#pragma once
// Small text helpers shared by every module. The ASCII ones are for protocol words (header names,
// schemes, file extensions, unit names); names people type go through fold.h.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brimvex::base {

// The text in double quotes with quotes, backslashes and control characters escaped
// ("%q" of the messages: `unexpected argument "x"`).
std::string Quote(std::string_view s);

// The text with A-Z lowered; every other byte as it is.
std::string LowerASCII(std::string_view s);
// True when a and b differ at most in the case of ASCII letters.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
// True when s starts with prefix, ignoring the case of ASCII letters.
bool StartsWithIgnoreCase(std::string_view s, std::string_view prefix);

// The text without the given ASCII characters at both ends (Unicode white space: TrimSpace in fold.h).
std::string_view TrimASCII(std::string_view s, std::string_view blanks = " \t\r\n");
// The same at the end only.
std::string_view TrimRightASCII(std::string_view s, std::string_view blanks = " \t\r\n");

// The bytes of an even-length hex text (either case); nullopt for an odd length or a non-hex character.
std::optional<std::string> Unhex(std::string_view hex);
// %XX escapes decoded, and '+' as a blank when plus_is_space (query strings); nullopt on a broken escape.
std::optional<std::string> PercentDecode(std::string_view s, bool plus_is_space = false);

// True for a non-empty text of ASCII digits only.
bool AllDigits(std::string_view s);

// Appends the code point as UTF-8; invalid code points (NUL, surrogates, past U+10FFFF) become U+FFFD.
void AppendUTF8(std::string& out, char32_t c);
// Decodes the code point at s[i] (i < s.size()) and moves i past it; an invalid sequence (overlong,
// surrogate, cut off) gives -1 and moves one byte.
int32_t NextRune(std::string_view s, size_t& i);
// The text with &, <, >, " and ' escaped, for HTML content and attribute values.
std::string EscapeHTML(std::string_view text);

}  // namespace brimvex::base
