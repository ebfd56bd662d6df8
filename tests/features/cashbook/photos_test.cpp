// Receipt photos: any common picture stored as a private JPEG under a generated name, served back
// through the stock photo route, replaced safely, and refused while the disk is nearly full.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <webp/encode.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "base/files.h"
#include "testkit/images.h"
#include "testkit/signin_fixture.h"

namespace brimvex::cashbook {
namespace {

using nlohmann::json;
using testkit::Reply;

// Exercises photo upload for cash-book entries end to end. The fixture starts a server with one
// owner and two cashiers, creates an entry and hands back its upload path. Each test then posts
// image bytes there and compares three places that must agree: the reply, the photo column of
// cash_entries and the images directory on disk. The helpers that read the column, count files and
// read permission bits look past HTTP, so a refusal that still left a file behind would show up.
std::string webp() {
  std::vector<uint8_t> px(40 * 30 * 4, 200);
  uint8_t* out = nullptr;
  size_t n = WebPEncodeLosslessRGBA(px.data(), 40, 30, 40 * 4, &out);
  std::string bytes(reinterpret_cast<const char*>(out), n);
  // The encoder allocated this buffer itself, so it goes back through WebPFree, and only after the
  // string above has copied the bytes.
  WebPFree(out);
  return bytes;
}

// Returns the nine permission bits, or -1 when stat fails, so a missing file can never match an
// expected mode such as 0600.
int mode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// Members initialize in declaration order after the server base: staff rows first, then the logins
// that need their ids. Moving a token above its id would log in with an uninitialized value.
struct Photos : testkit::SigninServer {
  int64_t ownerID = addStaff("Chủ", "owner", "482913");
  int64_t cashierID = addStaff("Lan", "cashier", "2749");
  int64_t otherID = addStaff("Hoa", "cashier", "5931");
  std::string owner = login(ownerID, "482913").token();
  std::string cashier = login(cashierID, "2749").token();
  std::string other = login(otherID, "5931").token();
  std::string images = st.dir.file("images");

