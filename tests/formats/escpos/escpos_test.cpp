// ESC/POS jobs read back by the test decoder: the exact framing and the canvas dot for dot.
#include <gtest/gtest.h>

#include "decoder.h"
#include "formats/escpos/escpos.h"
#include "formats/receipt/papers.h"

namespace brimvex::escpos {
namespace {

using receipt::Gray;

// Takes ints because values above 0x7F would be narrowing errors in a braced list where char is
// signed. Zero bytes are kept, which a plain string literal would cut off.
std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s.push_back(char(v));
  return s;
}

// Every dot of the picture is black exactly where the canvas is darker than 128; spare bits are 0.
void expectSamePicture(const test::Bitmap& p, const Gray& g) {
  // Widths round up to whole bytes: 10 dots take 2. A failed ASSERT leaves only this helper, and
  // the calling test carries on.
  ASSERT_EQ(p.bytesPerRow, (g.w + 7) / 8);
  ASSERT_EQ(p.rows, g.h);
  // x runs over the padded width; the test x < g.w comes first, so the canvas is not read beyond
  // its edge.
  for (int y = 0; y < g.h; ++y)
    for (int x = 0; x < p.bytesPerRow * 8; ++x)
      ASSERT_EQ(p.black(x, y), x < g.w && g.at(x, y) < 128) << x << "," << y;
}

// Twenty lines with options make the receipt tall enough for several bands, and the diagonal in
// the QR square adds single dots that would show a shift.
receipt::Receipt sample() {
  receipt::Receipt r;
  r.shop = "Quán Gió";
  r.code = "HD1";
  r.table = "Bàn 2";
  r.lines.resize(20);
  for (auto& l : r.lines) l = {"Cà phê sữa đá", {"Ít đường"}, "", 2, 29000, 58000, ""};
  r.total = r.subtotal = 1160000;
  r.qr = Gray(29, 29);
  for (int i = 0; i < 29; ++i) r.qr.at(i, 28 - i) = 0;
  return r;
}

TEST(EscposJob, ReceiptDecodesToTheCanvasWithExactFraming) {
  for (int w : {384, 576}) {
    Gray img = receipt::RenderReceipt(w, sample());
    ASSERT_GT(img.h, 512) << "the receipt should take several bands";
    std::string job = Job(img);
    int bpr = w / 8;
    // ESC @, then the first band's header: mode 0, bytes per row, 256 rows.
    EXPECT_EQ(job.substr(0, 10), bytes({0x1B, 0x40, 0x1D, 0x76, 0x30, 0x00, bpr, 0x00, 0x00, 0x01}));
    // The job's tail: feed 3 lines, then cut with mode 0x42, which the decoder prints as 66, and
    // 0.
    EXPECT_EQ(job.substr(job.size() - 7), bytes({0x1B, 0x64, 0x03, 0x1D, 0x56, 0x42, 0x00}));
    test::Decoded d = test::decode(job);
    std::vector<std::string> want{"init"};
    // Bands are 256 rows and the last takes the rest: 600 rows would give 256, 256 and 88.
    for (int top = 0; top < img.h; top += 256)
      want.push_back("raster " + std::to_string(bpr) + "x" + std::to_string(std::min(256, img.h - top)));
    want.insert(want.end(), {"feed 3", "cut 66 0"});
    EXPECT_EQ(d.commands, want) << w;
    // The decoder joins bands only while no other command comes between them, so a single picture
    // proves they are contiguous.
    ASSERT_EQ(d.pictures.size(), 1u);
    expectSamePicture(d.pictures[0], img);
  }
}

TEST(EscposRaster, BandsRowsAndBits) {
  Gray tall(576, 600);
  tall.at(575, 599) = 0;
  std::string r = Raster(tall);
  // 600 rows need three bands, each with an 8-byte header: 24 + 72 × 600 = 43224 bytes.
  ASSERT_EQ(r.size(), 3 * 8 + 72u * 600);
  // 0x48 is 72 bytes per row. The row count is low byte first, so 0x00 0x01 means 256.
  EXPECT_EQ(r.substr(0, 8), bytes({0x1D, 0x76, 0x30, 0x00, 0x48, 0x00, 0x00, 0x01}));
  EXPECT_EQ(r.substr(8 + 72 * 256, 8), bytes({0x1D, 0x76, 0x30, 0x00, 0x48, 0x00, 0x00, 0x01}));
  // Two headers and 512 rows come before the third header, which announces the remaining 600 - 512
  // = 88 rows.
  EXPECT_EQ(r.substr(16 + 72 * 512, 8), bytes({0x1D, 0x76, 0x30, 0x00, 0x48, 0x00, 88, 0x00}));
  EXPECT_EQ(uint8_t(r.back()), 0x01);  // the last dot of the last row

  EXPECT_EQ(Raster(Gray(384, 1)).substr(4, 4), bytes({0x30, 0x00, 0x01, 0x00}));

  Gray narrow(10, 1);
  std::fill(narrow.px.begin(), narrow.px.end(), 0);
  // Ten black dots fill one byte and the top two bits of the next; its six spare bits stay 0.
  EXPECT_EQ(Raster(narrow), bytes({0x1D, 0x76, 0x30, 0x00, 0x02, 0x00, 0x01, 0x00, 0xFF, 0xC0}));

  Gray edge(8, 1);
  edge.px = {127, 128, 0, 255, 126, 129, 200, 150};
  // Darker than 128 is black, 128 itself is white: 127, 0 and 126 set bits. With 201 as the limit
  // only 255 stays white.
  EXPECT_EQ(uint8_t(Raster(edge).back()), 0b10101000);
  EXPECT_EQ(uint8_t(Raster(edge, 201).back()), 0b11101111);  // a threshold of its own

  Gray grey(2, 1);
  grey.px = {100, 100};
  EXPECT_EQ(uint8_t(Raster(grey).back()), 0b11000000);
  // The first dot turns black and passes 7/16 of its 100 to the right: 100 + 43.75 is above 128,
  // so the second is white. A threshold of 0 is not taken literally, or the first would be white
  // too.
  EXPECT_EQ(uint8_t(Raster(grey, 0, true).back()), 0b10000000);  // 100 + 7/16 of 100 is white

  EXPECT_EQ(Raster(Gray()), "");
  // An empty canvas drops the raster but keeps initialise, feed and cut.
  EXPECT_EQ(Job(Gray()), bytes({0x1B, 0x40, 0x1B, 0x64, 0x03, 0x1D, 0x56, 0x42, 0x00}));
}

TEST(EscposLabelJob, OneInitialiseAndAFormFeedAfterEachLabel) {
  receipt::Label l;
  l.shop = "Quán Gió";
  l.order_no = "021";
  l.item = "Trà vải";
  l.where = "Mang về";
  l.count = 3;
  // 240 rows fit in one band; 320 need two, of 256 and 64.
  for (auto [w, h] : {std::pair{320, 240}, {400, 240}, {400, 320}}) {
    std::vector<Gray> labels;
    for (int i = 1; i <= 3; ++i) {
      l.seq = i;
      labels.push_back(receipt::RenderLabel(w, h, l));
    }
    test::Decoded d = test::decode(LabelJob(labels));
    std::vector<std::string> want{"init"};
    for (int i = 0; i < 3; ++i) {
      for (int top = 0; top < h; top += 256)
        want.push_back("raster " + std::to_string(w / 8) + "x" + std::to_string(std::min(256, h - top)));
      want.push_back("formfeed");
    }
    EXPECT_EQ(d.commands, want) << w << "x" << h;
    // The form feed ends a picture in the decoder, so three labels come back as three pictures,
    // unlike the joined bands of a receipt.
    ASSERT_EQ(d.pictures.size(), 3u);
    for (int i = 0; i < 3; ++i) expectSamePicture(d.pictures[size_t(i)], labels[size_t(i)]);
  }
  EXPECT_EQ(LabelJob({}), bytes({0x1B, 0x40}));
}

}  // namespace
}  // namespace brimvex::escpos
