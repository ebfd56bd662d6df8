// The write-ahead log is folded back into the file off the commit path, so it starts over instead
// of growing without end.
#include <gtest/gtest.h>


#include "base/files.h"
#include "db/store.h"
#include "testkit/testkit.h"

namespace brimvex::db {
namespace {

// Frames of the log's current run (they carry the header's salt).
int CurrentFrames(const std::string& dbPath) {
  std::string log = base::ReadFile(dbPath + "-wal");
  if (log.size() < 32) return 0;
  auto u32 = [&](size_t at) {
    auto b = [&](size_t i) { return uint32_t(static_cast<unsigned char>(log[at + i])); };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
  };
  size_t page = u32(8);
  int frames = 0;
  for (size_t at = 32; at + 24 + page <= log.size() && u32(at + 8) == u32(16) && u32(at + 12) == u32(20);
       at += 24 + page)
    ++frames;
  return frames;
}

TEST(Checkpointer, TheLogStartsOverWhileWritesGoOn) {
  testkit::TestStore s;
  int most = 0;
  bool restarted = false;
  for (int i = 0; i < 20000 && !restarted; ++i) {
    s->Write([&](Tx& tx) { tx.Exec("INSERT INTO settings(key, value) VALUES(?, 'x')", "k" + std::to_string(i)); });
    if (i % 50) continue;
    int frames = CurrentFrames(s->Path());
    restarted = frames < most;
    most = std::max(most, frames);
  }
  EXPECT_TRUE(restarted) << "the log grew to " << most << " frames and never started over";
  EXPECT_GE(most, 1000);
}

}  // namespace
}  // namespace brimvex::db
