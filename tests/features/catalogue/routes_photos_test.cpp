// Item photos over real loopback HTTP: upload and normalising, serving, replacing and removing,
// the refusals, names that must never become paths, and the disk-full stop.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>

#include "base/files.h"
#include "formats/image/codecs.h"
#include "testkit/images.h"
#include "testkit/menu_fixture.h"

namespace brimvex::catalogue {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testkit::CatalogueShop;
using testkit::formBody;
using testkit::Reply;

using testkit::Png;

// Each test builds its own shop holding one category and one item, so uploads have an item to
// attach to. The two saves already publish two "menu" events, and the published counts in the
// tests start from there. The item's id is kept because upload() and tillImage() both work on it.
struct PhotoShop : CatalogueShop {
  int64_t item = 0;
  PhotoShop() {
    int64_t cat = saveOK("POST", "/api/admin/categories", {{"name", "Bánh"}, {"station", "kitchen"}});
    item = saveOK("POST", "/api/admin/items", {{"category_id", cat}, {"name", "Bánh mì"}, {"price", 20000}});
  }
  std::string imagesDir() { return st->DataDir() + "/images"; }
  // An id of 0 stands for the fixture's item and an empty token for the owner's, so a test names
  // only what differs. Id 0 itself therefore cannot be requested through this helper; a test that
  // needs it has to call send with the path written out.
  Reply upload(const std::string& bytes, int64_t id = 0, const std::string& token = "") {
    return SigninServer::upload("/api/admin/items/" + std::to_string(id ? id : item) + "/image", "image", bytes,
                                token.empty() ? ownerToken : token, "photo.png");
  }
  std::vector<std::string> files() {
    std::vector<std::string> out;
    // Without this test directory_iterator would throw on a missing folder; a shop with no folder
    // yet simply has no files.
    if (!fs::exists(imagesDir())) return out;
    for (const auto& e : fs::directory_iterator(imagesDir())) out.push_back(e.path().filename().string());
    // Directory order is unspecified, so the names are sorted to make two listings comparable.
    std::sort(out.begin(), out.end());
    return out;
  }
  // The two empty-looking results differ: "" means the item is listed without a photo, "?" that it
  // is not on the till's menu. Expecting "" therefore also checks that the item is still listed.
  std::string tillImage() {
    for (const auto& c : tillMenu())
      for (const auto& it : c["items"])
        if (it["id"] == item) return it.value("image", "");
    return "?";
  }
};

TEST(PhotoRoutes, ALargePictureIsStoredAsA512JPEGAndServedToStaff) {
  PhotoShop s;
  Reply up = s.upload(Png(1600, 1200, 200, 30, 30, 255));
  ASSERT_EQ(up.status, 200) << up.body;
  std::string name = up.json()["image"];
  EXPECT_EQ(up.json(), (json{{"ok", true}, {"image", name}}));
  // regex_match must cover the whole name, so nothing may stand before the item's id part or after
  // ".jpg".
  EXPECT_TRUE(std::regex_match(name, std::regex("item-" + std::to_string(s.item) + "-[0-9a-f]{8}\\.jpg"))) << name;
  EXPECT_EQ(s.files(), std::vector<std::string>{name});
  struct stat dir {}, file {};
  ASSERT_EQ(stat(s.imagesDir().c_str(), &dir), 0);
  ASSERT_EQ(stat((s.imagesDir() + "/" + name).c_str(), &file), 0);
  // The mask drops the file type bits and leaves the permissions: only the account that owns them
  // may open the folder or the photo.
  EXPECT_EQ(dir.st_mode & 0777, 0700u);
  EXPECT_EQ(file.st_mode & 0777, 0600u);
  EXPECT_EQ(s.tillImage(), name);
  // Two events from the fixture's creations and one from this upload.
  EXPECT_EQ(s.published("menu"), 3);

  Reply got = s.call("GET", "/api/images/" + name, nullptr, s.waiterToken);
  ASSERT_EQ(got.status, 200);
  EXPECT_NE(got.head.find("Content-Type: image/jpeg\r\n"), std::string::npos) << got.head;
  EXPECT_NE(got.head.find("Cache-Control: private, max-age=86400\r\n"), std::string::npos) << got.head;
  EXPECT_EQ(got.body, base::ReadFile(s.imagesDir() + "/" + name));
  image::Size size = image::ReadHeader(image::Format::JPEG, got.body);
  // The longer side is brought down to 512 and the other follows in proportion: 1600 × 0.32 = 512
  // and 1200 × 0.32 = 384.
  EXPECT_EQ(size.width, 512);
  EXPECT_EQ(size.height, 384);
  // The same address without a token is refused, so a photo is not public even to someone who
  // knows its name.
  EXPECT_EQ(s.call("GET", "/api/images/" + name).status, 401);

  // A second upload takes a new name and removes the old file; a small one keeps its size.
  Reply again = s.upload(Png(300, 200, 0, 0, 255, 128));
  ASSERT_EQ(again.status, 200) << again.body;
  std::string second = again.json()["image"];
  // A client may keep a photo for a day (86400 seconds) without asking again, so a replacement
  // under the same name could go on showing the old picture.
  EXPECT_NE(second, name);
  EXPECT_EQ(s.files(), std::vector<std::string>{second});
  size = image::ReadHeader(image::Format::JPEG, base::ReadFile(s.imagesDir() + "/" + second));
  // 300 × 200 already fits within 512, and nothing is enlarged.
  EXPECT_EQ(size.width, 300);
  EXPECT_EQ(size.height, 200);
  EXPECT_EQ(s.call("GET", "/api/images/" + name, nullptr, s.waiterToken).status, 404);

  // Removing the photo, then a photo removed with its item.
  Reply del = s.owned("DELETE", "/api/admin/items/" + std::to_string(s.item) + "/image");
  ASSERT_EQ(del.status, 200) << del.body;
  EXPECT_EQ(del.json(), (json{{"ok", true}}));
  EXPECT_TRUE(s.files().empty());
  EXPECT_EQ(s.tillImage(), "");
  // A new photo goes up first so that deleting the item has a file to take along; on an already
  // empty folder the check after it would prove nothing.
  ASSERT_EQ(s.upload(Png(40, 40, 1, 2, 3, 255)).status, 200);
  ASSERT_EQ(s.files().size(), 1u);
  ASSERT_EQ(s.owned("DELETE", "/api/admin/items/" + std::to_string(s.item)).status, 200);
  EXPECT_TRUE(s.files().empty());
  // Two creations, two uploads, the photo's removal, a third upload and the item's removal: 2 + 2
  // + 1 + 1 + 1 = 7.
  EXPECT_EQ(s.published("menu"), 7);
}

TEST(PhotoRoutes, RefusedUploadsLeaveNoFile) {
  PhotoShop s;
  // A valid picture, so the cases built on it are refused for the form, the item or the role and
  // not for the image.
  std::string png = Png(20, 20, 9, 9, 9, 255);
  std::string path = "/api/admin/items/" + std::to_string(s.item) + "/image";
  std::string form = testkit::formType().type;
  struct Case {
    const char* what;
    std::string type;
    std::string body;
    int status;
    const char* error;
    const char* message;
  };
  // Two messages are told apart. A request without a usable "image" file part is asked to choose a
  // photo, while a part that arrives but cannot be decoded gets the message about formats. The
  // broken picture starts with the PNG signature, so looking at the first bytes alone would not
  // refuse it.
  const Case cases[] = {
      {"broken picture", form, formBody("image", "\x89PNG\r\n\x1a\nnot really"), 400, "bad_image",
       "Không đọc được ảnh (dùng JPG, PNG hoặc WebP)"},
      {"text file", form, formBody("image", "xin chào"), 400, "bad_image", "Không đọc được ảnh (dùng JPG, PNG hoặc WebP)"},
      {"other field", form, formBody("photo", png), 400, "bad_image", "Chọn ảnh (JPG, PNG, WebP, tối đa 12 MB)"},
      {"field without a file name", form, formBody("image", png, nullptr), 400, "bad_image",
       "Chọn ảnh (JPG, PNG, WebP, tối đa 12 MB)"},
      {"not a form", "application/json", R"({"image":"x"})", 400, "bad_image", "Chọn ảnh (JPG, PNG, WebP, tối đa 12 MB)"},
      {"cut-off form", form, formBody("image", png).substr(0, 200), 400, "bad_image",
       "Chọn ảnh (JPG, PNG, WebP, tối đa 12 MB)"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    Reply r = s.send("POST", path, tc.body, s.ownerToken, {tc.type, "", {}});
    EXPECT_EQ(r.status, tc.status) << r.body;
    EXPECT_EQ(r.error(), tc.error);
    EXPECT_EQ(r.message(), tc.message);
  }
  Reply missing = s.upload(png, 999);
  EXPECT_EQ(missing.status, 404) << missing.body;
  EXPECT_EQ(missing.error(), "not_found");
  EXPECT_EQ(s.upload(png, 0, s.cashierToken).status, 403);
  EXPECT_TRUE(s.files().empty());
  EXPECT_EQ(s.tillImage(), "");
  EXPECT_EQ(s.published("menu"), 2);  // the two creations of the fixture
}

TEST(PhotoRoutes, APhotoOverTheLimitIsAskedForAgainInTheOwnersWords) {
  PhotoShop s;
  std::string path = "/api/admin/items/" + std::to_string(s.item) + "/image";
  // Announced past the 12 MiB limit: answered from the headers, the body never read.
  testkit::RequestExtra big = testkit::formType();
  // 13 << 20 is 13,631,488 bytes, above the limit of 12 × 1,048,576 = 12,582,912.
  big.length = 13 << 20;
  Reply announced = s.send("POST", path, "", s.ownerToken, big);
  EXPECT_EQ(announced.status, 400) << announced.head;
  // Status and code are the same as for an unreadable picture, so only the message tells the owner
  // that size was the reason.
  EXPECT_EQ(announced.error(), "bad_image");
  EXPECT_EQ(announced.message(), "Ảnh quá lớn (tối đa 12 MB)");
  // The route's own checks still come first.
  EXPECT_EQ(s.send("POST", path, "", s.waiterToken, big).status, 403);
  EXPECT_TRUE(s.files().empty());
  EXPECT_EQ(s.tillImage(), "");
}

TEST(PhotoRoutes, APhonePhotoTakenUprightIsStoredUpright) {
  PhotoShop s;
  // The phone stores the portrait sideways (640 × 480, red on the left) and records tag 6.
  std::vector<uint8_t> rgb(640 * 480 * 3);
  for (size_t i = 0; i < rgb.size(); i += 3) {
    // Rows lie one after another at three bytes a pixel, so i / 3 is the pixel and % 640 its
    // column. At i = 960 that is pixel 320, the first blue one.
    bool left = (i / 3) % 640 < 320;
    rgb[i] = left ? 220 : 20, rgb[i + 1] = 20, rgb[i + 2] = left ? 20 : 220;
  }
  // Tag 6 asks for a quarter turn clockwise, which brings the left edge to the top. 640 × 480
  // becomes 480 × 640, then shrinks by 0.8 to 384 × 512.
  Reply up = s.upload(testkit::WithOrientation(image::EncodeJPEG(rgb.data(), 640, 480, 90), 6));
  ASSERT_EQ(up.status, 200) << up.body;
  std::string stored = base::ReadFile(s.imagesDir() + "/" + up.json()["image"].get<std::string>());
  image::Raster r = image::Decode(image::Format::JPEG, stored);
  ASSERT_EQ(r.width, 384);
  ASSERT_EQ(r.height, 512);
  // Four bytes a pixel, so the index is (row × width + column) × 4. Rows 128 and 384 are the
  // middles of the two halves, well away from row 256, where scaling and JPEG blend the colours.
  const uint8_t* top = &r.rgba[(size_t(128) * 384 + 192) * 4];
  const uint8_t* bottom = &r.rgba[(size_t(384) * 384 + 192) * 4];
  // JPEG is lossy, so 220 is only expected to stay above 180. A turn the wrong way would leave
  // about 20 in this channel.
  EXPECT_GT(top[0], 180);  // what the phone showed on top
  EXPECT_GT(bottom[2], 180);
}

TEST(PhotoRoutes, OnlyPhotoNamesAreEverServed) {
  PhotoShop s;
  Reply up = s.upload(Png(10, 10, 5, 5, 5, 255));
  ASSERT_EQ(up.status, 200) << up.body;
  std::string name = up.json()["image"];
  // The right shape with upper-case hex digits (all-digit random parts would not change when upper-cased).
  std::string upper = name.substr(0, name.size() - 12) + "ABCDEF01.jpg";
  // This file really is in the folder, so its 404 can only come from its name.
  base::WriteFileAtomic(s.imagesDir() + "/logo.jpg", "not a photo");
  // Besides plain and percent-encoded climbs out of the folder, the list has a well-shaped name
  // with no file behind it and the real name with something added at either end.
  for (std::string bad : {std::string("logo.jpg"), std::string("..%2Fbrimvex.db"), std::string("%2e%2e%2fbrimvex.db"),
                          std::string("../brimvex.db"), std::string("..%5Cbrimvex.db"), upper,
                          std::string("item-1-0000000a.jpg"), name + "%00.png", "x" + name}) {
    SCOPED_TRACE(bad);
    Reply r = s.call("GET", "/api/images/" + bad, nullptr, s.waiterToken);
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.error(), "not_found");
    // A SQLite database file begins with this word, so finding it would mean the database had been
    // sent.
    EXPECT_EQ(r.body.find("SQLite"), std::string::npos);
  }
  // The real name still works with the same token, so the refusals above were about the names.
  EXPECT_EQ(s.call("GET", "/api/images/" + name, nullptr, s.waiterToken).status, 200);
}

TEST(PhotoRoutes, ACriticalDiskStopsUploadsBeforeTheBody) {
  PhotoShop s;
  std::string png = Png(50, 50, 0, 128, 0, 255);
  // A low disk still takes photos; only the critical level stops them.
  s.srv->sys.setDiskLevel("low");
  ASSERT_EQ(s.upload(png).status, 200);
  std::vector<std::string> before = s.files();
  std::string image = s.tillImage();

  s.srv->sys.setDiskLevel("critical");
  Reply full = s.upload(png);
  EXPECT_EQ(full.status, 507) << full.body;
  EXPECT_EQ(full.error(), "disk_full");
  EXPECT_EQ(full.message(), "Ổ đĩa máy bán hàng gần đầy — tạm dừng tải ảnh. Dọn bớt file trên máy rồi thử lại.");
  // A body announced but never sent is not waited for: the answer comes from the headers alone.
  testkit::RequestExtra announced = testkit::formType();
  // Well under the 12 MiB limit, so the refusal comes from the disk level and not from the size.
  announced.length = 5'000'000;
  Reply unsent = s.send("POST", "/api/admin/items/" + std::to_string(s.item) + "/image", "", s.ownerToken, announced);
  EXPECT_EQ(unsent.status, 507) << unsent.head;
  // The route's own checks still come first.
  EXPECT_EQ(s.upload(png, 0, s.waiterToken).status, 403);
  // Sent by hand because upload() would turn id 0 into the fixture's item. The bad id answers 400
  // although the disk is critical.
  EXPECT_EQ(s.send("POST", "/api/admin/items/0/image", "x", s.ownerToken, {"text/plain", "", {}}).status, 400);
  EXPECT_EQ(s.files(), before);
  EXPECT_EQ(s.tillImage(), image);
  // Other routes are not held back.
  EXPECT_EQ(s.saveOK("POST", "/api/admin/categories", {{"name", "Nước"}, {"station", "bar"}}) > 0, true);
}

}  // namespace
}  // namespace brimvex::catalogue
