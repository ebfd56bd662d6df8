#pragma once
// Small generated pictures for the photo tests.
#include <cstdint>
#include <string>

namespace brimvex::testkit {

// A PNG of the given size; every pixel is the given RGBA value.
std::string Png(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a);

}  // namespace brimvex::testkit
