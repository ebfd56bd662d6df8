// The upload routes' form reader: what it finds, and every malformed body it refuses.
#include "http/multipart.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace brimvex::http {
namespace {

// The delimiter lines in the bodies are this boundary with "--" in front, and the closing one has
// "--" after it as well.
constexpr const char* kType = "multipart/form-data; boundary=XyZ";

// Builds one complete part. The last CRLF belongs to the delimiter that follows, not to the data,
// so a reader must not return it with the bytes.
std::string part(const std::string& disposition, const std::string& bytes) {
  return "--XyZ\r\nContent-Disposition: " + disposition + "\r\nContent-Type: image/png\r\n\r\n" + bytes + "\r\n";
}

// Each case asks for the field "image". The cases before the blank line in the table are found,
// those after it are refused.
TEST(Multipart, FindsTheNamedFileOrRefuses) {
  // The data holds a CRLF of its own, so a reader that stopped at the first line end would return
  // only "PNG".
  const std::string image = part("form-data; name=\"image\"; filename=\"a.png\"", "PNG\r\nbytes");
  const std::string note = part("form-data; name=\"note\"", "xin chào");
  const std::string end = "--XyZ--\r\n";
  struct Case {
    const char* what;
    std::string type, body;
    // Both are set or both are nullopt. An empty string is not a refusal: the "empty file" case is
    // found with the name "e.png" and no bytes.
    std::optional<std::string> filename, bytes;  // nullopt: refused
  };
  // Each refused case should fail for its own reason only. The 71-character boundary, for example,
  // is used correctly in its body, so just its length, one over the 70 that MIME allows, can
  // refuse it. In the case whose data is "--XyZ", the CRLF before the data ends the headers and
  // does not start a delimiter, so the data is kept.
  const Case cases[] = {
      {"one file", kType, image + end, "a.png", "PNG\r\nbytes"},
      {"after a plain value", kType, note + image + end, "a.png", "PNG\r\nbytes"},
      {"empty file", kType, part("form-data; name=\"image\"; filename=\"e.png\"", "") + end, "e.png", ""},
      {"preamble before the first delimiter", kType, "ignored text\r\n" + image + end, "a.png", "PNG\r\nbytes"},
      {"type and header names in any case", "Multipart/Form-Data; Boundary=XyZ",
       "--XyZ\r\ncontent-disposition: Form-Data; NAME=\"image\"; FileName=\"a.png\"\r\n\r\nx\r\n--XyZ--", "a.png", "x"},
      {"quoted boundary", "multipart/form-data; boundary=\"XyZ\"", image + end, "a.png", "PNG\r\nbytes"},
      {"quoted ';' and escapes in the file name", kType,
       part(R"(form-data; name="image"; filename="a;b \"c\".png")", "x") + end, "a;b \"c\".png", "x"},
      {"data holding the boundary without CRLF", kType, part("form-data; name=\"image\"; filename=\"a\"", "--XyZ") + end,
       "a", "--XyZ"},
      {"only the first of two files", kType, image + part("form-data; name=\"image\"; filename=\"b.png\"", "2") + end,
       "a.png", "PNG\r\nbytes"},

      {"not a form", "application/json", image + end, std::nullopt, std::nullopt},
      {"a type that only starts like a form", "multipart/form-datax; boundary=XyZ", image + end, std::nullopt,
       std::nullopt},
      {"no boundary", "multipart/form-data", image + end, std::nullopt, std::nullopt},
      {"empty boundary", "multipart/form-data; boundary=", image + end, std::nullopt, std::nullopt},
      {"boundary over 70 characters", "multipart/form-data; boundary=" + std::string(71, 'b'),
       "--" + std::string(71, 'b') + "\r\nContent-Disposition: form-data; name=\"image\"; filename=\"a\"\r\n\r\nx\r\n--" +
           std::string(71, 'b') + "--\r\n",
       std::nullopt, std::nullopt},
      {"other boundary in the body", "multipart/form-data; boundary=Other", image + end, std::nullopt, std::nullopt},
      {"no such field", kType, note + end, std::nullopt, std::nullopt},
      {"field without a file name", kType, part("form-data; name=\"image\"", "x") + end, std::nullopt, std::nullopt},
      {"field with an empty file name", kType, part("form-data; name=\"image\"; filename=\"\"", "x") + end, std::nullopt,
       std::nullopt},
      {"name only inside filename", kType, part("form-data; filename=\"image\"", "x") + end, std::nullopt, std::nullopt},
      {"not form-data", kType, part("attachment; name=\"image\"; filename=\"a\"", "x") + end, std::nullopt,
       std::nullopt},
      {"closing delimiter first", kType, end + image, std::nullopt, std::nullopt},
      {"bare LF line ends", kType, "--XyZ\nContent-Disposition: form-data; name=\"image\"; filename=\"a\"\n\nx\n--XyZ--\n",
       std::nullopt, std::nullopt},
      {"headers never end", kType, "--XyZ\r\nContent-Disposition: form-data; name=\"image\"; filename=\"a\"\r\n",
       std::nullopt, std::nullopt},
      {"cut off inside the data", kType, "--XyZ\r\nContent-Disposition: form-data; name=\"image\"; filename=\"a\"\r\n\r\nPNG",
       std::nullopt, std::nullopt},
      {"delimiter without CRLF before it", kType,
       "--XyZ\r\nContent-Disposition: form-data; name=\"image\"; filename=\"a\"\r\n\r\nx--XyZ--\r\n", std::nullopt,
       std::nullopt},
      {"empty body", kType, "", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto got = formFile(c.type, c.body, "image");
    // An ASSERT, because the lines below dereference c.filename and c.bytes; when both sides agree
    // and a file was found, the expected values exist too.
    ASSERT_EQ(got.has_value(), c.filename.has_value());
    // A refused case has nothing more to compare.
    if (!got) continue;
    EXPECT_EQ(got->filename, *c.filename);
    EXPECT_EQ(std::string(got->bytes), *c.bytes);
  }
}

// The overload that takes a Request finds the Content-Type among the headers and parses the
// request's body, so callers need not pass the two separately.
TEST(Multipart, ReadsTheRequestsOwnTypeAndBody) {
  Request r;
  r.headers.push_back({"Content-Type", kType});
  r.body = part("form-data; name=\"file\"; filename=\"menu.csv\"", "a,b") + "--XyZ--\r\n";
  auto got = formFile(r, "file");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->filename, "menu.csv");
  EXPECT_EQ(got->bytes, "a,b");
  // The form does hold a file, but under "file": the field name decides, not the mere presence of
  // an upload.
  EXPECT_FALSE(formFile(r, "image"));
}

}  // namespace
}  // namespace brimvex::http
