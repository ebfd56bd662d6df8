#pragma once
// a × b / c without a wider integer type of the compiler: the product is held in two 64-bit halves,
// so pro-rata shares of amounts in the billions never overflow on any compiler.
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace brimvex::tax {

// a × b / c truncated toward zero. Throws std::domain_error when c is 0 and std::overflow_error when
// the quotient does not fit 64 bits.
inline int64_t mulDiv(int64_t a, int64_t b, int64_t c) {
  if (c == 0) throw std::domain_error("tax: division by zero");
  bool negative = (a < 0) != (b < 0);
  if (c < 0) negative = !negative;
  auto magnitude = [](int64_t v) { return v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v); };
  uint64_t ua = magnitude(a), ub = magnitude(b), uc = magnitude(c);

  constexpr uint64_t kLow = 0xFFFFFFFFu;
  uint64_t aLo = ua & kLow, aHi = ua >> 32, bLo = ub & kLow, bHi = ub >> 32;
  uint64_t p0 = aLo * bLo, p1 = aLo * bHi, p2 = aHi * bLo, p3 = aHi * bHi;
  uint64_t mid = (p0 >> 32) + (p1 & kLow) + (p2 & kLow);
  uint64_t lo = (p0 & kLow) | (mid << 32);
  uint64_t hi = p3 + (p1 >> 32) + (p2 >> 32) + (mid >> 32);

  // Long division of hi:lo by uc, one bit at a time; the remainder stays below uc.
  uint64_t qHi = 0, qLo = 0, rem = 0;
  for (int i = 127; i >= 0; --i) {
    uint64_t bit = i >= 64 ? (hi >> (i - 64)) & 1 : (lo >> i) & 1;
    bool carry = rem >> 63;
    rem = (rem << 1) | bit;
    if (carry || rem >= uc) {
      rem -= uc;
      if (i >= 64) qHi |= uint64_t(1) << (i - 64);
      else qLo |= uint64_t(1) << i;
    }
  }
  uint64_t limit = uint64_t(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0);
  if (qHi != 0 || qLo > limit) throw std::overflow_error("tax: share out of range");
  return negative ? int64_t(uint64_t(0) - qLo) : int64_t(qLo);
}

// amount × bp / 10000 rounded half up, for amount ≥ 0 and bp ≥ 0, without forming the whole product.
inline int64_t halfUpBP(int64_t amount, int64_t bp) {
  return amount / 10000 * bp + ((amount % 10000) * bp + 5000) / 10000;
}

}  // namespace brimvex::tax
