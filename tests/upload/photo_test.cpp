// The one photo upload reader: its refusals and what it keeps.
#include "upload/photo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "base/files.h"
#include "http/answers.h"
#include "testkit/images.h"
#include "testkit/testkit.h"

namespace brimvex::upload {
namespace {

// Checks Photo and SavePhoto through hand-built multipart requests, without a server. form() wraps
// bytes as a single-part upload; the first test feeds Photo bad variants and turns each thrown
// base::UserError into a response, while the second passes Photo's returned bytes to SavePhoto and
// inspects the disk.
const std::string kBoundary = "b0undary";

http::Request form(const std::string& field, const std::string& bytes) {
  http::Request r;
  r.headers.push_back({"Content-Type", "multipart/form-data; boundary=" + kBoundary});
  r.body = "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + field +
           "\"; filename=\"a.png\"\r\nContent-Type: image/png\r\n\r\n" + bytes + "\r\n--" + kBoundary + "--\r\n";
  // Measured after the body is complete, so the declared length matches the bytes, part headers
  // and closing boundary included.
  r.headers.push_back({"Content-Length", std::to_string(r.body.size())});
  return r;
}

TEST(Photo, EveryRefusalIsBadImageInTheOneLimitsWords) {
  const std::string tooLarge = "Ảnh quá lớn (tối đa 12 MB)";
  const std::string choose = "Chọn ảnh (JPG, PNG, WebP, tối đa 12 MB)";
  http::Request dropped;  // what the frame hands over for a body past the route's limit
  // The body stays empty while the length declares 13 MiB (13 * 1024 * 1024), so only the header
  // can tell this case from the plain empty body below.
  dropped.headers = {{"Content-Type", "multipart/form-data; boundary=" + kBoundary}, {"Content-Length", "13631488"}};
  http::Request notForm = form("image", testkit::Png(4, 4, 0, 0, 0, 255));
  // Index 0 is the Content-Type because form() pushes it first; reordering its headers would break
  // this case.
  notForm.headers[0].value = "application/json";
  struct Case {
    const char* what;
    http::Request r;
    std::string message;
  } cases[] = {
      {"dropped for its size", dropped, tooLarge},
      {"one byte past the limit", form("image", std::string(kPhotoBody, 'x')), tooLarge},
      {"not a form", notForm, choose},
      {"another field", form("photo", testkit::Png(4, 4, 0, 0, 0, 255)), choose},
      {"empty body", http::Request{}, choose},
      {"not a picture", form("image", "xin chào"), "Không đọc được ảnh (dùng JPG, PNG hoặc WebP)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      Photo(c.r, 512);
      // Reached only when Photo returns instead of throwing; an exception that is not a UserError
      // escapes the catch and fails the test.
      ADD_FAILURE() << "taken";
    } catch (const base::UserError& e) {
      http::Response w = http::storeError(e);
      EXPECT_EQ(w.status, 400);
      // Comparing parsed JSON ignores key order and escaping, yet an extra field still fails.
      EXPECT_EQ(nlohmann::json::parse(w.body), (nlohmann::json{{"error", "bad_image"}, {"message", c.message}}));
    }
  }
}

TEST(Photo, APictureIsKeptAsAPrivateJpegInTheImagesFolder) {
  testkit::TempDir data;
  std::string jpeg = Photo(form("image", testkit::Png(1200, 800, 200, 30, 30, 255)), 512);
  ASSERT_GT(jpeg.size(), 3u);
  // The input was a PNG, so these leading JPEG bytes show that the picture was re-encoded.
  EXPECT_EQ(jpeg.substr(0, 3), "\xFF\xD8\xFF");
  std::string path = SavePhoto(data.path(), "item-1-0a0b0c0d.jpg", jpeg);
  EXPECT_EQ(path, data.path() + "/images/item-1-0a0b0c0d.jpg");
  EXPECT_EQ(base::ReadFile(path), jpeg);
  struct stat dir {}, file {};
  ASSERT_EQ(::stat(ImagesDir(data.path()).c_str(), &dir), 0);
  ASSERT_EQ(::stat(path.c_str(), &file), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(dir.st_mode & 0777, 0700u);
  EXPECT_EQ(file.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace brimvex::upload
