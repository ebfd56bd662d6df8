/*
 * Turns grey images into one TSPL print job. Job writes the label setup once and then clears,
 * draws and prints image by image, with Bitmap packing the pixels. The bitmap rows are raw bytes
 * that may include zero, so the result must be handled by its length, not as a C string.
 */
#include "formats/tspl/tspl.h"

#include <fmt/format.h>

namespace brimvex::tspl {
namespace {

struct Named {
  std::string_view name;
  Size size;
};
constexpr Named kSizes[] = {{"40x30", {40, 30, 2}}, {"50x30", {50, 30, 2}}, {"50x40", {50, 40, 2}}};

}  // namespace

// The pointer refers to the constant table above, so it stays valid and must not be freed.
const Size* FindSize(std::string_view name) {
  for (const Named& n : kSizes)
    if (n.name == name) return &n.size;
  return nullptr;
}

std::string Bitmap(const receipt::Gray& img) {
  const int rowBytes = (img.w + 7) / 8;
  std::string out = fmt::format("BITMAP 0,0,{},{},0,", rowBytes, img.h);
  out.reserve(out.size() + size_t(rowBytes) * size_t(img.h) + 2);
  for (int y = 0; y < img.h; ++y) {
    const uint8_t* px = img.px.data() + size_t(y) * size_t(img.w);
    for (int b = 0; b < rowBytes; ++b) {
      // Starts all white and clears the bits of dark pixels, so spare bits stay white. A dark
      // pixel at x = 10 clears 0x20 in the second byte, giving 0xDF.
      unsigned byte = 0xFF;
      for (int bit = 0; bit < 8; ++bit) {
        int x = b * 8 + bit;
        if (x < img.w && px[x] < 128) byte &= ~(0x80u >> bit);
      }
      out.push_back(char(byte));
    }
  }
  out += "\r\n";
  return out;
}

std::string Job(const Size& size, const std::vector<receipt::Gray>& images) {
  std::string out = fmt::format("SIZE {} mm,{} mm\r\nGAP {} mm,0 mm\r\nDIRECTION 1,0\r\nREFERENCE 0,0\r\n", size.w, size.h,
                                size.gap);
  for (const receipt::Gray& img : images) {
    out += "CLS\r\n";
    out += Bitmap(img);
    out += "PRINT 1,1\r\n";
  }
  return out;
}

}  // namespace brimvex::tspl
