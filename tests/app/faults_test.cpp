// The real program under faults: killed at many points of selling (between a commit and its
// answer, halfway through a commit, while a request is on its way), its first start killed while it
// seeds the demo shop, the disk filling up at run time and at start, the database deleted while it
// runs or between starts, and the database damaged in place after a clean stop.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "db/audit.h"
#include "db/store.h"
#include "features/bills/orders.h"
#include "features/reports/paid_days.h"
#include "program.h"
#include "testkit/fake_printer.h"
#include "testkit/signin_fixture.h"

namespace brimvex::programtest {
namespace {

using nlohmann::json;
using testkit::Reply;

// The answer read to its end; an answer cut short counts as none.
bool complete(const Reply& r) {
  // A status of 0 stands for no answer at all, as in the empty Reply that Device::send gives when
  // it stops trying.
  if (r.status == 0) return false;
  auto at = r.head.find("\r\nContent-Length: ");
  // Without this header there is no length to compare with, so the answer passes as whole.
  if (at == std::string::npos) return true;
  // 18 is the length of the searched text: 2 for the line break, 14 for the name, 2 for the colon
  // and space. stoul stops at the line break after the digits.
  return r.body.size() == std::stoul(r.head.substr(at + 18));
}

// Sends a request and leaves without reading the answer.
void sendOnly(int port, const std::string& request) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
  // would end the test process. The result is dropped on purpose: the caller sends the request
  // again whether or not it arrived.
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
    (void)!::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  close(fd);
}

// The till's device: it sends each request until it is answered, with the same key and body, and
// starts the program again (with the next fault of the schedule) whenever it died on the way.
class Device {
 public:
  // Starts nothing yet; the first send brings the program up.
  explicit Device(std::string data) : data_(std::move(data)) {}

  std::string token;
  // The first two count by the fault that was armed when an answer went missing, the third counts
  // the device's own kills, and the last counts answers marked as replayed. The tests demand
  // minimums of them, so a run in which no fault struck cannot pass.
  int killedAfterSync = 0, killedInWrite = 0, killedByTest = 0, replayed = 0;

  // Loops until a whole answer arrives. After a kill it cannot know whether the change was
  // committed, so a request that changes data needs a key of its own: the program then either runs
  // it for the first time or repeats the kept answer. A reply with status 0 or a cut body comes
  // back only after a failure was recorded.
  Reply send(const std::string& method, const std::string& path, const json& body, const std::string& key = "") {
    for (;;) {
      running();
      // The ASSERT in running() leaves only that function, so the start limit shows here as a
      // missing program.
      if (!program_) return Reply{};
      // Requests are counted only on starts where the device does the killing. With testKillAt_ at
      // 2, the first request is answered as usual and the second is sent and followed by the kill.
      if (testKillAt_ > 0 && ++sentThisStart_ == testKillAt_) {
        sendOnly(port_, raw(method, path, body, key));
        kill(program_->pid, SIGKILL);
        // The old process must be gone before the next start opens the same data folder.
        program_->Wait();
        ++killedByTest;
        program_.reset();
        continue;
      }
      testkit::RequestExtra extra;
      if (!key.empty()) extra.headers = "Idempotency-Key: " + key + "\r\n";
      Reply r = testkit::httpCall(uint16_t(port_), method, path, body.is_null() ? "" : body.dump(), token, extra);
      if (complete(r)) {
        if (r.head.find("\r\nIdempotent-Replayed: true") != std::string::npos) ++replayed;
        return r;
      }
      // No answer: the fault killed the program on the way.
      if (!program_->WaitExit(30s)) {
        // Nothing died, so no fault explains the missing answer. Returning ends the loop, which
        // would otherwise send to the same program again and again.
        ADD_FAILURE() << "no answer to " << method << " " << path << " and the program still runs\n"
                      << program_->output;
        return r;
      }
      // The process ended, but only a kill is an expected end here; an exit of its own fails the
      // test with its output.
      EXPECT_TRUE(program_->killed) << program_->output;
      // Compares the start of the text only, because the number after the equals sign changes from
      // start to start. When the device does the killing, fault_ is empty and neither counter
      // moves.
      if (fault_.rfind("BRIMVEX_FAULT_KILL_SYNC", 0) == 0) ++killedAfterSync;
      if (fault_.rfind("BRIMVEX_FAULT_KILL_WRITE", 0) == 0) ++killedInWrite;
      program_.reset();
    }
  }

  // Stops the program the usual way.
  void stop() {
    if (!program_) return;
    kill(program_->pid, SIGTERM);
    // Exit code 0 is part of what is tested: after all the kills the program must still stop
    // cleanly, and the tests open the database themselves only after this.
    EXPECT_EQ(program_->Wait(), 0) << program_->output;
    program_.reset();
  }

