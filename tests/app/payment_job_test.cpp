// A stop that comes while the printing after a payment still runs: the program waits for the job,
// which ends at its printers' limits, and then exits cleanly. A kill that comes at any moment after
// the payment: the restart finishes the job, the receipt printed at most once (or shown as not
// printed, for a reprint), the drawer never opened again.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include <nlohmann/json.hpp>

#include "db/store.h"
#include "features/staff/staff.h"
#include "program.h"
#include "testkit/fake_printer.h"
#include "testkit/signin_fixture.h"
#include "testkit/testkit.h"

using namespace brimvex::programtest;

namespace {

// A printer on 127.0.0.1 whose accept queue is full: a connect to it stalls until the printer
// transport gives up, which keeps a print job running for a few seconds.
struct StalledPrinter {
  // The default initializer opens this socket before the constructor body runs, so bind can use it
  // at once.
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  int filler = -1;
  int port = 0;
  StalledPrinter() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // Nothing here ever calls accept. With a backlog of 0 Linux still queues one finished
    // connection, which the filler takes below; later connects then find the queue full and hang
    // instead of being refused.
    EXPECT_EQ(listen(listener, 0), 0);
    socklen_t n = sizeof a;
    // The bind asked for port 0, so the kernel chose one. Reading it back into the same struct
    // also gives the filler its target address.
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
    filler = socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_EQ(connect(filler, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  }
  // Both sockets must stay open for the whole test: closing the listener would turn the stall into
  // a quick refusal.
  ~StalledPrinter() {
    close(filler);
    close(listener);
  }
};

// A shop with one dish and its receipt printer at the address.
struct PrintShop {
  brimvex::testkit::TempDir dir;
  int64_t cashier = 0, item = 0;
  // Fills the database in-process before a program runs on the folder. The store is a local, so it
  // is released when the constructor returns.
  explicit PrintShop(const std::string& printer) {
    auto store = brimvex::db::Store::Open(dir.file("brimvex.db"));
    cashier = brimvex::staff::CreateStaff(*store, "Lan", "cashier", "5384");
    store->Write([&](brimvex::db::Tx& tx) {
      tx.Exec("INSERT INTO categories(id, name, station) VALUES(1, 'Món', 'none')");
      tx.Exec("INSERT INTO items(category_id, name, price) VALUES(1, 'Cơm gà', 45000)");
      // Must follow the items insert directly: the categories insert has a row id of its own, and
      // the tests order the dish by this one.
      item = tx.LastInsertId();
      nlohmann::json printers = nlohmann::json::array(
          {{{"name", "Quầy"}, {"type", "network"}, {"address", printer}, {"width", 80}, {"role", "receipt"}}});
      // An UPDATE adds no row, so this relies on the 'printers' key being there once the store is
      // open.
      tx.Exec("UPDATE settings SET value=? WHERE key='printers'", printers.dump());
    });
  }
};

TEST(Program, SigtermDuringAPaymentsPrintingWaitsForTheJobAndExitsCleanly) {
  StalledPrinter printer;
  PrintShop shop("127.0.0.1:" + std::to_string(printer.port));
  int port = 0;
  auto started = StartOnFreePort(shop.dir.path(), kServing, port);
  ASSERT_TRUE(started);
  Program& p = *started;
  using brimvex::testkit::httpCall;
  std::string token =
      httpCall(uint16_t(port), "POST", "/api/login", nlohmann::json{{"staff_id", shop.cashier}, {"pin", "5384"}}.dump())
          .token();
  ASSERT_FALSE(token.empty());
  int64_t bill = httpCall(uint16_t(port), "POST", "/api/orders", R"({"table_id":0})", token).json()["id"];
  httpCall(uint16_t(port), "POST", "/api/orders/" + std::to_string(bill) + "/items",
           nlohmann::json{{"item_id", shop.item}}.dump(), token);
  // The cash amount equals the price of the one dish ordered, 45000.
  auto paid = httpCall(uint16_t(port), "POST", "/api/orders/" + std::to_string(bill) + "/pay",
                       R"({"payments":[{"method":"cash","amount":45000}]})", token);
  ASSERT_EQ(paid.status, 200) << paid.body;
  // Proves that the job is still running when the signal goes out; had it already ended, the rest
  // would show nothing about waiting.
  EXPECT_EQ(httpCall(uint16_t(port), "GET", "/api/orders/" + std::to_string(bill) + "/print-status", "", token)
                .json()["state"],
            "printing");

  kill(p.pid, SIGTERM);
  EXPECT_EQ(p.Wait(), 0) << p.output;
  std::string log = ReadAll(shop.dir.file("logs/brimvex.log"));
  // A missing text gives npos, the largest size_t, so both are checked before the comparison: a
  // missing stop line would otherwise pass as "later".
  auto receipt = log.find("print receipt "), stopped = log.find("BrimVEX stopped");
  ASSERT_NE(receipt, std::string::npos) << log;  // the job reached the receipt before the exit
  ASSERT_NE(stopped, std::string::npos) << log;
  EXPECT_LT(receipt, stopped);
  EXPECT_NE(log.find("drawer kick: "), std::string::npos);
}

TEST(Program, APaymentKilledAtAnyMomentOfItsPrintingPrintsItsReceiptOnceOrShowsItNotPrinted) {
  using brimvex::testkit::httpCall;
  // The printer and the shop outlive all the rounds, so jobs and bills pile up and each round must
  // count only its own.
  brimvex::testkit::FakePrinter printer;
  PrintShop shop(printer.address());
  size_t receipts = 0, drawers = 0, shownNotPrinted = 0;
  for (int delayMs : {0, 1, 3, 10, 30, 100, 400}) {
    SCOPED_TRACE("killed " + std::to_string(delayMs) + " ms after the answer");
    int port = 0;
    auto p = StartOnFreePort(shop.dir.path(), kServing, port);
    ASSERT_TRUE(p);
    std::string token =
        httpCall(uint16_t(port), "POST", "/api/login", nlohmann::json{{"staff_id", shop.cashier}, {"pin", "5384"}}.dump())
            .token();
    int64_t bill = httpCall(uint16_t(port), "POST", "/api/orders", R"({"table_id":0})", token).json()["id"];
    const std::string path = "/api/orders/" + std::to_string(bill);
    httpCall(uint16_t(port), "POST", path + "/items", nlohmann::json{{"item_id", shop.item}}.dump(), token);
    // Taken before the payment, so jobs sent before the kill and after the restart both count for
    // this bill.
    size_t before = printer.jobs().size();
    auto paid = httpCall(uint16_t(port), "POST", path + "/pay", R"({"payments":[{"method":"cash","amount":45000}]})",
                         token);
    ASSERT_EQ(paid.status, 200) << paid.body;
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    kill(p->pid, SIGKILL);
    // Reaps the killed process, so it is gone before the next one opens the same data folder.
    p->Wait();

    // The restart gets a new port, while the path holds only the bill's id and stays valid.
    auto again = StartOnFreePort(shop.dir.path(), kServing, port);
    ASSERT_TRUE(again);
    token = httpCall(uint16_t(port), "POST", "/api/login", nlohmann::json{{"staff_id", shop.cashier}, {"pin", "5384"}}.dump())
                .token();
    nlohmann::json status;
    // Polls for about 10 seconds (200 times 50 ms) plus the time of the requests; a job still
    // printing then fails the assertion below.
    for (int i = 0; i < 200; ++i) {
      status = httpCall(uint16_t(port), "GET", path + "/print-status", "", token).json();
      if (status["state"] != "printing") break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(status["state"], "done") << status.dump();
    // Stopping before the count means that no job of this round can arrive after it and slip into
    // the next.
    kill(again->pid, SIGTERM);
    EXPECT_EQ(again->Wait(), 0) << again->output;

    size_t billReceipts = 0, billDrawers = 0;
    auto jobs = printer.jobs();
    // Tells the jobs apart by size alone: 8 bytes or fewer count as a drawer pulse, 9 or more as a
    // receipt.
    for (size_t j = before; j < jobs.size(); ++j) (jobs[j].size() <= 8 ? billDrawers : billReceipts)++;
    EXPECT_LE(billReceipts, 1u) << "never printed twice";
    EXPECT_LE(billDrawers, 1u) << "the drawer never opens again after a restart";
    // With no receipt at the printer, a reprint must be offered. With one, either flag will do,
    // since the kill may fall between the sending and the record of it. An absent flag reads as
    // false.
    if (billReceipts == 0) EXPECT_EQ(status.value("reprint", false), true) << status.dump();
    else EXPECT_TRUE(status.value("printed", false) || status.value("reprint", false)) << status.dump();
    receipts += billReceipts;
    drawers += billDrawers;
    // Can overlap with the receipts, as a printed one may also be offered for reprint, so the two
    // totals may add up to more than 7.
    shownNotPrinted += status.value("reprint", false) ? 1 : 0;
  }
  // The 7 is written out and must follow the list of delays. These totals are only reported, not
  // checked.
  std::printf("payments killed: 7, receipts printed: %zu, shown not printed: %zu, drawer pulses: %zu\n", receipts,
              shownNotPrinted, drawers);
}

}  // namespace
