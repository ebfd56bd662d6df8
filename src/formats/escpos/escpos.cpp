/*
 * Turns grey images into the byte strings a printer takes. Raster thresholds the pixels and packs
 * them into bands, while Job and LabelJob put the printer reset before its output and the paper
 * feed after it. Nothing is sent from here.
 */
#include "formats/escpos/escpos.h"

#include <algorithm>

namespace brimvex::escpos {
namespace {

constexpr int kBandRows = 256;

}  // namespace

std::string Raster(const receipt::Gray& img, uint8_t threshold, bool dither) {
  if (img.empty()) return {};
  int t = threshold == 0 ? 128 : threshold;
  receipt::Gray dithered;
  if (dither) dithered = receipt::Dither(img, t);
  const receipt::Gray& src = dither ? dithered : img;
  // Rounded up to whole bytes: 576 pixels take 72 bytes, 577 take 73.
  const int rowBytes = (img.w + 7) / 8;
  std::string out;
  out.reserve(size_t(rowBytes) * size_t(img.h) + size_t(8 * (img.h / kBandRows + 1)));
  for (int top = 0; top < img.h; top += kBandRows) {
    // The last band takes what is left: 600 rows go out as 256, 256 and 88.
    int rows = std::min(kBandRows, img.h - top);
    const char header[] = {0x1D, 0x76, 0x30, 0x00, char(rowBytes & 0xFF), char(rowBytes >> 8), char(rows & 0xFF),
                           char(rows >> 8)};
    out.append(header, sizeof header);
    for (int y = top; y < top + rows; ++y) {
      const uint8_t* px = src.px.data() + size_t(y) * size_t(img.w);
      for (int b = 0; b < rowBytes; ++b) {
        unsigned byte = 0;
        for (int bit = 0; bit < 8; ++bit) {
          int x = b * 8 + bit;
          // Bits past the right edge stay 0, so the padding prints white.
          if (x < img.w && px[x] < t) byte |= 0x80u >> bit;
        }
        out.push_back(char(byte));
      }
    }
  }
  return out;
}

std::string Job(const receipt::Gray& img, uint8_t threshold, bool dither) {
  std::string out = "\x1B\x40";
  out += Raster(img, threshold, dither);
  out += "\x1B\x64\x03";
  // The explicit length keeps the final zero byte, which a plain literal would lose.
  out += std::string("\x1D\x56\x42\x00", 4);
  return out;
}

std::string LabelJob(const std::vector<receipt::Gray>& labels) {
  std::string out = "\x1B\x40";
  for (const receipt::Gray& l : labels) {
    out += Raster(l);
    out += "\x1D\x0C";
  }
  return out;
}

}  // namespace brimvex::escpos
