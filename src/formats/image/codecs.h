#pragma once
// Decoders and the JPEG encoder behind resizeJPEGSide; the libraries' headers stay in codecs.cpp.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brimvex::image {

enum class Format { Unknown, JPEG, PNG, GIF, WebP };

// The format told by the first bytes.
Format Sniff(std::string_view bytes);

struct Size {
  int width = 0;
  int height = 0;
};

// 8-bit RGBA pixels, rows without padding.
struct Raster {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

// Reads only the header; throws ImageError with the decoder's message when it is not readable.
Size ReadHeader(Format f, std::string_view bytes);
// Decodes the whole picture (GIF: the first frame) within the decode budget, after refusing from
// its header a canvas out of bounds or too large for the file's size; throws ImageError.
Raster Decode(Format f, std::string_view bytes);
// Encodes 8-bit RGB pixels as a baseline JPEG of the given quality; throws ImageError.
std::string EncodeJPEG(const uint8_t* rgb, int width, int height, int quality);

}  // namespace brimvex::image
