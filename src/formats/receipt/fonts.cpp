/*
 * Measures and draws UTF-8 text with FreeType from font data built into the program. face() makes
 * sure the fonts have been parsed, then hands out one shared Face per size and weight. Each Face
 * keeps the glyphs it has rendered, and width and draw both step through these with the same
 * advances and kerning, so measured layout agrees with drawing. Positions stay in 1/64 dot until a
 * result needs whole dots.
 */
#include "formats/receipt/fonts.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "base/text.h"

namespace brimvex::receipt {
namespace {

constexpr std::string_view kRegular = "BeVietnamPro_400Regular.ttf";
constexpr std::string_view kBold = "BeVietnamPro_700Bold.ttf";

// Written only inside call_once in loadFonts, so code that has gone through loadFonts reads it
// without a lock.
struct Fonts {
  std::once_flag once;
  std::string error;  // set when the built-in data cannot be parsed
  FT_Library lib = nullptr;
  std::string_view regular, bold;
};

// Never destroyed: faces stay for the life of the process, and a render may still run while the
// program exits.
Fonts& fontsState() {
  static Fonts* f = new Fonts;
  return *f;
}

std::string ftError(FT_Error e) {
  // FreeType returns null here when it is built without error texts; the number is used then.
  const char* s = FT_Error_String(e);
  return s ? s : "FreeType error " + std::to_string(e);
}

std::string_view embedded(std::string_view name) {
  for (const auto& f : fonts::files())
    if (f.name == name) return f.data;
  return {};
}

// FreeType reads from this memory for as long as the face is open and makes no copy, so the
// embedded bytes must outlive every face.
FT_Face openFace(Fonts& f, bool bold, std::string* error) {
  std::string_view data = bold ? f.bold : f.regular;
  FT_Face ft = nullptr;
  FT_Error e = FT_New_Memory_Face(f.lib, reinterpret_cast<const FT_Byte*>(data.data()), FT_Long(data.size()), 0, &ft);
  if (e) {
    *error = std::string(bold ? kBold : kRegular) + ": " + ftError(e);
    return nullptr;
  }
  return ft;
}

// Atomic because faces add to it while each holds only its own lock.
std::atomic<size_t> missingUses{0};

constexpr char32_t kArrow = U'\u2192';

}  // namespace

size_t missingGlyphUses() { return missingUses.load(); }

void loadFonts() {
  Fonts& f = fontsState();
  // Failures are stored and not thrown here: an exception leaving call_once would keep the flag
  // unset, and the next caller would parse again.
  std::call_once(f.once, [&f] {
    if (FT_Error e = FT_Init_FreeType(&f.lib)) {
      f.error = ftError(e);
      return;
    }
    f.regular = embedded(kRegular);
    f.bold = embedded(kBold);
    if (f.regular.empty() || f.bold.empty()) {
      f.error = "font file missing";
      return;
    }
    // Opening each font once reports bad data here, before any text is measured.
    for (bool bold : {false, true}) {
      FT_Face probe = openFace(f, bold, &f.error);
      if (!probe) return;
      FT_Done_Face(probe);
    }
  });
  if (!f.error.empty()) throw std::runtime_error("receipt: embedded font: " + f.error);
}

Face& face(bool bold, double size) {
  loadFonts();
  static std::mutex mu;  // the face cache lock: a leaf lock, held for lookups and insertions
  static auto* cache = new std::map<std::pair<double, bool>, Face*>;
  // The lock also keeps faces from being opened or closed at the same time on the shared
  // FT_Library, which FreeType does not permit.
  std::lock_guard lock(mu);
  // A new key starts as null and stays null if a step below throws, so the next call tries again.
  Face*& slot = (*cache)[{size, bold}];
  if (slot) return *slot;
  Fonts& f = fontsState();
  std::string error;
  FT_Face ft = openFace(f, bold, &error);
  if (!ft) throw std::runtime_error("receipt: embedded font: " + error);
  // FreeType takes sizes in 1/64 units, rounded here to the nearest: 28.8 becomes 1843.
  if (FT_Error e = FT_Set_Char_Size(ft, 0, FT_F26Dot6(size * 64 + 0.5), 72, 72)) {
    FT_Done_Face(ft);
    throw std::runtime_error("receipt: embedded font: size " + std::to_string(size) + ": " + ftError(e));
  }
  slot = new Face(ft);
  return *slot;
}

Face::Face(FT_FaceRec_* ft) : ft_(ft) {
  kerns_ = FT_HAS_KERNING(ft);
  // FreeType's descender is negative below the baseline, hence the sign change. The sum is rounded
  // once: 1220 and 330 give an ascent of 20 and a line height of 25, not 20 + 6.
  long asc = ft->size->metrics.ascender, desc = -ft->size->metrics.descender;
  ascent_ = int((asc + 63) / 64);
  lineHeight_ = int((asc + desc + 63) / 64);
}

// The reference stays valid while more glyphs are added, because unordered_map does not move its
// elements when it grows.
const Face::Glyph& Face::glyph(char32_t c) {
  auto it = glyphs_.find(c);
  if (it != glyphs_.end()) return it->second;
  Glyph g;
  g.index = FT_Get_Char_Index(ft_, c);
  // A glyph that cannot be loaded or rendered draws nothing and takes no room.
  if (FT_Load_Glyph(ft_, g.index, FT_LOAD_DEFAULT) == 0) {
    FT_GlyphSlot slot = ft_->glyph;
    g.advance = slot->advance.x;
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0 && slot->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
      const FT_Bitmap& b = slot->bitmap;
      g.left = slot->bitmap_left;
      g.top = slot->bitmap_top;
      g.w = int(b.width);
      g.h = int(b.rows);
      g.coverage.resize(size_t(g.w) * size_t(g.h));
      for (int r = 0; r < g.h; ++r) {
        // The pitch can be wider than the row or negative, so rows are copied one by one. With 3
        // rows and a pitch of -8, row 0 is read from byte 16 and row 2 from byte 0.
        const unsigned char* src = b.buffer + (b.pitch >= 0 ? r : r - g.h + 1) * b.pitch;
        std::copy(src, src + g.w, g.coverage.begin() + ptrdiff_t(r) * g.w);
      }
    }
  }
  // The font's own arrow is preferred. arrow() calls back into glyph() for "-" and "x", which
  // cannot reach this branch again.
  if (g.index == 0 && c == kArrow) g = arrow();
  return glyphs_.emplace(c, std::move(g)).first->second;
}

