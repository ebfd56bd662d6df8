#include "upload/photo.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "base/files.h"
#include "formats/image/resize.h"
#include "http/multipart.h"

namespace brimvex::upload {

namespace {

// A body over the route's limit reaches the handler without its bytes, its length still announced.
bool tooLarge(const http::Request& r) {
  if (r.body.size() > kPhotoBody) return true;
  std::string length = r.header("Content-Length");
  return r.body.empty() && !length.empty() && length != "0";
}

}  // namespace

std::string Photo(const http::Request& r, int maxSide) {
  if (tooLarge(r)) throw base::UserError(ErrBadImage, "Ảnh quá lớn (tối đa 12 MB)");
  auto file = http::formFile(r, "image");
  if (!file) throw base::UserError(ErrBadImage, ErrBadImage.message);
  constexpr const char* kUnreadable = "Không đọc được ảnh (dùng JPG, PNG hoặc WebP)";
  // Only the formats the texts name: a GIF would be taken while the answer says it is not.
  if (!image::PhotoFormat(file->bytes)) throw base::UserError(ErrBadImage, kUnreadable);
  try {
    return image::resizeJPEGSide(file->bytes, maxSide);
  } catch (const image::ImageError&) {
    throw base::UserError(ErrBadImage, kUnreadable);
  }
}

std::string ImagesDir(const std::string& dataDir) { return dataDir + "/images"; }

std::string SavePhoto(const std::string& dataDir, const std::string& name, const std::string& jpeg) {
  std::string dir = ImagesDir(dataDir);
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    throw std::system_error(errno, std::generic_category(), "create " + dir);
  std::string path = dir + "/" + name;
  base::WriteFileAtomic(path, jpeg);
  return path;
}

}  // namespace brimvex::upload
