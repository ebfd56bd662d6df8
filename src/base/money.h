#pragma once
// Money is whole đồng in int64_t.
#include <cstdint>
#include <string>

namespace brimvex::base {

// The largest amount a request may name: far above any bill, and far enough below the int64_t limit
// that sums and products of such amounts never overflow.
inline constexpr int64_t kMaxAmount = 1'000'000'000'000;

// 1234567 -> "1.234.567"; -45000 -> "-45.000"; no currency sign.
std::string fmtVND(int64_t amount);

}  // namespace brimvex::base
