/*
 * Finds the EXIF orientation in a JPEG's bytes and turns RGB pixels to match. JPEGOrientation
 * walks the marker segments to the EXIF block and hands its TIFF part to tiffOrientation, where
 * offsets count from that part's start. Unreadable input gives 1, which Orient leaves unturned.
 */
#include "formats/image/orientation.h"

#include <cstddef>
#include <string_view>
#include <utility>

namespace brimvex::image {
namespace {

constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kShort = 3;

uint16_t be16(std::string_view b, size_t at) { return uint16_t(uint8_t(b[at]) << 8 | uint8_t(b[at + 1])); }

// The orientation in a TIFF block (the EXIF payload): byte order, IFD0 and its entries.
int tiffOrientation(std::string_view t) {
  if (t.size() < 8) return 1;
  bool little = t.substr(0, 2) == "II";
  if (!little && t.substr(0, 2) != "MM") return 1;
  auto u16 = [&](size_t at) -> uint32_t {
    return little ? uint32_t(uint8_t(t[at]) | uint8_t(t[at + 1]) << 8) : be16(t, at);
  };
  auto u32 = [&](size_t at) -> uint32_t {
    return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
  };
  if (u16(2) != 42) return 1;
  size_t ifd = u32(4);
  if (ifd + 2 > t.size()) return 1;
  size_t count = u16(ifd);
  for (size_t i = 0; i < count; ++i) {
    size_t e = ifd + 2 + i * 12;
    // Entries are 12 bytes each after the two-byte count. Checking every entry stops an overstated
    // count from reading past the block.
    if (e + 12 > t.size()) return 1;
    if (u16(e) != kOrientationTag) continue;
    if (u16(e + 2) != kShort || u32(e + 4) < 1) return 1;
    // A short sits in the first two bytes of the four-byte value field in either byte order.
    uint32_t v = u16(e + 8);
    return v >= 1 && v <= 8 ? int(v) : 1;
  }
  return 1;
}

}  // namespace

int JPEGOrientation(std::string_view b) {
  if (b.size() < 4 || uint8_t(b[0]) != 0xFF || uint8_t(b[1]) != 0xD8) return 1;
  size_t at = 2;
  while (at + 4 <= b.size()) {
    if (uint8_t(b[at]) != 0xFF) return 1;
    uint8_t marker = uint8_t(b[at + 1]);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    // Start of scan or end of image: no EXIF block comes after the pixels begin.
    if (marker == 0xDA || marker == 0xD9) return 1;
    // These markers stand alone, with no length field to read.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    size_t len = be16(b, at + 2);
    if (len < 2 || at + 2 + len > b.size()) return 1;
    // The length counts its own two bytes but not the marker, hence the start at 4 and the size
    // less 2.
    std::string_view data = b.substr(at + 4, len - 2);
    // An APP1 segment with other content is stepped over like the rest.
    if (marker == 0xE1 && data.substr(0, 6) == std::string_view("Exif\0\0", 6)) return tiffOrientation(data.substr(6));
    at += 2 + len;
  }
  return 1;
}

void Orient(std::vector<uint8_t>& rgb, int& width, int& height, int orientation) {
  if (orientation < 2 || orientation > 8) return;
  const size_t w = size_t(width), h = size_t(height);
  const bool swap = orientation >= 5;
  const size_t ow = swap ? h : w, oh = swap ? w : h;
  std::vector<uint8_t> out(rgb.size());
  for (size_t y = 0; y < oh; ++y) {
    for (size_t x = 0; x < ow; ++x) {
      // The stored pixel that shows at (x, y) once the picture stands as it was taken.
      size_t sx = x, sy = y;
      switch (orientation) {
        case 2: sx = w - 1 - x; break;
        case 3: sx = w - 1 - x, sy = h - 1 - y; break;
        case 4: sy = h - 1 - y; break;
        case 5: sx = y, sy = x; break;
        // For a stored 4x3 picture the result is 3x4, and its top left pixel comes from stored (0,
        // 2), the bottom left.
        case 6: sx = y, sy = h - 1 - x; break;
        case 7: sx = w - 1 - y, sy = h - 1 - x; break;
        case 8: sx = w - 1 - y, sy = x; break;
      }
      const uint8_t* from = &rgb[(sy * w + sx) * 3];
      uint8_t* to = &out[(y * ow + x) * 3];
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
    }
  }
  // Replaced only now, since the loop reads stored pixels in a different order than it writes.
  rgb = std::move(out);
  width = int(ow);
  height = int(oh);
}

}  // namespace brimvex::image
