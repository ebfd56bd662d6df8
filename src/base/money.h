#pragma once
// Money is whole đồng in int64_t.
#include <cstdint>
#include <string>

namespace brimvex::base {

// 1234567 -> "1.234.567"; -45000 -> "-45.000"; no currency sign.
std::string fmtVND(int64_t amount);

}  // namespace brimvex::base
