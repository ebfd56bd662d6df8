// A stop that comes while the printing after a payment still runs: the program waits for the job,
// which ends at its printers' limits, and then exits cleanly.
#include <gtest/gtest.h>
#include <signal.h>

#include <nlohmann/json.hpp>

#include "db/store.h"
#include "features/staff/staff.h"
#include "program.h"
#include "testkit/signin_fixture.h"
#include "testkit/testkit.h"

using namespace brimvex::programtest;

namespace {

// A printer on 127.0.0.1 whose accept queue is full: a connect to it stalls until the printer
// transport gives up, which keeps a print job running for a few seconds.
struct StalledPrinter {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  int filler = -1;
  int port = 0;
  StalledPrinter() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(listen(listener, 0), 0);
    socklen_t n = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
    filler = socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_EQ(connect(filler, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  }
  ~StalledPrinter() {
    close(filler);
    close(listener);
  }
};

TEST(Program, SigtermDuringAPaymentsPrintingWaitsForTheJobAndExitsCleanly) {
  brimvex::testkit::TempDir dir;
  StalledPrinter printer;
  int64_t cashier = 0, item = 0;
  {
    auto store = brimvex::db::Store::Open(dir.file("brimvex.db"));
    cashier = brimvex::staff::CreateStaff(*store, "Lan", "cashier", "5384");
    store->Write([&](brimvex::db::Tx& tx) {
      tx.Exec("INSERT INTO categories(id, name, station) VALUES(1, 'Món', 'none')");
      tx.Exec("INSERT INTO items(category_id, name, price) VALUES(1, 'Cơm gà', 45000)");
      item = tx.LastInsertId();
      nlohmann::json printers = nlohmann::json::array({{{"name", "Quầy"},
                                                        {"type", "network"},
                                                        {"address", "127.0.0.1:" + std::to_string(printer.port)},
                                                        {"width", 80},
                                                        {"role", "receipt"}}});
      tx.Exec("UPDATE settings SET value=? WHERE key='printers'", printers.dump());
    });
  }
  int port = 0;
  auto started = StartOnFreePort(dir.path(), kServing, port);
  ASSERT_TRUE(started);
  Program& p = *started;
  using brimvex::testkit::httpCall;
  std::string token =
      httpCall(uint16_t(port), "POST", "/api/login", nlohmann::json{{"staff_id", cashier}, {"pin", "5384"}}.dump())
          .token();
  ASSERT_FALSE(token.empty());
  int64_t bill = httpCall(uint16_t(port), "POST", "/api/orders", R"({"table_id":0})", token).json()["id"];
  httpCall(uint16_t(port), "POST", "/api/orders/" + std::to_string(bill) + "/items",
           nlohmann::json{{"item_id", item}}.dump(), token);
  auto paid = httpCall(uint16_t(port), "POST", "/api/orders/" + std::to_string(bill) + "/pay",
                       R"({"payments":[{"method":"cash","amount":45000}]})", token);
  ASSERT_EQ(paid.status, 200) << paid.body;
  EXPECT_EQ(httpCall(uint16_t(port), "GET", "/api/orders/" + std::to_string(bill) + "/print-status", "", token)
                .json()["state"],
            "printing");

  kill(p.pid, SIGTERM);
  EXPECT_EQ(p.Wait(), 0) << p.output;
  std::string log = ReadAll(dir.file("logs/brimvex.log"));
  auto receipt = log.find("print receipt "), stopped = log.find("BrimVEX stopped");
  ASSERT_NE(receipt, std::string::npos) << log;  // the job reached the receipt before the exit
  ASSERT_NE(stopped, std::string::npos) << log;
  EXPECT_LT(receipt, stopped);
  EXPECT_NE(log.find("drawer kick: "), std::string::npos);
}

}  // namespace
