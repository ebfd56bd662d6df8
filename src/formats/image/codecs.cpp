#include "formats/image/codecs.h"

#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <png.h>
#include <stb_image.h>
#include <webp/decode.h>

#include "formats/image/budget.h"
#include "formats/image/resize.h"

namespace brimvex::image {

namespace {

// Bounds of one JPEG decode, so that a small hostile file cannot hold a thread or the memory for
// long. Cameras and phones write one scan; progressive encoders write about ten (libjpeg's own
// script 10, tuned scripts a few more), while every scan makes the decoder walk the whole picture
// again: a 14 KB file of 1,000 scans took seconds.
constexpr int kMaxScans = 100;
// A backstop for whatever else makes a decode slow; a 40-megapixel picture decodes in well under
// a second here.
constexpr std::chrono::seconds kMaxDecodeTime{3};
// libjpeg's own working memory: a progressive picture keeps all of its coefficients, 128 bytes per
// 8×8 block. This holds a progressive 40-megapixel picture with halved colour (4:2:0, as phones and
// editors write it); the decoded pixels come on top, bounded by kMaxPixels.
constexpr long kMaxJpegMemory = 128L << 20;
// Even a flat picture costs a bit or two per 8×8 block in a JPEG's coded data, and deflate (PNG),
// LZW (GIF) and WebP's coders give out at most a few thousand pixels per byte; a file with less
// than one byte for every 4,096 pixels of its canvas claims a picture it cannot hold (cut off, or
// made up), and is refused from its header before anything is allocated for it.
constexpr long long kMaxPixelsPerByte = 4096;

// What a decode of the format holds per pixel of its canvas, the pixels handed back included: the
// RGBA result; JPEG adds a progressive picture's coefficients (about 3 bytes a pixel with halved
// colour), GIF the decoder's canvas, background and history beside the copy handed back.
uint64_t bytesPerPixel(Format f) { return f == Format::GIF ? 13 : f == Format::JPEG ? 7 : 4; }

// The canvas of a picture about to be decoded, refused when it is out of bounds or larger than its
// bytes can hold.
void checkCanvas(Format f, Size s, size_t bytes) {
  long long pixels = (long long)s.width * (long long)s.height;
  if (s.width <= 0 || s.height <= 0 || s.width > kMaxSide || s.height > kMaxSide || pixels > kMaxPixels)
    throw ImageError("bad size");
  if (pixels / kMaxPixelsPerByte > (long long)bytes) {
    const char* name = f == Format::JPEG ? "jpeg" : f == Format::PNG ? "png" : f == Format::GIF ? "gif" : "webp";
    throw ImageError(std::string(name) + ": too little data for the picture's size");
  }
}

// libjpeg's own error handler ends the process: ours jumps back with the message instead.
struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void jpegAbort(j_common_ptr c, const char* why) {
  auto* e = reinterpret_cast<JpegError*>(c->err);
  std::snprintf(e->message, sizeof e->message, "%s", why);
  longjmp(e->jump, 1);
}

void jpegFail(j_common_ptr c) {
  auto* e = reinterpret_cast<JpegError*>(c->err);
  (*c->err->format_message)(c, e->message);
  longjmp(e->jump, 1);
}

// Called by libjpeg for every row group it reads or puts out, and so between any two scans.
struct JpegProgress {
  jpeg_progress_mgr mgr;
  std::chrono::steady_clock::time_point deadline;
};

void jpegProgress(j_common_ptr c) {
  auto* d = reinterpret_cast<j_decompress_ptr>(c);
  if (d->input_scan_number > kMaxScans) jpegAbort(c, "too many scans");
  auto* p = reinterpret_cast<JpegProgress*>(c->progress);
  if (std::chrono::steady_clock::now() > p->deadline) jpegAbort(c, "decoding took too long");
}

void jpegQuiet(j_common_ptr) {}

void jpegErrors(JpegError& e) {
  jpeg_std_error(&e.mgr);
  e.mgr.error_exit = jpegFail;
  e.mgr.output_message = jpegQuiet;
  e.message[0] = 0;
}

// Header only when out is null. Only trivially destructible locals live here, so the jump back
// skips nothing that needs cleaning up; out's buffer is owned by the caller.
bool jpegRead(std::string_view bytes, Size& size, Raster* out, JpegError& err) {
  jpeg_decompress_struct cinfo;
  std::memset(&cinfo, 0, sizeof cinfo);
  JpegProgress progress{};
  cinfo.err = &err.mgr;
  jpegErrors(err);
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  size.width = int(cinfo.image_width);
  size.height = int(cinfo.image_height);
  if (!out) {
    jpeg_destroy_decompress(&cinfo);
    return true;
  }
  // Past this, libjpeg stops with an error instead of allocating.
  cinfo.mem->max_memory_to_use = kMaxJpegMemory;
  progress.mgr.progress_monitor = jpegProgress;
  progress.deadline = std::chrono::steady_clock::now() + kMaxDecodeTime;
  cinfo.progress = &progress.mgr;
  bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&cinfo);
  int w = int(cinfo.output_width), h = int(cinfo.output_height), n = cinfo.output_components;
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || (n != 3 && n != 4)) {
    std::strcpy(err.message, "bad size");
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  out->width = w;
  out->height = h;
  out->rgba.assign(size_t(w) * size_t(h) * 4, 255);
  JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, JDIMENSION(w * n), 1);
  bool inverted = cinfo.saw_Adobe_marker;
  while (cinfo.output_scanline < cinfo.output_height) {
    int y = int(cinfo.output_scanline);
    jpeg_read_scanlines(&cinfo, row, 1);
    uint8_t* dst = out->rgba.data() + size_t(y) * size_t(w) * 4;
    const uint8_t* src = row[0];
    for (int x = 0; x < w; ++x, dst += 4, src += n) {
      if (n == 3) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
      } else {
        // Adobe files store CMYK inverted.
        int c = src[0], m = src[1], yy = src[2], k = src[3];
        if (!inverted) c = 255 - c, m = 255 - m, yy = 255 - yy, k = 255 - k;
        dst[0] = uint8_t(c * k / 255);
        dst[1] = uint8_t(m * k / 255);
        dst[2] = uint8_t(yy * k / 255);
      }
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

bool jpegWrite(const uint8_t* rgb, int w, int h, int quality, unsigned char** buf, unsigned long* len,
               JpegError& err) {
  jpeg_compress_struct cinfo;
  std::memset(&cinfo, 0, sizeof cinfo);
  cinfo.err = &err.mgr;
  jpegErrors(err);
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, buf, len);
  cinfo.image_width = JDIMENSION(w);
  cinfo.image_height = JDIMENSION(h);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb + size_t(cinfo.next_scanline) * size_t(w) * 3);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

std::string pngMessage(const png_image& img) {
  return std::string("png: ") + (img.message[0] ? img.message : "unreadable");
}

}  // namespace

