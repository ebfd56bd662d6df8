/*
 * Runs pictures of several formats through resizeJPEGSide and reads the JPEG it returns back with
 * stb_image, checking sizes and colours within the tolerance a lossy format needs. Small builders
 * make files whose headers claim far more than their bytes hold, and Refused turns an ImageError
 * into its text so that a case is one comparison. The last test takes DecodeRoom directly. Its
 * budget is shared by the whole process, so a room that outlived its test would upset the InUse()
 * checks of another.
 */
#include <gtest/gtest.h>

#include <png.h>
#include <stb_image.h>
#include <webp/encode.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "formats/image/budget.h"
#include "formats/image/codecs.h"
#include "formats/image/resize.h"
#include "testkit/images.h"

using namespace brimvex::image;

namespace {

using brimvex::testkit::Png;

// One flat grey, since the tests that use it look at sizes and not at colours.
std::string Jpeg(int w, int h) {
  std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3, 90);
  return EncodeJPEG(rgb.data(), w, h, 80);
}

// A PNG whose header claims another size (the body stays that of a 1×1 picture).
std::string PngClaiming(uint32_t w, uint32_t h) {
  std::string p = Png(1, 1, 0, 0, 0, 255);
  // Signature (8), length (4), "IHDR" (4), width, height, ... and the CRC over type and data.
  auto put = [&](size_t at, uint32_t v) {
    // PNG stores numbers high byte first: 13000 is written as 00 00 32 C8.
    for (int i = 0; i < 4; ++i) p[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
  };
  put(16, w);
  put(20, h);
  // The checksum covers 17 bytes from offset 12, the 4 of the type and the 13 of data, and so sits
  // at 29. It must be computed after both puts, or the file would be refused as damaged and not
  // for its size.
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(p.data() + 12), 17);
  put(29, uint32_t(crc));
  return p;
}

struct Decoded {
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
};

Decoded Read(const std::string& jpeg) {
  EXPECT_EQ(Sniff(jpeg), Format::JPEG);
  Decoded d;
  int n = 0;
  // The final 3 asks for three channels whatever the file holds, so rgb always has three bytes per
  // pixel.
  stbi_uc* px = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(jpeg.data()), int(jpeg.size()), &d.w, &d.h,
                                      &n, 3);
  EXPECT_NE(px, nullptr);
  // EXPECT_NE does not stop the function, so a failed load reaches this point with a null pointer
  // and leaves rgb empty.
  if (px) d.rgb.assign(px, px + size_t(d.w) * size_t(d.h) * 3);
  stbi_image_free(px);
  return d;
}

// Gives the error's text, or "(accepted)" when nothing is thrown. Only ImageError is caught;
// another exception type escapes and fails the test.
std::string Refused(const std::string& bytes, int side = 512) {
  try {
    resizeJPEGSide(bytes, side);
  } catch (const ImageError& e) {
    return e.what();
  }
  return "(accepted)";
}

}  // namespace

TEST(Resize, LongerSideIsLimitedInProportion) {
  struct Case {
    std::string bytes;
    int side, w, h;
  };
  // The shorter side follows in proportion, 3000 × 512 / 4000 = 384, but never drops below 1: 3 ×
  // 512 / 5000 would be 0.3.
  std::vector<Case> cases = {
      {Png(2000, 1000, 200, 30, 30, 255), 512, 512, 256},
      {Jpeg(4000, 3000), 512, 512, 384},
      {Jpeg(300, 200), 512, 300, 200},  // within the limit: kept
      {Png(1, 5000, 0, 0, 255, 255), 512, 1, 512},  // never a zero side
      {Png(5000, 3, 0, 0, 255, 255), 512, 512, 1},
      {Png(700, 700, 10, 10, 10, 255), 512, 512, 512},
      {Jpeg(640, 480), 100, 100, 75},
  };
  for (const auto& c : cases) {
    Decoded d = Read(resizeJPEGSide(c.bytes, c.side));
    EXPECT_EQ(d.w, c.w);
    EXPECT_EQ(d.h, c.h);
  }
}

