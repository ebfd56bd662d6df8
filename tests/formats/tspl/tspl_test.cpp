// TSPL label jobs read back by the test decoder, for every label size.
#include <gtest/gtest.h>

#include "decoder.h"
#include "formats/receipt/papers.h"
#include "formats/tspl/tspl.h"

namespace brimvex::tspl {
namespace {

using receipt::Gray;

// The size ASSERTs must come before the loop, which indexes both pictures by these sizes. A failed
// ASSERT returns from this helper only, not from the calling test.
void expectSamePicture(const test::Bitmap& b, const Gray& g) {
  EXPECT_EQ(b.x, 0);
  EXPECT_EQ(b.y, 0);
  EXPECT_EQ(b.mode, 0);
  // Rows are whole bytes, rounded up: 320 dots take 40 bytes, 10 dots take 2.
  ASSERT_EQ(b.bytesPerRow, (g.w + 7) / 8);
  ASSERT_EQ(b.rows, g.h);
  // The walk covers whole bytes, so it also visits the spare bits past the canvas width, which
  // must be white. Testing x < g.w first keeps g.at from being asked for a column outside the
  // canvas.
  for (int y = 0; y < g.h; ++y)
    for (int x = 0; x < b.bytesPerRow * 8; ++x)
      ASSERT_EQ(b.black(x, y), x < g.w && g.at(x, y) < 128) << x << "," << y;
}

TEST(TsplSizes, TheThreeSupportedSizes) {
  struct Case {
    const char* name;
    Size size;
    int dotsW, dotsH;
  } cases[] = {{"40x30", {40, 30, 2}, 320, 240}, {"50x30", {50, 30, 2}, 400, 240}, {"50x40", {50, 40, 2}, 400, 320}};
  for (const auto& c : cases) {
    const Size* s = FindSize(c.name);
    ASSERT_NE(s, nullptr) << c.name;
    EXPECT_EQ(*s, c.size);
    // 8 dots per millimetre: 40 mm gives 320 dots, 30 mm gives 240.
    EXPECT_EQ(s->Dots(), (std::pair{c.dotsW, c.dotsH}));
  }
  EXPECT_EQ(FindSize("58x40"), nullptr);
  EXPECT_EQ(FindSize(""), nullptr);
}

TEST(TsplJob, LabelsOfEverySizeDecodeToTheirCanvas) {
  receipt::Label l;
  l.shop = "Quán Gió";
  l.order_no = "021";
  l.item = "Trà sữa trân châu đường đen";
  l.options = {"Ít đá"};
  l.where = "Bàn 4";
  l.count = 2;
  for (const char* name : {"40x30", "50x30", "50x40"}) {
    const Size& size = *FindSize(name);
    auto [w, h] = size.Dots();
    std::vector<Gray> labels;
    for (int i = 1; i <= 2; ++i) {
      l.seq = i;
      labels.push_back(receipt::RenderLabel(w, h, l));
    }
    std::string job = Job(size, labels);
    std::string header = "SIZE " + std::to_string(size.w) + " mm," + std::to_string(size.h) +
                         " mm\r\nGAP 2 mm,0 mm\r\nDIRECTION 1,0\r\nREFERENCE 0,0\r\n";
    EXPECT_EQ(job.substr(0, header.size()), header);
    std::string bitmapHead = "CLS\r\nBITMAP 0,0," + std::to_string(w / 8) + "," + std::to_string(h) + ",0,";
    EXPECT_EQ(job.substr(header.size(), bitmapHead.size()), bitmapHead);
    // Each label: CLS, the bitmap's header and w/8 × h bytes, CR LF, PRINT 1,1.
    size_t perLabel = 5 + (bitmapHead.size() - 5) + size_t(w / 8 * h) + 2 + 11;
    // For 40x30 the bitmap's header has 20 characters, so a label takes 5 + 20 + 9,600 + 2 + 11 =
    // 9,638 bytes. The setup lines are counted once for the job, not per label.
    EXPECT_EQ(job.size(), header.size() + 2 * perLabel) << name;
    EXPECT_EQ(job.substr(job.size() - 11), "PRINT 1,1\r\n");

    test::Decoded d = test::decode(job);
    std::vector<std::string> want{"SIZE " + std::to_string(size.w) + " mm," + std::to_string(size.h) + " mm",
                                  "GAP 2 mm,0 mm", "DIRECTION 1,0", "REFERENCE 0,0",
                                  "CLS", "BITMAP", "PRINT 1,1", "CLS", "BITMAP", "PRINT 1,1"};
    EXPECT_EQ(d.lines, want) << name;
    ASSERT_EQ(d.bitmaps.size(), 2u);
    for (size_t i = 0; i < 2; ++i) expectSamePicture(d.bitmaps[i], labels[i]);
  }
  // 40 × 30 mm: 40 bytes per row, 240 rows, 9,600 bytes of data.
  std::string two = Job(*FindSize("40x30"), {Gray(320, 240), Gray(320, 240)});
  EXPECT_EQ(test::decode(two).bitmaps.at(1).data.size(), 9600u);
  // Without labels the job is the setup lines alone, with no CLS or PRINT.
  EXPECT_EQ(Job(*FindSize("50x40"), {}), "SIZE 50 mm,40 mm\r\nGAP 2 mm,0 mm\r\nDIRECTION 1,0\r\nREFERENCE 0,0\r\n");
}

TEST(TsplBitmap, InvertedBitsAndSpareBitsWhite) {
  Gray edge(8, 1);
  edge.px = {127, 128, 0, 255, 126, 129, 200, 150};
  // Values under 128 become 0 bits, the rest 1, first dot in the highest bit: 127, 128, 0, 255
  // give 0101 and 126, 129, 200, 150 give 0111.
  EXPECT_EQ(Bitmap(edge), std::string("BITMAP 0,0,1,1,0,") + char(0b01010111) + "\r\n");
  Gray narrow(10, 2);
  std::fill(narrow.px.begin(), narrow.px.end(), 0);
  // Ten black dots clear the first byte and the top two bits of the second; the six spare bits
  // stay 1, hence 0x3F.
  EXPECT_EQ(Bitmap(narrow), std::string("BITMAP 0,0,2,2,0,") + char(0x00) + char(0x3F) + char(0x00) + char(0x3F) + "\r\n");
}

}  // namespace
}  // namespace brimvex::tspl
