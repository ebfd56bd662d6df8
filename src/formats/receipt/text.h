#pragma once
// Text on paper: cleaning, word wrap and the "…" clip, measured in a face.
#include <string>
#include <string_view>
#include <vector>

namespace brimvex::receipt {

class Face;

// NFC, without the Latin-1 control characters (U+0000–U+001F but the line feed, U+007F–U+009F)
// and the direction overrides U+202D and U+202E. Invalid UTF-8 becomes U+FFFD.
std::string clean(std::string_view text);

// The parts with the separator between them.
std::string join(const std::vector<std::string>& parts, std::string_view sep);

// The lines of the text for a column `width` dots wide: one paragraph per line feed, words at
// runs of white space joined by one blank; a word wider than the column is broken between
// characters; an empty paragraph gives one empty line.
std::vector<std::string> wrap(Face& face, std::string_view text, int width);

// At most `max` lines; when lines are dropped, the last one kept is shortened until it fits
// `width` with "…" appended (just "…" when nothing of it fits).
std::vector<std::string> clip(Face& face, const std::vector<std::string>& lines, size_t max, int width);

}  // namespace brimvex::receipt