TEST(Resize, ColoursSurviveAndTransparencyTurnsWhite) {
  Decoded red = Read(resizeJPEGSide(Png(1000, 800, 220, 20, 20, 255), 512));
  size_t mid = (size_t(red.h / 2) * red.w + red.w / 2) * 3;
  EXPECT_GT(red.rgb[mid], 200);
  EXPECT_LT(red.rgb[mid + 1], 50);

  for (int side : {512, 1000}) {  // scaled and unscaled
    Decoded clear = Read(resizeJPEGSide(Png(800, 600, 0, 0, 0, 0), side));
    // The lowest value over the whole picture, so one dark spot anywhere fails. The clear pixels
    // are black underneath, which would show if their alpha were merely dropped.
    uint8_t lowest = 255;
    for (uint8_t v : clear.rgb) lowest = std::min(lowest, v);
    EXPECT_GE(lowest, 250) << side;
  }
  // Half transparent black over white is mid grey.
  Decoded half = Read(resizeJPEGSide(Png(64, 64, 0, 0, 0, 128), 512));
  // 255 × (1 - 128 / 255) = 127; the margin of 6 allows for JPEG loss.
  EXPECT_NEAR(half.rgb[0], 127, 6);
}

TEST(Resize, WebPAndGifAreRead) {
  std::vector<uint8_t> px(600 * 300 * 4, 0);
  for (size_t i = 0; i < px.size(); i += 4) px[i + 1] = 200, px[i + 3] = 255;
  uint8_t* out = nullptr;
  size_t n = WebPEncodeLosslessRGBA(px.data(), 600, 300, 600 * 4, &out);
  ASSERT_GT(n, 0u);
  // The buffer belongs to libwebp, so its bytes are copied before WebPFree releases it.
  std::string webp(reinterpret_cast<const char*>(out), n);
  WebPFree(out);
  Decoded w = Read(resizeJPEGSide(webp, 512));
  EXPECT_EQ(w.w, 512);
  EXPECT_EQ(w.h, 256);
  EXPECT_GT(w.rgb[1], 180);

  // A 1×1 red GIF.
  const std::string gif(
      "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
      "!\xf9\x04\x00\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
      43);
  Decoded g = Read(resizeJPEGSide(gif, 512));
  EXPECT_EQ(g.w, 1);
  EXPECT_GT(g.rgb[0], 200);
  EXPECT_LT(g.rgb[1], 60);
}

TEST(Resize, BrokenWrongAndOversizedPicturesAreRefused) {
  std::string png = Png(40, 40, 1, 2, 3, 255);
  // The genuine 8-byte signature gets the file recognised as a PNG, so the refusal comes from its
  // contents.
  std::string broken = png.substr(0, 8) + std::string(200, 'x');
  // Cuts more than the 12-byte end chunk, so the data before it is incomplete too.
  std::string cutPixels = png.substr(0, png.size() - 30);
  std::string jpegJunk = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(100, '\x01');
  EXPECT_NE(Refused(broken), "(accepted)");
  EXPECT_NE(Refused(cutPixels), "(accepted)");
  EXPECT_NE(Refused(jpegJunk), "(accepted)");
  EXPECT_EQ(Refused("hello, this is not a picture"), "image: unknown format");
  EXPECT_EQ(Refused(""), "image: unknown format");
  std::string bmp = "BM" + std::string(100, '\0');
  EXPECT_EQ(Refused(bmp), "image: unknown format");
  // Sizes are judged from the header, before anything is decoded.
  EXPECT_EQ(Refused(PngClaiming(13000, 10)), "bad size");
  // Both sides are below 12000, so this one fails on its area, 48 million pixels.
  EXPECT_EQ(Refused(PngClaiming(8000, 6000)), "bad size");
  // The side limit is inclusive: 12001 is refused here, while 12000 is accepted below.
  EXPECT_EQ(Refused(Png(12001, 1, 0, 0, 0, 255)), "bad size");
  EXPECT_EQ(Refused(png, 0), "bad size");
  EXPECT_EQ(Read(resizeJPEGSide(Png(12000, 1, 0, 0, 0, 255), 512)).w, 512);
}

// Small files that would hold a decode for seconds or take hundreds of MB are refused first.
TEST(Resize, HostileJpegsAreRefusedBeforeTheyCostTimeOrMemory) {
  using brimvex::testkit::JpegClaiming;
  using brimvex::testkit::ManyScanJpeg;
  struct Case {
    const char* what;
    std::string bytes;
    std::string refusal;  // empty: accepted
  } cases[] = {
      {"64 scans, each coefficient on its own", ManyScanJpeg(1024, 1024, 0), ""},
      {"127 scans", ManyScanJpeg(1024, 1024, 1), "jpeg: too many scans"},
      {"a few hundred bytes claiming 12000×3333", JpegClaiming(12000, 3333), "jpeg: too little data for the picture's size"},
      {"progressive full colour 8000×5000 (240 MB of coefficients)", JpegClaiming(8000, 5000, true, 16 << 10),
       "jpeg: Backing store not supported"},
      {"baseline 12001 wide", JpegClaiming(12001, 10, false, 16 << 10), "bad size"},
  };
  for (const auto& c : cases) {
    // The pictures were built when cases was filled, so only the refusal or the decode is timed.
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Refused(c.bytes), c.refusal.empty() ? "(accepted)" : c.refusal) << c.what;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << c.what;
  }
  EXPECT_LT(JpegClaiming(12000, 3333).size(), 1000u);
}

