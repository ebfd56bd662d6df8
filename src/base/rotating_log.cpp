/*
 * Appends log bytes to one file and shifts it into numbered old files when a write would pass the
 * size limit. Write holds the mutex while it calls rotate, open and append, which take no lock
 * themselves. A negative fd_ means that no file is open, and closed_ then decides whether the next
 * Write rotates first or just reopens.
 */
#include "base/rotating_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace brimvex::base {

namespace {

[[noreturn]] void Fail(int err, const std::string& what) {
  throw std::system_error(err, std::generic_category(), what);
}

std::string oldName(const std::string& path, int n) { return path + "." + std::to_string(n); }

// mkdir -p with mode 0700 for the folders it creates; existing folders keep their mode.
void makeFolders(const std::string& dir) {
  if (dir.empty()) return;
  // Stops at each slash after the first character and at the end: "/var/log" makes "/var", then
  // "/var/log".
  for (size_t pos = 1; pos <= dir.size(); ++pos) {
    if (pos != dir.size() && dir[pos] != '/') continue;
    std::string part = dir.substr(0, pos);
    if (::mkdir(part.c_str(), 0700) == 0) continue;
    int err = errno;
    struct stat st;
    if (err == EEXIST && ::stat(part.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    Fail(err == EEXIST ? ENOTDIR : err, "mkdir " + part);
  }
}

}  // namespace

RotatingLog::RotatingLog(std::string path, int64_t max, int keep)
    : path_(std::move(path)), max_(max), keep_(keep) {}

RotatingLog::~RotatingLog() {
  if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<RotatingLog> openRotating(const std::string& path, int64_t max, int keep) {
  size_t slash = path.find_last_of('/');
  if (slash != std::string::npos) makeFolders(path.substr(0, slash));
  std::unique_ptr<RotatingLog> log(new RotatingLog(path, max, keep));
  log->open();
  return log;
}

void RotatingLog::open() {
  int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) Fail(errno, "open " + path_);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    // close may change errno, so the cause is saved first.
    int err = errno;
    ::close(fd);
    Fail(err, "stat " + path_);
  }
  fd_ = fd;
  size_ = st.st_size;
  closed_ = false;
}

void RotatingLog::rotate() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  // From here until open() succeeds the file counts as lost, not closed: a failed step must not
  // make every later write shift the old files again.
  closed_ = false;
  std::remove(oldName(path_, keep_).c_str());
  // Goes from the oldest down so that no rename overwrites a file still to be moved: with keep_ 3,
  // .2 becomes .3 and then .1 becomes .2.
  for (int n = keep_ - 1; n >= 1; --n) std::rename(oldName(path_, n).c_str(), oldName(path_, n + 1).c_str());
  // A missing current file is accepted, as there is nothing to shift and open() creates a new one.
  if (std::rename(path_.c_str(), oldName(path_, 1).c_str()) != 0 && errno != ENOENT) {
    Fail(errno, "rotate " + path_);
  }
  open();
}

void RotatingLog::append(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      // size_ still holds the length from before this write, so cutting back to it removes just
      // the partial bytes.
      if (done > 0 && ::ftruncate(fd_, size_) != 0) size_ += int64_t(done);  // the torn part stays
      Fail(err, "write " + path_);
    }
    done += size_t(n);
  }
  size_ += int64_t(done);
}

size_t RotatingLog::Write(std::string_view bytes) {
  std::lock_guard lock(mu_);
  if (fd_ < 0) {
    if (closed_) {
      rotate();
    } else {
      open();
    }
  }
  // The size_ > 0 test lets a piece larger than max_ go whole into an empty file instead of
  // rotating an empty one away.
  if (size_ > 0 && size_ + int64_t(bytes.size()) > max_) rotate();
  append(bytes);
  return bytes.size();
}

void RotatingLog::Close() {
  std::lock_guard lock(mu_);
  if (fd_ < 0) return;
  int rc = ::close(fd_);
  int err = errno;
  // Cleared before a possible throw, so that neither the destructor nor a second Close closes the
  // same descriptor again.
  fd_ = -1;
  closed_ = true;
  if (rc != 0) Fail(err, "close " + path_);
}

}  // namespace brimvex::base