  int starts() const { return starts_; }

 private:
  // Ends a run in which each start dies before the pending request gets its answer, which would
  // otherwise go on for ever.
  static constexpr int kMaxStarts = 200;

  // The fault of the n-th start: a kill right after the 1st, 2nd or 3rd commit, inside the 1st to
  // 4th write of the write-ahead log, or by the device after it sent its 1st to 3rd request.
  void schedule(int n) {
    // All three are reset first, so that a start has one kind of fault and a count left from the
    // last start cannot add a second.
    fault_.clear();
    testKillAt_ = 0;
    sentThisStart_ = 0;
    // The kind changes with each start and the point with each round of three. Start 7 is round 2,
    // kind 1, so it is killed in write 1 + 2 % 4 = 3; start 8 is killed by the device at its 3rd
    // request; start 9 is round 3 and back to the 1st commit. The pattern repeats after 36 starts.
    int round = n / 3;
    switch (n % 3) {
      case 0: fault_ = "BRIMVEX_FAULT_KILL_SYNC=" + std::to_string(1 + round % 3); break;
      case 1: fault_ = "BRIMVEX_FAULT_KILL_WRITE=" + std::to_string(1 + round % 4); break;
      default: testKillAt_ = 1 + round % 3;
    }
  }

  // Loops because a fault may strike before the program serves, and then there is no program to
  // use. Such a start uses up its place in the schedule, so the next try meets a different fault,
  // but it is not added to the kill counters.
  void running() {
    while (!program_) {
      ASSERT_LT(starts_, kMaxStarts) << "the workload never finished";
      schedule(starts_++);
      std::vector<std::string> faults;
      if (!fault_.empty()) faults.push_back(fault_);
      // port_ is filled in by the call and may differ between starts, so requests are built from
      // it anew on each try.
      program_ = StartOnFreePort(data_, programtest::kServing, port_, {}, FaultEnv(data_, faults));
    }
  }

  // Writes out by hand the request that httpCall would make, with the same session, key and body,
  // since the retry after the kill must count as the same request. The length is in bytes, which
  // matters for Vietnamese text.
  std::string raw(const std::string& method, const std::string& path, const json& body, const std::string& key) {
    std::string b = body.is_null() ? "" : body.dump();
    return method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
           "\r\nConnection: close\r\nCookie: brimvex_session=" + token + "\r\n" +
           (key.empty() ? "" : "Idempotency-Key: " + key + "\r\n") +
           "Content-Type: application/json\r\nContent-Length: " + std::to_string(b.size()) + "\r\n\r\n" + b;
  }

  std::string data_;
  std::unique_ptr<Program> program_;
  int port_ = 0;
  int starts_ = 0;
  std::string fault_;
  // testKillAt_ counts from 1, and 0 means the device does not kill on this start.
  int testKillAt_ = 0, sentThisStart_ = 0;
};

// A fresh data folder with the demo shop, and the cashier signed in.
struct DemoShop {
  testkit::TempDir dir;
  // Stays empty when the start or the sign-in failed. A constructor cannot use ASSERT, so each
  // test checks the token first. The session is kept in the data folder's shop: later starts
  // accept the same token.
  std::string token;
  std::map<std::string, std::pair<int64_t, int64_t>> items;  // name -> (id, price)

