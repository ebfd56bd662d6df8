// The write-ahead log is folded back beside the writer and starts over, whether the writes come
// alone, beside reads that never pause, or beside a read held open far longer than a fold waits.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "db/store.h"
#include "testkit/testkit.h"

namespace brimvex::db {
namespace {

// Each commit rewrites a row of about ten pages: about a dozen frames of log.
constexpr int kFramesPerCommit = 12;

void Churn(Store& s, int frames) {
  for (int i = 0; i < frames / kFramesPerCommit; ++i)
    s.Write([](Tx& tx) { tx.Exec("INSERT OR REPLACE INTO settings(key, value) VALUES('churn', hex(randomblob(20000)))"); });
}

// The log's length in frames, as a separate connection finds it once no other checkpoint runs.
int64_t LogFrames(const std::string& path) {
  auto db = Database::Open(path, OpenMode::Existing);
  for (;;) {
    Stmt q = db->Query("PRAGMA wal_checkpoint(PASSIVE)");
    EXPECT_TRUE(q.Next());
    if (q.Int(0) == 0) return q.Int(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST(Checkpointer, TheLogStartsOverUnderWritesAloneAndBesideReadsThatNeverPause) {
  struct Case {
    const char* name;
    bool reading;
    int frames;
  } cases[] = {
      {"writes alone", false, 8 * Checkpointer::kFramesBetween},
      {"beside reads that never pause", true, 4 * Checkpointer::kRestartFrames},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir dir;
    std::string path = dir.file("brimvex.db");
    auto s = Store::Open(path);
    std::atomic<bool> reading{c.reading};
    std::atomic<int64_t> reads{0};
    std::thread reader([&] {
      while (reading) {
        s->Read([](Reader& r) {
          r.QueryInt("SELECT length(value) FROM settings WHERE key='churn'");
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
        ++reads;
      }
    });
    Churn(*s, c.frames);
    reading = false;
    reader.join();
    EXPECT_EQ(reads > 0, c.reading);
    // A log that never starts over holds every frame written.
    EXPECT_LT(LogFrames(path), c.frames / 2);
    EXPECT_GT(s->Read([](Reader& r) { return *r.QueryInt("SELECT length(value) FROM settings WHERE key='churn'"); }),
              0);
  }
}

TEST(Checkpointer, AReadHeldOpenIsNotWaitedForAndTheLogStartsOverOnceItEnds) {
  testkit::TempDir dir;
  std::string path = dir.file("brimvex.db");
  auto s = Store::Open(path);
  s->Write([](Tx& tx) { tx.Exec("INSERT INTO settings(key, value) VALUES('churn', 'first')"); });
  std::promise<void> inside, release;
  auto held = std::async(std::launch::async, [&] {
    return s->Read([&](Reader& r) {
      // The snapshot is taken by the first read, not by the transaction's start.
      bool before = r.QueryText("SELECT value FROM settings WHERE key='churn'") == "first";
      inside.set_value();
      release.get_future().wait();
      return before && r.QueryText("SELECT value FROM settings WHERE key='churn'") == "first";
    });
  });
  inside.get_future().wait();
  // Past the length at which the fold waits for reads: the writes go on beside the held read.
  int beside = Checkpointer::kRestartFrames + 2 * Checkpointer::kFramesBetween;
  Churn(*s, beside);
  release.set_value();
  EXPECT_TRUE(held.get()) << "the held read saw a later write";
  Churn(*s, 3 * Checkpointer::kFramesBetween);
  EXPECT_LT(LogFrames(path), beside);
}

}  // namespace
}  // namespace brimvex::db
