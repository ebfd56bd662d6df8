// The wait group of background jobs and the done signal loops wait on.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "base/background.h"

namespace brimvex::base {
namespace {

using namespace std::chrono_literals;

TEST(WaitGroup, WaitReturnsWhenEveryJobHasEndedEvenOneThatThrew) {
  WaitGroup bg;
  std::promise<void> go;
  std::shared_future<void> gate = go.get_future().share();
  std::atomic<int> done{0};
  bg.Go([&] { gate.wait(); ++done; });
  bg.Go([&] { gate.wait(); ++done; throw std::runtime_error("printer gone"); });
  EXPECT_EQ(bg.Running(), 2);
  EXPECT_FALSE(bg.WaitFor(0ms));
  go.set_value();
  bg.Wait();
  EXPECT_EQ(done.load(), 2);
  EXPECT_EQ(bg.Running(), 0);
  EXPECT_TRUE(bg.WaitFor(0ms));
}

TEST(WaitGroup, AJobOutlivingItsStopLimitIsWaitedForBeforeWhatItUsesIsFreed) {
  // The owner's state lives beside the group, as the server's does; the job writes it after the
  // stop limit passed. Freed under the job, the write would be a use after free.
  struct Owner {
    std::vector<int> results;
    WaitGroup bg;
  };
  auto owner = std::make_unique<Owner>();
  std::promise<void> go;
  std::shared_future<void> gate = go.get_future().share();
  owner->bg.Go([&o = *owner, gate] {
    gate.wait();
    o.results.push_back(1);
  });
  EXPECT_FALSE(owner->bg.WaitFor(0ms));  // the stop limit passes with the job still running
  std::thread destroy([&] { owner.reset(); });
  go.set_value();
  destroy.join();
  EXPECT_EQ(owner, nullptr);
}

TEST(DoneSignal, ClosingWakesEveryWaiter) {
  DoneSignal done;
  EXPECT_TRUE(done.WaitFor(0ms));
  std::promise<bool> seen;
  std::thread loop([&] {
    while (done.WaitFor(1h)) {
    }
    seen.set_value(true);
  });
  done.Close();
  done.Close();
  EXPECT_TRUE(seen.get_future().get());
  loop.join();
  EXPECT_TRUE(done.Closed());
  EXPECT_FALSE(done.WaitFor(1h));
}

}  // namespace
}  // namespace brimvex::base
