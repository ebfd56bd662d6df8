#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace brimvex::platform {
namespace {

std::string readHolder(int fd) {
  char buf[32] = {};
  ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
  std::string pid = n > 0 ? std::string(buf, size_t(n)) : "";
  while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
  return pid.empty() ? "unknown" : pid;
}

}  // namespace

std::unique_ptr<FolderLock> FolderLock::Take(const std::string& dir) {
  std::string path = dir + "/brimvex.lock";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("data folder " + dir + ": cannot open " + path + ": " + std::strerror(errno));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    std::string holder = err == EWOULDBLOCK ? readHolder(fd) : "";
    ::close(fd);
    if (err == EWOULDBLOCK)
      throw std::runtime_error("data folder " + dir + " is in use by another BrimVEX server (process " + holder +
                               "); stop that server first, or start this one with another -data folder");
    throw std::runtime_error("data folder " + dir + ": cannot lock " + path + ": " + std::strerror(err));
  }
  // Written over the old text at a fixed width (the reader trims the blanks), so it needs no new
  // room on the disk once the file exists: a full disk must not keep the till from starting.
  std::string pid = std::to_string(::getpid());
  pid.resize(20, ' ');
  pid += '\n';
  std::string problem;
  if (::pwrite(fd, pid.data(), pid.size(), 0) != ssize_t(pid.size())) {
    problem = "cannot write " + path + ": " + std::strerror(errno);
    // An emptied file names no holder, which beats naming a process that is long gone.
    if (::ftruncate(fd, 0) != 0) problem += " (it may still name an earlier process)";
  } else if (::ftruncate(fd, off_t(pid.size())) != 0) {
    problem = "cannot trim " + path + ": " + std::strerror(errno);
  }
  return std::unique_ptr<FolderLock>(new FolderLock(fd, problem));
}

FolderLock::~FolderLock() { ::close(fd_); }

}  // namespace brimvex::platform
