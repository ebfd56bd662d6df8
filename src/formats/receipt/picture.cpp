// Pictures on paper: the dithered logo and enlarged QR codes.
#include <algorithm>

#include <stb_image_resize.h>

#include "formats/receipt/canvas.h"

namespace brimvex::receipt {
namespace {

// The RGBA picture over white as grey (the luminance weights of 0.299, 0.587 and 0.114).
Gray overWhite(const Rgba& pic) {
  // Rows are packed without padding, so pixel i of the grey image starts at byte 4 * i of the RGBA
  // data.
  Gray out(pic.w, pic.h);
  for (size_t i = 0; i < out.px.size(); ++i) {
    const uint8_t* p = &pic.px[i * 4];
    unsigned a = p[3];
    // Adding 127 rounds the division to nearest. Alpha 0 gives 255, plain paper, and alpha 255
    // gives back c unchanged.
    auto blend = [a](unsigned c) { return (c * a + 255 * (255 - a) + 127) / 255; };
    // The three weights add up to 65536, so white stays exactly 255 after the shift; 32768 rounds
    // to nearest.
    out.px[i] = uint8_t((19595 * blend(p[0]) + 38470 * blend(p[1]) + 7471 * blend(p[2]) + 32768) >> 16);
  }
  return out;
}

Gray scaled(const Gray& src, int w, int h) {
  if (src.w == w && src.h == h) return src;
  Gray out(w, h);
  // Grey is linear here: the picture was already flattened onto white.
  if (!stbir_resize_uint8_generic(src.px.data(), src.w, src.h, 0, out.px.data(), w, h, 0, 1, STBIR_ALPHA_CHANNEL_NONE,
                                  0, STBIR_EDGE_CLAMP, STBIR_FILTER_CATMULLROM, STBIR_COLORSPACE_LINEAR, nullptr))
    return Gray(w, h);  // only on allocation failure: the logo is left out rather than the paper
  return out;
}

}  // namespace

// Floyd–Steinberg dithering: a pixel's rounding error is passed to the right and to three pixels
// of the next row. The working copy is int because the added errors can push a value outside 0 to
// 255.
Gray Dither(const Gray& img, int threshold) {
  std::vector<int> work(img.px.begin(), img.px.end());
  Gray out(img.w, img.h);
  for (int y = 0; y < img.h; ++y) {
    for (int x = 0; x < img.w; ++x) {
      size_t i = size_t(y) * size_t(img.w) + size_t(x);
      int v = work[i];
      bool white = v >= threshold;
      out.px[i] = white ? 255 : 0;
      // With threshold 128 a value of 100 prints black and leaves an error of 100: 43 go right, 18
      // below left, 31 below and 6 below right, each cut to a whole number. The bounds checks drop
      // shares that fall outside the picture.
      int err = white ? v - 255 : v;
      if (x + 1 < img.w) work[i + 1] += err * 7 / 16;
      if (y + 1 < img.h) {
        size_t below = i + size_t(img.w);
        if (x > 0) work[below - 1] += err * 3 / 16;
        work[below] += err * 5 / 16;
        if (x + 1 < img.w) work[below + 1] += err / 16;
      }
    }
  }
  return out;
}

void Canvas::drawLogo(const Rgba& logo, int maxW, int maxH) {
  if (logo.empty()) return;
  int lw = logo.w, lh = logo.h;
  // Shrinks to the width first, then shrinks that result to the height; a smaller logo keeps its
  // size. A logo of 800 × 400 in a box of 345 × 144 becomes 345 × 172, then 288 × 144. The minimum
  // of 1 keeps a very flat or narrow logo from vanishing.
  if (lw > maxW) {
    lh = std::max(int(int64_t(logo.h) * maxW / logo.w), 1);
    lw = maxW;
  }
  if (lh > maxH) {
    lw = std::max(int(int64_t(maxH) * lw / lh), 1);
    lh = maxH;
  }
  Gray bw = Dither(scaled(overWhite(logo), lw, lh), 128);
  ensure(lh + 4);
  int left = (w - lw) / 2;
  for (int r = 0; r < lh; ++r)
    for (int x = 0; x < lw; ++x)
      if (left + x >= 0 && left + x < w) img.at(left + x, y + r) = bw.at(x, r);
  y += lh + 4;
}

void Canvas::picture(const Gray& pic, int target) {
  // Whole dots per module keep the modules equal: 33 modules for a target of 357 give 10 dots
  // each, 330 in all. The test for a width below 1 guards the division, which runs before the
  // empty check.
  int s = pic.w < 1 ? 1 : std::max(target / pic.w, 1);
  if (s * pic.w > inner()) s = 1;
  if (pic.empty()) return;
  ensure(s * pic.h);
  int left = (w - s * pic.w) / 2;
  for (int r = 0; r < pic.h * s; ++r)
    for (int x = 0; x < pic.w * s; ++x)
      if (left + x >= 0 && left + x < w) img.at(left + x, y + r) = pic.at(x / s, r / s);
  y += s * pic.h;
}

}  // namespace brimvex::receipt
