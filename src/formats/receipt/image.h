#pragma once
// The pictures of paper printing: 8-bit grey images whose pixels are printer dots, and the RGBA
// pictures (the shop logo) drawn onto them.
#include <cstdint>
#include <vector>

namespace brimvex::receipt {

// Grey pixels, rows top to bottom without padding; 0 is black, 255 white.
struct Gray {
  int w = 0;
  int h = 0;
  std::vector<uint8_t> px;

  Gray() = default;
  // A white image of w × h.
  Gray(int width, int height) : w(width), h(height), px(size_t(width) * size_t(height), 255) {}
  uint8_t at(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
  uint8_t& at(int x, int y) { return px[size_t(y) * size_t(w) + size_t(x)]; }
  bool empty() const { return w <= 0 || h <= 0; }
};

// 8-bit RGBA pixels with straight (not premultiplied) alpha, rows without padding.
struct Rgba {
  int w = 0;
  int h = 0;
  std::vector<uint8_t> px;  // 4 bytes per pixel
  bool empty() const { return w <= 0 || h <= 0; }
};

// The image in pure black and white by Floyd–Steinberg error diffusion: a working value below the
// threshold becomes black (0), else white (255); the error (value, or value − 255 for white) goes
// 7/16 right, 3/16 below-left, 5/16 below and 1/16 below-right, in integers truncated toward zero.
Gray Dither(const Gray& img, int threshold);

}  // namespace brimvex::receipt
