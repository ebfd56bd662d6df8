#pragma once
// Small generated pictures for the photo tests.
#include <cstdint>
#include <string>
#include <utility>

namespace brimvex::testkit {

// A PNG of the given size; every pixel is the given RGBA value.
std::string Png(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a);

// The JPEG with an EXIF block right after its start that records the orientation (1..8), in
// little-endian ("II") or big-endian ("MM") byte order, as cameras write it.
std::string WithOrientation(const std::string& jpeg, int orientation, bool bigEndian = false);

// The text of the QR code in a PNG, read by zbarimg (zbar-tools, installed by scripts/setup);
// "" when no code is found. A missing zbarimg fails the test.
std::string DecodeQR(const std::string& png);

// A flat grey progressive JPEG (grayscale) of 1 + 63 × (bits + 1) scans: the DC scan, then every
// AC coefficient on its own, sent in bits + 1 steps of successive approximation.
std::string ManyScanJpeg(int w, int h, int bits);

// A small flat JPEG (baseline 4:2:0, or progressive in full colour 4:4:4) whose frame header
// claims w × h; pad adds comment bytes, so that the file is not also suspiciously short.
std::string JpegClaiming(int w, int h, bool progressive = false, size_t pad = 0);

// The width and height a PNG's header gives.
std::pair<uint32_t, uint32_t> PngSize(const std::string& png);

}  // namespace brimvex::testkit
