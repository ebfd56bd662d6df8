#include "formats/image/resize.h"

#include <algorithm>
#include <vector>

#include <stb_image_resize.h>

#include "formats/image/codecs.h"
#include "formats/image/orientation.h"

namespace brimvex::image {

namespace {

constexpr int kQuality = 85;

bool sizeOK(int w, int h) {
  return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && (long long)w * (long long)h <= kMaxPixels;
}

// The larger side becomes `side`, the other in proportion (truncating), never below 1 pixel.
Size target(int w, int h, int side) {
  if (w <= side && h <= side) return Size{w, h};
  if (w >= h) return Size{side, std::max(1, int((long long)h * side / w))};
  return Size{std::max(1, int((long long)w * side / h)), side};
}

}  // namespace

std::string resizeJPEGSide(std::string_view bytes, int maxSide) {
  if (maxSide <= 0) throw ImageError("bad size");
  Format f = Sniff(bytes);
  if (f == Format::Unknown) throw ImageError("image: unknown format");
  // The header decides before any pixel is decoded, so the decoders never see a giant picture.
  Size head = ReadHeader(f, bytes);
  if (!sizeOK(head.width, head.height)) throw ImageError("bad size");
  Raster src = Decode(f, bytes);
  if (!sizeOK(src.width, src.height)) throw ImageError("bad size");

  // Composite over opaque white first: transparent parts turn white, and the scaling works on RGB.
  // Done in place (3 bytes written behind every 4 read) to keep the peak memory of big pictures down.
  size_t pixels = size_t(src.width) * size_t(src.height);
  std::vector<uint8_t>& rgb = src.rgba;
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t r = rgb[i * 4], g = rgb[i * 4 + 1], b = rgb[i * 4 + 2];
    const unsigned a = rgb[i * 4 + 3];
    auto over = [a](unsigned c) { return uint8_t((c * a + 255u * (255u - a) + 127u) / 255u); };
    rgb[i * 3] = over(r);
    rgb[i * 3 + 1] = over(g);
    rgb[i * 3 + 2] = over(b);
  }
  rgb.resize(pixels * 3);

  // The limit is symmetric, so scaling the stored picture and then turning it as the camera
  // recorded gives the same picture as turning first, without a second full-size copy.
  Size to = target(src.width, src.height, maxSide);
  std::vector<uint8_t> out;
  if (to.width == src.width && to.height == src.height) {
    out = std::move(rgb);
  } else {
    out.resize(size_t(to.width) * size_t(to.height) * 3);
    if (!stbir_resize_uint8_generic(rgb.data(), src.width, src.height, 0, out.data(), to.width, to.height, 0, 3,
                                    STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_CATMULLROM,
                                    STBIR_COLORSPACE_SRGB, nullptr)) {
      throw ImageError("image: resize failed");
    }
  }
  if (f == Format::JPEG) Orient(out, to.width, to.height, JPEGOrientation(bytes));
  return EncodeJPEG(out.data(), to.width, to.height, kQuality);
}

bool PhotoFormat(std::string_view bytes) {
  Format f = Sniff(bytes);
  return f == Format::JPEG || f == Format::PNG || f == Format::WebP;
}

}  // namespace brimvex::image
