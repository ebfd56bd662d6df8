#pragma once
// A reader of ESC/POS jobs for the tests, written from the command set and independent of the
// encoder: it turns the bytes back into commands and bitmaps.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace brimvex::escpos::test {

// One raster picture: rows of `bytesPerRow` bytes, 1 bits black.
struct Bitmap {
  int bytesPerRow = 0;
  int rows = 0;
  std::vector<uint8_t> data;
  bool black(int x, int y) const { return data[size_t(y) * size_t(bytesPerRow) + size_t(x / 8)] & (0x80 >> (x % 8)); }
};

struct Decoded {
  std::vector<std::string> commands;  // "init", "raster 72x256", "feed 3", "cut 66 0", "formfeed"
  std::vector<Bitmap> pictures;       // consecutive raster bands joined, in order
};

inline Decoded decode(std::string_view job) {
  Decoded out;
  bool inPicture = false;
  auto need = [&](size_t at, size_t n) {
    if (at + n > job.size()) throw std::runtime_error("job cut off at byte " + std::to_string(at));
  };
  auto byte = [&](size_t at) { return uint8_t(job[at]); };
  for (size_t i = 0; i < job.size();) {
    need(i, 2);
    uint8_t a = byte(i), b = byte(i + 1);
    if (a == 0x1B && b == 0x40) {
      out.commands.push_back("init");
      i += 2, inPicture = false;
    } else if (a == 0x1B && b == 0x64) {
      need(i, 3);
      out.commands.push_back("feed " + std::to_string(byte(i + 2)));
      i += 3, inPicture = false;
    } else if (a == 0x1D && b == 0x56) {
      need(i, 4);
      out.commands.push_back("cut " + std::to_string(byte(i + 2)) + " " + std::to_string(byte(i + 3)));
      i += 4, inPicture = false;
    } else if (a == 0x1D && b == 0x0C) {
      out.commands.push_back("formfeed");
      i += 2, inPicture = false;
    } else if (a == 0x1D && b == 0x76) {
      need(i, 8);
      if (byte(i + 2) != 0x30 || byte(i + 3) != 0x00) throw std::runtime_error("raster mode is not 0");
      int x = byte(i + 4) | byte(i + 5) << 8, y = byte(i + 6) | byte(i + 7) << 8;
      size_t n = size_t(x) * size_t(y);
      need(i + 8, n);
      out.commands.push_back("raster " + std::to_string(x) + "x" + std::to_string(y));
      if (!inPicture || out.pictures.back().bytesPerRow != x) out.pictures.push_back(Bitmap{x, 0, {}});
      Bitmap& p = out.pictures.back();
      p.rows += y;
      p.data.insert(p.data.end(), job.begin() + ptrdiff_t(i + 8), job.begin() + ptrdiff_t(i + 8 + n));
      i += 8 + n, inPicture = true;
    } else {
      throw std::runtime_error("unknown command at byte " + std::to_string(i));
    }
  }
  return out;
}

}  // namespace brimvex::escpos::test
