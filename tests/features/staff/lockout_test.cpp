/*
 * Checks how wrong PINs are counted per key and turned into timed locks, from the bare counters up
 * to an owner's approval of an action. The tests share one flow: a store with a fake clock
 * collects failures in the auth_failures table, a lock starts once a key reaches its policy's
 * threshold, and moving the clock ends it. The gate tests add the order a caller must keep, which
 * is to ask for a lock, count the attempt, compare the PIN, and clear the counts only after a
 * right one. Several tests fire threads through a latch to show that the threshold holds when
 * guesses arrive together.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <latch>
#include <thread>

#include "base/errors.h"
#include "features/staff/errors.h"
#include "features/staff/lockout.h"
#include "features/staff/routes.h"
#include "features/staff/staff.h"
#include "testkit/clock.h"
#include "testkit/server_fixture.h"
#include "testkit/testkit.h"

using namespace brimvex;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

const base::Time kT0 = base::Time(std::chrono::seconds(1'767'225'600));  // 2026-01-01T00:00:00Z

// The store and the lockout calls read the same fake clock, so a lock ends only when a test moves
// the time. Nothing here sleeps.
struct LockStore : testkit::TestStore {
  testkit::FakeClock clock{kT0};
  LockStore() { store->SetClock(clock); }
  // Picks the policy from the key itself and returns the wait that this failure causes, 0s while
  // the key is under its threshold.
  std::chrono::seconds Fail(const std::string& key) {
    return staff::AuthFail(*store, key, clock.get(), staff::policyFor(key));
  }
  std::chrono::seconds Locked(const std::string& key) { return staff::AuthLocked(*store, key, clock.get()); }
  // Falls back to -1, which no expected row count can equal, so a query without a value fails the
  // test instead of passing as an empty table.
  int64_t Rows() {
    return store->Read([](db::Reader& r) { return r.QueryInt("SELECT COUNT(*) FROM auth_failures").value_or(-1); });
  }
};

// True only when fn throws a base::Error that is ErrOwnerPIN. A normal return or another
// base::Error gives false, and an exception of a different type passes through to the test.
bool IsOwnerPIN(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const base::Error& e) {
    return e.Is(staff::ErrOwnerPIN);
  }
  return false;
}

}  // namespace

// Compares addresses, so policyFor has to return a reference to the shared policy object; an equal
// copy would fail.
TEST(Lockout, PoliciesAndGrowingLocks) {
  EXPECT_EQ(&staff::policyFor("ip:10.0.0.2"), &staff::kIPLockout);
  EXPECT_EQ(&staff::policyFor("staff:3"), &staff::kStaffLockout);
  EXPECT_EQ(&staff::policyFor("owner:3"), &staff::kStaffLockout);
  // The wait doubles from 60 s with each lockout: the fifth gives 60 * 16 = 960 s, and the sixth
  // would give 1920 s but is capped at 1800 s.
  std::vector<std::chrono::seconds> want = {60s, 120s, 240s, 480s, 960s, 1800s, 1800s};
  for (int n = 1; n <= 7; ++n) EXPECT_EQ(staff::kStaffLockout.Duration(n), want[n - 1]) << n;
  // Doubling 999 times would overflow an integer, so the cap has to hold without computing the
  // full power.
  EXPECT_EQ(staff::kStaffLockout.Duration(1000), 1800s);
}

TEST(Lockout, WaitTexts) {
  // Waits are rounded up, so nobody is told to come back too early. The unit is chosen before
  // rounding: 89.5 s is still below 90 s and reads as 90 seconds, while exactly 90 s is 1.5
  // minutes and reads as 2 minutes.
  std::vector<std::pair<std::chrono::nanoseconds, std::string>> cases = {
      {60s, "60 giây"},          {59s, "59 giây"},        {500ms, "1 giây"},
      {89s, "89 giây"},          {89500ms, "90 giây"},    {90s, "2 phút"},
      {120s, "2 phút"},          {121s, "3 phút"},        {30min, "30 phút"},
      {29min + 1s, "30 phút"},
  };
  for (const auto& [d, text] : cases) EXPECT_EQ(staff::waitText(d), text) << d.count();
  EXPECT_EQ(staff::lockedMessage(60s), "Nhập sai PIN quá nhiều lần, thử lại sau 60 giây");
}

TEST(Lockout, FifthFailureLocksAndLocksGrowThenReset) {
  LockStore s;
  const std::string key = staff::staffKey(7);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s.Fail(key), 0s);
  EXPECT_EQ(s.Locked(key), 0s);
  EXPECT_EQ(s.Fail(key), 60s);
  EXPECT_EQ(s.Locked(key), 60s);
  EXPECT_EQ(staff::lockedMessage(s.Locked(key)), "Nhập sai PIN quá nhiều lần, thử lại sau 60 giây");
  // 45 s of the 60 s lock have passed, so the text must show the 15 s left and not the length of
  // the whole lock.
  s.clock.advance(45s);
  EXPECT_EQ(staff::lockedMessage(s.Locked(key)), "Nhập sai PIN quá nhiều lần, thử lại sau 15 giây");

  // The end is exclusive: at exactly 60 s the key is free again. The failure count has started
  // over, so four more misses cost nothing, but the number of lockouts is remembered and makes the
  // next lock 120 s.
  s.clock.set(kT0 + 60s);  // the lock has run out
  EXPECT_EQ(s.Locked(key), 0s);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s.Fail(key), 0s);
  EXPECT_EQ(s.Fail(key), 120s);
  EXPECT_EQ(staff::waitText(s.Locked(key)), "2 phút");

  // A right PIN forgets the key.
  staff::AuthOK(*s, key);
  // Success removes the row itself, so the growing wait is forgotten together with the failures.
  EXPECT_EQ(s.Rows(), 0);
  EXPECT_EQ(s.Locked(key), 0s);
}

// Five misses lock the key once and three more leave it two short of a second lock. If the quiet
// day did not reset it, the second miss afterwards would lock for 120 s.
TEST(Lockout, AQuietDayStartsOver) {
  LockStore s;
  const std::string key = staff::staffKey(7);
  for (int i = 0; i < 5; ++i) s.Fail(key);
  s.clock.advance(10min);
  for (int i = 0; i < 3; ++i) s.Fail(key);
  s.clock.advance(24h + 1s);
  // fails and the backoff exponent both start again: four more fails lock for 60 s, not 2 min.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s.Fail(key), 0s);
  EXPECT_EQ(s.Fail(key), 60s);
}

TEST(Lockout, AddressKeysNeedFifteenAndLoopbackHasNone) {
  LockStore s;
  const std::string key = staff::ipKey("192.168.1.5");
  EXPECT_EQ(key, "ip:192.168.1.5");
  for (int i = 0; i < 14; ++i) EXPECT_EQ(s.Fail(key), 0s);
  EXPECT_EQ(s.Fail(key), 60s);
  // Only the server machine's own addresses are never locked; the rest of 127/8 are devices.
  for (const char* host : {"127.0.0.1", "::1", "::ffff:127.0.0.1"}) EXPECT_EQ(staff::ipKey(host), "") << host;
  // Near misses of the loopback forms keep their own key, with the host text unchanged after the
  // prefix. A looser match would exempt other devices from address locks.
  for (const char* host : {"127.0.0.2", "127.8.0.3", "::ffff:127.0.0.2", "::ffff:10.0.0.1", "::2"})
    EXPECT_EQ(staff::ipKey(host), std::string("ip:") + host) << host;
}

// The clock stands still, so the failures after the fifth arrive while the key is already locked.
// Fail does not ask for a lock first, so they still count. A lost update between two threads would
// leave fewer than four lockouts.
TEST(Lockout, ParallelFailuresAreAllCounted) {
  LockStore s;
  const std::string key = staff::staffKey(3);
  std::latch start(20);
  std::vector<std::thread> threads;
  for (int i = 0; i < 20; ++i)
    threads.emplace_back([&] {
      start.arrive_and_wait();
      s.Fail(key);
    });
  for (auto& t : threads) t.join();
  int64_t lockouts = s.store->Read(
      [&](db::Reader& r) { return r.QueryInt("SELECT lockouts FROM auth_failures WHERE key=?", key).value_or(-1); });
  EXPECT_EQ(lockouts, 4);  // 20 failures, 5 per lockout
}

namespace {

// Fires `attempts` wrong PINs at once, each through a gate over keys(i); returns how many PINs were
// actually compared (the rest were refused as locked).
int Burst(LockStore& s, int attempts, const std::function<std::vector<std::string>(int)>& keys,
          const std::function<int64_t(int)>& staff) {
  std::atomic<int> compared = 0, refused = 0;
  std::latch start(attempts);
  std::vector<std::thread> threads;
  for (int i = 0; i < attempts; ++i)
    threads.emplace_back([&, i] {
      // The latch holds each thread until all have arrived, which makes the attempts overlap as
      // much as possible.
      start.arrive_and_wait();
      staff::PINGate gate(*s, keys(i));
      // Asking for the lock and counting the attempt are separate calls. The gate has to keep
      // other attempts on the same key from slipping between them, or more PINs than the threshold
      // would be compared.
      if (gate.pinLocked().count() > 0) {
        ++refused;
        return;
      }
      ++compared;
      // Counted before the comparison, so an attempt still in progress already uses up allowance
      // that others can see.
      gate.countAttempt();
      try {
        staff::Authenticate(*s, staff(i), "0000");
        gate.AuthOK();
      } catch (const base::Error& e) {
        // Only a wrong PIN is a guess. After another base::Error the attempt is taken back, so a
        // failure elsewhere does not push a member toward a lock.
        if (!e.Is(staff::ErrWrongPIN)) gate.uncount();
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(compared + refused, attempts);
  return compared;
}

}  // namespace

// Of 24 shots at one member exactly five are compared and 19 refused. The equality also catches a
// gate that refuses too early.
TEST(PINGate, ParallelWrongPINsNeverExceedTheStaffPolicy) {
  LockStore s;
  int64_t lan = staff::CreateStaff(*s, "Lan", "cashier", "4826");
  int compared = Burst(
      s, 24, [&](int) { return std::vector<std::string>{staff::staffKey(lan), ""}; }, [&](int) { return lan; });
  EXPECT_EQ(compared, staff::kStaffLockout.threshold);
  EXPECT_EQ(s.Locked(staff::staffKey(lan)), 60s);
}

// Members 100 to 129 get one guess each and stay far below their own limit of five. They need not
// exist: the count reaches fifteen only if an unknown member is reported as a wrong PIN, since
// other errors are uncounted.
TEST(PINGate, ParallelWrongPINsFromOneAddressNeverExceedTheAddressPolicy) {
  LockStore s;
  // A different member each time, so only the address key can stop the burst.
  int compared = Burst(
      s, 30, [](int i) { return std::vector<std::string>{staff::staffKey(100 + i), staff::ipKey("10.0.0.9")}; },
      [](int i) { return int64_t(100 + i); });
  EXPECT_EQ(compared, staff::kIPLockout.threshold);
  EXPECT_EQ(s.Locked("ip:10.0.0.9"), 60s);
}

TEST(PINGate, RightPINClearsEveryKey) {
  LockStore s;
  int64_t lan = staff::CreateStaff(*s, "Lan", "cashier", "4826");
  // These gates go out of scope without AuthOK, so their counts stay: three failures in each of
  // two rows, one per key.
  for (int i = 0; i < 3; ++i) {
    staff::PINGate gate(*s, {staff::staffKey(lan), staff::ipKey("10.0.0.9")});
    gate.countAttempt();
  }
  EXPECT_EQ(s.Rows(), 2);
  staff::PINGate gate(*s, {staff::staffKey(lan), staff::ipKey("10.0.0.9")});
  EXPECT_EQ(gate.pinLocked(), 0s);
  staff::Authenticate(*s, lan, "4826");
  gate.AuthOK();
  EXPECT_EQ(s.Rows(), 0);
}

// The code alone identifies the approver. A cashier's PIN, a deactivated owner's PIN and an
// approval-like code all end in the same ErrOwnerPIN.
TEST(ApproveAsOwner, OwnerPINOnly) {
  LockStore s;
  int64_t chu = staff::CreateStaff(*s, "Chủ", "owner", "482619");
  int64_t cu = staff::CreateStaff(*s, "Chủ cũ", "owner", "593716");
  staff::CreateStaff(*s, "Lan", "cashier", "4826");
  s.store->Write([&](db::Tx& tx) { tx.Exec("UPDATE staff SET active=0 WHERE id=?", cu); });

  EXPECT_EQ(staff::ApproveAsOwner(*s, "482619").id, chu);
  for (const char* code : {"4826", "593716", "", "RA-1-abcdef", "RA-"})
    EXPECT_TRUE(IsOwnerPIN([&] { staff::ApproveAsOwner(*s, code); })) << code;
  // Until remote approvals exist the seam refuses every code.
  try {
    staff::useRemoteApproval(*s, "RA-1-abcdef");
    ADD_FAILURE();
  } catch (const base::Error& e) {
    EXPECT_TRUE(e.Is(staff::ErrNotRemoteApproval));
  }
}

namespace {

// An owner-approved action as the routes ask for it: asker and device as given, and the action
// compares the code only when it needs one (a fixed-price dish needs none).
struct Ask {
  std::string asker;
  std::string address;
  std::string code;
  bool needsPIN = true;
};
// Folds the outcomes into one string: "locked" plus the message when ownerApproved returns a
// response, the error's code when the action throws, and "ok" when it runs through.
std::string ask(LockStore& s, const Ask& a) {
  http::Request r = testkit::makeRequest("POST", "/api/orders/1/discount");
  r.remote_ip = a.address;
  try {
    auto refused = staff::ownerApproved(*s, r, a.asker, [&] {
      if (a.needsPIN) staff::ApproveAsOwner(*s, a.code);
    });
    if (refused) return "locked " + json::parse(refused->body)["message"].get<std::string>();
  } catch (const base::Error& e) {
    return e.kind().code;
  }
  return "ok";
}

// A missing row reads as 0, so a key that was never counted and one that was cleared look the
// same. Tests that need the difference count rows.
int64_t Fails(LockStore& s, const std::string& key) {
  return s.store->Read([&](db::Reader& r) {
    return r.QueryInt("SELECT fails FROM auth_failures WHERE key=?", key).value_or(0);
  });
}

}  // namespace

TEST(OwnerApproval, OnlyAPINComparedAndRightClearsTheCounts) {
  LockStore s;
  staff::CreateStaff(*s, "Chủ", "owner", "482619");
  const std::string waiter = staff::ownerKey(12), phone = "192.168.1.31";
  // A single wrong code is counted under all four keys: the asker, the address, the device and the
  // whole shop.
  const std::vector<std::string> keys = {waiter, "ip:" + phone, staff::ownerDeviceKey(phone), staff::kOwnerPINKey};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(ask(s, {waiter, phone, ""}), "need_owner");  // no code: no guess
  EXPECT_EQ(s.Rows(), 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ask(s, {waiter, phone, "111111"}), "need_owner");
  for (const auto& k : keys) EXPECT_EQ(Fails(s, k), 4) << k;
  // A code that the action never compares is no right PIN: the counts stay.
  EXPECT_EQ(ask(s, {waiter, phone, "x", false}), "ok");
  for (const auto& k : keys) EXPECT_EQ(Fails(s, k), 4) << k;
  // The fifth wrong code is still compared and answered as wrong. The lock shows from the next
  // attempt on, where even the right PIN is refused.
  EXPECT_EQ(ask(s, {waiter, phone, "111111"}), "need_owner");
  EXPECT_EQ(ask(s, {waiter, phone, "482619"}), "locked Nhập sai PIN quá nhiều lần, thử lại sau 60 giây");
  EXPECT_EQ(s.Locked(waiter), 60s);
  EXPECT_EQ(s.Locked(staff::kOwnerPINKey), 60s);
  EXPECT_EQ(s.Locked(staff::ownerDeviceKey(phone)), 60s);
  EXPECT_EQ(Fails(s, "ip:" + phone), 5) << "the address policy allows more";

  s.clock.advance(60s);
  EXPECT_EQ(ask(s, {waiter, phone, "482619"}), "ok");
  EXPECT_EQ(s.Rows(), 1) << "a compared right PIN clears the asker's and the device's keys";
  EXPECT_EQ(s.Locked(staff::kOwnerPINKey), 0s) << "the shop's allowance comes back with time only";
}

// Each case keeps one key constant while the others vary, so that key alone has to stop the burst
// at five. With five waiters on one phone, no waiter exceeds five shots, and the device's count
// does the work.
TEST(OwnerApproval, ParallelGuessesNeverPassTheAskersOrTheDevicesAllowance) {
  // Wrong codes fired at once; each case shares one asker or one device over all its shots.
  struct Case {
    const char* name;
    std::vector<std::string> askers, addresses;
  } cases[] = {
      {"five waiters on one phone", {"owner:1", "owner:2", "owner:3", "owner:4", "owner:5"}, {"192.168.1.31"}},
      {"one waiter on five devices", {"owner:1"}, {"192.168.1.31", "192.168.1.32", "192.168.1.33", "127.0.0.1", "::1"}},
      {"the kiosk exit of one neighbour of the server machine", {staff::ownerDeviceKey("127.0.0.2")}, {"127.0.0.2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LockStore s;
    staff::CreateStaff(*s, "Chủ", "owner", "482619");
    constexpr int kShots = 24;
    std::atomic<int> compared = 0, locked = 0;
    std::latch start(kShots);
    std::vector<std::thread> threads;
    for (int i = 0; i < kShots; ++i)
      threads.emplace_back([&, i] {
        // Askers change with each shot and addresses with every third. With five addresses, shot
        // 16 gives 16 / 3 = 5, which wraps to the first one.
        Ask a{c.askers[size_t(i) % c.askers.size()], c.addresses[size_t(i / 3) % c.addresses.size()], "111111"};
        start.arrive_and_wait();
        std::string got = ask(s, a);
        if (got == "need_owner") ++compared;
        else if (got.rfind("locked ", 0) == 0) ++locked;
      });
    for (auto& t : threads) t.join();
    EXPECT_EQ(compared, staff::kStaffLockout.threshold);
    EXPECT_EQ(compared + locked, kShots);
    EXPECT_EQ(s.Locked(staff::kOwnerPINKey), 60s);
  }
}

// Each of the five devices has used one of its own five guesses, but together they use up the
// shop's five. That shop lock applies only to devices with a wrong guess of their own.
TEST(OwnerApproval, TheShopsAllowanceHoldsGuessingDevicesButNeverOneThatHasNotGuessed) {
  LockStore s;
  staff::CreateStaff(*s, "Chủ", "owner", "482619");
  // Five strangers' devices guess once each: the shop's allowance is spent.
  for (int d = 1; d <= 5; ++d) {
    const std::string device = "192.168.1." + std::to_string(30 + d);
    EXPECT_EQ(ask(s, {staff::ownerDeviceKey(device), device, "111111"}), "need_owner") << device;
  }
  EXPECT_EQ(s.Locked(staff::kOwnerPINKey), 60s);
  const std::string lockedText = "locked Nhập sai PIN quá nhiều lần, thử lại sau 60 giây";
  struct Case {
    const char* name;
    Ask ask;
    std::string want;
  } cases[] = {
      {"a guessing device waits for the shop", {"owner:7", "192.168.1.31", "482619"}, lockedText},
      {"the kiosk exit of a guessing device", {staff::ownerDeviceKey("192.168.1.32"), "192.168.1.32", "482619"}, lockedText},
      {"the till on a device that never guessed", {"owner:7", "192.168.1.60", "482619"}, "ok"},
      {"the server machine itself", {"owner:8", "127.0.0.1", "482619"}, "ok"},
  };
  // The cases share one store and the clock does not move, so the shop stays locked throughout.
  // The approvals that succeed clear their own keys but not the shop's.
  for (const auto& c : cases) EXPECT_EQ(ask(s, c.ask), c.want) << c.name;
  // A clean device's wrong guess is compared once, then it waits for the shop like the others.
  EXPECT_EQ(ask(s, {"owner:9", "192.168.1.61", "111111"}), "need_owner");
  EXPECT_EQ(ask(s, {"owner:9", "192.168.1.61", "482619"}).rfind("locked ", 0), 0u);
}

// Fails closed: when the count cannot be written or the lock cannot be read, pinChecked throws
// before it runs the action. Both a wrong and the right PIN are tried, because a right one must
// not slip through uncounted either.
TEST(PINGate, ALockoutThatCannotBeReadOrWrittenRefusesTheAttemptBeforeThePINIsCompared) {
  struct Case {
    const char* name;
    const char* sql;
  } cases[] = {
      {"count not written (full disk)",
       "CREATE TRIGGER full BEFORE INSERT ON auth_failures BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"},
      {"lock not readable", "DROP TABLE auth_failures"},
  };
  for (const auto& c : cases) {
    LockStore s;
    int64_t lan = staff::CreateStaff(*s, "Lan", "cashier", "4826");
    // The damage is done after the member is created, so the lockout table is the only thing that
    // can make the attempt fail.
    s.Sql(c.sql);
    for (const char* pin : {"0000", "4826"}) {
      int compared = 0;
      EXPECT_ANY_THROW(staff::pinChecked(*s, staff::PINKeys{{staff::staffKey(lan)}, {}}, [&] {
        ++compared;
        staff::Authenticate(*s, lan, pin);
      })) << c.name << " " << pin;
      EXPECT_EQ(compared, 0) << c.name << " " << pin;
    }
  }
}
