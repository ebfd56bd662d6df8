#pragma once
// The process log file, rotated by size: path, path.1 (newest old file) … path.<keep> (oldest).
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace brimvex::base {

class RotatingLog {
 public:
  ~RotatingLog();
  RotatingLog(const RotatingLog&) = delete;
  RotatingLog& operator=(const RotatingLog&) = delete;

  // Appends the bytes whole, rotating first when they would push a non-empty file past the limit;
  // returns the count written; throws std::system_error (nothing written when the rotation or open fails).
  // A write that fails partway (a full disk) is cut back to where it began, so no line is torn.
  size_t Write(std::string_view bytes);
  // Closes the file; the next Write rotates and opens a fresh file. Throws std::system_error on a close error.
  void Close();
  // Path of the current log file.
  const std::string& Path() const { return path_; }

 private:
  friend std::unique_ptr<RotatingLog> openRotating(const std::string& path, int64_t max, int keep);
  RotatingLog(std::string path, int64_t max, int keep);
  void open();
  void rotate();
  // Writes all of the bytes at the end of the file; on failure cuts back what went out and throws.
  void append(std::string_view bytes);

  std::mutex mu_;
  std::string path_;
  int64_t max_;
  int keep_;
  int fd_ = -1;
  int64_t size_ = 0;
  // True only after Close() shut an open file; a file lost through a failed open is reopened without rotating.
  bool closed_ = false;
};

// Creates the file's folder with its parents (mode 0700) and opens path for appending (mode 0600);
// max is the size limit in bytes, keep the number of old files. Throws std::system_error.
std::unique_ptr<RotatingLog> openRotating(const std::string& path, int64_t max, int keep);

}  // namespace brimvex::base
