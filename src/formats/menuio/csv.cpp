/*
 * Turns the bytes of a separated-values text into rows of cells and hands them to a RowSink one at
 * a time. ReadCSV brings the text to UTF-8, lets SniffSeparator pick the separator from the first
 * line, then pulls lines from one Lines cursor. A quoted field that runs over a line end pulls
 * more lines from that same cursor, so one row may use up several lines.
 */
#include <string>

#include "formats/menuio/reader.h"
#include "formats/menuio/rows.h"
#include "base/text.h"

namespace brimvex::menuio {

namespace {


// Spreadsheets save "Unicode text" as UTF-16 with a byte-order mark.
std::string fromUTF16(std::string_view s, bool little) {
  std::string out;
  out.reserve(s.size());
  auto unit = [&](size_t i) -> char32_t {
    auto a = static_cast<unsigned char>(s[i]), b = static_cast<unsigned char>(s[i + 1]);
    return little ? char32_t(a | (b << 8)) : char32_t((a << 8) | b);
  };
  size_t i = 2;
  for (; i + 1 < s.size(); i += 2) {
    char32_t u = unit(i);
    if (u >= 0xD800 && u < 0xDC00 && i + 3 < s.size()) {
      char32_t lo = unit(i + 2);
      if (lo >= 0xDC00 && lo < 0xE000) {
        // A surrogate pair is one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600. The extra step of 2 skips the low half.
        base::AppendUTF8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
        i += 2;
        continue;
      }
    }
    // A half without its partner has no UTF-8 form, so it turns into U+FFFD; the unit after it is
    // still read on its own.
    if (u >= 0xD800 && u < 0xE000) u = 0xFFFD;
    base::AppendUTF8(out, u);
  }
  if (i < s.size()) base::AppendUTF8(out, 0xFFFD);
  return out;
}

// One line of the text: its content without the line end, and whether a line feed ended it.
struct Lines {
  std::string_view s;
  size_t pos = 0;

  bool next(std::string_view& content, bool& nl) {
    if (pos >= s.size()) {
      content = {};
      nl = false;
      return false;
    }
    auto lf = s.find('\n', pos);
    if (lf == std::string_view::npos) {
      content = s.substr(pos);
      pos = s.size();
      nl = false;
    } else {
      content = s.substr(pos, lf - pos);
      pos = lf + 1;
      nl = true;
    }
    // "\r\n" ends a line like "\n"; so does a lone "\r" at the very end.
    if (!content.empty() && content.back() == '\r') content.remove_suffix(1);
    return true;
  }
};

void appendCapped(std::string& field, std::string_view more) {
  // Past the cap the text is dropped but still read, so the parser stays in step. The cut may fall
  // inside a UTF-8 sequence.
  if (field.size() >= kCellByteCap) return;
  field.append(more.substr(0, kCellByteCap - field.size()));
}

}  // namespace

char SniffSeparator(std::string_view text) {
  std::string_view first = text.substr(0, text.find('\n'));
  size_t semis = 0, commas = 0, tabs = 0;
  for (char c : first) {
    semis += c == ';';
    commas += c == ',';
    tabs += c == '\t';
  }
  // Tabs must beat both others; a tie of semicolons and commas, or none at all, gives the comma.
  if (tabs > semis && tabs > commas) return '\t';
  return semis > commas ? ';' : ',';
}

void ReadCSV(std::string_view text, const RowSink& sink) {
  std::string converted;
  if (text.size() >= 2 && ((text[0] == '\xFF' && text[1] == '\xFE') || (text[0] == '\xFE' && text[1] == '\xFF'))) {
    // text becomes a view into converted, so converted has to live as long as the parse.
    converted = fromUTF16(text, text[0] == '\xFF');
    text = converted;
  }
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const char sep = SniffSeparator(text);

  Lines lines{text};
  std::string_view rest;
  bool nl = false;
  int number = 0;
  std::vector<std::string> fields;
  while (lines.next(rest, nl)) {
    if (rest.empty() && nl) continue;  // blank line
    fields.clear();
    auto push = [&](std::string f) {
      if (int(fields.size()) < kMaxCells) fields.push_back(std::move(f));
    };
    bool done = false;
    while (!done) {
      if (rest.empty() || rest[0] != '"') {
        auto i = rest.find(sep);
        std::string field;
        appendCapped(field, rest.substr(0, i));
        push(std::move(field));
        // The last field has no separator after it and ends the row. "a,b," gives three cells,
        // since the empty rest after the last comma is read once more as a field.
        if (i == std::string_view::npos) break;
        rest.remove_prefix(i + 1);
        continue;
      }
      // A quoted field; lax: a quote not followed by a quote, separator or line end is kept.
      rest.remove_prefix(1);
      std::string field;
      for (;;) {
        auto q = rest.find('"');
        if (q != std::string_view::npos) {
          appendCapped(field, rest.substr(0, q));
          rest.remove_prefix(q + 1);
          if (!rest.empty() && rest[0] == '"') {
            appendCapped(field, "\"");
            rest.remove_prefix(1);
          } else if (!rest.empty() && rest[0] == sep) {
            rest.remove_prefix(1);
            push(std::move(field));
            break;
          } else if (rest.empty()) {
            push(std::move(field));
            done = true;
            break;
          } else {
            appendCapped(field, "\"");
          }
        } else if (!rest.empty() || nl) {
          // The field goes on over the line end.
          appendCapped(field, rest);
          if (nl) appendCapped(field, "\n");
          if (!lines.next(rest, nl)) {
            // No more lines: with rest empty and nl false the next pass takes the last branch,
            // which keeps the unclosed field and ends the row.
            rest = {};
            nl = false;
          }
        } else {
          push(std::move(field));  // the text ended inside the quotes
          done = true;
          break;
        }
      }
    }
    // Numbers count the rows handed on, from 1; skipped blank lines take none.
    sink(++number, fields);
  }
}

}  // namespace brimvex::menuio
