/*
 * Replaces a file by writing a temporary beside it, syncing that and renaming it into place, and
 * reads a file back whole. Failures are thrown from errno, so cleanup must not disturb it.
 */
#include "base/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

namespace brimvex::base {

namespace {
[[noreturn]] void Fail(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}
}  // namespace

void WriteFileAtomic(const std::string& path, std::string_view data) {
  std::string tmp = path + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) Fail("create " + tmp);
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // close and unlink may overwrite errno, which Fail reads.
      int e = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      errno = e;
      Fail("write " + tmp);
    }
    // write may take fewer bytes than asked; the next round resumes after them.
    done += size_t(n);
  }
  // Synced before the rename, so the final name never replaces good content with unsynced bytes.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    errno = e;
    Fail("sync " + tmp);
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    errno = e;
    Fail("rename " + tmp);
  }
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("open " + path);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace brimvex::base
