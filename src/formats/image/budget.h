#pragma once
// The memory all picture decodes together may hold: a decode waits for its room before it
// allocates, so any number of pictures in flight stay within one fixed budget.
#include <chrono>
#include <cstdint>

namespace brimvex::image {

inline constexpr uint64_t kDecodeBudget = uint64_t(640) << 20;

// Room for one decode, held while it lives. Waits up to `wait` for the room; throws ImageError when
// it does not come, or when `bytes` is more than the whole budget.
class DecodeRoom {
 public:
  explicit DecodeRoom(uint64_t bytes, std::chrono::milliseconds wait = std::chrono::seconds(30));
  ~DecodeRoom();
  DecodeRoom(const DecodeRoom&) = delete;
  DecodeRoom& operator=(const DecodeRoom&) = delete;

  // Bytes held by every decode now.
  static uint64_t InUse();

 private:
  uint64_t bytes_;
};

}  // namespace brimvex::image
