// A database file deleted while the store holds it open is written back from the open connection:
// at the next write, or at the stop when none comes, with or without its side files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "db/store.h"
#include "testkit/testkit.h"

namespace brimvex::db {
namespace {

int64_t Rows(Store& s) {
  return s.Read([](Reader& r) { return r.QueryInt("SELECT COUNT(*) FROM settings WHERE key LIKE 'sale-%'").value_or(-1); });
}

void Sale(Store& s, int n) {
  s.Write([&](Tx& tx) { tx.Exec("INSERT INTO settings(key, value) VALUES(?, '1')", "sale-" + std::to_string(n)); });
}

TEST(WriteBack, ADeletedFileComesBackWithEveryCommitAtTheNextWriteOrAtTheStop) {
  struct Case {
    const char* name;
    bool sideFiles;     // the log and its index are deleted too
    bool writeAfter;    // a write comes before the stop
  } cases[] = {
      {"the file alone, then a write", false, true},
      {"the file and its side files, then a write", true, true},
      {"the file alone, then the stop", false, false},
      {"the file and its side files, then the stop", true, false},
  };
  for (const auto& c : cases) {
    testkit::TempDir dir;
    std::string path = dir.file("brimvex.db");
    int64_t sales = 0;
    {
      auto s = Store::OpenChecked(path);
      for (; sales < 20; ++sales) Sale(*s, int(sales));
      ASSERT_EQ(::unlink(path.c_str()), 0) << c.name;
      if (c.sideFiles) {
        ASSERT_EQ(::unlink((path + "-wal").c_str()), 0) << c.name;
        ASSERT_EQ(::unlink((path + "-shm").c_str()), 0) << c.name;
      }
      if (c.writeAfter) {
        Sale(*s, int(sales++));
        EXPECT_TRUE(std::filesystem::exists(path)) << c.name;
        EXPECT_EQ(s->FileProblem(), nullptr) << c.name;
        // Reads and writes go to the file at the path now.
        Sale(*s, int(sales++));
        EXPECT_EQ(Rows(*s), sales) << c.name;
      }
    }
    EXPECT_TRUE(std::filesystem::exists(path + ".clean")) << c.name << ": the stop was clean";
    EXPECT_FALSE(std::filesystem::exists(path + ".writeback")) << c.name;
    auto again = Store::OpenChecked(path);
    EXPECT_EQ(Rows(*again), sales) << c.name;
    EXPECT_FALSE(again->FullCheckDue()) << c.name;
    EXPECT_EQ(again->Read([](Reader& r) { return *r.QueryText("PRAGMA journal_mode"); }), "wal") << c.name;
    EXPECT_EQ(again->Read([](Reader& r) { return *r.QueryText("PRAGMA integrity_check"); }), "ok") << c.name;
  }
}

TEST(WriteBack, WritesQueuedFromManyThreadsAcrossTheDeleteAreAllKept) {
  testkit::TempDir dir;
  std::string path = dir.file("brimvex.db");
  constexpr int kThreads = 6, kEach = 40;
  {
    auto s = Store::OpenChecked(path);
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
      writers.emplace_back([&, t] {
        for (int i = 0; i < kEach; ++i) {
          Sale(*s, t * kEach + i);
          Rows(*s);
        }
      });
    // The side files first: a write-back between them would open new ones of the same names.
    for (const char* side : {"-wal", "-shm", ""}) ::unlink((path + side).c_str());
    for (auto& w : writers) w.join();
    EXPECT_EQ(Rows(*s), kThreads * kEach);
  }
  EXPECT_EQ(Rows(*Store::OpenChecked(path)), kThreads * kEach);
}

}  // namespace
}  // namespace brimvex::db
