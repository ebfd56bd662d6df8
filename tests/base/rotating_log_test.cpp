#include "base/rotating_log.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "base/files.h"
#include "testkit/testkit.h"

namespace brimvex::base {
namespace {

namespace fs = std::filesystem;
using testkit::TempDir;

std::string Read(const std::string& path) { return base::ReadFile(path); }

// Writes old files and a current file so the folder looks like a log that has rotated before.
void Seed(const std::string& path, const std::string& current, int old) {
  for (int n = 1; n <= old; ++n) std::ofstream(path + "." + std::to_string(n)) << "old" << n;
  std::ofstream(path) << current;
}

TEST(RotatingLog, OpenCreatesPrivateFoldersAndFile) {
  TempDir dir;
  std::string path = dir.file("data/logs/brimvex.log");
  auto log = openRotating(path, 100, 5);
  EXPECT_EQ(log->Write("hello\n"), 6u);
  struct stat st;
  ASSERT_EQ(::stat(dir.file("data").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(dir.file("data/logs").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Read(path), "hello\n");
}

TEST(RotatingLog, OpenFailsWhenTheFolderIsAFile) {
  TempDir dir;
  std::ofstream(dir.file("logs")) << "x";
  EXPECT_THROW(openRotating(dir.file("logs/brimvex.log"), 100, 5), std::system_error);
}

TEST(RotatingLog, KeepsFiveOldFilesNewestFirstAndNoSixth) {
  TempDir dir;
  std::string path = dir.file("logs/brimvex.log");
  auto log = openRotating(path, 20, 5);
  // Ten-byte lines, two per file: each third line starts a new file.
  for (int i = 0; i < 30; ++i) log->Write(std::string("line ") + char('A' + i % 26) + std::to_string(i % 10) + "..\n");
  for (int n = 1; n <= 5; ++n) {
    std::string old = path + "." + std::to_string(n);
    ASSERT_TRUE(fs::exists(old)) << old;
    EXPECT_EQ(fs::file_size(old), 20u) << old;
  }
  EXPECT_FALSE(fs::exists(path + ".6"));
  EXPECT_EQ(Read(path), "line C8..\nline D9..\n");
  EXPECT_EQ(Read(path + ".1"), "line A6..\nline B7..\n");
  EXPECT_EQ(Read(path + ".5"), "line S8..\nline T9..\n");
  std::size_t entries = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(dir.file("logs"))) ++entries;
  EXPECT_EQ(entries, 6u);
}

TEST(RotatingLog, WriteLargerThanTheLimitGoesWholeIntoAFreshFile) {
  TempDir dir;
  std::string path = dir.file("brimvex.log");
  auto log = openRotating(path, 10, 5);
  std::string big(25, 'x');
  EXPECT_EQ(log->Write(big), 25u);  // empty file: passes whatever its size
  EXPECT_EQ(Read(path), big);
  EXPECT_FALSE(fs::exists(path + ".1"));
  log->Write("y");
  EXPECT_EQ(Read(path), "y");
  EXPECT_EQ(Read(path + ".1"), big);
  log->Write(big);
  EXPECT_EQ(Read(path), big);
  EXPECT_EQ(Read(path + ".1"), "y");
}

TEST(RotatingLog, WriteAfterCloseRotatesAndOpensAFreshFile) {
  TempDir dir;
  std::string path = dir.file("brimvex.log");
  auto log = openRotating(path, 1000, 5);
  log->Write("before\n");
  log->Close();
  log->Close();  // closing twice is harmless
  EXPECT_EQ(log->Write("after\n"), 6u);
  EXPECT_EQ(Read(path), "after\n");
  EXPECT_EQ(Read(path + ".1"), "before\n");
}

TEST(RotatingLog, FileAlreadyAtTheLimitRotatesAtFirstWrite) {
  TempDir dir;
  std::string path = dir.file("brimvex.log");
  Seed(path, std::string(5242880, 'z'), 5);
  auto log = openRotating(path, 5242880, 5);
  log->Write("first\n");
  EXPECT_EQ(Read(path), "first\n");
  EXPECT_EQ(fs::file_size(path + ".1"), 5242880u);
  EXPECT_EQ(Read(path + ".2"), "old1");
  EXPECT_EQ(Read(path + ".5"), "old4");
  EXPECT_FALSE(fs::exists(path + ".6"));
}

TEST(RotatingLog, FileUnderTheLimitAtStartIsAppendedTo) {
  TempDir dir;
  std::string path = dir.file("brimvex.log");
  Seed(path, "kept\n", 0);
  auto log = openRotating(path, 10, 5);
  log->Write("more\n");
  EXPECT_EQ(Read(path), "kept\nmore\n");
  log->Write("x");
  EXPECT_EQ(Read(path), "x");
  EXPECT_EQ(Read(path + ".1"), "kept\nmore\n");
}

// Lowers the open-file limit so the next open fails while renames still work; restores it on exit.
class NoMoreFiles {
 public:
  explicit NoMoreFiles(const std::string& logPath) {
    EXPECT_EQ(::getrlimit(RLIMIT_NOFILE, &saved_), 0);
    // After the rotation closes the log's descriptor, the lowest free one is the smaller of it and
    // the lowest free one now; a limit at or below both makes the reopen fail with EMFILE.
    int lowestFree = ::open("/dev/null", O_RDONLY);
    ::close(lowestFree);
    int limit = lowestFree;
    for (auto& e : fs::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      if (fs::read_symlink(e.path(), ec) == fs::path(logPath)) limit = std::min(limit, std::stoi(e.path().filename()));
    }
    rlimit low = saved_;
    low.rlim_cur = rlim_t(limit);
    EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  }
  ~NoMoreFiles() { Restore(); }
  void Restore() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

 private:
  rlimit saved_{};
};

ino_t Inode(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Counts the writes that threw std::system_error.
int FailedWrites(RotatingLog& log, int times) {
  int failed = 0;
  for (int i = 0; i < times; ++i) {
    try {
      log.Write("e");
    } catch (const std::system_error&) {
      ++failed;
    }
  }
  return failed;
}

TEST(RotatingLog, FailedReopenIsRetriedWithoutShiftingOldFilesAgain) {
  TempDir dir;
  std::string path = dir.file("brimvex.log");
  auto log = openRotating(path, 10, 3);
  for (char c : std::string("abcd")) log->Write(std::string(10, c));
  // Now: brimvex.log=d, .1=c, .2=b, .3=a.
  // Checks wait until the limit is back, so a failure can still be reported.
  int firstFailed, laterFailed;
  ino_t before[3], after[3];
  bool currentExists;
  {
    NoMoreFiles fault(path);
    // The size limit rotates; the reopen fails and nothing is written.
    firstFailed = FailedWrites(*log, 1);
    for (int n = 1; n <= 3; ++n) before[n - 1] = Inode(path + "." + std::to_string(n));
    laterFailed = FailedWrites(*log, 4);
    for (int n = 1; n <= 3; ++n) after[n - 1] = Inode(path + "." + std::to_string(n));
    currentExists = fs::exists(path);
  }
  EXPECT_EQ(firstFailed, 1);
  EXPECT_EQ(laterFailed, 4);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(before[i], 0u) << "old file " << i + 1;
    EXPECT_EQ(after[i], before[i]) << "old file " << i + 1 << " was shifted again";
  }
  EXPECT_FALSE(currentExists);
  EXPECT_EQ(log->Write("e"), 1u);
  EXPECT_EQ(Read(path), "e");
  EXPECT_EQ(Read(path + ".1"), std::string(10, 'd'));
  EXPECT_EQ(Read(path + ".2"), std::string(10, 'c'));
  EXPECT_EQ(Read(path + ".3"), std::string(10, 'b'));
  EXPECT_FALSE(fs::exists(path + ".4"));
  // The size limit still rotates normally afterwards.
  log->Write(std::string(10, 'f'));
  EXPECT_EQ(Read(path), std::string(10, 'f'));
  EXPECT_EQ(Read(path + ".1"), "e");
}

TEST(RotatingLog, FailedReopenAfterCloseRotatesOnlyOnce) {
  TempDir dir;
  std::string path = dir.file("brimvex.log");
  auto log = openRotating(path, 1000, 3);
  log->Write("one\n");
  log->Close();
  log->Write("two\n");
  log->Close();
  int failed;
  {
    NoMoreFiles fault(path);
    // The first write after Close rotates (two -> .1, one -> .2); its reopen fails, and so does the retry.
    failed = FailedWrites(*log, 2);
  }
  EXPECT_EQ(failed, 2);
  log->Write("three\n");
  EXPECT_EQ(Read(path), "three\n");
  EXPECT_EQ(Read(path + ".1"), "two\n");
  EXPECT_EQ(Read(path + ".2"), "one\n");
  EXPECT_FALSE(fs::exists(path + ".3"));
}


// A write the disk takes only in part (here the file-size limit stands in for a full disk) leaves
// the file as it was: no torn line, and the next line goes on from there.
TEST(RotatingLog, AWriteCutShortLeavesNoTornLine) {
  TempDir dir;
  std::string path = dir.file("brimvex.log");
  auto log = openRotating(path, 1 << 20, 5);
  log->Write("first line\n");
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 16;  // the next line fits only in part
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  bool threw = false;
  try {
    log->Write("a line that does not fit\n");
  } catch (const std::system_error&) {
    threw = true;
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_TRUE(threw);
  EXPECT_EQ(Read(path), "first line\n");
  log->Write("next line\n");
  EXPECT_EQ(Read(path), "first line\nnext line\n");
}

}  // namespace
}  // namespace brimvex::base
