#pragma once
// The name key under which two catalogue names count as the same, and small UTF-8 helpers.
#include <cstddef>
#include <string>
#include <string_view>

namespace brimvex::base {

// The name key: trimmed, accents and other combining marks removed, đ/Đ as d, white-space runs as
// one blank, lower case. "  Cà Phê   Sữa " -> "ca phe sua". Invalid UTF-8 bytes count as U+FFFD.
std::string Fold(std::string_view s);

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string ValidUTF8(std::string_view s);

// Number of code points (an invalid byte counts as one).
size_t RuneCount(std::string_view s);

// The first n code points of a valid UTF-8 text.
std::string_view CutRunes(std::string_view s, size_t n);

// At most max bytes of s, moved back to the start of a character so that no character is split.
std::string_view CutBytes(std::string_view s, size_t max);

// Simple Unicode lower case of every code point (invalid bytes as U+FFFD).
std::string Lower(std::string_view s);

// Unicode canonical composition (NFC); invalid bytes as U+FFFD.
std::string NFC(std::string_view s);

// True for Unicode white space (ASCII blanks, U+0085, U+00A0 and the Z categories).
bool IsSpaceRune(char32_t c);

// Trimmed of Unicode white space at both ends.
std::string_view TrimSpace(std::string_view s);

// Words separated by single blanks: white-space runs collapsed, ends trimmed.
std::string CollapseSpace(std::string_view s);

// A line of text a person typed, as staff see it on every screen: valid UTF-8 with control, format
// (zero-width, soft hyphen, byte-order mark, bidi embedding, override and isolate) and filler
// characters removed, white space (line breaks too) collapsed; "" when nothing visible is left.
// Every stored text a person types passes this or CleanNote.
std::string CleanLine(std::string_view s);

// A note that may run over several lines: each line as CleanLine, line breaks (CR LF, CR, U+2028,
// U+2029) kept as LF, empty lines at the ends dropped.
std::string CleanNote(std::string_view s);

// A name by the name rule: CleanLine, never empty. Throws UserInvalid "Nhập tên <label>" when
// nothing visible is left and "Tên <label> quá dài (tối đa 80 ký tự)" past 80 code points.
std::string CleanName(std::string_view name, const std::string& label);

}  // namespace brimvex::base
