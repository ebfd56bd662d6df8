/*
 * Makes text ready for a paper column: clean normalises and filters it, wrap breaks it into lines
 * by measuring in a face, and clip cuts those lines to a maximum count. The helpers runes and
 * words return views into the string they are given, so that string must stay alive and unchanged
 * while the views are used. Cuts fall between whole code points, so a multi-byte Vietnamese letter
 * is not split.
 */
#include "formats/receipt/text.h"

#include "base/fold.h"
#include "base/text.h"
#include "formats/receipt/fonts.h"

namespace brimvex::receipt {
namespace {

bool dropped(char32_t c) {
  // The line feed stays because wrap splits paragraphs on it; a carriage return is dropped, so CR
  // LF ends up as a plain line feed.
  if (c == U'\n') return false;
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0x202D || c == 0x202E;
}

// The code points of a valid UTF-8 text as byte ranges.
std::vector<std::string_view> runes(std::string_view s) {
  std::vector<std::string_view> out;
  for (size_t i = 0; i < s.size();) {
    size_t start = i;
    base::NextRune(s, i);
    out.push_back(s.substr(start, i - start));
  }
  return out;
}

// Words of a paragraph split at runs of white space.
std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  // npos means that no word is open; otherwise start is the byte where the current word began.
  size_t start = std::string_view::npos;
  for (size_t i = 0; i < s.size();) {
    size_t at = i;
    int32_t r = base::NextRune(s, i);
    // A negative result from NextRune is not treated as space, so such a byte stays part of its
    // word.
    bool space = r >= 0 && base::IsSpaceRune(char32_t(r));
    if (space && start != std::string_view::npos) {
      out.push_back(s.substr(start, at - start));
      start = std::string_view::npos;
    } else if (!space && start == std::string_view::npos) {
      start = at;
    }
  }
  if (start != std::string_view::npos) out.push_back(s.substr(start));
  return out;
}

}  // namespace

std::string clean(std::string_view text) {
  std::string nfc = base::NFC(text);
  std::string out;
  out.reserve(nfc.size());
  for (size_t i = 0; i < nfc.size();) {
    size_t start = i;
    int32_t r = base::NextRune(nfc, i);
    if (r >= 0 && dropped(char32_t(r))) continue;
    out.append(nfc, start, i - start);
  }
  return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

// Fills lines greedily: a word joins the current line if the joined text still fits, otherwise the
// line is closed and the word starts a new one.
std::vector<std::string> wrap(Face& face, std::string_view text, int width) {
  std::vector<std::string> lines;
  size_t from = 0;
  while (true) {
    size_t nl = text.find('\n', from);
    std::string_view para = text.substr(from, nl == std::string_view::npos ? std::string_view::npos : nl - from);
    std::string line;
    for (std::string_view word : words(para)) {
      std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
      // The joined text is measured as a whole, so the blank between the words counts towards the
      // width.
      if (face.width(candidate) <= width) {
        line = std::move(candidate);
        continue;
      }
      if (!line.empty()) lines.push_back(std::move(line));
      // A word that did not fit on the current line is rebuilt character by character. It stays in
      // one piece if it fits the column, and otherwise fills several lines; the rest becomes the
      // current line, which the next word may join.
      std::string piece;
      for (std::string_view ch : runes(word)) {
        std::string longer = piece + std::string(ch);
        // A single character wider than the column still gets its own line; without the empty
        // check a blank line would come before it.
        if (!piece.empty() && face.width(longer) > width) {
          lines.push_back(std::move(piece));
          longer = std::string(ch);
        }
        piece = std::move(longer);
      }
      line = std::move(piece);
    }
    // Pushed even when empty, so "a" followed by a line feed gives two lines, the second empty,
    // and an empty text gives one.
    lines.push_back(std::move(line));
    if (nl == std::string_view::npos) break;
    from = nl + 1;
  }
  return lines;
}

std::vector<std::string> clip(Face& face, const std::vector<std::string>& lines, size_t max, int width) {
  if (lines.size() <= max) return lines;
  std::vector<std::string> out(lines.begin(), lines.begin() + ptrdiff_t(max));
  // With max 0 there is no last line to shorten, and back() on an empty vector is undefined.
  if (out.empty()) return out;
  std::string& last = out.back();
  std::vector<std::string_view> chars = runes(last);
  // Counts characters, not bytes. The loop below drops one at a time from the end until the text
  // and its "…" fit together, or nothing is left but the "…".
  size_t keep = chars.size();
  auto prefix = [&](size_t n) {
    size_t bytes = 0;
    for (size_t i = 0; i < n; ++i) bytes += chars[i].size();
    return last.substr(0, bytes);
  };
  while (keep > 0 && face.width(prefix(keep) + "…") > width) --keep;
  last = prefix(keep) + "…";
  return out;
}

}  // namespace brimvex::receipt
