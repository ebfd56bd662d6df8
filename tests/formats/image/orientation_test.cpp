// EXIF orientation: reading the tag from a JPEG's markers, and turning the pixels so that a photo
// stands as the camera showed it.
#include "formats/image/orientation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/image/codecs.h"
#include "formats/image/resize.h"
#include "testkit/images.h"

namespace brimvex::image {
namespace {

using testkit::WithOrientation;

std::string Jpeg(int w, int h) {
  std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3, 90);
  return EncodeJPEG(rgb.data(), w, h, 80);
}

TEST(Orientation, TheTagIsReadFromEitherByteOrderAndAnythingElseIsAsStored) {
  std::string jpeg = Jpeg(8, 8);
  for (int o = 1; o <= 8; ++o) {
    EXPECT_EQ(JPEGOrientation(WithOrientation(jpeg, o)), o);
    EXPECT_EQ(JPEGOrientation(WithOrientation(jpeg, o, true)), o);
  }
  std::string six = WithOrientation(jpeg, 6);
  EXPECT_EQ(JPEGOrientation(jpeg), 1);                    // no EXIF block
  EXPECT_EQ(JPEGOrientation(WithOrientation(jpeg, 9)), 1);  // not an orientation
  EXPECT_EQ(JPEGOrientation(WithOrientation(jpeg, 0)), 1);
  EXPECT_EQ(JPEGOrientation(""), 1);
  EXPECT_EQ(JPEGOrientation("not a jpeg at all"), 1);
  // Cut anywhere inside the block, or a block claiming more than the file holds: never read past it.
  size_t blockEnd = six.size() - jpeg.size() + 2;
  for (size_t cut = 3; cut < blockEnd; ++cut) EXPECT_EQ(JPEGOrientation(six.substr(0, cut)), 1) << cut;
  EXPECT_EQ(JPEGOrientation(six.substr(0, blockEnd)), 6);
  std::string liar = six;
  liar[4] = '\x7F';  // the block's length far past the end
  EXPECT_EQ(JPEGOrientation(liar.substr(0, 60)), 1);
  std::string farIFD = six;
  farIFD[4 + 2 + 6 + 4] = '\x7F';  // IFD0 offset (little-endian) far past the block
  EXPECT_EQ(JPEGOrientation(farIFD), 1);
}

TEST(Orientation, EachOfTheEightWaysStandsThePictureUpright) {
  // A 3×2 picture whose pixels are numbered 0..5 row by row (in the red byte).
  //   0 1 2
  //   3 4 5
  struct Case {
    int orientation, w, h;
    std::vector<int> shown;  // the numbers as the upright picture shows them, row by row
  } cases[] = {
      {1, 3, 2, {0, 1, 2, 3, 4, 5}}, {2, 3, 2, {2, 1, 0, 5, 4, 3}}, {3, 3, 2, {5, 4, 3, 2, 1, 0}},
      {4, 3, 2, {3, 4, 5, 0, 1, 2}}, {5, 2, 3, {0, 3, 1, 4, 2, 5}}, {6, 2, 3, {3, 0, 4, 1, 5, 2}},
      {7, 2, 3, {5, 2, 4, 1, 3, 0}}, {8, 2, 3, {2, 5, 1, 4, 0, 3}},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 6; ++i) rgb.insert(rgb.end(), {uint8_t(i), uint8_t(10 + i), uint8_t(20 + i)});
    int w = 3, h = 2;
    Orient(rgb, w, h, c.orientation);
    EXPECT_EQ(w, c.w) << c.orientation;
    EXPECT_EQ(h, c.h) << c.orientation;
    std::vector<int> shown;
    for (size_t i = 0; i < rgb.size(); i += 3) {
      shown.push_back(rgb[i]);
      EXPECT_EQ(rgb[i + 1], rgb[i] + 10);  // the pixel moves whole
    }
    EXPECT_EQ(shown, c.shown) << c.orientation;
  }
}

TEST(Orientation, APhonePortraitIsNormalisedUpright) {
  // Stored sideways as phones do: 400 × 200, left half red, right half blue, tag 6 (turn right).
  std::vector<uint8_t> rgb(400 * 200 * 3);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 400; ++x) {
      uint8_t* p = &rgb[(size_t(y) * 400 + x) * 3];
      p[0] = x < 200 ? 220 : 20, p[1] = 20, p[2] = x < 200 ? 20 : 220;
    }
  std::string photo = WithOrientation(EncodeJPEG(rgb.data(), 400, 200, 90), 6);
  for (int side : {100, 512}) {  // scaled and kept
    Raster out = Decode(Format::JPEG, resizeJPEGSide(photo, side));
    int w = side == 100 ? 50 : 200, h = side == 100 ? 100 : 400;
    ASSERT_EQ(out.width, w) << side;
    ASSERT_EQ(out.height, h) << side;
    const uint8_t* top = &out.rgba[(size_t(h / 4) * w + w / 2) * 4];
    const uint8_t* bottom = &out.rgba[(size_t(3 * h / 4) * w + w / 2) * 4];
    EXPECT_GT(top[0], 180) << side;  // the stored left (red) is the top once turned right
    EXPECT_LT(top[2], 70) << side;
    EXPECT_GT(bottom[2], 180) << side;
    EXPECT_LT(bottom[0], 70) << side;
  }
}

}  // namespace
}  // namespace brimvex::image
