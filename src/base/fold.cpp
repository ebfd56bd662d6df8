#include "base/fold.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <utf8proc.h>

#include "base/errors.h"


namespace brimvex::base {

namespace {

// Decodes one code point at s[i]; an invalid sequence gives U+FFFD and consumes one byte. Kept
// here rather than calling NextRune: the folding loop is hot in a menu import (10 % of the parse).
char32_t next(std::string_view s, size_t& i) {
  utf8proc_int32_t cp = 0;
  auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i), utf8proc_ssize_t(s.size() - i), &cp);
  if (n <= 0 || cp < 0) {
    i += 1;
    return 0xFFFD;
  }
  i += size_t(n);
  return char32_t(cp);
}

// The code points here came out of next(); unlike AppendUTF8 a NUL stays a NUL.
void put(std::string& out, char32_t c) {
  utf8proc_uint8_t buf[4];
  auto n = utf8proc_encode_char(utf8proc_int32_t(c), buf);
  out.append(reinterpret_cast<const char*>(buf), size_t(n));
}

}  // namespace

bool IsSpaceRune(char32_t c) {
  switch (c) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ': case 0x85: case 0xA0:
      return true;
    default:
      break;
  }
  if (c < 0x80) return false;
  auto cat = utf8proc_category(utf8proc_int32_t(c));
  return cat == UTF8PROC_CATEGORY_ZS || cat == UTF8PROC_CATEGORY_ZL || cat == UTF8PROC_CATEGORY_ZP;
}

std::string ValidUTF8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    size_t start = i;
    char32_t c = next(s, i);
    if (c == 0xFFFD && i - start == 1) put(out, c);
    else out.append(s.substr(start, i - start));
  }
  return out;
}

size_t RuneCount(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) next(s, i);
  return n;
}

std::string_view CutRunes(std::string_view s, size_t n) {
  size_t i = 0;
  for (size_t k = 0; k < n && i < s.size(); ++k) next(s, i);
  return s.substr(0, i);
}

std::string_view CutBytes(std::string_view s, size_t max) {
  if (s.size() <= max) return s;
  size_t cut = max;
  // Continuation bytes are 10xxxxxx; the cut lands on the byte that starts a character.
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  return s.substr(0, cut);
}

std::string_view TrimSpace(std::string_view s) {
  size_t b = std::string_view::npos, e = 0;
  size_t i = 0;
  while (i < s.size()) {
    size_t start = i;
    if (IsSpaceRune(next(s, i))) continue;
    if (b == std::string_view::npos) b = start;
    e = i;
  }
  if (b == std::string_view::npos) return s.substr(0, 0);
  return s.substr(b, e - b);
}

std::string CollapseSpace(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool blank = false;
  size_t i = 0;
  while (i < s.size()) {
    size_t start = i;
    char32_t c = next(s, i);
    if (IsSpaceRune(c)) {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out.append(s.substr(start, i - start));
  }
  return out;
}

std::string Lower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) put(out, char32_t(utf8proc_tolower(utf8proc_int32_t(next(s, i)))));
  return out;
}

std::string NFC(std::string_view s) {
  std::string valid = ValidUTF8(s);
  utf8proc_uint8_t* mapped = nullptr;
  auto n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(valid.data()), utf8proc_ssize_t(valid.size()),
                        &mapped, utf8proc_option_t(UTF8PROC_COMPOSE | UTF8PROC_STABLE));
  std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> hold(mapped, &std::free);
  if (n < 0) return valid;
  return std::string(reinterpret_cast<const char*>(mapped), size_t(n));
}

std::string Fold(std::string_view s) {
  std::string valid = ValidUTF8(s);
  std::string_view t = TrimSpace(valid);
  utf8proc_uint8_t* mapped = nullptr;
  auto n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(t.data()), utf8proc_ssize_t(t.size()), &mapped,
                        UTF8PROC_DECOMPOSE);
  std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> hold(mapped, &std::free);
  std::string_view nfd = n >= 0 ? std::string_view(reinterpret_cast<const char*>(mapped), size_t(n)) : t;
  std::string out;
  out.reserve(nfd.size());
  bool blank = false;
  size_t i = 0;
  while (i < nfd.size()) {
    char32_t c = next(nfd, i);
    if (c >= 0x300 && utf8proc_category(utf8proc_int32_t(c)) == UTF8PROC_CATEGORY_MN) continue;
    if (IsSpaceRune(c)) {
      if (!blank) out += ' ';
      blank = true;
      continue;
    }
    blank = false;
    if (c == 0x110 || c == 0x111) {
      out += 'd';
      continue;
    }
    put(out, char32_t(utf8proc_tolower(utf8proc_int32_t(c))));
  }
  return out;
}

namespace {

// Characters that draw nothing and could make a name look blank or like someone else's.
bool invisible(char32_t c) {
  switch (utf8proc_category(utf8proc_int32_t(c))) {
    case UTF8PROC_CATEGORY_CC:  // controls (tab and line breaks are white space, handled apart)
      return !IsSpaceRune(c);
    case UTF8PROC_CATEGORY_CF:  // format: U+200B, U+00AD, U+FEFF, U+202A–U+202E, U+2066–U+2069 …
      return true;
    default:
      // Hangul and braille fillers look like letters to the category table but draw nothing.
      return c == 0x115F || c == 0x1160 || c == 0x3164 || c == 0xFFA0 || c == 0x2800;
  }
}

}  // namespace

namespace {

bool lineBreak(char32_t c) { return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029; }

// The text with invalid bytes as U+FFFD and invisible characters gone; with `breaks`, every line
// break (CR LF, CR, U+2028, U+2029) as one LF.
std::string visibleText(std::string_view s, bool breaks) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    size_t start = i;
    char32_t c = next(s, i);
    if (breaks && lineBreak(c)) {
      if (c == '\r' && i < s.size() && s[i] == '\n') ++i;
      out += '\n';
    } else if (c == 0xFFFD && i - start == 1) {
      put(out, c);
    } else if (!invisible(c)) {
      out.append(s.substr(start, i - start));
    }
  }
  return out;
}

}  // namespace

std::string CleanLine(std::string_view s) { return CollapseSpace(visibleText(s, false)); }

std::string CleanNote(std::string_view s) {
  std::string visible = visibleText(s, true), out;
  size_t blanks = 0;  // empty lines waiting for a line after them
  for (size_t at = 0; at <= visible.size();) {
    size_t end = std::min(visible.find('\n', at), visible.size());
    std::string line = CollapseSpace(std::string_view(visible).substr(at, end - at));
    if (line.empty()) {
      ++blanks;
    } else {
      if (!out.empty()) out.append(blanks + 1, '\n');
      out += line;
      blanks = 0;
    }
    at = end + 1;
  }
  return out;
}

std::string CleanName(std::string_view name, const std::string& label) {
  std::string out = CleanLine(name);
  if (out.empty()) throw UserInvalid("Nhập tên " + label);
  if (RuneCount(out) > 80) throw UserInvalid("Tên " + label + " quá dài (tối đa 80 ký tự)");
  return out;
}

}  // namespace brimvex::base