  // Posts cash from the drawer, the one kind of entry a cashier may record, and builds the photo
  // path from the returned id. The tests count on the first entry having id 1.
  std::string entry(const std::string& token) {
    Reply r = call("POST", "/api/cashbook",
                   {{"kind", "expense"}, {"category_id", 3}, {"amount", 5000}, {"method", "cash"}, {"drawer", true}},
                   token);
    EXPECT_EQ(r.status, 201) << r.body;
    return "/api/cashbook/" + std::to_string(r.json()["id"].get<int64_t>()) + "/photo";
  }
  std::string photoOf(int64_t id) { return st.Text("SELECT photo FROM cash_entries WHERE id = " + std::to_string(id)); }
  // A directory that does not exist counts as zero files, because iterating over a missing path
  // would throw.
  size_t files() {
    if (!std::filesystem::exists(images)) return 0;
    return size_t(std::distance(std::filesystem::directory_iterator(images), {}));
  }
};

TEST(ReceiptPhotos, AreStoredPrivatelyUnderGeneratedNamesAndServedToTheOwner) {
  Photos p;
  std::string path = p.entry(p.cashier);
  // Starts empty, so the first comparison with it also proves that the first stored name is not
  // empty.
  std::string former;
  for (const auto& [kind, bytes] : std::vector<std::pair<std::string, std::string>>{
           {"jpeg", testkit::JpegClaiming(64, 48)}, {"png", testkit::Png(2400, 1200, 10, 200, 10, 255)},
           {"webp", webp()}}) {
    Reply r = p.upload(path, "image", bytes, p.cashier);
    ASSERT_EQ(r.status, 200) << kind << ": " << r.body;
    std::string name = r.json()["photo"];
    EXPECT_EQ(name, p.photoOf(1)) << kind;
    EXPECT_EQ(name.rfind("cash-1-", 0), 0u) << name;
    EXPECT_EQ(mode(p.images + "/" + name), 0600) << kind;
    EXPECT_EQ(p.files(), 1u) << kind << ": the photo it replaced is gone";
    EXPECT_NE(name, former);
    former = name;

    Reply served = p.call("GET", "/api/stock/photos/" + name, nullptr, p.owner);
    EXPECT_EQ(served.status, 200) << kind;
    // A JPEG starts with these three bytes. PNG and WebP uploads must show them too, which proves
    // they were converted and not stored as sent.
    EXPECT_EQ(served.body.substr(0, 3), "\xff\xd8\xff") << kind << ": always a JPEG";
    EXPECT_NE(served.head.find("Cache-Control: private, max-age=86400"), std::string::npos);
  }
  EXPECT_EQ(mode(p.images), 0700);
  // This cashier uploaded the photo herself, yet the stock photo route still refuses her.
  EXPECT_EQ(p.call("GET", "/api/stock/photos/" + former, nullptr, p.cashier).status, 403) << "owner only";
  // Four ways to miss: a suffix with letters outside hex, an encoded step up to the parent
  // directory, another prefix, and an entry number that does not exist here. The owner asks, so
  // permission is not what stops them.
  for (std::string bad : {"cash-1-zzzzzzzz.jpg", "..%2Fbrimvex.db", "item-1-0123abcd.jpg", "cash-9-0123abcd.jpg"})
    EXPECT_EQ(p.call("GET", "/api/stock/photos/" + bad, nullptr, p.owner).error(), "not_found") << bad;

  // A stored name of any other form is never used as a path.
  p.st.Sql("UPDATE cash_entries SET photo = '../brimvex.db' WHERE id = 1");
  // The replacement succeeds although the stored name points outside images. Had that name been
  // joined to the directory and deleted, the database file checked next would be gone.
  ASSERT_EQ(p.upload(path, "image", testkit::Png(10, 10, 0, 0, 0, 255), p.owner).status, 200);
  EXPECT_TRUE(std::filesystem::exists(p.st.dir.file("brimvex.db")));
  EXPECT_EQ(p.files(), 2u) << "the photo before the odd name stays, as nothing points at it safely";
}

TEST(ReceiptPhotos, RefusalsStoreNothing) {
  Photos p;
  std::string mine = p.entry(p.cashier);
  std::string png = testkit::Png(20, 20, 1, 2, 3, 255);
  struct Case {
    const char* what;
    std::string path, field, bytes, token;
    int status;
    const char* error;
    const char* message;
  };
  // Each row changes one thing about an otherwise acceptable upload, so the answer can be tied to
  // that one cause.
  const Case cases[] = {
      {"another's entry", mine, "image", png, p.other, 403, "forbidden", "Bạn không có quyền làm việc này"},
      {"missing entry", "/api/cashbook/99/photo", "image", png, p.owner, 404, "not_found", "Không tìm thấy"},
      {"no image field", mine, "photo", png, p.cashier, 400, "bad_image", "Chọn ảnh (JPG, PNG, WebP, tối đa 12 MB)"},
      {"not a picture", mine, "image", "xin chào", p.cashier, 400, "bad_image",
       "Không đọc được ảnh (dùng JPG, PNG hoặc WebP)"},
  };
  for (const auto& c : cases) {
    Reply r = p.upload(c.path, c.field, c.bytes, c.token);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
    EXPECT_EQ(r.error(), c.error) << c.what;
    EXPECT_EQ(r.message(), c.message) << c.what;
  }
  // Ten bytes over 12 MiB. The bytes are no picture either, so getting the size message and not
  // the unreadable one shows that size is judged before decoding.
  Reply big = p.upload(mine, "image", std::string(12 * 1024 * 1024 + 10, 'x'), p.cashier);
  EXPECT_EQ(big.status, 400);
  EXPECT_EQ(big.message(), "Ảnh quá lớn (tối đa 12 MB)");

  p.srv->sys.setDiskLevel("critical");
  // The owner may put a photo on a cashier's entry, as the first test shows, and this PNG is
  // valid, so the disk level alone explains the 507.
  Reply full = p.upload(mine, "image", png, p.owner);
  EXPECT_EQ(full.status, 507);
  EXPECT_EQ(full.error(), "disk_full");
  EXPECT_EQ(full.message(), "Ổ đĩa máy bán hàng gần đầy — tạm dừng tải ảnh. Dọn bớt file trên máy rồi thử lại.");
  EXPECT_EQ(p.files(), 0u);
  EXPECT_EQ(p.photoOf(1), "");
}

}  // namespace
}  // namespace brimvex::cashbook
