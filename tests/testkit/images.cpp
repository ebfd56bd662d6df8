/*
 * Builds test pictures in memory and reads facts back from finished ones. PNGs come from libpng's
 * simplified interface, and JPEGs from one shared libjpeg encoder that each caller adjusts through
 * a callback. Unusual JPEGs are then made by editing the encoded bytes: overwriting the size in
 * the frame header, or inserting segments right after the two-byte start marker. QR codes are read
 * by an external program through a temporary file.
 */
#include "testkit/images.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <vector>

#include <jpeglib.h>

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
  // With no buffer, this call only reports the size needed; the second call writes the picture,
  // and size then holds the bytes really used.
  EXPECT_TRUE(png_image_write_to_memory(&img, nullptr, &size, 0, px.data(), 0, nullptr));
  std::string out(size, '\0');
  EXPECT_TRUE(png_image_write_to_memory(&img, out.data(), &size, 0, px.data(), 0, nullptr));
  out.resize(size);
  return out;
}

namespace {

// Flat grey rows through libjpeg; tune sets what the defaults do not.
std::string encodeJpeg(int w, int h, int components, const std::function<void(jpeg_compress_struct&)>& tune) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buf = nullptr;
  unsigned long len = 0;
  jpeg_mem_dest(&c, &buf, &len);
  c.image_width = JDIMENSION(w);
  c.image_height = JDIMENSION(h);
  c.input_components = components;
  c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  // Must run after jpeg_set_defaults, which would overwrite its changes, and before compression
  // starts.
  tune(c);
  jpeg_start_compress(&c, TRUE);
  std::vector<JSAMPLE> row(size_t(w) * size_t(components), 128);
  JSAMPROW rows[1] = {row.data()};
  while (c.next_scanline < c.image_height) jpeg_write_scanlines(&c, rows, 1);
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::string out(reinterpret_cast<const char*>(buf), len);
  // jpeg_mem_dest leaves the buffer to the caller, and destroying the compressor does not free it.
  std::free(buf);
  return out;
}

}  // namespace

std::string ManyScanJpeg(int w, int h, int bits) {
  std::vector<jpeg_scan_info> script;
  auto scan = [&](int ss, int se, int ah, int al) {
    jpeg_scan_info s{};
    s.comps_in_scan = 1;
    s.component_index[0] = 0;
    s.Ss = ss, s.Se = se, s.Ah = ah, s.Al = al;
    script.push_back(s);
  };
  scan(0, 0, 0, 0);
  for (int k = 1; k < 64; ++k) {
    // With bits = 2, each coefficient gets a first scan (0, 2) and then refinements (2, 1) and (1,
    // 0): 3 scans, so 1 + 63 × 3 = 190 in all.
    scan(k, k, 0, bits);
    for (int a = bits; a > 0; --a) scan(k, k, a, a - 1);
  }
  return encodeJpeg(w, h, 1, [&](jpeg_compress_struct& c) {
    // libjpeg keeps only the pointer, so script must live until encodeJpeg returns.
    c.scan_info = script.data();
    c.num_scans = int(script.size());
  });
}

std::string JpegClaiming(int w, int h, bool progressive, size_t pad) {
  // The pixels are really 64 × 64; only the header is changed afterwards.
  std::string jpeg = encodeJpeg(64, 64, 3, [&](jpeg_compress_struct& c) {
    if (!progressive) return;
    // Colour is subsampled by default; equal factors of 1 give 4:4:4.
    for (int i = 0; i < 3; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    jpeg_simple_progression(&c);
  });
  // The frame header: marker, length (2), precision (1), height (2), width (2).
  size_t sof = jpeg.find(progressive ? "\xFF\xC2" : "\xFF\xC0");
  EXPECT_NE(sof, std::string::npos);
  if (sof == std::string::npos) return jpeg;
  // Offsets count from the marker's first byte, high byte first: a height of 5000 (0x1388) is
  // stored as 0x13, 0x88.
  jpeg[sof + 5] = char(h >> 8), jpeg[sof + 6] = char(h & 0xFF);
  jpeg[sof + 7] = char(w >> 8), jpeg[sof + 8] = char(w & 0xFF);
  std::string comments;
  for (size_t left = pad; left > 0;) {
    // A segment's 16-bit length also counts its own two bytes, so large padding is split: 150000
    // becomes 60000, 60000 and 30000.
    size_t n = std::min<size_t>(left, 60000);
    comments += std::string("\xFF\xFE") + char((n + 2) >> 8) + char((n + 2) & 0xFF) + std::string(n, 'x');
    left -= n;
  }
  return jpeg.substr(0, 2) + comments + jpeg.substr(2);
}

std::string WithOrientation(const std::string& jpeg, int orientation, bool bigEndian) {
  auto u16 = [&](uint16_t v) {
    return bigEndian ? std::string{char(v >> 8), char(v & 0xFF)} : std::string{char(v & 0xFF), char(v >> 8)};
  };
  auto u32 = [&](uint32_t v) { return bigEndian ? u16(v >> 16) + u16(v & 0xFFFF) : u16(v & 0xFFFF) + u16(v >> 16); };
  // Header, IFD0 at offset 8 with one entry: tag 0x0112, type SHORT, count 1, the value; no next IFD.
  std::string tiff = std::string(bigEndian ? "MM" : "II") + u16(42) + u32(8) + u16(1) + u16(0x0112) + u16(3) + u32(1) +
                     u16(uint16_t(orientation)) + u16(0) + u32(0);
  // The explicit length 6 keeps the two zero bytes, at which a plain C string would end.
  std::string data = std::string("Exif\0\0", 6) + tiff;
  // The length field counts itself: 6 + 26 bytes of data give 34.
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
  // The temporary stream closes at the end of this statement, so the file is complete before
  // zbarimg opens it.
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
    // Each byte is made unsigned first, since a signed char of 0x80 or more would spread its sign
    // into the higher bits. The bytes 00 00 01 2C give 300.
    return uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 |
           uint32_t(uint8_t(png[at + 2])) << 8 | uint8_t(png[at + 3]);
  };
  return {be32(16), be32(20)};
}

}  // namespace brimvex::testkit
