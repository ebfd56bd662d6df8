#pragma once
// Where the ink of a paper is.
#include <utility>

#include "formats/receipt/image.h"

namespace brimvex::receipt {

// The first column holding a dark pixel (grey below 128) and one past the last; {-1, -1} for none.
inline std::pair<int, int> inkColumns(const Gray& g) {
  int first = -1, last = -1;
  for (int y = 0; y < g.h; ++y)
    for (int x = 0; x < g.w; ++x)
      if (g.at(x, y) < 128) {
        if (first < 0 || x < first) first = x;
        if (x + 1 > last) last = x + 1;
      }
  return {first, last};
}

// The number of dark pixels.
inline int inkCount(const Gray& g) {
  int n = 0;
  for (uint8_t v : g.px) n += v < 128;
  return n;
}

}  // namespace brimvex::receipt
