// Writes that queue behind the writer share one commit: each keeps its own result and its own
// undo, and a failed commit fails every write that shared it.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "db/store.h"
#include "testkit/testkit.h"

namespace brimvex::db {
namespace {

using namespace std::chrono_literals;

int64_t Count(Store& s, const std::string& like) {
  return s.Read([&](Reader& r) { return *r.QueryInt("SELECT COUNT(*) FROM settings WHERE key LIKE ?", like); });
}

// A write that holds the writer until `queued` more writes wait behind it, then runs `then`;
// returns once it holds the writer.
template <typename Then>
std::future<void> HoldUntilQueued(Store& s, int queued, Then then) {
  auto in = std::make_shared<std::promise<void>>();
  std::future<void> holding = in->get_future();
  auto held = std::async(std::launch::async, [&s, queued, then, in] {
    s.Write([&](Tx& tx) {
      in->set_value();
      while (s.QueuedWrites() < queued) std::this_thread::yield();
      then(tx);
    });
  });
  holding.wait();
  return held;
}

// What each queued write does: 'k' keeps its row, 't' throws after writing, 'c' breaks a constraint.
struct Queued {
  std::vector<std::future<int64_t>> results;
  void start(Store& s, const std::string& kinds) {
    for (size_t i = 0; i < kinds.size(); ++i)
      results.push_back(std::async(std::launch::async, [&s, kind = kinds[i], i] {
        return s.Write([&](Tx& tx) {
          tx.Exec("INSERT INTO settings(key, value) VALUES(?, '1')", "w-" + std::to_string(i));
          if (kind == 't') throw std::runtime_error("refused");
          if (kind == 'c') tx.Exec("INSERT INTO settings(key, value) VALUES('held', 'again')");
          return int64_t(i);
        });
      }));
  }
};

TEST(GroupCommit, QueuedWritesShareOneCommitAndEachKeepsItsOwnResultAndUndo) {
  testkit::TestStore s;
  uint64_t before = s->Generation();
  const std::string kinds = "kktkckk";
  Queued q;
  auto held = HoldUntilQueued(*s, int(kinds.size()),
                              [](Tx& tx) { tx.Exec("INSERT INTO settings(key, value) VALUES('held', '1')"); });
  q.start(*s, kinds);
  ASSERT_EQ(held.wait_for(30s), std::future_status::ready);
  held.get();
  int kept = 0;
  for (size_t i = 0; i < kinds.size(); ++i) {
    if (kinds[i] == 'k') {
      EXPECT_EQ(q.results[i].get(), int64_t(i));
      ++kept;
    } else if (kinds[i] == 't') {
      EXPECT_THROW(q.results[i].get(), std::runtime_error);
    } else {
      EXPECT_THROW(q.results[i].get(), DbError);
    }
  }
  // The held write and every queued write that kept its row, in one commit; the refused ones left nothing.
  EXPECT_EQ(s->Generation(), before + 1);
  EXPECT_EQ(Count(*s, "w-%"), kept);
  EXPECT_EQ(Count(*s, "held"), 1);
  for (size_t i = 0; i < kinds.size(); ++i)
    EXPECT_EQ(Count(*s, "w-" + std::to_string(i)), kinds[i] == 'k' ? 1 : 0) << i;
}

TEST(GroupCommit, AFailedCommitFailsEveryWriteThatSharedItAndKeepsNone) {
  testkit::TestStore s;
  s->Write([](Tx& tx) {
    tx.ExecScript("CREATE TABLE parent(id INTEGER PRIMARY KEY); CREATE TABLE child(parent_id INTEGER REFERENCES parent(id))");
  });
  uint64_t before = s->Generation();
  Queued q;
  // The foreign key is checked only at the commit, which therefore fails for the whole batch.
  auto held = HoldUntilQueued(*s, 3, [](Tx& tx) {
    tx.Exec("PRAGMA defer_foreign_keys=ON");
    tx.Exec("INSERT INTO child(parent_id) VALUES(42)");
  });
  q.start(*s, "kkk");
  ASSERT_EQ(held.wait_for(30s), std::future_status::ready);
  EXPECT_THROW(held.get(), DbError);
  for (auto& r : q.results) EXPECT_THROW(r.get(), DbError);
  EXPECT_EQ(s->Generation(), before);
  EXPECT_EQ(Count(*s, "w-%"), 0);
  // The writer is usable again.
  s->Write([](Tx& tx) { tx.Exec("INSERT INTO settings(key, value) VALUES('after', '1')"); });
  EXPECT_EQ(Count(*s, "after"), 1);
}

TEST(GroupCommit, ALoneWriteThatFailsUndoesOnlyItselfAndTheNextStartsClean) {
  testkit::TestStore s;
  EXPECT_THROW(s->Write([](Tx& tx) {
    tx.Exec("INSERT INTO settings(key, value) VALUES('a', '1')");
    tx.Exec("INSERT INTO settings(key, value) VALUES('a', '2')");
  }),
               DbError);
  s->Write([](Tx& tx) { tx.Exec("INSERT INTO settings(key, value) VALUES('b', '1')"); });
  EXPECT_EQ(Count(*s, "a"), 0);
  EXPECT_EQ(Count(*s, "b"), 1);
}

}  // namespace
}  // namespace brimvex::db
