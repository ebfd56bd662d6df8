#pragma once
// The two built-in faces of paper printing, Be Vietnam Pro Regular and Bold, rasterised by FreeType
// at 72 dots per inch (a size in points is a size in dots), with full hinting.
#include <array>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/embedded.h"
#include "formats/receipt/image.h"

struct FT_FaceRec_;

namespace brimvex::receipt {

namespace fonts {
// The embedded font files (built from src/web/fonts/*.ttf).
const std::vector<base::EmbeddedFile>& files();
}

// One face at one size, kept for the life of the process. Renders share faces from the cache, so
// every call takes the face's own lock: FreeType's glyph slot is scratch state.
class Face {
 public:
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;

  // Advance of the text (with kerning) rounded up to whole dots.
  int width(std::string_view text);
  // Ascent + descent rounded up.
  int lineHeight() const { return lineHeight_; }
  // Ascent rounded up: the baseline's distance below the top of a line.
  int ascent() const { return ascent_; }
  // The font's glyph for the code point; 0 when the font has none (it would draw a missing-glyph box,
  // unless it is one of the symbols drawn in its place).
  uint32_t glyphIndex(char32_t c);
  // Draws one line, left edge at x, baseline at row `baseline`; black text darkens, white text
  // lightens; pixels outside the image are skipped.
  void draw(Gray& img, std::string_view text, int x, int baseline, bool white);

 private:
  struct Glyph {
    uint32_t index = 0;
    long advance = 0;  // 1/64 dot
    int left = 0, top = 0, w = 0, h = 0;
    std::vector<uint8_t> coverage;
    bool drawn = false;  // not the font's: drawn here because the font lacks it
  };
  Face(FT_FaceRec_* ft);
  const Glyph& glyph(char32_t c);  // under mu_
  const Glyph& use(char32_t c);    // glyph, counting a missing one; under mu_
  Glyph arrow();                   // "→" drawn as lines in the weight of the font's hyphen; under mu_
  long kerning(uint32_t left, uint32_t right);  // under mu_

  std::mutex mu_;
  FT_FaceRec_* ft_;
  bool kerns_ = false;
  int lineHeight_ = 0;
  int ascent_ = 0;
  std::unordered_map<char32_t, Glyph> glyphs_;

  friend Face& face(bool bold, double size);
};

// The cached face of a size in dots and weight, made on first use. Throws std::runtime_error
// "receipt: embedded font: …" when the built-in font data cannot be parsed.
Face& face(bool bold, double size);

// How many characters without a glyph (drawn as a missing-glyph box) were measured or drawn since
// the process started: the papers' own texts must never add to it.
size_t missingGlyphUses();

// Parses both built-in fonts once per process; the stored error is thrown again on every call.
void loadFonts();

// The five sizes s0…s4 for a paper width: 18, 22, 28, 46, 72 dots up to 384 dots, else 21, 25,
// 33, 60, 96.
std::array<double, 5> fontSizes(int width);

}  // namespace brimvex::receipt
