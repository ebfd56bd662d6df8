// The kitchen screen routes over real loopback HTTP: exact refusals, kitchen events, and two
// screens finishing the same batch at once.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "testkit/signin_fixture.h"

namespace brimvex::kitchen {
namespace {

using nlohmann::json;
using testkit::Reply;

// Two signed-in staff sessions, `cook` and `barman`, share one server and store, so a test can act
// as two screens on the same data. The seed has a single item in a kitchen category, so lines on
// both tables' bills gather in one batch.
struct Screens : testkit::SigninServer {
  std::string cook, barman;
  int64_t cookID = 0;

  Screens() {
    cookID = addStaff("Bếp Hoà", "waiter", "3857");
    cook = login(cookID, "3857").token();
    barman = login(addStaff("Bar Nam", "waiter", "2749"), "2749").token();
    // Ids are fixed here so that the helpers can name tables 1 and 2 and item 1 directly. Rows
    // that others point to come first: the area before its tables, the category before its item.
    st.Sql(
        "INSERT INTO areas(id, name) VALUES(1, 'Trong nhà');"
        "INSERT INTO tables(id, area_id, name) VALUES(1, 1, 'Bàn 1'), (2, 1, 'Bàn 2');"
        "INSERT INTO categories(id, name, station) VALUES(1, 'Món', 'kitchen');"
        "INSERT INTO items(id, category_id, name, price) VALUES(1, 1, 'Phở bò', 50000);");
    record();
  }
  int64_t bill(int64_t table) {
    return call("POST", "/api/orders", {{"table_id", table}}, cook).json()["id"];
  }
  // A sent line of the bill.
  int64_t line(int64_t order, int64_t qty = 1) {
    // The id is read from the last entry of the answer, so this relies on the newest line being
    // listed last.
    json items = call("POST", "/api/orders/" + std::to_string(order) + "/items", {{"item_id", 1}, {"qty", qty}}, cook)
                     .json()["items"];
    int64_t id = items.back()["id"];
    // The line is marked sent in the store rather than through a send request, so no printer is
    // involved. `sent_at` comes from the fixture's clock, and moving that clock is what ages the
    // line.
    st->Write([&](db::Tx& tx) {
      tx.Exec("UPDATE order_items SET status='sent', sent_at=? WHERE id=?", base::ts(clock.get()), id);
    });
    // A second passes after each line, so no two lines built here share a `sent_at`.
    clock.advance(std::chrono::seconds(1));
    return id;
  }
  json queue(const std::string& token) { return call("GET", "/api/stations/kitchen/queue", nullptr, token).json(); }
};

// The bill's only line is cancelled before the requests run, so even a well-formed request finds
// nothing to finish. No refusal may publish a kitchen event.
TEST(KitchenRoutes, RefusalsAnswerExactly) {
  Screens s;
  int64_t order = s.bill(1);
  int64_t cancelled = s.line(order);
  // Gives a line that exists but cannot be finished. Its answer is 400, which the table keeps
  // apart from the 404 for id 9999.
  s.st->Write([&](db::Tx& tx) { tx.Exec("UPDATE order_items SET status='cancelled' WHERE id=?", cancelled); });
  struct Case {
    const char* method;
    std::string path;
    json body;
    int status;
    const char* error;
    // An empty text means that only the status and the error code are compared.
    const char* message;
  };
  std::string bad = "Chỉ có màn hình bar hoặc bếp";
  // Two requests are wrong in two ways, and the error they get shows which check comes first:
  // `Bar` with a broken body answers bad_station, order `x` with station `none` answers bad_id.
  // `Bar` also shows that station names are matched by case. The undo list is refused both when
  // empty and with 201 ids.
  const std::vector<Case> cases = {
      {"GET", "/api/stations/none/queue", nullptr, 400, "bad_station", bad.c_str()},
      {"GET", "/api/stations/all/queue", nullptr, 400, "bad_station", bad.c_str()},
      {"POST", "/api/stations/Bar/batch-done", "not json", 400, "bad_station", bad.c_str()},  // station first
      {"POST", "/api/orders/x/stations/none/done", nullptr, 400, "bad_id", ""},               // id first
      {"POST", "/api/orders/1/stations/none/done", nullptr, 400, "bad_station", bad.c_str()},
      {"POST", "/api/stations/kitchen/batch-done", {{"key", "nope"}, {"n", 1}}, 400, "invalid", "Món này không còn chờ làm"},
      {"POST", "/api/stations/kitchen/batch-done", {{"key", ""}, {"n", 1}}, 400, "invalid", "Dữ liệu không hợp lệ"},
      {"POST", "/api/order-items/" + std::to_string(cancelled) + "/done", nullptr, 400, "invalid", "Dữ liệu không hợp lệ"},
      {"POST", "/api/order-items/9999/done", nullptr, 404, "not_found", "Không tìm thấy"},
      {"POST", "/api/orders/9999/stations/kitchen/done", nullptr, 404, "not_found", "Không tìm thấy"},
      {"POST", "/api/order-items/undo-done", {{"ids", json::array()}}, 400, "invalid", "Dữ liệu không hợp lệ"},
      {"POST", "/api/order-items/undo-done", {{"ids", std::vector<int>(201, 1)}}, 400, "invalid", ""},
  };
  for (const auto& c : cases) {
    // A string body goes out as raw characters. Dumped as JSON it would gain quotes and become a
    // valid document, and the broken-body case would test nothing.
    Reply r = c.body.is_string() ? s.send(c.method, c.path, c.body.get<std::string>(), s.cook, {})
                                 : s.call(c.method, c.path, c.body, s.cook);
    EXPECT_EQ(r.status, c.status) << c.path << " " << r.body;
    EXPECT_EQ(r.error(), c.error) << c.path;
    if (*c.message) {
      EXPECT_EQ(r.message(), c.message) << c.path;
    }
  }
  EXPECT_EQ(s.published("kitchen"), 0);

  // Nothing waiting: empty lists, the day's figures still there.
  json q = s.queue(s.cook);
  EXPECT_EQ(q["station"], "kitchen");
  EXPECT_EQ(q["tickets"], json::array());
  EXPECT_EQ(q["batches"], json::array());
  EXPECT_EQ(q["today"]["all_day"], json::array());
  EXPECT_TRUE(q["now"].get<std::string>().find('.') != std::string::npos);
}

// One line is finished by the barman, the other by the cook's station-wide request. The ids in
// that second answer are what an undo sends back, so they must leave out the barman's line, or
// undoing would reopen work finished on another screen.
TEST(KitchenRoutes, ABillsStationDoneOffersOnlyItsOwnLinesForUndo) {
  Screens s;
  int64_t order = s.bill(1);
  int64_t first = s.line(order), second = s.line(order);
  ASSERT_EQ(s.call("POST", "/api/order-items/" + std::to_string(first) + "/done", nullptr, s.barman).status, 200);
  Reply r = s.call("POST", "/api/orders/" + std::to_string(order) + "/stations/kitchen/done", nullptr, s.cook);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json()["done"], 1);
  EXPECT_EQ(r.json()["ids"], json::array({second}));
  // One event for the barman's single line and one for the station-wide request.
  EXPECT_EQ(s.published("kitchen"), 2);

