// Printing through a spooler: the steps and their texts, and the deadline that a hung spooler
// cannot pass. The spooler here is a fake that records its calls; cups_test.cpp runs the real one.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

#include "platform/netscan.h"
#include "platform/printer.h"
#include "platform/spooler.h"

namespace brimvex::platform {
namespace {

using namespace std::chrono_literals;
using std::chrono::steady_clock;
using Calls = std::vector<std::string>;

// Has to be owned by a shared_ptr, since Open calls shared_from_this(). Each handle keeps the fake
// alive, which matters when a worker outlives the send that started it. The mutex covers the
// recorded calls, the bytes and the close count. The public settings are not locked, so set them
// before a call that reads them is running.
class FakeSpooler : public Spooler, public std::enable_shared_from_this<FakeSpooler> {
 public:
  std::string failAt;      // the call that throws "boom" ("Write0": a write that takes nothing)
  size_t chunk = 1000;     // bytes a write takes
  std::shared_future<void> gate;  // when set, Open and List wait for it
  std::vector<PrinterInfo> printers;
  std::optional<SpoolerError> listError;

  Calls calls() {
    std::lock_guard lock(mu_);
    return calls_;
  }
  std::string written() {
    std::lock_guard lock(mu_);
    return written_;
  }
  // Waits (bounded) until n handles were closed.
  bool waitClosed(int n) {
    // The predicate tests the count itself, so handles closed before the wait began are included.
    // After 10 s it returns false instead of hanging the test.
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, 10s, [&] { return closed_ >= n; });
  }

  std::unique_ptr<SpoolHandle> Open(const std::string& printer, Deadline) override {
    // Waiting comes before the call is recorded, so a hung Open leaves no trace until the gate
    // opens. A default-constructed shared_future is not valid, which means no gate.
    if (gate.valid()) gate.wait();
    // Throws when Open is the failing step, before a handle exists, so no "Close" follows in that
    // case.
    step("Open " + printer);
    return std::make_unique<Handle>(shared_from_this());
  }
  std::vector<PrinterInfo> List(Deadline) override {
    if (gate.valid()) gate.wait();
    if (listError) throw *listError;
    return printers;
  }

 private:
  struct Handle : SpoolHandle {
    explicit Handle(std::shared_ptr<FakeSpooler> s) : s(std::move(s)) {}
    // Closing is tied to the handle's lifetime, so it is recorded after a failed step as well.
    ~Handle() override { s->close(); }
    void StartDoc(const std::string& name) override { s->step("StartDoc " + name); }
    void StartPage() override { s->step("StartPage"); }
    size_t Write(std::string_view data) override {
      s->step("Write");
      // No step has this name, so step() does not throw for it, and the write reports zero bytes
      // instead.
      if (s->failAt == "Write0") return 0;
      // Takes at most one chunk, so the caller has to loop: 2,500 bytes go as 1,000, 1,000 and
      // 500.
      size_t n = std::min(s->chunk, data.size());
      // Locked only after step() has returned, because step() takes the same non-recursive mutex.
      std::lock_guard lock(s->mu_);
      s->written_.append(data.substr(0, n));
      return n;
    }
    void EndPage() override { s->step("EndPage"); }
    void EndDoc() override { s->step("EndDoc"); }
    std::shared_ptr<FakeSpooler> s;
  };

  // Records the call before it may throw, so the failing step is the last one listed before
  // "Close". The lock is released before the throw.
  void step(const std::string& call) {
    {
      std::lock_guard lock(mu_);
      calls_.push_back(call);
    }
    // Compares only the word before the first blank, so "Open Quầy" matches "Open". For a call
    // without a blank, find gives npos and substr keeps the whole text.
    if (call.substr(0, call.find(' ')) == failAt) throw SpoolerError(SpoolerError::Kind::Failed, "boom");
  }
  void close() {
    std::lock_guard lock(mu_);
    calls_.push_back("Close");
    ++closed_;
    cv_.notify_all();
  }

