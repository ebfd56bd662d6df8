#pragma once
// The one reader of photo uploads (bottles, menu items, cash entries, the shop logo): one body limit,
// one set of refusals, the picture normalised to a small JPEG and kept in the images folder.
#include <cstdint>
#include <string>

#include "base/errors.h"
#include "http/http.h"
#include "http/route.h"

namespace brimvex::upload {

// The largest photo upload, the route's max_body: 12 MiB, which the texts call 12 MB.
inline constexpr uint64_t kPhotoBody = 12 * http::kMiB;

// Every refusal of a photo upload is 400 "bad_image"; the message says which.
inline constexpr base::ErrorKind ErrBadImage{"bad image", 400, "bad_image", "Chọn ảnh (JPG, PNG, WebP, tối đa 12 MB)"};

// The form file `image` of r as a JPEG whose longer side is at most maxSide. Throws
// UserError(ErrBadImage): a body over kPhotoBody (also one the frame dropped for its size) "Ảnh quá
// lớn (tối đa 12 MB)", no readable file "Chọn ảnh (JPG, PNG, WebP, tối đa 12 MB)", a picture that
// does not decode "Không đọc được ảnh (dùng JPG, PNG hoặc WebP)".
std::string Photo(const http::Request& r, int maxSide);

// The images folder of a data folder.
std::string ImagesDir(const std::string& dataDir);
// Writes jpeg under name in the images folder (created 0700 when missing) and returns its path;
// throws std::system_error.
std::string SavePhoto(const std::string& dataDir, const std::string& name, const std::string& jpeg);

}  // namespace brimvex::upload
