// The bill routes over real loopback HTTP, as a waiter and a cashier: the whole life of a bill,
// refusals with their exact answers, live events, an idempotent add, and adds racing a payment.
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "testkit/signin_fixture.h"

namespace brimvex::bills {
namespace {

using nlohmann::json;
using testkit::Reply;

// The owner gets no token in this fixture; approval is given by sending this PIN as owner_pin in a
// waiter's request.
constexpr const char* kOwnerPIN = "482913";

struct Shop : testkit::SigninServer {
  std::string waiter, cashier;
  int64_t waiterID = 0, cashierID = 0, coffee = 0, rice = 0;

  // Staff are added and signed in first, then one table and two items are written straight to the
  // store. Event recording starts last; one test compares the whole list of published events and
  // expects the first to be its own order_opened.
  Shop() {
    addStaff("Chủ", "owner", kOwnerPIN);
    waiterID = addStaff("An", "waiter", "3857");
    cashierID = addStaff("Minh", "cashier", "2749");
    waiter = login(waiterID, "3857").token();
    cashier = login(cashierID, "2749").token();
    st->Write([&](db::Tx& tx) {
      tx.ExecScript(
          "INSERT INTO areas(id, name) VALUES(1, 'Trong nhà');"
          "INSERT INTO tables(id, area_id, name) VALUES(1, 1, 'Bàn 1');"
          "INSERT INTO categories(id, name, station) VALUES(1, 'Đồ uống', 'bar'), (2, 'Món chính', 'kitchen');"
          "INSERT INTO items(id, category_id, name, price) VALUES(1, 1, 'Cà phê sữa', 25000), (2, 2, 'Cơm gà', 45000);");
    });
    // These repeat the ids written in the insert above and must change with them.
    coffee = 1;
    rice = 2;
    record();
  }
  Reply as(const std::string& token, const std::string& method, const std::string& path, const json& body = nullptr) {
    return call(method, path, body, token);
  }
  // Table 0 opens a bill without a table, so several can be open at once, whereas a second open
  // bill on table 1 is refused. The status is not checked here; tests that care about it post for
  // themselves.
  int64_t open(int64_t table = 0) { return as(waiter, "POST", "/api/orders", {{"table_id", table}}).json()["id"]; }
  // The answer is the whole bill after the add, which is how callers get line ids and totals
  // without another read.
  Reply add(int64_t bill, int64_t item, int64_t qty = 1) {
    return as(waiter, "POST", "/api/orders/" + std::to_string(bill) + "/items", {{"item_id", item}, {"qty", qty}});
  }
  std::string path(int64_t bill, const std::string& rest = "") { return "/api/orders/" + std::to_string(bill) + rest; }
};

TEST(OrderRoutes, TheFloorPlanShowsEachTablesOpenBill) {
  Shop s;
  // A second table that stays free, to compare with the busy one in the same answer.
  s.st->Write([](db::Tx& tx) { tx.Exec("INSERT INTO tables(id, area_id, name) VALUES(2, 1, 'Bàn 2')"); });
  int64_t bill = s.open(1);
  // Two rice of 45 000 on a single line: the total is 90 000, the quantity two, the number of
  // lines one.
  ASSERT_EQ(s.add(bill, s.rice, 2).status, 200);
  Reply floor = s.as(s.waiter, "GET", "/api/tables");
  ASSERT_EQ(floor.status, 200) << floor.body;
  ASSERT_EQ(floor.json().size(), 2u);
  json busy = floor.json()[0], free = floor.json()[1];
  EXPECT_EQ(busy["order_id"], bill);
  EXPECT_EQ(busy["total"], 90000);
  EXPECT_EQ(busy["new_items"], 1);  // lines not yet sent, not their quantity
  EXPECT_EQ(busy["item_count"], 2);
  EXPECT_TRUE(busy.contains("opened_at"));
  EXPECT_FALSE(busy.contains("prebill_at"));
  EXPECT_EQ(free["name"], "Bàn 2");
  EXPECT_EQ(free["total"], 0);
  EXPECT_EQ(free["new_items"], 0);
  // On a free table these keys are left out altogether, while total and new_items stay as zeros. A
  // client must test for the key, not for a null.
  for (const char* key : {"order_id", "item_count", "opened_at", "reserved", "buffet", "timer"})
    EXPECT_FALSE(free.contains(key)) << key;

  // A printed pre-bill shows on its table; once paid, the table is free again.
  s.st->Write([&](db::Tx& tx) {
    // Written straight into the columns, so no printing is needed. The amount equals the bill's
    // total, and the payment below settles exactly that.
    tx.Exec("UPDATE orders SET prebill_printed_at='2026-03-02T02:30:00Z', prebill_total=90000 WHERE id=?", bill);
  });
  EXPECT_EQ(s.as(s.waiter, "GET", "/api/tables").json()[0]["prebill_at"], "2026-03-02T02:30:00Z");
  // The braces matter: nlohmann reads a list of string-keyed pairs as an object, and the extra
  // pair around it makes payments an array holding that one object.
  ASSERT_EQ(s.as(s.cashier, "POST", s.path(bill, "/pay"), {{"payments", {{{"method", "cash"}, {"amount", 90000}}}}})
                .status,
            200);
  busy = s.as(s.waiter, "GET", "/api/tables").json()[0];
  EXPECT_FALSE(busy.contains("order_id")) << busy;
  EXPECT_EQ(busy["total"], 0);
}

// One bill goes through each step in turn, and every amount builds on the step before, so a change
// to one quantity shifts all the later numbers. The event list at the end covers the whole run.
TEST(OrderRoutes, ABillFromOpeningToCashWithChange) {
  Shop s;
  Reply opened = s.as(s.waiter, "POST", "/api/orders", {{"table_id", 1}});
  ASSERT_EQ(opened.status, 201) << opened.body;
  int64_t bill = opened.json()["id"];
  EXPECT_EQ(opened.json()["table_id"], 1);

  ASSERT_EQ(s.add(bill, s.coffee, 0).status, 200);  // qty 0 adds one
  Reply added = s.add(bill, s.rice, 3);
  ASSERT_EQ(added.status, 200);
  // 1 × 25 000 + 3 × 45 000 = 160 000.
  EXPECT_EQ(added.json()["total"], 160000);
  // Lines come back in the order they were added: the coffee first, the rice second.
  int64_t riceLine = added.json()["items"][1]["id"];
  int64_t coffeeLine = added.json()["items"][0]["id"];

  Reply qty = s.as(s.waiter, "POST", "/api/order-items/" + std::to_string(riceLine) + "/qty", {{"qty", 2}});
  EXPECT_EQ(qty.status, 200);
  EXPECT_EQ(qty.json()["total"], 115000);

  // A discount needs the owner even on a bill with no pre-bill. This refusal leaves no discount
  // behind: the next one takes 15 000 off 115 000 and gives 100 000.
  Reply disc = s.as(s.waiter, "POST", s.path(bill, "/discount"), {{"type", "percent"}, {"value", 20}});
  EXPECT_EQ(disc.status, 403);
  EXPECT_EQ(disc.error(), "need_owner");
  disc = s.as(s.waiter, "POST", s.path(bill, "/discount"),
              {{"type", "amount"}, {"value", 15000}, {"owner_pin", kOwnerPIN}});
  ASSERT_EQ(disc.status, 200) << disc.body;
  EXPECT_EQ(disc.json()["total"], 100000);

  Reply open = s.as(s.waiter, "GET", "/api/orders/open");
  ASSERT_EQ(open.json().size(), 1u);
  // Quantities added up over the lines: one coffee and two rice.
  EXPECT_EQ(open.json()[0]["item_count"], 3);
  EXPECT_EQ(open.json()[0]["total"], 100000);
  EXPECT_EQ(open.json()[0]["table_name"], "Bàn 1");

  // The line has not been sent and no pre-bill is printed, so the waiter may cancel it without a
  // PIN although the total falls.
  Reply cancel = s.as(s.waiter, "POST", "/api/order-items/" + std::to_string(coffeeLine) + "/cancel", {{"reason", "x"}});
  EXPECT_EQ(cancel.status, 200);
  EXPECT_EQ(cancel.json(), (json{{"ok", true}}));
  // Two rice are 90 000, less the fixed 15 000, which stays whole after the coffee is gone.
  EXPECT_EQ(s.as(s.waiter, "GET", s.path(bill)).json()["due"], 75000);

  // Taking money is not a waiter's right; the same amount from the cashier goes through below.
  EXPECT_EQ(s.as(s.waiter, "POST", s.path(bill, "/pay"), {{"payments", {{{"method", "cash"}, {"amount", 75000}}}}})
                .error(),
            "forbidden");
  // Before the payment there is no print to report, and the route says so with a state instead of
  // an error.
  EXPECT_EQ(s.as(s.cashier, "GET", s.path(bill, "/print-status")).json(), (json{{"state", "none"}}));
  // amount is what settles the bill and received is the cash handed over: 100 000 − 75 000 = 25
  // 000 change.
  Reply paid = s.as(s.cashier, "POST", s.path(bill, "/pay"),
                    {{"payments", {{{"method", "cash"}, {"amount", 75000}, {"received", 100000}}}}});
  ASSERT_EQ(paid.status, 200) << paid.body;
  // The printing runs after the answer; without a receipt printer it ends saying so.
  EXPECT_EQ(paid.json(), (json{{"ok", true},
                               {"change", 25000},
                               {"printed", false},
                               {"print_pending", true},
                               {"einvoice_queued", false},
                               {"daily_no", 1}}));
  // Waits for the background print job, so the status read next is its final result and
  // print_result is already published when the events are compared.
  s.srv->bg.Wait();
  json done{{"state", "done"}, {"order_id", bill}, {"printed", false}, {"no_printer", true}};
  EXPECT_EQ(s.as(s.waiter, "GET", s.path(bill, "/print-status")).json(), done);
  // The result does not lapse with time: 45 minutes on, the same answer comes back.
  s.clock.advance(std::chrono::minutes(45));
  EXPECT_EQ(s.as(s.waiter, "GET", s.path(bill, "/print-status")).json(), done);
  EXPECT_EQ(s.as(s.waiter, "GET", s.path(bill)).json()["status"], "paid");
  EXPECT_TRUE(s.as(s.waiter, "GET", "/api/orders/open").json().empty());

  // A quantity change publishes items_added as well, which makes three of them from two adds and
  // one change. The refused discount and the refused payment leave no event.
  EXPECT_EQ(s.published(), (std::vector<std::string>{"order_opened", "items_added", "items_added", "items_added",
                                                     "discount", "item_cancelled", "order_paid", "print_result"}));
}

// Two payments in one request, 50 000 and 40 000, together cover the 90 000; neither would alone.
TEST(OrderRoutes, SplitBetweenCashAndTransfer) {
  Shop s;
  int64_t bill = s.open();
  s.add(bill, s.rice, 2);  // 90 000
  Reply paid = s.as(s.cashier, "POST", s.path(bill, "/pay"),
                    {{"payments", {{{"method", "transfer"}, {"amount", 50000}}, {{"method", "cash"}, {"amount", 40000}}}}});
  ASSERT_EQ(paid.status, 200) << paid.body;
  EXPECT_EQ(paid.json()["change"], 0);
  // Both rows belong to the same shift. COUNT(DISTINCT) skips nulls, so a result of one also shows
  // that a shift was set.
  EXPECT_EQ(s.count("SELECT COUNT(DISTINCT shift_id) FROM payments"), 1);
  EXPECT_EQ(s.count("SELECT SUM(amount) FROM payments WHERE method IN ('cash','transfer')"), 90000);
}

// The note is set on a new line, the line is then marked as sent, and a second note must be
// refused and leave the first in place.
TEST(OrderRoutes, ALinesNoteChangesUntilItIsSent) {
  Shop s;
  int64_t bill = s.open(1);
  int64_t line = s.add(bill, s.rice).json()["items"][0]["id"];
  std::string note = "/api/order-items/" + std::to_string(line) + "/note";
  Reply set = s.as(s.waiter, "POST", note, {{"note", "không hành"}});
  ASSERT_EQ(set.status, 200) << set.body;
  EXPECT_EQ(set.json()["items"][0]["note"], "không hành");
  // Changing a note goes out under the same event name as adding lines.
  EXPECT_EQ(s.published().back(), "items_added");
  // The store holds a single line here, so the update needs no WHERE.
  s.st->Write([&](db::Tx& tx) { tx.Exec("UPDATE order_items SET status='sent'"); });
  EXPECT_EQ(s.as(s.waiter, "POST", note, {{"note", "thêm ớt"}}).error(), "invalid");
  EXPECT_EQ(s.as(s.waiter, "GET", s.path(bill)).json()["items"][0]["note"], "không hành");
}

// A sent line blocks the void until it is cancelled, and that cancel needs the owner. The steps
// therefore run in this order: void refused, cancel refused, cancel approved, void done.
TEST(OrderRoutes, VoidAfterTheOwnerApprovesCancellingASentLine) {
  Shop s;
  int64_t bill = s.open(1);
  int64_t line = s.add(bill, s.rice).json()["items"][0]["id"];
  s.st->Write([&](db::Tx& tx) { tx.Exec("UPDATE order_items SET status='sent'"); });
  EXPECT_EQ(s.as(s.waiter, "POST", s.path(bill, "/void")).error(), "invalid");
  std::string cancel = "/api/order-items/" + std::to_string(line) + "/cancel";
  // No pre-bill was printed, so being sent is reason enough to ask for the owner; the code is
  // need_owner, not prebill_pin.
  EXPECT_EQ(s.as(s.waiter, "POST", cancel, json::object()).error(), "need_owner");
  ASSERT_EQ(s.as(s.waiter, "POST", cancel, {{"owner_pin", kOwnerPIN}, {"reason", "khách về"}}).status, 200);
  Reply voided = s.as(s.waiter, "POST", s.path(bill, "/void"));
  ASSERT_EQ(voided.status, 200) << voided.body;
  EXPECT_EQ(voided.json(), (json{{"ok", true}}));
  EXPECT_EQ(s.published().back(), "order_voided");
  // The table is free again.
  EXPECT_EQ(s.as(s.waiter, "POST", "/api/orders", {{"table_id", 1}}).status, 201);
}

// Three bills are prepared: one open on table 1 with a coffee of 25 000, one paid, and one open
// with a printed pre-bill of 45 000. The cases aim at whichever of them is in the state that must
// refuse.
TEST(OrderRoutes, RefusalsAnswerTheirStatusCodeAndMessage) {
  Shop s;
  int64_t busy = s.open(1);
  int64_t line = s.add(busy, s.coffee).json()["items"][0]["id"];
  int64_t paidBill = s.open();
  s.add(paidBill, s.coffee);
  ASSERT_EQ(s.as(s.cashier, "POST", s.path(paidBill, "/pay"), {{"payments", {{{"method", "cash"}, {"amount", 25000}}}}})
                .status,
            200);
  int64_t prebilled = s.open();
  int64_t onPaper = s.add(prebilled, s.rice).json()["items"][0]["id"];
  s.st->Write([&](db::Tx& tx) {
    tx.Exec("UPDATE orders SET prebill_printed_at='2026-03-02T03:00:00Z', prebill_total=45000 WHERE id=?", prebilled);
  });
  // Taken after the preparation, whose own events would otherwise count against the refusals.
  size_t eventsBefore = s.published().size();
  // One cash payment against a bill of 25 000: an amount of 20 000 is underpaid, and 30 000 is
  // refused as invalid too, since cash above the due belongs in received.
  auto pay = [](int64_t amount, int64_t received = 0) {
    return json{{"payments", {{{"method", "cash"}, {"amount", amount}, {"received", received}}}}};
  };

  // The rows also fix which check answers first. A discount on bill 999 says not_found although no
  // PIN came with it, and 101 percent is invalid even with the right PIN. A table together with a
  // channel is refused, and an expected price of 20 000 against the real 25 000 names both prices
  // in its message.
  struct Case {
    std::string who, method, path;
    json body;
    int status;
    std::string error, message;
  } cases[] = {
      {"waiter", "GET", "/api/orders/abc", nullptr, 400, "bad_id", "Mã không hợp lệ"},
      {"waiter", "GET", "/api/orders/0", nullptr, 400, "bad_id", "Mã không hợp lệ"},
      {"waiter", "GET", "/api/orders/999", nullptr, 404, "not_found", "Không tìm thấy"},
      {"waiter", "POST", "/api/orders", "not json", 400, "bad_json", "Dữ liệu gửi lên không hợp lệ"},
      {"waiter", "POST", "/api/orders", {{"table_id", -1}}, 400, "invalid", "Dữ liệu không hợp lệ"},
      {"waiter", "POST", "/api/orders", {{"table_id", 1}, {"channel_id", 2}}, 400, "invalid", "Dữ liệu không hợp lệ"},
      {"waiter", "POST", "/api/orders", {{"table_id", 1}}, 409, "table_busy", "Bàn này đang có hoá đơn"},
      {"waiter", "POST", "/api/orders", {{"table_id", 99}}, 404, "not_found", "Không tìm thấy"},
      {"waiter", "POST", s.path(busy, "/items"), {{"item_id", 1}, {"qty", 1000}}, 400, "invalid", "Dữ liệu không hợp lệ"},
      {"waiter", "POST", s.path(paidBill, "/items"), {{"item_id", 1}}, 409, "order_closed", "Hoá đơn đã đóng"},
      {"waiter", "POST", s.path(busy, "/items"), {{"item_id", 1}, {"expect_price", 20000}}, 409, "price_changed",
       "Giá món đã đổi: 20.000đ → 25.000đ"},
      {"waiter", "POST", s.path(busy, "/pay"), pay(25000), 403, "forbidden", "Bạn không có quyền làm việc này"},
      {"cashier", "POST", s.path(busy, "/pay"), pay(20000), 400, "underpaid", "Số tiền chưa đủ"},
      {"cashier", "POST", s.path(busy, "/pay"), pay(30000), 400, "invalid", "Dữ liệu không hợp lệ"},
      {"cashier", "POST", s.path(busy, "/pay"), pay(25000, 20'000'000'000), 400, "invalid",
       "Số tiền quá lớn (tối đa 10.000.000.000đ)"},
      {"cashier", "POST", s.path(busy, "/pay"), {{"payments", "cash"}}, 400, "bad_json", "Dữ liệu gửi lên không hợp lệ"},
      {"cashier", "POST", s.path(paidBill, "/pay"), pay(25000), 409, "order_closed", "Hoá đơn đã đóng"},
      {"waiter", "POST", s.path(busy, "/void"), nullptr, 400, "invalid", "Dữ liệu không hợp lệ"},
      {"waiter", "POST", s.path(paidBill, "/void"), nullptr, 409, "order_closed", "Hoá đơn đã đóng"},
      {"waiter", "POST", "/api/orders/999/void", nullptr, 404, "not_found", "Không tìm thấy"},
      {"waiter", "POST", s.path(busy, "/discount"), {{"type", "percent"}, {"value", 101}, {"owner_pin", kOwnerPIN}}, 400,
       "invalid", "Dữ liệu không hợp lệ"},
      {"waiter", "POST", "/api/orders/999/discount", {{"type", "percent"}, {"value", 5}}, 404, "not_found",
       "Không tìm thấy"},
      {"waiter", "POST", "/api/order-items/" + std::to_string(onPaper) + "/cancel", json::object(), 403, "prebill_pin",
       "Hoá đơn đã in tạm tính — muốn giảm tiền cần PIN chủ quán"},
      {"waiter", "POST", "/api/order-items/" + std::to_string(line) + "/qty", {{"qty", 100}}, 400, "invalid",
       "Dữ liệu không hợp lệ"},
      {"waiter", "POST", "/api/order-items/999/cancel", json::object(), 404, "not_found", "Không tìm thấy"},
      {"waiter", "POST", "/api/order-items/" + std::to_string(onPaper) + "/note", {{"note", std::string(501, 'x')}}, 400,
       "invalid", "Dữ liệu không hợp lệ"},
  };
  for (const auto& c : cases) {
    const std::string& token = c.who == "cashier" ? s.cashier : s.waiter;
    // A string body goes out as raw text, which lets the malformed row reach the server as it
    // stands. The other bodies are JSON values and take the usual helper.
    Reply r = c.body.is_string() ? testkit::httpCall(s.port(), c.method, c.path, c.body.get<std::string>(), token)
                                 : s.as(token, c.method, c.path, c.body);
    // Method and path are printed with each failure because all rows share these three checks.
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path << " " << r.body;
    EXPECT_EQ(r.error(), c.error) << c.method << " " << c.path;
    EXPECT_EQ(r.message(), c.message) << c.method << " " << c.path;
  }
  EXPECT_EQ(s.published().size(), eventsBefore) << "a refusal published an event";
  // The bill on table 1 and the pre-billed one: no refused request opened, closed or voided a
  // bill.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM orders WHERE status='open'"), 2);
}

// Five wrong PINs from the waiter lock that person, and the lock then answers before anything is
// changed, whatever the next request holds.
TEST(OrderRoutes, WrongOwnerPinsLockTheAskerBeforeTheStoreIsAsked) {
  Shop s;
  int64_t bill = s.open();
  int64_t line = s.add(bill, s.rice, 2).json()["items"][0]["id"];
  // Each of the five still answers need_owner; the lock shows from the request after them.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(s.as(s.waiter, "POST", s.path(bill, "/discount"), {{"type", "amount"}, {"value", 1}, {"owner_pin", "000000"}})
                  .error(),
              "need_owner");
  std::string qty = "/api/order-items/" + std::to_string(line) + "/qty";
  std::string cancel = "/api/order-items/" + std::to_string(line) + "/cancel";
  // The right PIN no longer helps, for the discount or the cancel. The quantity change carries no
  // PIN and would need none on this bill, yet it is held back as well.
  for (const auto& [path, body] : std::vector<std::pair<std::string, json>>{
           {s.path(bill, "/discount"), {{"type", "amount"}, {"value", 1}, {"owner_pin", kOwnerPIN}}},
           {qty, {{"qty", 1}}},
           {cancel, {{"owner_pin", kOwnerPIN}}}}) {
    Reply r = s.as(s.waiter, "POST", path, body);
    EXPECT_EQ(r.status, 429) << path;
    EXPECT_EQ(r.error(), "locked") << path;
    // Searching backwards from position 0 tests for a prefix. The rest of the message is the
    // waiting time, which is left unchecked.
    EXPECT_EQ(r.message().rfind("Nhập sai PIN quá nhiều lần, thử lại sau ", 0), 0u) << r.message();
  }
  // The quantity and discount are as they were before the locked requests; the store has one line
  // and one bill, so no WHERE is needed.
  EXPECT_EQ(s.count("SELECT qty FROM order_items"), 2);
  EXPECT_EQ(s.count("SELECT discount_value FROM orders"), 0);
  // The cashier is not locked by the waiter's mistakes.
  EXPECT_EQ(s.as(s.cashier, "POST", qty, {{"qty", 1}}).status, 200);
}

// The same key is sent twice by the waiter, then once by the cashier, and the line count is
// checked after each part. A second key does the same for opening a bill.
TEST(OrderRoutes, AnIdempotentAddReplaysByteForByteAndAddsOnce) {
  Shop s;
  int64_t bill = s.open();
  // Built once and sent as the same bytes each time, so the repeats differ from the first request
  // in nothing but the sender.
  std::string body = json{{"item_id", s.coffee}, {"qty", 2}}.dump();
  // Passed on as a raw header line, hence its own line ending.
  std::string key = "Idempotency-Key: add-7f3a9c21\r\n";
  Reply first = s.send("POST", s.path(bill, "/items"), body, s.waiter, {"", key, {}});
  Reply again = s.send("POST", s.path(bill, "/items"), body, s.waiter, {"", key, {}});
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body, first.body);
  // The header is how a client tells a replay from a first answer, as status and body are
  // identical.
  EXPECT_NE(again.head.find("Idempotent-Replayed: true"), std::string::npos);
  EXPECT_EQ(first.head.find("Idempotent-Replayed"), std::string::npos);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM order_items"), 1);

