#pragma once
// The picture normaliser shared by every photo upload: any common picture in, a JPEG on a white
// ground out, its longer side limited.
#include <stdexcept>
#include <string>
#include <string_view>

namespace brimvex::image {

// A picture that cannot be taken: unknown or broken format, or sides out of bounds ("bad size").
// The HTTP side answers it as bad_image.
class ImageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Largest side accepted and the largest number of pixels ever decoded.
inline constexpr int kMaxSide = 12000;
inline constexpr long long kMaxPixels = 40'000'000;

// JPEG, PNG, GIF (first frame) or WebP bytes -> JPEG bytes (quality 85) on opaque white, the longer
// side at most maxSide (Catmull-Rom), the other side in proportion and at least 1 pixel. A JPEG
// comes out turned as its EXIF orientation says, the way the camera showed it.
// The header is checked before anything is decoded. Throws ImageError.
std::string resizeJPEGSide(std::string_view bytes, int maxSide);

// True when the bytes begin as a JPEG, a PNG or a WebP does: the formats a photo upload takes.
bool PhotoFormat(std::string_view bytes);

}  // namespace brimvex::image