  DemoShop() {
    int port = 0;
    // The demo flag is needed only here; the tests start the program again on the folder this
    // leaves behind.
    auto p = StartOnFreePort(dir.path(), programtest::kServing, port, {"-demo"});
    if (!p) return;
    for (auto& s : json::parse(testkit::httpCall(uint16_t(port), "GET", "/api/staff").body))
      if (s["name"] == "Thu ngân Lan")
        token = testkit::httpCall(uint16_t(port), "POST", "/api/login",
                                  json{{"staff_id", s["id"]}, {"pin", "5384"}}.dump())
                    .token();
    // Flattens the categories into one map by dish name. The prices let a test work out totals
    // without relying on the program's sums.
    for (auto& c : json::parse(testkit::httpCall(uint16_t(port), "GET", "/api/menu", "", token).body))
      for (auto& it : c["items"]) items[it["name"]] = {it["id"], it["price"]};
    kill(p->pid, SIGTERM);
    // Waits for a clean end, so that what comes next finds the database closed and not marked by
    // an unclean stop.
    EXPECT_EQ(p->Wait(), 0) << p->output;
  }
};

// Sets shop settings while the program is stopped.
void setSettings(const std::string& data, const std::map<std::string, std::string>& values) {
  // The store lives only as long as this call, so the file is closed again before the program
  // starts on it.
  auto store = db::Store::Open(data + "/brimvex.db");
  // One Write covers all the values, so they are saved together, and the upsert works whether or
  // not a key already has a row.
  store->Write([&](db::Tx& tx) {
    for (const auto& [key, value] : values)
      tx.Exec("INSERT INTO settings(key, value) VALUES(?,?) ON CONFLICT(key) DO UPDATE SET value=excluded.value", key,
              value);
  });
}

// Sells through the Device while the schedule kills the program, then opens the database directly
// and compares it with what the till was told. The checks go both ways: counts show that nothing
// was made twice, and the look at each bill shows that nothing acknowledged is missing.
TEST(ProgramFaults, KilledAtEveryPointOfSellingNoAcknowledgedChangeIsLostOrDoubled) {
  DemoShop shop;
  ASSERT_FALSE(shop.token.empty());
  // Makes a payment queue an e-invoice as well, so the test can see that the two are committed
  // together.
  setSettings(shop.dir.path(), {{"einv_mode", "auto"}});
  Device till(shop.dir.path());
  till.token = shop.token;
  const std::vector<std::string> menu = {"Cà phê đen", "Cà phê sữa", "Bánh mì ốp la"};
  // Eight bills of one opening, three lines and one payment make 40 requests. With many fewer, the
  // work could end before the schedule has given the five kills of each kind asked for at the end.
  constexpr int kBills = 8;

  std::vector<int64_t> bills;
  std::vector<int64_t> expectedTotals;
  for (int b = 0; b < kBills; ++b) {
    // The key comes from the bill's number: a resend repeats it, while the next bill has a new
    // one.
    Reply open = till.send("POST", "/api/orders", {{"table_id", 0}}, "open-bill-" + std::to_string(b));
    ASSERT_EQ(open.status, 201) << open.body;
    int64_t id = open.json()["id"];
    bills.push_back(id);
    Reply last;
    int64_t total = 0;
    for (int k = 0; k < int(menu.size()); ++k) {
      auto [item, price] = shop.items.at(menu[k]);
      // Quantities alternate so that neighbouring bills differ: bill 0 gets 1, 2, 1 and bill 1
      // gets 2, 1, 2.
      int64_t qty = 1 + (b + k) % 2;
      total += price * qty;
      last = till.send("POST", "/api/orders/" + std::to_string(id) + "/items", {{"item_id", item}, {"qty", qty}},
                       "add-" + std::to_string(b) + "-" + std::to_string(k) + "-line");
      ASSERT_EQ(last.status, 200) << last.body;
    }
    expectedTotals.push_back(total);
    // Sent again after a lost answer, the payment answers as it did (or would have) the first time.
    int64_t due = last.json()["due"];
    // The amount due is taken from the answer to the last line, so it covers the whole bill.
    // Handing over 5000 more makes the change 5000 whatever the total is.
    Reply pay = till.send("POST", "/api/orders/" + std::to_string(id) + "/pay",
                          {{"payments", {{{"method", "cash"}, {"amount", due}, {"received", due + 5000}}}}},
                          "pay-bill-" + std::to_string(b));
    ASSERT_EQ(pay.status, 200) << pay.body;
    EXPECT_EQ(pay.json()["change"], 5000) << "the till learns the change to give";
    EXPECT_EQ(pay.json()["einvoice_queued"], true);
  }
  till.stop();

  auto store = db::Store::Open(shop.dir.file("brimvex.db"));
  // COUNT(*) gives a row even when nothing matches, so the result can be dereferenced without a
  // check.
  auto count = [&](const std::string& sql) { return store->Read([&](db::Reader& r) { return *r.QueryInt(sql); }); };
  // The demo shop's own bills (the bar's) come first; only the bills sold here count.
  const std::string first = std::to_string(bills.front());
  // A second copy of a bill would get a higher id than the first bill sold here, so it would lift
  // this count above 8.
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders WHERE id >= " + first), kBills) << "no bill opened twice";
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_items WHERE order_id >= " + first), kBills * int64_t(menu.size()))
      << "no line added twice";
  for (int b = 0; b < kBills; ++b) {
    bills::Order o = bills::GetOrder(*store, bills[size_t(b)]);
    EXPECT_EQ(o.status, "paid") << "bill " << b;
    EXPECT_EQ(o.items.size(), menu.size()) << "bill " << b;
    EXPECT_EQ(o.total, expectedTotals[size_t(b)]) << "bill " << b;
    EXPECT_EQ(o.paid, o.total) << "bill " << b;
    // Asks for exactly one row: none would be a lost payment, two a payment taken again on a
    // resend.
    EXPECT_EQ(count("SELECT COUNT(*) FROM payments WHERE order_id=" + std::to_string(o.id)), 1) << "bill " << b;
    EXPECT_EQ(count("SELECT COUNT(*) FROM einvoices WHERE order_id=" + std::to_string(o.id)), 1)
        << "bill " << b << ": a committed payment has its invoice queued";
    EXPECT_EQ(count("SELECT COUNT(*) FROM payment_prints WHERE state='done' AND order_id=" + std::to_string(o.id)), 1)
        << "bill " << b << ": its printing ended, resumed after a kill where one cut it short";
  }
  EXPECT_EQ(store->Read([](db::Reader& r) { return *r.QueryText("PRAGMA integrity_check"); }), "ok");
  db::AuditCheck audit = db::VerifyAudit(*store);
  EXPECT_TRUE(audit.ok) << audit.message;
  EXPECT_TRUE(reports::RecountPaidDays(*store)) << "the kept day figures equal a recount of the bills";

  // The schedule reached every kind of point, and lost answers were answered again from their keys.
  EXPECT_GE(till.killedAfterSync, 5);
  EXPECT_GE(till.killedInWrite, 5);
  EXPECT_GE(till.killedByTest, 5);
  // A replay needs a change that was committed while its answer was lost. A request killed before
  // its commit simply runs on the resend and is not marked, so only one replay is demanded.
  EXPECT_GE(till.replayed, 1);
}

// Works in two passes. The first sends shift, cash book and drawer requests through the killed
// program and keeps each with its answer; the database is then counted for doubles. The second
// sends the kept requests to a program without faults and compares the answers.
TEST(ProgramFaults, MoneyRoutesKilledOnTheWayAreMadeOnceAndAKeySentAgainAnswersItsFirstAnswer) {
  DemoShop shop;
  ASSERT_FALSE(shop.token.empty());
  testkit::FakePrinter printer;  // the drawer hangs on the receipt printer
  setSettings(shop.dir.path(),
              {{"printers", json::array({{{"name", "Quầy"}, {"type", "network"}, {"address", printer.address()},
                                          {"width", 80}, {"role", "receipt"}}})
                                .dump()}});
  // Opens and closes a store of its own for each count, so it is called only while no program
  // runs: before the till's first request and after its stop.
  auto countIn = [&](const std::string& sql) {
    auto store = db::Store::Open(shop.dir.file("brimvex.db"));
    return store->Read([&](db::Reader& r) { return *r.QueryInt(sql); });
  };
  const std::string drawerOpens = "SELECT COUNT(*) FROM audit_log WHERE action='drawer_open'";
  const std::string shiftCloses = "SELECT COUNT(*) FROM audit_log WHERE action='shift_close'";
  // The demo shop's log may already hold such entries, so they are counted first and only the
  // difference is judged later.
  const int64_t drawerBefore = countIn(drawerOpens), closesBefore = countIn(shiftCloses);
  Device till(shop.dir.path());
  till.token = shop.token;
  struct Sent {
    std::string path, key;
    json body;
    Reply first;
  };
  std::vector<Sent> sent;
  // Gives the answer back as a copy, because a later push_back may move the elements of the
  // vector.
  auto send = [&](const std::string& path, const json& body, const std::string& key) {
    sent.push_back({path, key, body, till.send("POST", path, body, key)});
    return sent.back().first;
  };

  // Only reads, so it carries no key, may be repeated freely and is not kept for the second pass.
  Reply current = till.send("GET", "/api/shifts/current", nullptr);
  const bool demoShift = current.status == 200;
  // Counting and closing are two requests with a key each. An ASSERT in here leaves only the
  // lambda, so the test goes on after recording the failure.
  auto closeShift = [&](int64_t id, const std::string& name) {
    Reply counted = send("/api/shifts/" + std::to_string(id) + "/count", {{"counted_cash", 300000}}, "count-" + name);
    ASSERT_EQ(counted.status, 200) << counted.body;
    Reply closed = send("/api/shifts/" + std::to_string(id) + "/close", {{"note", "hết ca"}}, "close-" + name);
    ASSERT_EQ(closed.status, 200) << closed.body;
  };
  // A shift the demo left open is closed first to make room for the one opened next; the number of
  // closes expected at the end allows for it.
  if (demoShift) closeShift(current.json()["id"], "demo-shift");
  Reply opened = send("/api/shifts/open", {{"opening_cash", 500000}}, "open-shift-one");
  ASSERT_EQ(opened.status, 201) << opened.body;
  constexpr int kEntries = 6, kDrawer = 3;
  for (int i = 0; i < kEntries; ++i) {
    // The numbered notes, chi-0 to chi-5, are how the entries are found again in the database,
    // apart from any the demo made.
    Reply r = send("/api/cashbook",
                   {{"kind", "expense"}, {"category_id", 6}, {"amount", 10000 * (i + 1)}, {"method", "cash"},
                    {"drawer", true}, {"note", "chi-" + std::to_string(i)}},
                   "cash-entry-" + std::to_string(i));
    ASSERT_EQ(r.status, 201) << r.body;
  }
  for (int i = 0; i < kDrawer; ++i) {
    Reply r = send("/api/drawer/open", {{"reason", "change"}}, "drawer-open-" + std::to_string(i));
    ASSERT_EQ(r.status, 200) << r.body;
  }
  closeShift(opened.json()["id"], "shift-one");
  till.stop();

  const std::string shift = std::to_string(int64_t(opened.json()["id"]));
  EXPECT_EQ(countIn("SELECT COUNT(*) FROM cash_entries WHERE note LIKE 'chi-%'"), kEntries) << "no entry twice";
  EXPECT_EQ(countIn("SELECT COUNT(*) FROM cash_entries WHERE note LIKE 'chi-%' AND shift_id=" + shift), kEntries);
  // An opening run twice would leave a shift with a higher id than the one the till was told of.
  EXPECT_EQ(countIn("SELECT COUNT(*) FROM shifts WHERE id > " + shift), 0) << "one shift opened";
  EXPECT_EQ(countIn(drawerOpens) - drawerBefore, kDrawer) << "no opening twice";
  EXPECT_EQ(countIn(shiftCloses) - closesBefore, demoShift ? 2 : 1) << "no close twice";
  // This run has at most 15 requests, too few to ask for five kills of each kind, so the three are
  // added up.
  EXPECT_GE(till.killedAfterSync + till.killedInWrite + till.killedByTest, 5);

  // Every key sent again, on a program that runs on, answers byte for byte what the till was answered.
  int port = 0;
  auto p = StartOnFreePort(shop.dir.path(), programtest::kServing, port);
  ASSERT_TRUE(p);
  for (const auto& s : sent) {
    testkit::RequestExtra extra;
    extra.headers = "Idempotency-Key: " + s.key + "\r\n";
    Reply again = testkit::httpCall(uint16_t(port), "POST", s.path, s.body.dump(), shop.token, extra);
    EXPECT_EQ(again.status, s.first.status) << s.path;
    EXPECT_EQ(again.body, s.first.body) << s.path;
    // An equal body alone could come from running the request again; the header shows that the
    // kept answer was used.
    EXPECT_NE(again.head.find("\r\nIdempotent-Replayed: true"), std::string::npos) << s.path;
  }
  kill(p->pid, SIGTERM);
  EXPECT_EQ(p->Wait(), 0) << p->output;
}

// Each fault gets a fresh data folder and three starts: one without the demo, one killed while
// seeding, and one that must complete the shop.
TEST(ProgramFaults, AFirstStartKilledWhileSeedingTheDemoLeavesAWholeDemoShopAfterTheNextStart) {
  for (const char* fault : {"BRIMVEX_FAULT_KILL_WRITE=1", "BRIMVEX_FAULT_KILL_WRITE=12", "BRIMVEX_FAULT_KILL_SYNC=1"}) {
    testkit::TempDir dir;
    int port = 0;
    // A first start without the demo brings the schema, so the fault hits the seeding.
    auto plain = StartOnFreePort(dir.path(), programtest::kServing, port);
    ASSERT_TRUE(plain);
    kill(plain->pid, SIGTERM);
    ASSERT_EQ(plain->Wait(), 0);
    {
      // Runs the program directly instead of waiting for it to serve, since it is meant to die
      // during the seeding.
      Program seeding({"-port", std::to_string(FreePort()), "-data", dir.path(), "-update-url", "off", "-demo"},
                      FaultEnv(dir.path(), {fault}));
      ASSERT_TRUE(seeding.WaitExit(60s)) << fault;
      EXPECT_TRUE(seeding.killed) << fault << "\n" << seeding.output;
    }
    auto again = StartOnFreePort(dir.path(), programtest::kServing, port, {"-demo"});
    ASSERT_TRUE(again) << fault;
    Reply staff = testkit::httpCall(uint16_t(port), "GET", "/api/staff");
    // Exactly three: fewer would be a seeding left half done, more would be one done over the
    // remains of the first.
    EXPECT_EQ(staff.json().size(), 3u) << fault << " " << staff.body;
    for (auto& s : staff.json()) {
      if (s["name"] != "Chủ quán") continue;
      json login{{"staff_id", s["id"]}, {"pin", "4058"}};
      EXPECT_EQ(testkit::httpCall(uint16_t(port), "POST", "/api/login", login.dump()).status, 200) << fault;
    }
    EXPECT_EQ(testkit::httpCall(uint16_t(port), "GET", "/api/health").json()["setup_needed"], false) << fault;
    kill(again->pid, SIGTERM);
    EXPECT_EQ(again->Wait(), 0);
  }
}

// On Linux a deleted file lives on for a process that holds it open, so the running program still
// has the data although its name is gone. The test deletes after each of two bills and expects the
// file to be there again for the next start.
TEST(ProgramFaults, ADatabaseDeletedWhileRunningIsWrittenBackSoTheNextStartHasEveryWrite) {
  DemoShop shop;
  ASSERT_FALSE(shop.token.empty());
  std::string path = shop.dir.file("brimvex.db");
  auto deleteAll = [&] {
    // SQLite keeps a write-ahead log and its shared index beside the database, so all three names
    // have to go.
    for (const char* side : {"", "-wal", "-shm"}) std::remove((path + side).c_str());
  };
  int port = 0;
  auto p = StartOnFreePort(shop.dir.path(), programtest::kServing, port);
  ASSERT_TRUE(p);
  auto open = [&](const std::string& key) {
    return testkit::httpCall(uint16_t(port), "POST", "/api/orders", json{{"table_id", 0}}.dump(), shop.token,
                             {"", "Idempotency-Key: " + key + "\r\n", {}});
  };
  std::vector<int64_t> bills;
  for (const char* key : {"before-the-delete", "after-the-delete"}) {
    Reply r = open(key);
    ASSERT_EQ(r.status, 201) << key << " " << r.body;
    bills.push_back(r.json()["id"]);
    deleteAll();
  }
  // Deleted again after the last write: the stop writes it back.
  kill(p->pid, SIGTERM);
  EXPECT_EQ(p->Wait(), 0) << p->output;
  // Two deletions, two times written back: once around the second bill and once at the stop.
  EXPECT_EQ(p->Count("written back ("), 2) << p->output;

  auto next = StartOnFreePort(shop.dir.path(), programtest::kServing, port);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->Count("checking the whole file"), 0) << "the stop was clean\n" << next->output;
  EXPECT_EQ(testkit::httpCall(uint16_t(port), "GET", "/api/health").json()["setup_needed"], false);
  for (int64_t id : bills)
    EXPECT_EQ(testkit::httpCall(uint16_t(port), "GET", "/api/orders/" + std::to_string(id), "", shop.token).status, 200)
        << "bill " << id;
  kill(next->pid, SIGTERM);
  EXPECT_EQ(next->Wait(), 0) << next->output;
}