  // Key, path and body are the same but another person asks. The first answer is not handed over
  // and no second line is added: the request is a conflict.
  Reply other = s.send("POST", s.path(bill, "/items"), body, s.cashier, {"", key, {}});
  EXPECT_EQ(other.status, 409);
  EXPECT_EQ(other.error(), "idempotency_conflict");
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM order_items"), 1);

  Reply created = s.send("POST", "/api/orders", "{}", s.waiter, {"", "Idempotency-Key: open-5b8e0d44\r\n", {}});
  Reply createdAgain = s.send("POST", "/api/orders", "{}", s.waiter, {"", "Idempotency-Key: open-5b8e0d44\r\n", {}});
  EXPECT_EQ(created.status, 201);
  EXPECT_EQ(createdAgain.status, 201);
  EXPECT_EQ(createdAgain.body, created.body);
  // The bill from the start of the test and one from the keyed open; the repeat opened no third.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM orders"), 2);
}

// A keyed open or add keeps its first answer in the change's own commit: one commit per request,
// the answer is the bill as a read right after shows it, and the replay is that first answer even
// after the bill moved on.
TEST(OrderRoutes, AKeyedChangeKeepsItsFirstAnswerInItsOwnCommit) {
  Shop s;
  // Keeps the first answer beside the request that got it, to be compared with the replay later.
  struct Keyed {
    std::string key, body;
    Reply first;
  };
  auto send = [&](const std::string& path, const Keyed& k) {
    return s.send("POST", path, k.body, s.waiter, {"", "Idempotency-Key: " + k.key + "\r\n", {}});
  };
  // The store's generation is read before and after, and must rise by exactly one. Keeping the
  // answer in a commit of its own would raise it by two.
  auto once = [&](const std::string& path, Keyed& k, int status) {
    uint64_t before = s.st->Generation();
    k.first = send(path, k);
    EXPECT_EQ(k.first.status, status) << k.first.body;
    EXPECT_EQ(s.st->Generation(), before + 1) << k.key << ": commits of one keyed request";
  };
  Keyed open{"open-in-one-commit", json{{"table_id", 1}}.dump(), {}};
  once("/api/orders", open, 201);
  int64_t bill = open.first.json()["id"];
  // Compared as text with a fresh read, so the order and form of the fields must match too, not
  // just the values.
  EXPECT_EQ(open.first.body, s.as(s.waiter, "GET", s.path(bill)).body);
  Keyed add{"add-in-one-commit", json{{"item_id", s.coffee}, {"qty", 2}}.dump(), {}};
  once(s.path(bill, "/items"), add, 200);
  EXPECT_EQ(add.first.body, s.as(s.waiter, "GET", s.path(bill)).body);

  // An add without a key moves the bill on. From here a replay that read the bill again would
  // differ from the kept answer.
  ASSERT_EQ(s.add(bill, s.rice).status, 200);
  // Pointers, because the loop needs the first answers stored by the calls above.
  for (auto [path, k] : {std::pair{std::string("/api/orders"), &open}, std::pair{s.path(bill, "/items"), &add}}) {
    uint64_t before = s.st->Generation();
    Reply again = send(path, *k);
    EXPECT_EQ(again.status, k->first.status) << k->key;
    EXPECT_EQ(again.body, k->first.body) << k->key;
    EXPECT_NE(again.head.find("Idempotent-Replayed: true"), std::string::npos) << k->key;
    EXPECT_EQ(s.st->Generation(), before) << k->key << ": a replay writes nothing";
  }
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM orders"), 1);
  // The keyed coffee and the rice added without a key; the replays added nothing.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM order_items"), 2);
}

// Each event about a bill names the table the bill stands on when the event goes out, also right
// after the bill moved, and none for a takeaway bill.
TEST(OrderRoutes, EventsNameTheTableTheBillStandsOnNow) {
  Shop s;
  s.st->Write([](db::Tx& tx) { tx.Exec("INSERT INTO tables(id, area_id, name) VALUES(2, 1, 'Bàn 2')"); });
  // Rebuilds type and table from the event stream as sent. Chunks without a data line, without a
  // type, or with the hello greeting are skipped. A missing table_id reads as 0, so 0 in the
  // expected list stands for a bill without a table.
  auto tables = [&] {
    std::vector<std::pair<std::string, int64_t>> out;
    for (const auto& chunk : s.events->sent()) {
      auto at = chunk.find("data: ");
      if (at == std::string::npos) continue;
      // The 6 is the length of "data: "; the JSON runs from there to the end of that line.
      json e = json::parse(chunk.substr(at + 6, chunk.find('\n', at) - at - 6));
      std::string type = e.value("type", "");
      if (!type.empty() && type != "hello") out.emplace_back(type, e.value("table_id", int64_t(0)));
    }
    return out;
  };
  // Opened and first added to with a key, then added to without one: both ways of answering must
  // name the table.
  Reply opened = s.send("POST", "/api/orders", json{{"table_id", 1}}.dump(), s.waiter,
                        {"", "Idempotency-Key: open-table-event\r\n", {}});
  ASSERT_EQ(opened.status, 201) << opened.body;
  int64_t bill = opened.json()["id"];
  s.send("POST", s.path(bill, "/items"), json{{"item_id", s.coffee}}.dump(), s.waiter,
         {"", "Idempotency-Key: add-table-event\r\n", {}});
  s.add(bill, s.rice);
  ASSERT_EQ(s.as(s.waiter, "POST", s.path(bill, "/move"), {{"table_id", 2}}).status, 200);
  Reply added = s.add(bill, s.rice);
  // Index 2 is the line just added: coffee, rice, and the second rice, which got a line of its
  // own. Its event must say table 2, and so must those of the changes that follow.
  int64_t line = added.json()["items"][2]["id"];
  s.as(s.waiter, "POST", "/api/order-items/" + std::to_string(line) + "/qty", {{"qty", 2}});
  s.as(s.waiter, "POST", s.path(bill, "/discount"), {{"type", "amount"}, {"value", 1000}, {"owner_pin", kOwnerPIN}});
  // The due is read just before paying, so the test does not depend on the sum: 25 000 + 45 000 +
  // 2 × 45 000 − 1 000 = 159 000.
  Reply paid = s.as(s.cashier, "POST", s.path(bill, "/pay"),
                    {{"payments", {{{"method", "cash"}, {"amount", int64_t(s.as(s.waiter, "GET", s.path(bill)).json()["due"])}}}}});
  ASSERT_EQ(paid.status, 200) << paid.body;
  // Without this wait print_result could come after the order_opened of the next bill and break
  // the expected order.
  s.srv->bg.Wait();
  s.open(0);
  using Event = std::pair<std::string, int64_t>;
  EXPECT_EQ(tables(), (std::vector<Event>{{"order_opened", 1},
                                          {"items_added", 1},
                                          {"items_added", 1},
                                          {"order_moved", 2},
                                          {"items_added", 2},
                                          {"items_added", 2},
                                          {"discount", 2},
                                          {"order_paid", 2},
                                          {"print_result", 2},
                                          {"order_opened", 0}}));
}

// The re-read after a committed add fails (the payments sum overflows): the add is answered as done,
// so the offline queue does not send it again.
TEST(OrderRoutes, ACommittedAddWhoseReReadFailsIsStillASuccess) {
  Shop s;
  int64_t bill = s.open();
  s.st->Write([&](db::Tx& tx) {
    // Two deposits of 9 × 10^18 each fit a 64-bit integer, whose limit is about 9.22 × 10^18, but
    // their sum does not, and SQLite's SUM fails on integer overflow. The inserts themselves
    // succeed, so the add commits and the trouble starts with the read after it.
    tx.ExecScript(
        "CREATE TRIGGER poison AFTER INSERT ON order_items BEGIN"
        " INSERT INTO payments(order_id, method, amount, created_by) VALUES"
        " (NEW.order_id, 'deposit', 9000000000000000000, 1), (NEW.order_id, 'deposit', 9000000000000000000, 1); END;");
  });
  std::string key = "Idempotency-Key: add-reread-01\r\n";
  std::string body = json{{"item_id", s.coffee}}.dump();
  Reply r = s.send("POST", s.path(bill, "/items"), body, s.waiter, {"", key, {}});
  EXPECT_EQ(r.status, 200) << r.body;
  // In place of the bill comes a short answer with its id, enough for the client to know the add
  // is done.
  EXPECT_EQ(r.json(), (json{{"ok", true}, {"id", bill}}));
  // The short answer is kept under the key like any other. The repeat gets it back and adds no
  // second line.
  Reply again = s.send("POST", s.path(bill, "/items"), body, s.waiter, {"", key, {}});
  EXPECT_EQ(again.body, r.body);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM order_items"), 1);
}

// A waiter adds lines while the cashier pays what the bill showed a moment before: every payment
// that goes through covered the whole bill; the others are refused and can be tried again.
TEST(OrderRoutes, AddsRacingAPaymentNeverCloseABillPaidShort) {
  Shop s;
  // Each round starts with a fresh bill and a new thread, giving the two sides several chances to
  // meet at different points.
  for (int round = 0; round < 5; ++round) {
    int64_t bill = s.open();
    s.add(bill, s.coffee);
    std::atomic<bool> stop{false};
    // Stops at the first answer other than 200, which is expected once the bill is paid, so it is
    // no failure of the test. The cap of 15 adds keeps the race finite.
    std::thread waiter([&] {
      for (int n = 0; n < 15 && !stop; ++n)
        if (s.add(bill, s.coffee).status != 200) return;
    });
    bool paid = false;
    // Far more tries than the 15 adds that can get in between, so the payment must succeed in the
    // end.
    for (int tries = 0; tries < 40 && !paid; ++tries) {
      // The gap between this read and the payment is the race: an add that lands in it makes the
      // amount too small.
      int64_t due = s.as(s.cashier, "GET", s.path(bill)).json()["due"];
      Reply r = s.as(s.cashier, "POST", s.path(bill, "/pay"), {{"payments", {{{"method", "cash"}, {"amount", due}}}}});
      paid = r.status == 200;
      if (!paid) {
        // Both codes mean the bill moved on and the cashier should read it again; any other
        // refusal fails the test.
        EXPECT_TRUE(r.error() == "underpaid" || r.error() == "order_changed") << r.body;
      }
    }
    // Joined before the ASSERT below: a failing ASSERT returns at once, and destroying a thread
    // that is still joinable ends the whole process.
    stop = true;
    waiter.join();
    // Read after the join, so an add that slipped in late would show up as a total above what was
    // paid.
    json o = s.as(s.cashier, "GET", s.path(bill)).json();
    ASSERT_TRUE(paid);
    EXPECT_EQ(o["status"], "paid");
    EXPECT_EQ(o["paid"], o["total"]) << "bill " << bill;
    EXPECT_EQ(o["due"], 0);
  }
}

// The open-bills list is kept between writes, yet a promotion's hours run on the clock: the list
// shows their end at once, with no write in between.
TEST(OrderRoutes, OpenBillsFollowThePromotionHoursWithoutAWrite) {
  Shop s;  // the clock reads 09:00 shop time
  s.st->Write([](db::Tx& tx) {
    // The hours start at 09:00, exactly what the clock reads, so the starting minute has to count
    // as inside.
    tx.Exec(
        "INSERT INTO promotions(name, kind, time_from, time_to, config) VALUES('Giờ vàng', 'discount', '09:00', "
        "'10:00', '{\"value_type\":\"percent\",\"value\":20}')");
  });
  // Two bills: the promotions read once for the list reach each of them.
  for (int b = 0; b < 2; ++b) ASSERT_EQ(s.add(s.open(), s.rice, 2).status, 200);
  // This first read is the one the list can be kept from. 2 × 45 000 less 20 % is 72 000 on each
  // bill.
  Reply during = s.as(s.waiter, "GET", "/api/orders/open");
  ASSERT_EQ(during.status, 200) << during.body;
  ASSERT_EQ(during.json().size(), 2u);
  for (const auto& o : during.json()) EXPECT_EQ(o["total"], 72000);
  EXPECT_EQ(s.as(s.waiter, "GET", "/api/orders/open").json(), during.json());
  // Moves to 11:00, past the end at 10:00. Nothing is written, so a list renewed by writes alone
  // would still say 72 000 and not 90 000.
  s.clock.advance(std::chrono::hours(2));
  for (const auto& o : s.as(s.waiter, "GET", "/api/orders/open").json()) EXPECT_EQ(o["total"], 90000);
}

// A flooding device meets bounds no real shop reaches: lines of one bill, open bills of the shop,
// and its own write rate; the till on the server machine is never slowed by address.
TEST(OrderRoutes, FloodsMeetTheirBounds) {
  Shop s;
  int64_t bill = s.open();
  // Puts 499 lines straight into the store, since adding them over HTTP would be slow and would
  // meet the write rate. The next add makes 500 and passes; the one after it is refused.
  s.st.Sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<499)"
           " INSERT INTO order_items(order_id, item_id, name, station, unit_price, qty, options_json, created_by,"
           " created_at) SELECT " + std::to_string(bill) + ", 1, 'Cà phê sữa', 'bar', 25000, 1, '[]', 1,"
           " '2026-03-02T03:00:00Z' FROM n");
  EXPECT_EQ(s.add(bill, s.coffee).status, 200);
  Reply full = s.add(bill, s.coffee);
  EXPECT_EQ(full.status, 409) << full.body;
  EXPECT_EQ(full.message(), "Hoá đơn đã có 500 dòng — thanh toán rồi mở hoá đơn mới cho món tiếp theo");

  // 1 998 bills and the one already open make 1 999. The next open reaches 2 000 and passes, and
  // the one after that is refused with a conflict.
  s.st.Sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<1998)"
           " INSERT INTO orders(code, kind, opened_by, opened_at) SELECT '20200101-' || printf('%05d', i),"
           " 'takeaway', 1, '2026-03-02T03:00:00Z' FROM n");
  EXPECT_EQ(s.as(s.waiter, "POST", "/api/orders", {{"table_id", 0}}).status, 201);
  Reply many = s.as(s.waiter, "POST", "/api/orders", {{"table_id", 0}});
  EXPECT_EQ(many.status, 409) << many.body;
  EXPECT_EQ(many.message(), "Quán đang có 2.000 hoá đơn mở — thanh toán hoặc huỷ bớt rồi mở thêm");

  // The clock stands still: a device's burst is all it gets until time passes.
  s.st.Sql("DELETE FROM order_items");
  const std::string phone = "127.0.0.9", body = json{{"item_id", s.coffee}}.dump();
  // The sender's address is the one thing that varies; token, bill and body stay the same, so any
  // difference in the answers comes from the address.
  auto write = [&](const std::string& from) {
    return testkit::httpCall(s.port(), "POST", s.path(bill, "/items"), body, s.waiter, {}, from);
  };
  int passed = 0;
  Reply limited;
  // Ends at the first 429, as the status of an unset reply is 0. Any other failure adds nothing to
  // the count, which would then miss 60.
  for (int i = 0; i < 100 && limited.status == 0; ++i) {
    Reply r = write(phone);
    if (r.status == 429) limited = r;
    else passed += r.status == 200;
  }
  // With the clock still, 60 writes pass and the 61st is refused.
  EXPECT_EQ(passed, 60);
  EXPECT_EQ(limited.error(), "rate_limited");
  EXPECT_EQ(limited.message(), "Thao tác quá nhanh — đợi vài giây rồi thử lại");
  // 80 is more than the burst of 60, so passing them all shows that this address is not held to
  // the limit.
  for (int i = 0; i < 80; ++i) ASSERT_EQ(write("127.0.0.1").status, 200) << "the server machine's own till";
  EXPECT_EQ(write("127.0.0.10").status, 200) << "another device";
  // One second gives the limited device at least one more write.
  s.clock.advance(std::chrono::seconds(1));
  EXPECT_EQ(write(phone).status, 200);
}

}  // namespace
}  // namespace brimvex::bills