namespace {

// Low byte first, as GIF and WebP store numbers: 6324 becomes B4 18. The braces build the string
// from chars, so zero bytes are kept.
std::string le16(int v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }
std::string le24(int v) { return {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF)}; }

// A GIF whose canvas is w × h with one 1×1 frame in its corner.
std::string GifCanvas(int w, int h) {
  // The explicit lengths keep the zero bytes inside the literals, which would otherwise end the
  // strings early.
  return "GIF89a" + le16(w) + le16(h) + std::string("\x80\x00\x00\xff\x00\x00\x00\x00\x00", 9) +
         std::string(",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;", 16);
}

// An animated WebP that is only its canvas: w × h and no frame.
std::string WebPCanvas(int w, int h) {
  // The chunk declares 10 bytes: 4 of flags, then width and height in 3 each, both stored minus
  // one.
  std::string chunk = "VP8X" + std::string("\x0a\x00\x00\x00", 4) + std::string("\x02\x00\x00\x00", 4) +
                      le24(w - 1) + le24(h - 1);
  // The RIFF size counts "WEBP" and the chunk, 4 + 18 = 22. Two zero bytes widen the 16-bit number
  // to the 32 bits of the field.
  return "RIFF" + le16(int(chunk.size() + 4)) + std::string(2, '\0') + "WEBP" + chunk;
}

}  // namespace

// A few dozen bytes claiming a canvas of tens of megapixels are refused from their header, whatever
// the format, before a byte of the canvas is allocated.
TEST(Resize, PictureBombsOfEveryFormatAreRefusedFromTheirHeader) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string refusal;
  } cases[] = {
      {"gif 6324×6324 canvas, 1×1 frame", GifCanvas(6324, 6324), "gif: too little data for the picture's size"},
      {"webp 6324×6324 canvas", WebPCanvas(6324, 6324), "webp: too little data for the picture's size"},
      {"png claiming 6000×6000", PngClaiming(6000, 6000), "png: too little data for the picture's size"},
      {"jpeg claiming 6000×6000", brimvex::testkit::JpegClaiming(6000, 6000), "jpeg: too little data for the picture's size"},
  };
  for (const auto& c : cases) {
    EXPECT_LT(c.bytes.size(), 1000u) << c.what;
    EXPECT_EQ(Refused(c.bytes), c.refusal) << c.what;
    // A refusal must leave no room reserved, or later decodes would find less of the budget.
    EXPECT_EQ(DecodeRoom::InUse(), 0u) << c.what;
  }
  EXPECT_EQ(GifCanvas(6324, 6324).size(), 35u);
  // The same shapes with a canvas their bytes can hold are read.
  EXPECT_EQ(Read(resizeJPEGSide(GifCanvas(64, 64), 512)).w, 64);
}

TEST(DecodeBudget, DecodesWaitForRoomAndNoneIsLargerThanTheWhole) {
  // More than the whole budget could never fit, however long it waited.
  EXPECT_THROW(DecodeRoom(kDecodeBudget + 1), ImageError);
  std::optional<DecodeRoom> big;
  big.emplace(kDecodeBudget - 100);
  try {
    // Only 100 is free, so asking for 200 waits out its 50 ms and throws.
    DecodeRoom late(200, std::chrono::milliseconds(50));
    ADD_FAILURE() << "room beyond the budget";
  } catch (const ImageError& e) {
    EXPECT_STREQ(e.what(), "image: busy decoding other pictures");
  }
  // Takes exactly the last 100 without waiting, which also shows that the failed request kept
  // nothing.
  DecodeRoom small(100, std::chrono::milliseconds(0));
  std::thread freeing([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    big.reset();
  });
  // Half the budget cannot fit beside `big`, so this blocks until the thread resets it.
  DecodeRoom waited(kDecodeBudget / 2);  // waits for the big one to end
  freeing.join();
  // `big` is gone; what remains is `small` with 100 and `waited` with half.
  EXPECT_EQ(DecodeRoom::InUse(), 100u + kDecodeBudget / 2);
}