TEST(ProgramFaults, ADatabaseGoneBetweenStartsRefusesAnEmptyShopAndSaysWhereTheBackupsAre) {
  testkit::TempDir dir;
  StartAndStop(dir.path());
  ASSERT_EQ(std::remove(dir.file("brimvex.db").c_str()), 0);
  // The demo flag is given as well, to show that it does not get past the refusal.
  Program next({"-port", std::to_string(FreePort()), "-data", dir.path(), "-update-url", "off", "-demo"});
  ASSERT_TRUE(next.WaitExit(30s)) << next.output;
  EXPECT_EQ(next.code, 1) << next.output;
  EXPECT_NE(next.output.find("will not start an empty shop"), std::string::npos) << next.output;
  EXPECT_NE(next.output.find("restore the newest backup from " + dir.file("backups")), std::string::npos)
      << next.output;
  EXPECT_FALSE(std::filesystem::exists(dir.file("brimvex.db"))) << "no empty shop was made";
}

TEST(ProgramFaults, DamageInPlaceAfterACleanStopTurnsTheShopPortIntoTheRecoveryAnswerAtTheFirstReadThatMeetsIt) {
  DemoShop shop;
  ASSERT_FALSE(shop.token.empty());
  std::string path = shop.dir.file("brimvex.db");
  // The times are taken before the damage, so that they can be put back afterwards.
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  std::vector<int64_t> pages;
  int64_t pageSize = 0;
  {
    // Opened for reading page numbers only, in a block of its own, so the connection is closed
    // before the file is overwritten.
    auto raw = db::Database::Open(path, db::OpenMode::Existing);
    pageSize = *raw->QueryInt("PRAGMA page_size");
    // dbstat has a row for each page of a table. Taking only those of the bills leaves the rest of
    // the file readable, so the program can still start and sign-ins stay in place.
    for (auto q = raw->Query("SELECT pageno FROM dbstat WHERE name='orders'"); q.Next();) pages.push_back(q.Int(0));
  }
  ASSERT_FALSE(pages.empty());
  {
    // Bit rot: the bills' pages overwritten in place, the file's time put back.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    std::string junk(size_t(pageSize), '\xA5');
    for (int64_t page : pages) {
      // SQLite numbers pages from 1, so with 4096-byte pages, page 3 starts at byte 8192.
      f.seekp(std::streamoff((page - 1) * pageSize));
      f.write(junk.data(), std::streamsize(junk.size()));
    }
  }
  // Must come after the block above has closed the stream, since a late flush would change the
  // file's time again. With the old time back, the start takes the file as left by the last clean
  // stop.
  timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

  int port = 0;
  auto p = StartOnFreePort(shop.dir.path(), programtest::kServing, port);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Count("checking the whole file"), 0) << "damage in place passes for a clean stop\n" << p->output;
  // The first request here that reads the overwritten pages, and so the one that finds the damage.
  Reply bills = testkit::httpCall(uint16_t(port), "GET", "/api/orders/open", "", shop.token);
  EXPECT_EQ(bills.status, 503) << bills.body;
  EXPECT_EQ(bills.error(), "recovery") << bills.body;
  // From then on every request, whatever it is, gets the recovery answer on the same port.
  for (int round = 0; round < 5; ++round) {
    Reply health = testkit::httpCall(uint16_t(port), "GET", "/api/health");
    EXPECT_EQ(health.status, 503) << health.body;
    EXPECT_EQ(health.error(), "recovery") << health.body;
    Reply signIn = testkit::httpCall(uint16_t(port), "POST", "/api/login", json{{"staff_id", 1}, {"pin", "5384"}}.dump());
    EXPECT_EQ(signIn.status, 503) << signIn.body;
    Reply sale = testkit::httpCall(uint16_t(port), "POST", "/api/orders", json{{"table_id", 0}}.dump(), shop.token);
    EXPECT_EQ(sale.status, 503) << sale.body;
    std::string page = Get(port, "/");
    EXPECT_NE(page.find("Dữ liệu bán hàng bị hỏng"), std::string::npos) << page;
  }
  EXPECT_TRUE(p->WaitFor("DATABASE DAMAGED (")) << p->output;
  kill(p->pid, SIGTERM);
  EXPECT_EQ(p->Wait(), 0) << p->output;
  EXPECT_TRUE(std::filesystem::exists(path + ".damaged")) << "the next start checks the whole file first";
}

