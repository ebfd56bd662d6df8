// The canvas operations: growth, rules, banners, the logo, pictures and the pickup box.
#include <gtest/gtest.h>

#include "formats/receipt/canvas.h"
#include "formats/receipt/fonts.h"
#include "ink.h"

namespace brimvex::receipt {
namespace {

Rgba solid(int w, int h, uint8_t alpha) {
  Rgba r;
  r.w = w;
  r.h = h;
  r.px.assign(size_t(w) * size_t(h) * 4, 0);
  for (size_t i = 3; i < r.px.size(); i += 4) r.px[i] = alpha;
  return r;
}

TEST(Canvas, StartsWhiteAndGrowsByDoublingKeepingWhatWasDrawn) {
  Canvas c(576);
  EXPECT_EQ(c.margin, 12);
  EXPECT_EQ(Canvas(384).margin, 8);
  EXPECT_EQ(c.inner(), 552);
  ASSERT_EQ(c.img.h, 1024);
  c.img.at(5, 1000) = 0;
  c.ensure(1024);
  EXPECT_EQ(c.img.h, 1024);
  c.y = 1000;
  c.ensure(5000);
  EXPECT_EQ(c.img.h, 8192);
  EXPECT_EQ(c.img.at(5, 1000), 0);
  EXPECT_EQ(c.img.at(5, 8191), 255);
  c.space(10);
  EXPECT_EQ(c.y, 1010);
  Gray out = c.result();
  EXPECT_EQ(out.w, 576);
  EXPECT_EQ(out.h, 1010 + 24);  // the bottom space of w/24
  EXPECT_EQ(out.at(5, 1000), 0);
}

TEST(Canvas, RulesSolidAndDashed) {
  for (int w : {384, 576}) {
    Canvas c(w);
    c.rule(true);
    EXPECT_EQ(c.y, 2 * (w / 60) + 2);
    int row = w / 60;
    for (int x = 0; x < w; ++x) {
      bool black = x >= c.margin && x < w - c.margin && (x / 8) % 2 == 0;
      ASSERT_EQ(c.img.at(x, row) == 0, black) << w << " x=" << x;
      ASSERT_EQ(c.img.at(x, row + 1), c.img.at(x, row));
    }
    EXPECT_EQ(c.img.at(15, row), 255);  // dots 8..15 are a gap on both widths
    EXPECT_EQ(c.img.at(16, row), 0);    // the first dash starts at 16
    Canvas solid(w);
    solid.rule(false);
    EXPECT_EQ(inkColumns(solid.img), (std::pair<int, int>{solid.margin, w - solid.margin}));
  }
}

TEST(Canvas, BannerNeverShrinksAndFitBannerFallsBackToTheLastFace) {
  Canvas c(384);
  Face& big = face(true, 46);
  Face& small = face(true, 22);
  const std::string wide = "BẾP NƯỚNG TRUNG TÂM — IN DỰ PHÒNG";
  ASSERT_GT(small.width(wide), c.inner() - 16);
  c.fitBanner(wide, {&big, &small});
  EXPECT_EQ(c.y, small.lineHeight() + 2 * (384 / 40) + 2);
  int before = c.y;
  c.fitBanner("BAR", {&big, &small});
  EXPECT_EQ(c.y - before, big.lineHeight() + 2 * (384 / 40) + 2);
  before = c.y;
  c.banner(big, wide);
  EXPECT_EQ(c.y - before, big.lineHeight() + 10);
  // The bars span the printable column; the text is white on them.
  EXPECT_EQ(inkColumns(c.result()), (std::pair<int, int>{8, 376}));
}

TEST(Canvas, LogoKeepsItsSizeOrShrinksToTheBox) {
  struct Case {
    int w, h;           // logo
    int drawnW, drawnH;  // expected
  } cases[] = {
      {50, 20, 50, 20},       // smaller than the box: its own size
      {1000, 500, 288, 144},  // to the box width (345 × 172), then to its height
      {345, 100, 345, 100},
      {2000, 1, 345, 1},      // height at least 1
  };
  for (const auto& k : cases) {
    Canvas c(576);
    c.drawLogo(solid(k.w, k.h, 255), 345, 144);
    EXPECT_EQ(c.y, k.drawnH + 4) << k.w << "x" << k.h;
    int left = (576 - k.drawnW) / 2;
    EXPECT_EQ(inkColumns(c.img), (std::pair<int, int>{left, left + k.drawnW})) << k.w << "x" << k.h;
  }
  Canvas c(576);
  c.drawLogo(solid(100, 50, 0), 345, 144);  // transparent: white
  EXPECT_EQ(c.y, 54);
  EXPECT_EQ(inkColumns(c.img).first, -1);
  c.drawLogo(Rgba{}, 345, 144);
  EXPECT_EQ(c.y, 54);
}

TEST(Canvas, PictureEnlargesWithoutSmoothingUnlessTooWide) {
  Gray qr(33, 33);
  qr.at(0, 0) = 0;
  qr.at(32, 32) = 0;
  Canvas c(576);
  c.picture(qr, 576 * 62 / 100);
  EXPECT_EQ(c.y, 330);
  int left = (576 - 330) / 2;
  EXPECT_EQ(c.img.at(left, 0), 0);
  EXPECT_EQ(c.img.at(left + 9, 9), 0);
  EXPECT_EQ(c.img.at(left + 10, 10), 255);
  EXPECT_EQ(c.img.at(left + 329, 329), 0);
  EXPECT_EQ(inkColumns(c.img), (std::pair<int, int>{left, left + 330}));

  Canvas narrow(384);  // 2 × 200 would pass the 368-dot column
  narrow.picture(Gray(200, 3), 400);
  EXPECT_EQ(narrow.y, 3);
}

TEST(Canvas, PickupNumberInAFourDotBox) {
  Canvas c(576);
  c.orderNo(face(true, 96), face(false, 21), "007");
  int top = 4, bottom = c.y - 576 / 40;
  for (int y = top; y < bottom; ++y) {
    for (int x = 12; x < 16; ++x) ASSERT_EQ(c.img.at(x, y), 0) << x << "," << y;
    if (y >= top + 4 && y < bottom - 4) {
      ASSERT_EQ(c.img.at(16, y), 255) << y;
    }
    for (int x = 560; x < 564; ++x) ASSERT_EQ(c.img.at(x, y), 0) << x << "," << y;
  }
  for (int x = 12; x < 564; ++x) {
    for (int y = top; y < top + 4; ++y) ASSERT_EQ(c.img.at(x, y), 0);
    for (int y = bottom - 4; y < bottom; ++y) ASSERT_EQ(c.img.at(x, y), 0);
  }
  EXPECT_EQ(c.img.at(11, top + 10), 255);
  EXPECT_EQ(c.img.at(564, top + 10), 255);
}

TEST(Dither, SpreadsTheErrorToTheNeighbours) {
  Gray g(2, 2);
  g.px = {100, 100, 100, 100};
  // 100 is black and makes its right neighbour 143 (white), whose error of −112 takes the row
  // below down to 110 and 71 (the first pixel's error brought them to 131 and 106): both black.
  EXPECT_EQ(Dither(g, 128).px, (std::vector<uint8_t>{0, 255, 0, 0}));
  g.px = {127, 128, 0, 255};
  EXPECT_EQ(Dither(g, 128).px[0], 0);
}

}  // namespace
}  // namespace brimvex::receipt
