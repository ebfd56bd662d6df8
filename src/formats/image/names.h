#pragma once
// Stored photo file names. Only names of this shape are ever served or removed, which also keeps
// every path inside the images folder.
#include <cstdint>
#include <string>
#include <string_view>

namespace brimvex::image {

// "<kind>-<id>-<8 lower-case hex digits from 4 secure random bytes>.jpg"; new on every upload.
std::string NewPhotoName(std::string_view kind, int64_t id);
std::string NewItemPhotoName(int64_t itemID);

// True when the name matches ^<kind>-\d+-[0-9a-f]{8}\.jpg$ ("cash", "stockin" …).
bool PhotoNameOf(std::string_view kind, std::string_view name);

// True when the name matches ^(item|bottle)-\d+-[0-9a-f]{8}\.jpg$.
bool ValidPhotoName(std::string_view name);

}  // namespace brimvex::image