  Reply again = s.call("POST", "/api/orders/" + std::to_string(order) + "/stations/kitchen/done", nullptr, s.cook);
  EXPECT_EQ(again.json()["done"], 0);
  EXPECT_EQ(again.json()["ids"], json::array());
  EXPECT_EQ(s.published("kitchen"), 2);  // nothing changed, nothing published
  // The done line stays on its bill's ticket while the bill waits for more.
  s.line(order);
  json ticket = s.queue(s.cook)["tickets"][0];
  // The two lines finished earlier are under `done`; the third, added just now, is the one under
  // `items`.
  EXPECT_EQ(ticket["done"].size(), 2u);
  EXPECT_EQ(ticket["items"].size(), 1u);
}

// How the six lines split between the screens depends on timing, so the checks don't expect a
// given split. They require that no line is in both answers and that the two together cover all
// six.
TEST(KitchenRoutes, TwoScreensFinishingOneBatchAtOnceEachMarkAndUndoTheirOwnLines) {
  Screens s;
  int64_t a = s.bill(1), b = s.bill(2);
  std::vector<int64_t> lines;
  // Even steps go to bill `b`, odd ones to `a`, so each bill has three lines and the batch spans
  // both.
  for (int i = 0; i < 6; ++i) lines.push_back(s.line(i % 2 ? a : b));
  // Read once before the threads start, so that both screens name the same batch.
  std::string key = s.queue(s.cook)["batches"][0]["key"];

  // Each thread writes its own reply and both are read only after the joins, so no lock is needed.
  Reply one, two;
  // With `n` 0 the request sets no limit: the two answers together must account for all six lines.
  std::thread left([&] { one = s.call("POST", "/api/stations/kitchen/batch-done", {{"key", key}, {"n", 0}}, s.cook); });
  std::thread right([&] { two = s.call("POST", "/api/stations/kitchen/batch-done", {{"key", key}, {"n", 0}}, s.barman); });
  left.join();
  right.join();

  // The batch may be gone for the slower screen by the time it reads the queue.
  std::vector<int64_t> mine, theirs;
  for (auto* r : {&one, &two}) {
    // The slower screen may find nothing waiting. That is accepted only with this message; its
    // list then stays empty.
    if (r->status == 400) {
      EXPECT_EQ(r->message(), "Món này không còn chờ làm");
      continue;
    }
    ASSERT_EQ(r->status, 200) << r->body;
    EXPECT_EQ(r->json()["done"], r->json()["ids"].size());
  }
  if (one.status == 200) mine = one.json()["ids"].get<std::vector<int64_t>>();
  if (two.status == 200) theirs = two.json()["ids"].get<std::vector<int64_t>>();
  std::set<int64_t> all(mine.begin(), mine.end());
  // `insert` reports false for an id already in the set. With lists {1, 2, 3} and {3, 4}, the 3
  // would fail here.
  for (int64_t id : theirs) EXPECT_TRUE(all.insert(id).second) << "line " << id << " marked twice";
  EXPECT_EQ(all, std::set<int64_t>(lines.begin(), lines.end()));
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM order_items WHERE status='done'"), 6);

  // Each undo reopens only the lines its own screen finished.
  const std::vector<int64_t>& undo = mine.empty() ? theirs : mine;
  // If the first screen got nothing, the roles swap, because an empty undo list is refused. Then
  // `undo` holds all six lines and `kept` none, and the counts below expect 6 sent and 0 done.
  const std::vector<int64_t>& kept = mine.empty() ? mine : theirs;
  Reply back = s.call("POST", "/api/order-items/undo-done", {{"ids", undo}}, s.cook);
  ASSERT_EQ(back.status, 200) << back.body;
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM order_items WHERE status='sent'"), int64_t(undo.size()));
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM order_items WHERE status='done'"), int64_t(kept.size()));

  // Twenty minutes on, nothing comes back.
  s.clock.advance(std::chrono::minutes(20));
  // All six ids are sent, including those already reopened; `orders` 0 says that no bill was
  // changed.
  Reply late = s.call("POST", "/api/order-items/undo-done", {{"ids", lines}}, s.cook);
  EXPECT_EQ(late.json()["orders"], 0);
}

}  // namespace
}  // namespace brimvex::kitchen