// The flag file of the full-disk fault: while it exists the data folder's disk is full.
struct FullDisk {
  std::string flag;
  explicit FullDisk(const testkit::TempDir& outside) : flag(outside.file("disk-full")) {}
  // The stream is a temporary and closes at once, so the flag exists when the call returns; its
  // presence is what counts, not its text.
  void fill() { std::ofstream(flag) << "full"; }
  void free() { std::remove(flag.c_str()); }
};

constexpr const char* kDiskFullMessage =
    "Ổ đĩa máy bán hàng đã đầy nên chưa lưu được. Xoá bớt file trên máy (Thùng rác, thư mục Tải về; không xoá thư "
    "mục BrimVEX) rồi thử lại.";

TEST(ProgramFaults, AFullDiskAtRunTimeAnswers507LogsItOnceAndWritesWorkAgainOnceSpaceIsFree) {
  DemoShop shop;
  ASSERT_FALSE(shop.token.empty());
  testkit::TempDir outside;
  FullDisk disk(outside);
  int port = 0;
  // The flag does not exist yet, so the start and the first bill have room.
  auto p = StartOnFreePort(shop.dir.path(), programtest::kServing, port, {},
                           FaultEnv(shop.dir.path(), {"BRIMVEX_FAULT_FULL=" + disk.flag}));
  ASSERT_TRUE(p);
  auto open = [&](const std::string& key) {
    return testkit::httpCall(uint16_t(port), "POST", "/api/orders", json{{"table_id", 0}}.dump(), shop.token,
                             {"", "Idempotency-Key: " + key + "\r\n", {}});
  };
  Reply first = open("before-the-fill");
  ASSERT_EQ(first.status, 201);

  disk.fill();
  for (int i = 0; i < 5; ++i) {
    Reply r = open("while-full-" + std::to_string(i));
    EXPECT_EQ(r.status, 507) << r.body;
    EXPECT_EQ(r.error(), "disk_full");
    EXPECT_EQ(r.message(), kDiskFullMessage);
  }
  // Five refused writes, one line in the log, so a full disk is not filled further by its own
  // reports.
  EXPECT_EQ(p->Count("disk full: writes to "), 1) << p->output;
  EXPECT_EQ(p->Count("api error"), 0) << p->output;
  Reply health = testkit::httpCall(uint16_t(port), "GET", "/api/health");
  EXPECT_EQ(health.status, 507) << health.body;
  EXPECT_EQ(health.json()["ok"], false) << health.body;
  EXPECT_EQ(health.error(), "disk_full") << health.body;
  EXPECT_EQ(health.message(), kDiskFullMessage) << health.body;

  disk.free();
  // Health finds the room by itself, before any write.
  for (int i = 0; i < 100 && health.status != 200; ++i) {
    // Waits up to 10 seconds, 100 times 100 ms, and sends only reads, so it is not a new write
    // that ends the refusal.
    std::this_thread::sleep_for(100ms);
    health = testkit::httpCall(uint16_t(port), "GET", "/api/health");
  }
  EXPECT_EQ(health.status, 200) << health.body;
  // The same key runs now: a refusal for lack of space is never kept as the key's answer.
  Reply after = open("while-full-0");
  EXPECT_EQ(after.status, 201) << after.body;
  EXPECT_EQ(after.head.find("Idempotent-Replayed"), std::string::npos);
  EXPECT_EQ(p->Count("writes work"), 1) << p->output;
  kill(p->pid, SIGTERM);
  EXPECT_EQ(p->Wait(), 0) << p->output;

  auto store = db::Store::Open(shop.dir.file("brimvex.db"));
  // The demo shop's own bills (the bar's) come before the two opened here.
  int64_t firstId = first.json()["id"];
  // Two bills remain: the one before the fill and the retried while-full-0. A refused request that
  // left a row behind would raise the count.
  EXPECT_EQ(store->Read([&](db::Reader& r) { return *r.QueryInt("SELECT COUNT(*) FROM orders WHERE id >= ?", firstId); }), 2);
  EXPECT_EQ(store->Read([](db::Reader& r) { return *r.QueryText("PRAGMA integrity_check"); }), "ok");
  // Every line of the log file is whole.
  std::ifstream log(shop.dir.file("logs/brimvex.log"));
  // A whole line starts with 20, so the tail of a line cut in two while the disk was full would
  // stand out.
  for (std::string line; std::getline(log, line);) EXPECT_EQ(line.rfind("20", 0), 0u) << line;
}

