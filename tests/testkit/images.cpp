#include "testkit/images.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "testkit/testkit.h"

namespace brimvex::testkit {

std::string Png(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
  for (size_t i = 0; i < px.size(); i += 4) px[i] = r, px[i + 1] = g, px[i + 2] = b, px[i + 3] = a;
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = png_uint_32(w);
  img.height = png_uint_32(h);
  img.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_to_memory(&img, nullptr, &size, 0, px.data(), 0, nullptr));
  std::string out(size, '\0');
  EXPECT_TRUE(png_image_write_to_memory(&img, out.data(), &size, 0, px.data(), 0, nullptr));
  out.resize(size);
  return out;
}

std::string WithOrientation(const std::string& jpeg, int orientation, bool bigEndian) {
  auto u16 = [&](uint16_t v) {
    return bigEndian ? std::string{char(v >> 8), char(v & 0xFF)} : std::string{char(v & 0xFF), char(v >> 8)};
  };
  auto u32 = [&](uint32_t v) { return bigEndian ? u16(v >> 16) + u16(v & 0xFFFF) : u16(v & 0xFFFF) + u16(v >> 16); };
  // Header, IFD0 at offset 8 with one entry: tag 0x0112, type SHORT, count 1, the value; no next IFD.
  std::string tiff = std::string(bigEndian ? "MM" : "II") + u16(42) + u32(8) + u16(1) + u16(0x0112) + u16(3) + u32(1) +
                     u16(uint16_t(orientation)) + u16(0) + u32(0);
  std::string data = std::string("Exif\0\0", 6) + tiff;
  size_t len = data.size() + 2;
  std::string app1 = std::string("\xFF\xE1") + char(len >> 8) + char(len & 0xFF) + data;
  return jpeg.substr(0, 2) + app1 + jpeg.substr(2);
}

std::string DecodeQR(const std::string& png) {
  if (Shell("command -v zbarimg >/dev/null 2>&1") != 0) {
    ADD_FAILURE() << "zbarimg is missing: run scripts/setup (it installs zbar-tools)";
    return "";
  }
  TempDir dir;
  std::ofstream(dir.file("qr.png"), std::ios::binary) << png;
  std::string out;
  FILE* p = popen(("zbarimg -q --raw " + dir.file("qr.png")).c_str(), "r");
  if (!p) return out;
  char buf[512];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::pair<uint32_t, uint32_t> PngSize(const std::string& png) {
  // Signature (8), chunk length (4), "IHDR" (4), then width and height, big-endian.
  if (png.size() < 24 || png.compare(12, 4, "IHDR") != 0) return {0, 0};
  auto be32 = [&](size_t at) {
    return uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 |
           uint32_t(uint8_t(png[at + 2])) << 8 | uint8_t(png[at + 3]);
  };
  return {be32(16), be32(20)};
}

}  // namespace brimvex::testkit
