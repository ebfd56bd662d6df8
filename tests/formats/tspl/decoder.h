#pragma once
// A reader of TSPL jobs for the tests, written from the command language and independent of the
// encoder: text commands up to CR LF, BITMAP with its binary rows.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace brimvex::tspl::test {

// One BITMAP: rows of `bytesPerRow` bytes, 0 bits black.
struct Bitmap {
  int x = 0, y = 0, bytesPerRow = 0, rows = 0, mode = 0;
  std::vector<uint8_t> data;
  bool black(int px, int py) const {
    return !(data[size_t(py) * size_t(bytesPerRow) + size_t(px / 8)] & (0x80 >> (px % 8)));
  }
};

struct Decoded {
  std::vector<std::string> lines;  // every command line, a bitmap as "BITMAP"
  std::vector<Bitmap> bitmaps;
};

inline Decoded decode(std::string_view job) {
  Decoded out;
  size_t i = 0;
  while (i < job.size()) {
    const std::string_view bitmap = "BITMAP ";
    if (job.substr(i, bitmap.size()) == bitmap) {
      Bitmap b;
      int read = 0;
      std::string head(job.substr(i, 64));
      if (std::sscanf(head.c_str(), "BITMAP %d,%d,%d,%d,%d,%n", &b.x, &b.y, &b.bytesPerRow, &b.rows, &b.mode, &read) != 5 ||
          read == 0)
        throw std::runtime_error("bad BITMAP header at byte " + std::to_string(i));
      size_t n = size_t(b.bytesPerRow) * size_t(b.rows);
      size_t data = i + size_t(read);
      if (data + n + 2 > job.size() || job.substr(data + n, 2) != "\r\n")
        throw std::runtime_error("BITMAP data not ended by CR LF at byte " + std::to_string(data + n));
      b.data.assign(job.begin() + ptrdiff_t(data), job.begin() + ptrdiff_t(data + n));
      out.bitmaps.push_back(std::move(b));
      out.lines.push_back("BITMAP");
      i = data + n + 2;
      continue;
    }
    size_t end = job.find("\r\n", i);
    if (end == std::string_view::npos) throw std::runtime_error("line not ended by CR LF at byte " + std::to_string(i));
    std::string line(job.substr(i, end - i));
    if (line.find('\n') != std::string::npos || line.find('\r') != std::string::npos)
      throw std::runtime_error("bare line break in " + line);
    out.lines.push_back(line);
    i = end + 2;
  }
  return out;
}

}  // namespace brimvex::tspl::test
