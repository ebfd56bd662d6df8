// What a paired display shows over real loopback HTTP: the till's states, the view built from the
// bill, the VietQR picture, the stream's wake-ups, and the wake of every publish about a shown bill.
#include <gtest/gtest.h>

#include "features/display/registry.h"
#include "features/display/pairing.h"
#include "display_fixture.h"
#include "testkit/images.h"

namespace brimvex::display {
namespace {

using namespace std::chrono_literals;

// The device is fixed to kTill, so tests about another till write their JSON by hand. Method and
// received are sent even when left at "" and 0, so those defaults have to be accepted by the route
// for the order phase.
json stateBody(int64_t order, const std::string& phase, const std::string& method = "", int64_t received = 0) {
  return {{"device", kTill}, {"order_id", order}, {"phase", phase}, {"method", method}, {"received", received}};
}

// One bill of two coffees is followed through order, cash payment and cancellation. Each step
// reads the view afresh with the same token, so what is compared is what the paired screen would
// get at that moment.
TEST(DisplayView, ShowsTheBillAsTheTillDrivesIt) {
  DisplayShop s;
  std::string token = s.pairedDisplay();
  int64_t bill = s.bill(2);
  ASSERT_EQ(s.state(stateBody(bill, "order")).json(), (json{{"ok", true}, {"displays", 1}}));
  json v = s.view(token);
  EXPECT_EQ(v["phase"], "order");
  ASSERT_TRUE(v.contains("order")) << v;
  const json& o = v["order"];
  EXPECT_EQ(o["kind"], "takeaway");
  EXPECT_EQ(o["status"], "open");
  // Comparing the whole array pins the exact keys of an item as well as its values. The line total
  // is 2 × 25000 = 50000, and with no discount it equals both total and due.
  EXPECT_EQ(o["items"], (json::array({json{{"name", "Cà phê sữa"},
                                           {"options", json::array()},
                                           {"qty", 2},
                                           {"unit_price", 25000},
                                           {"line_total", 50000}}})));
  EXPECT_EQ(o["total"], 50000);
  EXPECT_EQ(o["due"], 50000);
  EXPECT_FALSE(o.contains("discount_label"));

  // Cash: change never below zero; nothing received sends neither figure.
  struct Case {
    int64_t received;
    json want;
  } cash[] = {{80000, {{"received", 80000}, {"change", 30000}}}, {20000, {{"received", 20000}, {"change", 0}}},
              {0, json::object()}};
  // The bill stays at 50000 due: 80000 received gives 80000 - 50000 = 30000 back, while 20000 is
  // short by 30000 and still reads 0.
  for (const auto& c : cash) {
    ASSERT_EQ(s.state(stateBody(bill, "pay", "cash", c.received)).status, 200);
    json pv = s.view(token);
    EXPECT_EQ(pv["method"], "cash");
    // A missing key becomes JSON null on both sides. The last case therefore passes only when the
    // view gives no figure, since a 0 sent by the view would not equal null.
    EXPECT_EQ(pv.value("received", json()), c.want.value("received", json())) << c.received;
    EXPECT_EQ(pv.value("change", json()), c.want.value("change", json())) << c.received;
  }

  // A cancelled bill reads as idle.
  s.st->Write([&](db::Tx& tx) { tx.Exec("UPDATE orders SET status = 'cancelled' WHERE id = ?", bill); });
  // The status was changed straight in the database with no new till state, so this holds only if
  // the view reads the bill when asked. The whole object is compared, so no order, method or
  // amount may be left over from the payment.
  EXPECT_EQ(s.view(token), (json{{"paired", true}, {"shop_name", v["shop_name"]}, {"phase", "idle"}}));
}

// A valid state is set first, so that after the refusals there is something to lose. The later
// steps check what is stored for states that are accepted but carry more than their phase needs.
TEST(DisplayView, RefusesBadStatesAndKeepsThePreviousOne) {
  DisplayShop s;
  std::string token = s.pairedDisplay();
  int64_t bill = s.bill(1);
  ASSERT_EQ(s.state(stateBody(bill, "order")).status, 200);
  struct Case {
    json body;
    int status;
    std::string error;
  } cases[] = {
      {stateBody(bill, "pay", "wallet"), 400, "invalid"},
      {stateBody(bill, "pay", "bank"), 400, "invalid"},
      {stateBody(bill, "dance"), 400, "invalid"},
      {stateBody(0, "order"), 400, "invalid"},
      {stateBody(-1, "idle"), 400, "invalid"},
      {stateBody(bill, "pay", "cash", -5), 400, "invalid"},
      {{{"device", "till"}, {"order_id", bill}, {"phase", "order"}}, 400, "invalid"},
      {stateBody(bill + 100, "order"), 404, "not_found"},
      {{{"device", kTill}, {"order_id", "1"}, {"phase", "order"}}, 400, "bad_json"},
  };
  // The bill number is checked in stages: text instead of a number is bad_json, zero or a negative
  // number is invalid even for idle, and a well-formed number without a bill, here bill + 100, is
  // not_found.
  for (const auto& c : cases) {
    Reply r = s.state(c.body);
    EXPECT_EQ(r.status, c.status) << c.body.dump() << r.body;
    EXPECT_EQ(r.error(), c.error) << c.body.dump();
  }
  EXPECT_EQ(s.view(token)["phase"], "order") << "refused states leave the shown one";
  // The same body was accepted through s.state above, so the 403 depends on who sends it and not
  // on its content.
  EXPECT_EQ(s.call("POST", "/api/display/state", stateBody(bill, "order"), s.waiter).status, 403);

  ASSERT_EQ(s.state(stateBody(bill, "thanks", "cash", 9000)).status, 200);
  // This reads the stored state directly, because the view alone would not show whether the method
  // was dropped on storing or only hidden. In the same way, the idle state below is sent with a
  // bill number but is stored with order 0.
  EXPECT_EQ(s->state<display::Displays>().state(kTill).method, "") << "a thank-you stores no method";
  ASSERT_EQ(s.state(stateBody(bill, "idle")).status, 200);
  EXPECT_EQ(s->state<display::Displays>().state(kTill).order_id, 0);
}

// The fake clock makes this exact without waiting: at 9 seconds the thank-you still shows, at 9 +
// 2 = 11 it is gone, with no further state from the till. The views read at 9 seconds do not
// restart the count.
TEST(DisplayView, AThankYouEndsByItselfAfterTenSeconds) {
  DisplayShop s;
  std::string token = s.pairedDisplay();
  int64_t bill = s.bill(1);
  ASSERT_EQ(s.state(stateBody(bill, "thanks")).status, 200);
  s.clock.advance(9s);
  EXPECT_EQ(s.view(token)["phase"], "thanks");
  // The bill was never paid in this test, and the thank-you phase alone does not bring a payment
  // method into the view.
  EXPECT_FALSE(s.view(token).contains("paid_via"));
  s.clock.advance(2s);
  EXPECT_EQ(s.view(token)["phase"], "idle");
}

// The till state stays on vietqr while the bank account is added, then the method changes to cash.
// That separates the conditions: a missing account and another method each lead to 409 for the
// picture.
TEST(DisplayView, VietQROnlyForAnOpenBillWithSomethingDueToAConfiguredAccount) {
  DisplayShop s;
  std::string token = s.pairedDisplay();
  int64_t bill = s.bill(3);
  ASSERT_EQ(s.state(stateBody(bill, "pay", "vietqr")).status, 200);
  // The till state itself was accepted with 200. Without an account the view just leaves the block
  // out, while the picture route has to answer with an error.
  EXPECT_FALSE(s.view(token).contains("vietqr")) << "no bank account yet";
  Reply none = s.screen("GET", "/api/display/screen/vietqr.png", token);
  EXPECT_EQ(none.status, 409);
  EXPECT_EQ(none.error(), "nothing_due");
  EXPECT_EQ(none.message(), "Không có hoá đơn đang thanh toán");

  s.bank();
  // No new state is sent after the account is set, so the view must look the account up on each
  // read.
  json v = s.view(token);
  std::string code = s.call("GET", "/api/orders/" + std::to_string(bill), nullptr, s.waiter).json()["code"];
  // The amount is what is due, 3 × 25000 = 75000, and the purpose must be the same code that the
  // order route gives for this bill.
  EXPECT_EQ(v["vietqr"], (json{{"bank_name", "Vietcombank"},
                               {"account", "0123456789"},
                               {"account_name", "NGUYEN VAN AN"},
                               {"amount", 75000},
                               {"purpose", code}}));
  Reply png = s.screen("GET", "/api/display/screen/vietqr.png", token);
  ASSERT_EQ(png.status, 200) << png.body;
  EXPECT_EQ(testkit::PngSize(png.body), std::make_pair(512u, 512u));

  ASSERT_EQ(s.state(stateBody(bill, "pay", "cash")).status, 200);
  EXPECT_EQ(s.screen("GET", "/api/display/screen/vietqr.png", token).status, 409);
  // The till is on cash now, so a paired display would get nothing_due. Getting unpaired instead
  // shows that the pairing is checked before the payment.
  EXPECT_EQ(s.screen("GET", "/api/display/screen/vietqr.png", "").error(), "unpaired");
}

TEST(DisplayWake, EveryPublishAboutAShownBillWakesTheDisplaysOfEachTillShowingIt) {
  DisplayShop s;
  std::string a = s.pairedDisplay(kTill), b = s.pairedDisplay(kOtherTill);
  int64_t bill = s.bill(1), other = s.bill(1);
  // The callbacks hold references to these counters, and s is destroyed after them. Both
  // subscriptions must therefore be stopped before the test body ends.
  int wokeA = 0, wokeB = 0;
  auto stopA = s->state<display::Displays>().subscribe(hashToken(a), [&wokeA] { ++wokeA; });
  auto stopB = s->state<display::Displays>().subscribe(hashToken(b), [&wokeB] { ++wokeB; });
  ASSERT_EQ(s.state(stateBody(bill, "order")).status, 200);
  ASSERT_EQ(s.state({{"device", kOtherTill}, {"order_id", bill}, {"phase", "order"}, {"received", 0}}).status, 200);
  // Both tills have now set a state, yet each counter stands at exactly 1: a state sent by one
  // till wakes only the displays of that till, even when both show the same bill.
  EXPECT_EQ(wokeA, 1);
  EXPECT_EQ(wokeB, 1);

  s.addCups(bill, 1);  // a waiter's phone adds to the bill on show
  EXPECT_GE(wokeA, 2);
  EXPECT_GE(wokeB, 2);
  // Adding cups may publish more than once, so the checks above are lower bounds. The count is
  // saved here so that the next check can demand no change at all.
  int a0 = wokeA;
  s.addCups(other, 1);
  s->publish("menu", 0);
  EXPECT_EQ(wokeA, a0) << "events about other bills, or none, wake nobody";
  stopA();
  stopB();
}

// The stream is read as raw bytes, headers included, and collected in one string that grows until
// the expected message is in it.
TEST(DisplayWake, TheStreamGreetsAndCarriesAMessagePerWake) {
  DisplayShop s;
  std::string token = s.pairedDisplay();
  int64_t bill = s.bill(1);
  std::string got;
  auto c = s.stream("/api/display/screen/events", "brimvex_display=" + token, "", got);
  ASSERT_NE(got.find("retry: 3000\n\nevent: hello\ndata: {\"ts\":"), std::string::npos) << got;
  EXPECT_NE(got.find("Content-Type: text/event-stream; charset=utf-8"), std::string::npos);
  EXPECT_NE(got.find("X-Accel-Buffering: no"), std::string::npos);
  EXPECT_EQ(s->streams.open(), 1) << "a paired display takes a shared slot";

  ASSERT_EQ(s.state(stateBody(bill, "order")).status, 200);
  // One read may end in the middle of a message, so the search runs over all that was collected.
  // An empty read fails the test instead of looping forever.
  while (got.find("\"type\":\"display\"") == std::string::npos) {
    std::string more = c->ReadSome();
    ASSERT_FALSE(more.empty()) << got;
    got += more;
  }
  // Staff events are not for the display's eyes.
  s->publish("menu", 0);
  s.state(stateBody(bill, "pay", "cash"));
  // The inner search finds the first display message and the outer one starts just behind it, so
  // the loop ends at the second. The loop above has made sure that the first one exists.
  while (got.find("\"type\":\"display\"", got.find("\"type\":\"display\"") + 1) == std::string::npos) {
    std::string more = c->ReadSome();
    ASSERT_FALSE(more.empty()) << got;
    got += more;
  }
  // The menu event was published before the second display message that has now arrived, so a
  // forwarded menu event would already be in the collected text.
  EXPECT_EQ(got.find("menu"), std::string::npos) << got;

  std::string refused;
  s.stream("/api/display/screen/events", "brimvex_display=" + std::string(64, 'f'), "", refused);
  EXPECT_NE(refused.find("HTTP/1.1 401"), std::string::npos) << refused;
}

// No display token is passed here: the page itself must load on a screen that has not been paired
// yet.
TEST(DisplayPage, IsServedAsItsOwnPage) {
  DisplayShop s;
  Reply r = s.call("GET", "/customer-display");
  ASSERT_EQ(r.status, 200);
  EXPECT_NE(r.head.find("Content-Type: text/html; charset=utf-8"), std::string::npos);
  EXPECT_NE(r.body.find("<title>Màn hình khách · BrimVEX</title>"), std::string::npos);
}

}  // namespace
}  // namespace brimvex::display