  std::mutex mu_;
  std::condition_variable cv_;
  Calls calls_;
  std::string written_;
  int closed_ = 0;
};

TEST(SpoolerPrinter, RunsTheStepsInOrderAndNamesTheOneThatFailed) {
  const std::string data(2500, '\x1B');
  const Calls opened{"Open Quầy", "StartDoc BrimVEX"};
  struct Case {
    std::string failAt;
    std::string text;  // empty: the job goes through
    Calls calls;
  } cases[] = {
      {"", "", {"Open Quầy", "StartDoc BrimVEX", "StartPage", "Write", "Write", "Write", "EndPage", "EndDoc", "Close"}},
      {"Open", "không mở được máy in \"Quầy\": boom", {"Open Quầy"}},
      {"StartDoc", "máy in \"Quầy\" từ chối lệnh in: boom", {"Open Quầy", "StartDoc BrimVEX", "Close"}},
      {"StartPage", "máy in \"Quầy\": boom", {"Open Quầy", "StartDoc BrimVEX", "StartPage", "Close"}},
      // A failed write withdraws the document (the handle closes without ending it): no half ticket.
      {"Write", "gửi dữ liệu tới máy in \"Quầy\" lỗi: boom", {"Open Quầy", "StartDoc BrimVEX", "StartPage", "Write", "Close"}},
      {"Write0", "gửi dữ liệu tới máy in \"Quầy\" lỗi: không gửi được byte nào",
       {"Open Quầy", "StartDoc BrimVEX", "StartPage", "Write", "Close"}},
      // The spooler takes the job when the document ends, so that failure is the job's failure.
      {"EndDoc", "gửi dữ liệu tới máy in \"Quầy\" lỗi: boom",
       {"Open Quầy", "StartDoc BrimVEX", "StartPage", "Write", "Write", "Write", "EndPage", "EndDoc", "Close"}},
  };
  for (const auto& c : cases) {
    auto spooler = std::make_shared<FakeSpooler>();
    spooler->failAt = c.failAt;
    SpoolerPrinter p(spooler, "Quầy");
    std::string got;
    try {
      // The row that succeeds runs without a deadline and the failing ones with 10 s, so Send is
      // exercised both ways.
      p.Send(data, c.failAt == "" ? kNoDeadline : steady_clock::now() + 10s);
    } catch (const PrintError& e) {
      got = e.what();
      // The cause is the part after the last ": ", which is "boom" in most rows.
      EXPECT_EQ(e.cause(), got.substr(got.rfind(": ") + 2)) << c.failAt;
    }
    EXPECT_EQ(got, c.text) << c.failAt;
    EXPECT_EQ(spooler->calls(), c.calls) << c.failAt;
    if (c.failAt.empty()) {
      EXPECT_EQ(spooler->written(), data);
    }
  }
  auto spooler = std::make_shared<FakeSpooler>();
  // The explicit length of 4 keeps the NUL inside the name, where a plain literal would end at
  // "Qu". Such a name must be refused before the spooler is called at all.
  EXPECT_THROW(SpoolerPrinter(spooler, std::string("Qu\0y", 4)).Send("x", kNoDeadline), PrintError);
  EXPECT_TRUE(spooler->calls().empty());
}

TEST(SpoolerPrinter, AHungSpoolerTimesOutAtTheDeadlineAndHoldsNoLockPastIt) {
  auto spooler = std::make_shared<FakeSpooler>();
  std::promise<void> release;
  // Shared, because the workers of both sends wait on the same gate.
  spooler->gate = release.get_future().share();
  auto printer = OpenPrinter("windows", "Bếp", spooler);
  std::mutex stationLock;  // what a caller holds around its sends
  // The second round shows that a worker still stuck from the first send does not hold up the next
  // one: each send gets its own 300 ms.
  for (int i = 0; i < 2; ++i) {
    auto start = steady_clock::now();
    std::lock_guard lock(stationLock);
    try {
      printer->Send("ticket", start + 300ms);
      ADD_FAILURE() << "a hung spooler printed";
    } catch (const PrintError& e) {
      EXPECT_STREQ(e.what(), "máy in \"Bếp\": dịch vụ in không trả lời kịp (quá thời gian chờ)");
    }
    auto took = steady_clock::now() - start;
    // The lower bound shows that the send waited for its deadline and did not fail early for
    // another reason.
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 1300ms) << "send " << i << " waited past its deadline";
  }
  // The spooler comes back: the workers finish on their own and close what they opened.
  release.set_value();
  // Two closes, one for each send given up above: an Open that completes late must still have its
  // handle closed.
  ASSERT_TRUE(spooler->waitClosed(2));
}

TEST(InstalledPrinters, ListsWithinTheDeadline) {
  auto spooler = std::make_shared<FakeSpooler>();
  // The details put the last field first and skip empty ones, so the second printer shows only
  // "ready".
  spooler->printers = {{"Bep", "socket://192.168.1.50:9100", "Local Raw Printer", "paper_out"}, {"Quay", "", "", "ready"}};
  PrinterList list = ListPrinters(spooler, steady_clock::now() + 5s);
  EXPECT_TRUE(list.note.empty());
  ASSERT_EQ(list.printers.size(), 2u);
  EXPECT_EQ(list.printers[0].name, "Bep");
  EXPECT_EQ(list.printers[0].details, "paper_out · Local Raw Printer · socket://192.168.1.50:9100");
  EXPECT_EQ(list.printers[1].details, "ready");

  // An unreachable spooler gets a fixed note and its own text is dropped, while other failures
  // keep theirs after "CUPS: ".
  spooler->listError = SpoolerError(SpoolerError::Kind::Unreachable, "không kết nối được");
  EXPECT_EQ(ListPrinters(spooler, steady_clock::now() + 5s).note, "CUPS is not running");
  spooler->listError = SpoolerError(SpoolerError::Kind::Failed, "Forbidden");
  EXPECT_EQ(ListPrinters(spooler, steady_clock::now() + 5s).note, "CUPS: Forbidden");

  auto hung = std::make_shared<FakeSpooler>();
  std::promise<void> release;
  hung->gate = release.get_future().share();
  auto start = steady_clock::now();
  try {
    // InstalledPrinters lets the timeout out as an exception; ListPrinters, called on the same
    // hung spooler below, turns it into a note.
    InstalledPrinters(hung, start + 200ms);
    ADD_FAILURE() << "a hung spooler listed";
  } catch (const SpoolerError& e) {
    EXPECT_EQ(e.kind(), SpoolerError::Kind::TimedOut);
  }
  EXPECT_LT(steady_clock::now() - start, 1200ms);
  EXPECT_EQ(ListPrinters(hung, steady_clock::now() + 100ms).note,
            "CUPS: dịch vụ in không trả lời kịp (quá thời gian chờ)");
  // Lets the two listings that were given up get past the gate.
  release.set_value();
}

TEST(RunBounded, HandsBackTheResultOrTheError) {
  int value = 0;
  // True means the function has finished, and only then may value be read, since it is written
  // through a reference.
  EXPECT_TRUE(RunBounded([&] { value = 7; }, steady_clock::now() + 5s));
  EXPECT_EQ(value, 7);
  // The exception reaches the caller with its own type, not wrapped in a spooler or print error.
  EXPECT_THROW(RunBounded([] { throw std::invalid_argument("x"); }, kNoDeadline), std::invalid_argument);
}

}  // namespace
}  // namespace brimvex::platform
