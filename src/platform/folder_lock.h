#pragma once
// The exclusive hold of one server on its data folder, so that two servers never share a database.
#include <memory>
#include <string>

namespace brimvex::platform {

class FolderLock {
 public:
  // Takes the lock file "brimvex.lock" in the folder (mode 0600) and writes this process id in
  // it. Throws std::runtime_error naming the folder and the holder's process id when another
  // process holds it. The lock ends with the object or the process.
  static std::unique_ptr<FolderLock> Take(const std::string& dir);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Why the process id could not be written (a full disk), empty when it was. The lock holds
  // either way; only a second server's message then names no process.
  const std::string& pidProblem() const { return pidProblem_; }

 private:
  FolderLock(int fd, std::string pidProblem) : fd_(fd), pidProblem_(std::move(pidProblem)) {}
  int fd_;
  std::string pidProblem_;
};

}  // namespace brimvex::platform
