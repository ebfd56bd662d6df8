// Reads on their own read-only connections: they see every committed write, never wait for an
// open write, see one state from start to end, and cannot write.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "db/store.h"
#include "testkit/testkit.h"

namespace brimvex::db {
namespace {

using namespace std::chrono_literals;

int64_t Rows(Store& s) {
  return s.Read([](Reader& r) { return *r.QueryInt("SELECT COUNT(*) FROM settings WHERE key LIKE 'probe-%'"); });
}

void Put(Tx& tx, const std::string& key) { tx.Exec("INSERT INTO settings(key, value) VALUES(?, '1')", key); }

TEST(Readers, SeeEachCommitAtOnceAndCannotWrite) {
  testkit::TestStore s;
  for (int i = 1; i <= 3; ++i) {
    s->Write([&](Tx& tx) { Put(tx, "probe-" + std::to_string(i)); });
    EXPECT_EQ(Rows(*s), i);
  }
  try {
    s->Read([](Reader& r) { r.Exec("DELETE FROM settings"); });
    FAIL() << "a read wrote";
  } catch (const DbError& e) {
    EXPECT_TRUE(e.Is(ErrReadOnly)) << e.what();
  }
  EXPECT_EQ(Rows(*s), 3);
}

TEST(Readers, AReadNeverWaitsForAnOpenWriteAndSeesOneStateThroughout) {
  testkit::TestStore s;
  s->Write([&](Tx& tx) { Put(tx, "probe-1"); });

  // A write held open in another thread: a read goes on beside it and sees what was committed.
  std::promise<void> inside, release;
  auto writer = std::async(std::launch::async, [&] {
    s->Write([&](Tx& tx) {
      Put(tx, "probe-2");
      inside.set_value();
      release.get_future().wait();
    });
  });
  inside.get_future().wait();
  auto read = std::async(std::launch::async, [&] { return Rows(*s); });
  bool answered = read.wait_for(10s) == std::future_status::ready;
  release.set_value();
  writer.get();
  ASSERT_TRUE(answered) << "the read waited for the writer";
  EXPECT_EQ(read.get(), 1);

  // A write committed while a read is under way stays out of that read, and is in the next.
  std::vector<int64_t> seen = s->Read([&](Reader& r) {
    std::vector<int64_t> out{*r.QueryInt("SELECT COUNT(*) FROM settings WHERE key LIKE 'probe-%'")};
    std::async(std::launch::async, [&] { s->Write([&](Tx& tx) { Put(tx, "probe-3"); }); }).get();
    out.push_back(*r.QueryInt("SELECT COUNT(*) FROM settings WHERE key LIKE 'probe-%'"));
    return out;
  });
  EXPECT_EQ(seen, (std::vector<int64_t>{2, 2}));
  EXPECT_EQ(Rows(*s), 3);
}

TEST(Readers, MoreReadsThanConnectionsWaitTheirTurn) {
  testkit::TestStore s;
  s->Write([&](Tx& tx) { Put(tx, "probe-1"); });
  // Every connection held by a read that waits for the others, plus more reads queued behind them.
  std::atomic<int> holding{0};
  std::promise<void> allIn;
  std::shared_future<void> go = allIn.get_future().share();
  std::vector<std::future<int64_t>> reads;
  for (int i = 0; i < Store::kReaders + 4; ++i)
    reads.push_back(std::async(std::launch::async, [&, i] {
      return s->Read([&](Reader& r) {
        if (i < Store::kReaders && ++holding == Store::kReaders) allIn.set_value();
        if (i < Store::kReaders) go.wait();
        return *r.QueryInt("SELECT COUNT(*) FROM settings WHERE key LIKE 'probe-%'");
      });
    }));
  for (auto& r : reads) {
    ASSERT_EQ(r.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(r.get(), 1);
  }
}

}  // namespace
}  // namespace brimvex::db