Format Sniff(std::string_view b) {
  auto starts = [&](std::string_view magic) { return b.size() >= magic.size() && b.substr(0, magic.size()) == magic; };
  if (starts("\xFF\xD8\xFF")) return Format::JPEG;
  if (starts("\x89PNG\r\n\x1A\n")) return Format::PNG;
  if (starts("GIF87a") || starts("GIF89a")) return Format::GIF;
  if (b.size() >= 12 && b.substr(0, 4) == "RIFF" && b.substr(8, 4) == "WEBP") return Format::WebP;
  return Format::Unknown;
}

Size ReadHeader(Format f, std::string_view bytes) {
  Size size;
  switch (f) {
    case Format::JPEG: {
      JpegError err;
      if (!jpegRead(bytes, size, nullptr, err)) throw ImageError(std::string("jpeg: ") + err.message);
      return size;
    }
    case Format::PNG: {
      png_image img;
      std::memset(&img, 0, sizeof img);
      img.version = PNG_IMAGE_VERSION;
      if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) throw ImageError(pngMessage(img));
      size = Size{int(img.width), int(img.height)};
      png_image_free(&img);
      return size;
    }
    case Format::GIF: {
      int n = 0;
      if (!stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), int(bytes.size()), &size.width,
                                 &size.height, &n)) {
        throw ImageError(std::string("gif: ") + stbi_failure_reason());
      }
      return size;
    }
    case Format::WebP:
      if (!WebPGetInfo(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &size.width, &size.height)) {
        throw ImageError("webp: bad header");
      }
      return size;
    case Format::Unknown:
      break;
  }
  throw ImageError("image: unknown format");
}

Raster Decode(Format f, std::string_view bytes) {
  Size canvas = ReadHeader(f, bytes);
  checkCanvas(f, canvas, bytes.size());
  DecodeRoom room(uint64_t(canvas.width) * uint64_t(canvas.height) * bytesPerPixel(f));
  Raster r;
  switch (f) {
    case Format::JPEG: {
      JpegError err;
      Size size;
      if (!jpegRead(bytes, size, &r, err)) throw ImageError(std::string("jpeg: ") + err.message);
      return r;
    }
    case Format::PNG: {
      png_image img;
      std::memset(&img, 0, sizeof img);
      img.version = PNG_IMAGE_VERSION;
      if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) throw ImageError(pngMessage(img));
      if (img.width == 0 || img.height == 0 || img.width > unsigned(kMaxSide) || img.height > unsigned(kMaxSide)) {
        png_image_free(&img);
        throw ImageError("bad size");
      }
      img.format = PNG_FORMAT_RGBA;
      r.width = int(img.width);
      r.height = int(img.height);
      r.rgba.resize(PNG_IMAGE_SIZE(img));
      if (!png_image_finish_read(&img, nullptr, r.rgba.data(), 0, nullptr)) {
        std::string msg = pngMessage(img);
        png_image_free(&img);
        throw ImageError(msg);
      }
      return r;
    }
    case Format::GIF: {
      int w = 0, h = 0, n = 0;
      stbi_uc* px = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), int(bytes.size()), &w, &h,
                                          &n, 4);
      if (!px) throw ImageError(std::string("gif: ") + stbi_failure_reason());
      r.width = w;
      r.height = h;
      r.rgba.assign(px, px + size_t(w) * size_t(h) * 4);
      stbi_image_free(px);
      return r;
    }
    case Format::WebP: {
      int w = 0, h = 0;
      const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
      if (!WebPGetInfo(data, bytes.size(), &w, &h)) throw ImageError("webp: bad header");
      if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) throw ImageError("bad size");
      r.width = w;
      r.height = h;
      r.rgba.resize(size_t(w) * size_t(h) * 4);
      if (!WebPDecodeRGBAInto(data, bytes.size(), r.rgba.data(), r.rgba.size(), w * 4)) {
        throw ImageError("webp: cannot decode");
      }
      return r;
    }
    case Format::Unknown:
      break;
  }
  throw ImageError("image: unknown format");
}

std::string EncodeJPEG(const uint8_t* rgb, int width, int height, int quality) {
  unsigned char* buf = nullptr;
  unsigned long len = 0;
  JpegError err;
  bool ok = jpegWrite(rgb, width, height, quality, &buf, &len, err);
  std::string out;
  if (ok && buf) out.assign(reinterpret_cast<const char*>(buf), len);
  std::free(buf);
  if (!ok) throw ImageError(std::string("jpeg: ") + err.message);
  return out;
}

}  // namespace brimvex::image
