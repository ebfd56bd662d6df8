// QR matrix from libqrencode, written as PNG with libpng; both stay inside this file.
#include <png.h>
#include <qrencode.h>

#include <algorithm>
#include <csetjmp>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/vietqr/vietqr.h"

namespace brimvex::vietqr {
namespace {

constexpr int kQuiet = 4;  // quiet-zone width in modules, as scanners expect

// The io pointer is the std::string that writeGrey passes to png_set_write_fn.
void appendBytes(png_structp png, png_bytep data, png_size_t n) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}
// A string needs no flushing, but the callback must be given: for a null one libpng falls back to
// its default, which treats the io pointer as a FILE.
void noFlush(png_structp) {}

// Writes the 8-bit grey rows; false when libpng reports an error. Only plain data lives across
// the setjmp so the longjmp skips no destructor.
bool writeGrey(std::vector<png_bytep>& rows, int width, int height, std::string* out) {
  // With no error handlers given, libpng reports errors by a longjmp to the buffer set below.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Reached a second time, with a nonzero value, when a later libpng call fails. png and info are
  // not changed after this point, so they can still be used to free the structures. The output may
  // then hold part of an image, and both callers throw instead of returning it.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, appendBytes, noFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_GRAY,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

using QRPtr = std::unique_ptr<QRcode, decltype(&QRcode_free)>;

// Version 0 lets the library pick the smallest version that holds the text at error correction
// level M. The length is passed, so the text needs no terminating zero. The unique_ptr frees the
// code also when a caller throws.
QRPtr encode(std::string_view text) {
  QRPtr qr(QRcode_encodeData(static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()), 0,
                             QR_ECLEVEL_M),
           &QRcode_free);
  if (!qr) throw base::Error(ErrQRImage, "vietqr: text cannot be encoded as a QR code");
  return qr;
}

}  // namespace

QRMatrix QRModules(std::string_view text) {
  QRPtr qr = encode(text);
  QRMatrix m;
  m.width = qr->width;
  m.dark.resize(static_cast<size_t>(qr->width) * qr->width);
  // Only the lowest bit of a libqrencode module tells dark from light; the others carry
  // information about the symbol's structure.
  for (size_t i = 0; i < m.dark.size(); ++i) m.dark[i] = qr->data[i] & 1;
  return m;
}

std::string GreyPNG(int width, int height, const std::vector<uint8_t>& pixels) {
  // The signs are checked first, because a negative size would turn into a huge number in the
  // cast. Bad arguments raise invalid_argument, while a failed encoding raises base::Error.
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * height)
    throw std::invalid_argument("vietqr: grey image size does not match its pixels");
  std::vector<uint8_t> copy = pixels;  // libpng takes writable rows
  std::vector<png_bytep> rows(height);
  // The rows point into copy, which must not be resized until the image is written.
  for (int y = 0; y < height; ++y) rows[y] = &copy[static_cast<size_t>(y) * width];
  std::string out;
  if (!writeGrey(rows, width, height, &out)) throw base::Error(ErrQRImage, "vietqr: png encoding failed");
  return out;
}

std::string QRPNG(std::string_view text, int size) {
  // 21 modules is the width of the smallest QR code without its quiet zone. With the zone it needs
  // 29, so sizes from 21 to 28 pass here and end at the scale check below.
  if (size < 21 || size > 4096) throw std::invalid_argument("vietqr: image size out of range");
  QRPtr qr = encode(text);

  const int modules = qr->width + 2 * kQuiet;
  const int scale = size / modules;  // whole pixels per module keep the edges sharp
  if (scale < 1) throw base::Error(ErrQRImage, "vietqr: QR code does not fit the image size");
  // Centres the code. For size 300 and 33 modules, modules is 41, scale 7 and the drawn width 287;
  // half of the 13 spare pixels, 6, plus a quiet zone of 28 gives offset 34.
  const int offset = (size - modules * scale) / 2 + kQuiet * scale;

  // Everything starts white, so the quiet zone and the light modules need no drawing.
  std::vector<png_byte> pixels(static_cast<size_t>(size) * size, 255);
  for (int y = 0; y < qr->width; ++y)
    for (int x = 0; x < qr->width; ++x) {
      if (!(qr->data[y * qr->width + x] & 1)) continue;
      for (int dy = 0; dy < scale; ++dy) {
        // Points to the left edge of the module in one pixel row; scale such rows make a square.
        png_byte* row = &pixels[static_cast<size_t>(offset + y * scale + dy) * size + offset + x * scale];
        std::fill(row, row + scale, png_byte{0});
      }
    }
  std::vector<png_bytep> rows(size);
  for (int y = 0; y < size; ++y) rows[y] = &pixels[static_cast<size_t>(y) * size];

  std::string out;
  if (!writeGrey(rows, size, size, &out)) throw base::Error(ErrQRImage, "vietqr: png encoding failed");
  return out;
}

}  // namespace brimvex::vietqr
