#pragma once
// The watchdogs' view of the machine, read by handlers that must hold back while the machine is in
// trouble (photo uploads stop when the disk is nearly full). The watchdogs fill it in.
#include <mutex>
#include <string>

#include "base/errors.h"

namespace brimvex::diag {

// Uploads wait while free space is critical, so that the till keeps room for its sales.
inline constexpr base::ErrorKind ErrUploadsPaused{
    "disk nearly full: uploads paused", 507, "disk_full",
    "Ổ đĩa máy bán hàng gần đầy — tạm dừng tải ảnh. Dọn bớt file trên máy rồi thử lại."};

class sysState {
 public:
  // The disk watchdog's free-space level: "unknown" until its first round, then e.g. "ok",
  // "low" or "critical".
  std::string diskLevel() const {
    std::lock_guard lock(mu_);
    return disk_;
  }
  void setDiskLevel(std::string level) {
    std::lock_guard lock(mu_);
    disk_ = std::move(level);
  }
  bool diskCritical() const {
    std::lock_guard lock(mu_);
    return disk_ == "critical";
  }
  // Throws ErrUploadsPaused while the disk is critical.
  void requireRoomForUpload() const {
    if (diskCritical()) throw base::Error(ErrUploadsPaused);
  }

 private:
  mutable std::mutex mu_;
  std::string disk_ = "unknown";
};

}  // namespace brimvex::diag
