#pragma once
// ESC/POS jobs of receipt and label printers. Printers never receive text: every paper is a grey
// image sent as GS v 0 raster bands.
#include <cstdint>
#include <string>
#include <vector>

#include "formats/receipt/image.h"

namespace brimvex::escpos {

// The raster commands of the image: a pixel is black when its grey is below the threshold (0 means
// 128), decided on a Floyd–Steinberg working copy when dither is on. Rows of ceil(w/8) bytes,
// leftmost pixel in the high bit, 1 black; bands of at most 256 rows, each with the header
// 1D 76 30 00 xL xH yL yH. An image without pixels gives no bytes.
std::string Raster(const receipt::Gray& img, uint8_t threshold = 0, bool dither = false);

// A whole receipt job: ESC @, the raster, ESC d 3 (feed three lines), GS V 66 0 (feed and cut).
std::string Job(const receipt::Gray& img, uint8_t threshold = 0, bool dither = false);

// A job for an ESC/POS label printer: ESC @, then each label's raster (threshold 128, no dither)
// followed by GS FF (feed to the next label); no cut.
std::string LabelJob(const std::vector<receipt::Gray>& labels);

}  // namespace brimvex::escpos
