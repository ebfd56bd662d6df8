#pragma once
// TSPL jobs of desktop label printers: one BITMAP per label, ASCII commands ending in CR LF.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/receipt/image.h"

namespace brimvex::tspl {

// A label size in millimetres.
struct Size {
  int w = 0;    // width
  int h = 0;    // height
  int gap = 0;  // gap between labels
  // Width and height in printer dots at 8 dots per millimetre.
  std::pair<int, int> Dots() const { return {w * 8, h * 8}; }
  bool operator==(const Size&) const = default;
};

// The supported sizes: "40x30", "50x30" and "50x40", each with a 2 mm gap; nullptr for any other name.
const Size* FindSize(std::string_view name);

// "BITMAP 0,0,wb,h,0," then h rows of wb = ceil(w/8) bytes, leftmost pixel in the high bit, a
// pixel of grey below 128 as 0 (black) and every other pixel and spare bit as 1, then CR LF.
std::string Bitmap(const receipt::Gray& img);

// SIZE, GAP, DIRECTION 1,0 and REFERENCE 0,0, then per image CLS, its BITMAP and PRINT 1,1.
std::string Job(const Size& size, const std::vector<receipt::Gray>& images);

}  // namespace brimvex::tspl