TEST(ProgramFaults, AFullDiskAtStartShowsTheDiskFullPageNeverTheRestoreAdviceAndTheTillStartsOnceSpaceIsFree) {
  DemoShop shop;
  ASSERT_FALSE(shop.token.empty());
  testkit::TempDir outside;
  FullDisk disk(outside);
  disk.fill();
  int port = 0;
  // Waits for the disk-full notice instead of the serving line, which cannot come while the flag
  // is there.
  auto p = StartOnFreePort(shop.dir.path(), "DISK FULL", port, {},
                           FaultEnv(shop.dir.path(), {"BRIMVEX_FAULT_FULL=" + disk.flag}));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Count("DATABASE DAMAGED"), 0) << p->output;
  std::string page;
  // Tries for up to 10 seconds, as the port may open a little after the notice. It also ends on a
  // 200, so a till that wrongly serves fails the next check at once.
  for (int i = 0; i < 200 && page.find("200 OK") == std::string::npos && page.find("503") == std::string::npos; ++i) {
    page = Get(port, "/");
    if (page.empty()) std::this_thread::sleep_for(50ms);
  }
  EXPECT_NE(page.find("503"), std::string::npos) << page;
  EXPECT_NE(page.find("Ổ đĩa của máy bán hàng đã đầy"), std::string::npos) << page;
  EXPECT_NE(page.find("Dữ liệu bán hàng vẫn còn nguyên"), std::string::npos) << page;
  EXPECT_EQ(page.find("sao lưu"), std::string::npos) << "no restore advice: " << page;
  EXPECT_EQ(page.find("khôi phục"), std::string::npos) << "no restore advice: " << page;
  std::string api = Get(port, "/api/health");
  EXPECT_NE(api.find("\"error\":\"disk_full\""), std::string::npos) << api;

  disk.free();
  // The same process goes on to open the till by itself; nobody starts it again.
  ASSERT_TRUE(p->WaitFor("BrimVEX 0", 60s)) << p->output;
  std::string health = Get(port, "/api/health");
  EXPECT_NE(health.find("200 OK"), std::string::npos) << health;
  // A bill is opened as well because a healthy answer alone would not prove that writes go
  // through.
  EXPECT_EQ(testkit::httpCall(uint16_t(port), "POST", "/api/orders", json{{"table_id", 0}}.dump(), shop.token).status,
            201);
  kill(p->pid, SIGTERM);
  EXPECT_EQ(p->Wait(), 0) << p->output;
}

}  // namespace
}  // namespace brimvex::programtest
