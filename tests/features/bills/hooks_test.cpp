// Bills' hooks over the real routes: a fresh store has none and answers as always; what a higher
// feature registers shows in every answer carrying a bill and runs on every payment.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "features/bills/hooks.h"
#include "features/bills/orders_change.h"
#include "testkit/signin_fixture.h"

namespace brimvex::bills {
namespace {

using nlohmann::json;
using testkit::Reply;

// A running server with a signed-in cashier and the smallest menu that allows a sale. The rows get
// fixed ids of 1, which the requests below rely on.
struct Shop : testkit::SigninServer {
  std::string cashier;
  int64_t cashierID = 0;
  Shop() {
    cashierID = addStaff("Minh", "cashier", "2749");
    cashier = login(cashierID, "2749").token();
    st->Write([&](db::Tx& tx) {
      tx.ExecScript(
          "INSERT INTO areas(id, name) VALUES(1, 'Trong nhà');"
          "INSERT INTO tables(id, area_id, name) VALUES(1, 1, 'Bàn 1');"
          "INSERT INTO categories(id, name, station) VALUES(1, 'Đồ uống', 'bar');"
          "INSERT INTO items(id, category_id, name, price) VALUES(1, 1, 'Cà phê sữa', 25000);");
    });
  }
  Reply as(const std::string& method, const std::string& path, const json& body = nullptr) {
    return call(method, path, body, cashier);
  }
  std::string path(int64_t bill, const std::string& rest = "") { return "/api/orders/" + std::to_string(bill) + rest; }
  // Goes through the routes, so hooks registered before the call already run for these requests.
  int64_t billWithCoffee() {
    int64_t bill = as("POST", "/api/orders", {{"table_id", 1}}).json()["id"];
    as("POST", path(bill, "/items"), {{"item_id", 1}});
    return bill;
  }
};

// A count on every bill, a live charge of 1.000đ, and a floor marker on table 1.
void registerCount(Hooks& h) {
  h.readBill.push_back([](db::Reader&, Order& o) { o.attached["count"] = int64_t(7); });
  // Rows of the open list are filled by a hook of their own; without this one they would have no
  // count, and so no "visits" key.
  h.readOpenBill.push_back([](db::Reader&, OrderSummary& o) { o.attached["count"] = int64_t(7); });
  h.billKeys.push_back([](const Attached& a, const Viewer& v, JsonParts& keys) {
    // The parts are raw JSON text, so a string needs its own quotes. The key may depend on who is
    // asking: the cashier used here gets the number 7.
    if (a.count("count")) keys["visits"] = v.owner ? "\"owner\"" : "7";
  });
  h.liveCharge.push_back([](db::Reader&, Order&) { return int64_t(1000); });
  h.floorKeys.push_back([](db::Store&, const std::map<int64_t, int64_t>& bills, std::map<int64_t, JsonParts>& keys) {
    for (const auto& [table, bill] : bills) keys[table]["marker"] = std::to_string(bill);
  });
}

// Hooks belong to one store, and asking again returns the same object, so a registration lasts and
// doesn't leak into another store.
TEST(BillHooks, EachStoreStartsWithNoneAndKeepsItsOwn) {
  testkit::TestStore a, b;
  HooksOf(*a).paidTx.push_back([](db::Tx&, const PaidBill&) {});
  EXPECT_EQ(HooksOf(*a).paidTx.size(), 1u);
  EXPECT_TRUE(HooksOf(*b).paidTx.empty());
  EXPECT_EQ(&HooksOf(*a), &HooksOf(*a));
}

TEST(BillHooks, RegisteredKeysShowInEveryAnswerCarryingABillAndNoneWithout) {
  Shop plain;
  int64_t bare = plain.billWithCoffee();
  EXPECT_FALSE(plain.as("GET", plain.path(bare)).json().contains("visits"));
  EXPECT_EQ(plain.as("GET", plain.path(bare)).json()["subtotal"], 25000);

  Shop s;
  registerCount(HooksOf(*s.st));
  int64_t bill = s.billWithCoffee();
  std::string body = json{{"item_id", 1}}.dump();
  // Both requests carry the same key, so the second is answered as a replay. That answer must
  // carry the hook's keys as well.
  std::string key = "Idempotency-Key: add-hook-1\r\n";
  Reply added = s.send("POST", s.path(bill, "/items"), body, s.cashier, {"", key, {}});
  Reply replayed = s.send("POST", s.path(bill, "/items"), body, s.cashier, {"", key, {}});
  struct Case {
    const char* what;
    json bill;
  };
  for (const auto& c : {Case{"read", s.as("GET", s.path(bill)).json()}, Case{"add", added.json()},
                        Case{"replay", replayed.json()}, Case{"open list", s.as("GET", "/api/orders/open").json()[0]}}) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.bill["visits"], 7);
  }
  json read = s.as("GET", s.path(bill)).json();
  // Two coffees and the live charge make 51 000. Had the replay added a line again, it would be 76
  // 000.
  EXPECT_EQ(read["subtotal"], 2 * 25000 + 1000);
  EXPECT_EQ(s.as("GET", "/api/tables").json()[0]["marker"], bill);
}

TEST(BillHooks, PaymentHooksRunInsideAndAfterEveryPaymentAndAThrowInsideUndoesIt) {
  Shop s;
  int64_t seenInside = 0, seenAfter = 0;
  bool refuse = true;
  // Runs within the payment's transaction, so it can already count the new payment row, and its
  // throw takes that row back.
  HooksOf(*s.st).paidTx.push_back([&](db::Tx& tx, const PaidBill& p) {
    if (refuse) throw std::runtime_error("refused by the hook");
    seenInside = tx.QueryInt("SELECT COUNT(*) FROM payments WHERE order_id=?", p.bill.id).value_or(0);
  });
  HooksOf(*s.st).paid.push_back([&](db::Store&, const PaidBill& p) { seenAfter = p.bill.id; });
  int64_t bill = s.billWithCoffee();
  json cash = {{"payments", {{{"method", "cash"}, {"amount", 25000}}}}};
  EXPECT_NE(s.as("POST", s.path(bill, "/pay"), cash).status, 200);
  EXPECT_EQ(s.as("GET", s.path(bill)).json()["status"], "open");
  // The after-payment hook must not run for a payment that was undone.
  EXPECT_EQ(seenAfter, 0);

  refuse = false;
  ASSERT_EQ(s.as("POST", s.path(bill, "/pay"), cash).status, 200);
  EXPECT_EQ(seenInside, 1);
  EXPECT_EQ(seenAfter, bill);

  // The bank's match takes the same road.
  int64_t other = s.billWithCoffee();
  // Cleared so that the check below can't pass on the value left by the first payment.
  seenAfter = 0;
  Payment p{"vietqr", 25000, 0, "bank", false, ""};
  pay(*s.st, other, {p}, s.cashierID, true);
  EXPECT_EQ(seenAfter, other);
}

}  // namespace
}  // namespace brimvex::bills