// Counts each use, so one missing character that is measured and then drawn adds 2.
const Face::Glyph& Face::use(char32_t c) {
  const Glyph& g = glyph(c);
  if (g.index == 0 && !g.drawn) ++missingUses;
  return g;
}

Face::Glyph Face::arrow() {
  // A shaft as thick as the hyphen at its height, as long as two hyphens, and a head of two 45°
  // strokes reaching an x-height above and below it.
  Glyph hyphen = glyph(U'-');
  Glyph x = glyph(U'x');
  // With a hyphen 2 dots high, 10 dots of advance and a left bearing of 1, and an "x" 12 high:
  // thick is 2, half 6, len 20, the height 14 and the advance 22 dots.
  int thick = std::max(1, hyphen.h);
  int half = std::max(thick + 1, x.h / 2);
  int len = std::max(2 * half + thick, int(2 * hyphen.advance / 64));
  int side = std::max(1, hyphen.left);
  Glyph g;
  g.drawn = true;
  g.left = side;
  g.w = len;
  g.h = 2 * half + thick;
  // Puts the shaft level with the hyphen: if its top is 7 and its height 2, this gives 13, and the
  // shaft's first row, 6 further down, is at 7 again.
  g.top = hyphen.top - hyphen.h / 2 + half + thick / 2;
  g.advance = long(len + 2 * side) * 64;
  g.coverage.assign(size_t(g.w) * size_t(g.h), 0);
  auto ink = [&g](int col, int row) {
    if (col >= 0 && col < g.w && row >= 0 && row < g.h) g.coverage[size_t(row) * size_t(g.w) + size_t(col)] = 255;
  };
  for (int row = half; row < half + thick; ++row)
    for (int col = 0; col < len; ++col) ink(col, row);
  // Each stroke starts at the tip and moves one column left for each row away from the shaft.
  for (int d = 0; d <= half; ++d)
    for (int t = 0; t < thick + 1; ++t) {
      ink(len - 1 - d - t, half + d + thick / 2);
      ink(len - 1 - d - t, half - d + thick / 2);
    }
  return g;
}

long Face::kerning(uint32_t left, uint32_t right) {
  // Index 0 stands for no previous glyph as well as for one the font lacks; neither is kerned.
  if (!kerns_ || !left || !right) return 0;
  FT_Vector d{};
  if (FT_Get_Kerning(ft_, left, right, FT_KERNING_DEFAULT, &d)) return 0;
  return d.x;
}

uint32_t Face::glyphIndex(char32_t c) {
  std::lock_guard lock(mu_);
  return glyph(c).index;
}

int Face::width(std::string_view text) {
  std::lock_guard lock(mu_);
  long total = 0;
  uint32_t prev = 0;
  for (size_t i = 0; i < text.size();) {
    int32_t r = base::NextRune(text, i);
    const Glyph& g = use(r < 0 ? U'\uFFFD' : char32_t(r));
    total += kerning(prev, g.index) + g.advance;
    prev = g.index;
  }
  // Rounded up once for the whole text, so 641 gives 11 dots; a negative sum gives 0.
  return total <= 0 ? 0 : int((total + 63) / 64);
}

void Face::draw(Gray& img, std::string_view text, int x, int baseline, bool white) {
  std::lock_guard lock(mu_);
  long pen = long(x) * 64;
  uint32_t prev = 0;
  for (size_t i = 0; i < text.size();) {
    int32_t r = base::NextRune(text, i);
    const Glyph& g = use(r < 0 ? U'\uFFFD' : char32_t(r));
    pen += kerning(prev, g.index);
    prev = g.index;
    // Only the drawing position is rounded (100/64 goes to dot 2); the pen keeps its fraction, so
    // rounding errors do not add up along the line.
    int gx = int((pen + 32) >> 6) + g.left, gy = baseline - g.top;
    for (int row = 0; row < g.h; ++row) {
      int y = gy + row;
      if (y < 0 || y >= img.h) continue;
      const uint8_t* cov = g.coverage.data() + size_t(row) * size_t(g.w);
      uint8_t* dst = img.px.data() + size_t(y) * size_t(img.w);
      for (int col = 0; col < g.w; ++col) {
        int px = gx + col;
        unsigned a = cov[col];
        if (px < 0 || px >= img.w || a == 0) continue;
        unsigned d = dst[px];
        // Coverage 128 turns white paper to 127 with black text, and black paper to 128 with white
        // text.
        dst[px] = uint8_t(white ? d + (255 - d) * a / 255 : d * (255 - a) / 255);
      }
    }
    pen += g.advance;
  }
}

std::array<double, 5> fontSizes(int width) {
  if (width <= 384) return {18, 22, 28, 46, 72};
  return {21, 25, 33, 60, 96};
}

}  // namespace brimvex::receipt
