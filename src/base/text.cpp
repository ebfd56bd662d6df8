/*
 * Holds stateless helpers that quote, compare, trim, decode and escape text byte by byte. The
 * case-blind comparisons rest on lowerASCII, which leaves bytes outside A-Z alone, and both
 * decoders rest on hexValue. Encoding and decoding of code points is left to utf8proc.
 */
#include "base/text.h"

#include <cstdio>

#include <utf8proc.h>

namespace brimvex::base {

namespace {

char lowerASCII(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Gives -1 for a character that is not a hex digit; the decoders test for it before they combine
// two values.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string Quote(std::string_view s) {
  std::string out = "\"";
  // Unsigned, so that UTF-8 bytes compare as 0x80 and up; as negative chars they would pass the c
  // < 0x20 test and be escaped.
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          // Room for four characters such as \x1f and the closing zero.
          char buf[5];
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        } else {
          out += char(c);
        }
    }
  }
  return out + "\"";
}

std::string LowerASCII(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lowerASCII(c);
  return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lowerASCII(a[i]) != lowerASCII(b[i])) return false;
  return true;
}

bool StartsWithIgnoreCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualsIgnoreCase(s.substr(0, prefix.size()), prefix);
}

std::string_view TrimASCII(std::string_view s, std::string_view blanks) {
  size_t b = s.find_first_not_of(blanks);
  // An empty or all-blank text gives an empty view that still points into s.
  if (b == std::string_view::npos) return s.substr(0, 0);
  return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

std::string_view TrimRightASCII(std::string_view s, std::string_view blanks) {
  size_t e = s.find_last_not_of(blanks);
  return s.substr(0, e == std::string_view::npos ? 0 : e + 1);
}

std::optional<std::string> Unhex(std::string_view hex) {
  if (hex.size() % 2) return std::nullopt;
  std::string out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = hexValue(hex[i]), lo = hexValue(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // For "4f" hi is 4 and lo is 15, which gives the byte 0x4f.
    out += char(hi << 4 | lo);
  }
  return out;
}

std::optional<std::string> PercentDecode(std::string_view s, bool plus_is_space) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '+' && plus_is_space) {
      out += ' ';
    } else if (c == '%') {
      // Both digits must lie inside s: in "a%4" the % is at 1, and 1 + 2 reaches the size 3, so
      // the escape is broken.
      if (i + 2 >= s.size()) return std::nullopt;
      int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out += char(hi << 4 | lo);
      // Skips the two digits; the loop's own step passes the last of the three characters.
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

void AppendUTF8(std::string& out, char32_t c) {
  // Replaced before encoding, so utf8proc gets only valid code points, which fit in the four bytes
  // of buf.
  if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) c = 0xFFFD;
  utf8proc_uint8_t buf[4];
  auto n = utf8proc_encode_char(utf8proc_int32_t(c), buf);
  out.append(reinterpret_cast<const char*>(buf), size_t(n));
}

int32_t NextRune(std::string_view s, size_t& i) {
  utf8proc_int32_t cp = -1;
  auto n =
      utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i), utf8proc_ssize_t(s.size() - i), &cp);
  if (n <= 0 || cp < 0) {
    // Moving on even after an error lets a caller's loop end, and decoding resumes at the very
    // next byte.
    i += 1;
    return -1;
  }
  i += size_t(n);
  return cp;
}

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string EscapeHTML(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      // Input characters are looked at once and output is never rescanned, so the & of an entity
      // just written is not escaped again.
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&#34;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace brimvex::base
