#pragma once
// The EXIF orientation a camera records instead of turning the pixels: phones store a portrait
// photo sideways with tag 6, and the picture must be turned before it is shown anywhere else.
#include <cstdint>
#include <string_view>
#include <vector>

namespace brimvex::image {

// The orientation tag (1..8) of a JPEG's EXIF block; 1 (as stored) when there is none or it cannot
// be read. Only the markers before the image data are walked, each within its own length.
int JPEGOrientation(std::string_view bytes);

// RGB pixels of width x height turned and mirrored as the orientation asks; width and height are
// swapped for the orientations 5 to 8. Orientation 1, or a value outside 1..8, leaves them as they are.
void Orient(std::vector<uint8_t>& rgb, int& width, int& height, int orientation);

}  // namespace brimvex::image
