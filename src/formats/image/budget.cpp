/*
 * Keeps one process-wide count of bytes under a mutex: constructing a DecodeRoom waits and adds,
 * destroying it subtracts and wakes the waiters.
 */
#include "formats/image/budget.h"

#include <condition_variable>
#include <mutex>

#include "formats/image/resize.h"

namespace brimvex::image {

namespace {

std::mutex mu;
std::condition_variable freed;
uint64_t used = 0;

}  // namespace

DecodeRoom::DecodeRoom(uint64_t bytes, std::chrono::milliseconds wait) : bytes_(bytes) {
  if (bytes > kDecodeBudget) throw ImageError("image: too large to decode");
  std::unique_lock lock(mu);
  // Subtracting cannot wrap, as the count never exceeds the budget.
  if (!freed.wait_for(lock, wait, [&] { return kDecodeBudget - used >= bytes; }))
    throw ImageError("image: busy decoding other pictures");
  used += bytes;
}

DecodeRoom::~DecodeRoom() {
  {
    std::lock_guard lock(mu);
    used -= bytes_;
  }
  // Waiters need different amounts, so all must check again.
  freed.notify_all();
}

uint64_t DecodeRoom::InUse() {
  std::lock_guard lock(mu);
  return used;
}

}  // namespace brimvex::image
