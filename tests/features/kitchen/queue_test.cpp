// The station queues over a real store: batching equal dishes, the guarded done marks and their
// undo, table names, waits and the day's figures.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "features/kitchen/queue.h"
#include "features/staff/staff.h"
#include "testkit/clock.h"
#include "testkit/testkit.h"

namespace brimvex::kitchen {
namespace {

using nlohmann::json;

// A store with one cook, two tables, one kitchen dish and a delivery channel. Bills and lines are
// written by SQL, so a test can choose states and send times directly without going through the
// ordering code.
struct Kitchen {
  // Declared before the store so that it is destroyed after it, since the store is given this
  // clock.
  testkit::FakeClock clock;
  testkit::TestStore st;
  int64_t cook = 0;

  Kitchen() {
    st->SetClock(clock);
    cook = staff::CreateStaff(*st, "Bếp Hoà", "waiter", "3857");
    st.Sql(
        "INSERT INTO areas(id, name) VALUES(1, 'Trong nhà');"
        "INSERT INTO tables(id, area_id, name) VALUES(1, 1, 'Bàn 1'), (2, 1, 'Bàn 2');"
        "INSERT INTO categories(id, name, station) VALUES(1, 'Món', 'kitchen');"
        "INSERT INTO items(id, category_id, name, price) VALUES(1, 1, 'Phở bò', 50000);"
        "INSERT INTO channels(id, name) VALUES(41, 'GrabFood');");
  }
  base::Time now() { return clock.get(); }
  // Without a table the bill is a takeaway. extra holds the raw SQL values for channel_id and
  // app_code together, for example "41, 'GF-123'", and the two columns are named just when it is
  // given.
  int64_t bill(std::optional<int64_t> table, const std::string& extra = "") {
    // Shared by all Kitchen objects in the process, so codes and daily numbers go on rising from
    // test to test. A test must not count on a particular value.
    static int n = 0;
    ++n;
    return st.Insert("INSERT INTO orders(code, kind, table_id, opened_by, opened_at, daily_no" +
                     std::string(extra.empty() ? "" : ", channel_id, app_code") + ") VALUES('20260302-" +
                     std::to_string(1000 + n) + "', '" + (table ? "dine_in" : "takeaway") + "', " +
                     (table ? std::to_string(*table) : "NULL") + ", " + std::to_string(cook) +
                     ", '2026-03-02T01:00:00Z', " + std::to_string(n) + (extra.empty() ? "" : ", " + extra) + ")");
  }
  // A sent line, `ago` before now.
  int64_t line(int64_t order, std::chrono::seconds ago, int64_t qty = 1, const std::string& options = "[]",
               const std::string& note = "", const std::string& more = "") {
    // Insert and follow-up change share one transaction. created_at and sent_at get the same
    // moment, and a negative ago puts both in the future.
    return st->Write([&](db::Tx& tx) {
      tx.Exec("INSERT INTO order_items(order_id, item_id, name, station, unit_price, qty, options_json, note, status,"
              " created_by, created_at, sent_at) VALUES(?, 1, 'Phở bò', 'kitchen', 50000, ?, ?, ?, 'sent', ?, ?, ?)",
              order, qty, options, note, cook, base::ts(now() - ago), base::ts(now() - ago));
      int64_t id = tx.LastInsertId();
      // more is a raw SET list such as "weight_g=500", for columns or states the insert does not
      // cover.
      if (!more.empty()) tx.Exec("UPDATE order_items SET " + more + " WHERE id=?", id);
      return id;
    });
  }
  std::string state(int64_t line) { return st.Text("SELECT status FROM order_items WHERE id=" + std::to_string(line)); }
};

using std::chrono::minutes;
using std::chrono::seconds;

// The batch key ignores the order of options as well as case, outer blanks and repeated inner
// blanks in the note. Note wording, weight and the buffet flag do split a batch, so six lines make
// four batches.
TEST(StationQueue, EqualDishesBatchWhateverTheOptionOrderAndTheNotesCaseAndSpacing) {
  Kitchen k;
  int64_t a = k.bill(1), b = k.bill(2);
  const std::string picked = R"([{"group":"Size","name":"Lớn","delta":0},{"group":"Cay","name":"Ít","delta":0}])";
  const std::string reversed = R"([{"group":"Cay","name":"Ít","delta":0},{"group":"Size","name":"Lớn","delta":0}])";
  int64_t first = k.line(a, minutes(5), 2, picked, " KHÔNG ĐÁ ");
  int64_t second = k.line(b, minutes(4), 1, reversed, "không  đá");
  int64_t third = k.line(a, minutes(3), 3, picked, "Không đá");
  // Each of these differs in one part of the key.
  k.line(a, minutes(2), 1, picked, "ít hành");
  k.line(a, minutes(2), 1, picked, " KHÔNG ĐÁ ", "weight_g=500");
  k.line(b, minutes(2), 1, picked, " KHÔNG ĐÁ ", "buffet=1");

  auto tickets = StationQueue(*k.st, "kitchen", k.now());
  auto batches = BatchQueue("kitchen", tickets);
  ASSERT_EQ(batches.size(), 4u);
  // The oldest line puts its batch first. The key is taken from this copy and used again after
  // lines are done, which works because it describes the dish and not the lines present.
  const QueueBatch& same = batches[0];
  ASSERT_EQ(same.lines.size(), 3u);
  EXPECT_EQ(same.lines[0].id, first);
  EXPECT_EQ(same.lines[1].id, second);
  EXPECT_EQ(same.lines[2].id, third);
  // Portions, 2 + 1 + 3, while tickets below counts the two bills they come from.
  EXPECT_EQ(same.qty, 6);
  EXPECT_EQ(same.tickets, 2);
  EXPECT_EQ(same.note, "KHÔNG ĐÁ");  // the oldest line's words, trimmed
  EXPECT_EQ(same.sent_at, k.now() - minutes(5));
  EXPECT_EQ(json(same)["options"].size(), 2u);

  // n counts lines: 1 takes only the oldest; 0 or more than there are takes all.
  BatchDone one = MarkBatchDone(*k.st, "kitchen", same.key, 1, k.cook, k.now());
  EXPECT_EQ(one.lines, std::vector<int64_t>{first});
  EXPECT_EQ(k.state(second), "sent");
  BatchDone all = MarkBatchDone(*k.st, "kitchen", same.key, 7, k.cook, k.now());
  EXPECT_EQ(all.lines, (std::vector<int64_t>{second, third}));
  // Bills follow the order of their lines, oldest first: the line of b was sent four minutes ago
  // and that of a three.
  EXPECT_EQ(all.orders, (std::vector<int64_t>{b, a}));
  // With the batch used up the same key must be refused in words a cook understands, because
  // another screen may have finished it first.
  try {
    MarkBatchDone(*k.st, "kitchen", same.key, 0, k.cook, k.now());
    FAIL() << "an empty batch was marked";
  } catch (const base::UserError& e) {
    EXPECT_STREQ(e.Msg(), "Món này không còn chờ làm");
  }
}

// The place shown depends on the bill: table name, "Mang về" for takeaway, channel name with the
// app's code, or "Tab" with the tab's name.
TEST(StationQueue, TicketsNameTheirPlaceAndCountWholeMinutes) {
  Kitchen k;
  int64_t table = k.bill(1), away = k.bill(std::nullopt), app = k.bill(std::nullopt, "41, 'GF-123'"),
          tab = k.bill(std::nullopt);
  k.st.Sql("INSERT INTO bar_tabs(order_id, name, opened_at) VALUES(" + std::to_string(tab) +
           ", 'Anh Tuấn', '2026-03-02T01:00:00Z')");
  k.line(table, seconds(90));
  k.line(away, seconds(80));
  k.line(app, seconds(70));
  k.line(tab, seconds(-30));  // sent "in the future" by a clock that ran ahead
  auto tickets = StationQueue(*k.st, "kitchen", k.now());
  ASSERT_EQ(tickets.size(), 4u);
  EXPECT_EQ(tickets[0].table_name, "Bàn 1");
  // Waits are cut to whole minutes, so 90 seconds is 1. The line sent 30 seconds in the future
  // shows 0, not a negative wait.
  EXPECT_EQ(tickets[0].wait_minutes, 1);
  EXPECT_EQ(tickets[1].table_name, "Mang về");
  EXPECT_EQ(tickets[2].table_name, "GrabFood GF-123");
  EXPECT_EQ(tickets[3].table_name, "Tab Anh Tuấn");
  EXPECT_TRUE(tickets[3].tab);
  EXPECT_EQ(tickets[3].wait_minutes, 0);

  // A voided bill leaves the queue and the day's list.
  k.st.Sql("UPDATE orders SET status='cancelled' WHERE id=" + std::to_string(table));
  EXPECT_EQ(StationQueue(*k.st, "kitchen", k.now()).size(), 3u);
  // Four lines of one portion, less the one on the voided bill.
  EXPECT_EQ(StationToday(*k.st, "kitchen", k.now()).all_day[0].qty, 3);

  // Station names are matched exactly, so even "Kitchen" with a capital is refused instead of
  // giving an empty queue.
  for (const char* bad : {"none", "all", "Kitchen", ""})
    EXPECT_THROW(StationQueue(*k.st, bad, k.now()), base::Error) << bad;
}

// A line can go from sent to done, and marking it again is accepted so that a double tap does no
// harm. Lines that are new or cancelled are refused, and an unknown id is reported as not found.
TEST(StationQueue, MarkingALineIsGuardedByItsState) {
  Kitchen k;
  int64_t order = k.bill(1);
  int64_t sent = k.line(order, minutes(1));
  int64_t fresh = k.line(order, minutes(1), 1, "[]", "", "status='new'");
  int64_t gone = k.line(order, minutes(1), 1, "[]", "", "status='cancelled'");

  EXPECT_EQ(MarkItemDone(*k.st, sent, k.cook).order_id, order);
  std::string doneAt = k.st.Text("SELECT done_at FROM order_items WHERE id=" + std::to_string(sent));
  // Time has to move before the second mark; otherwise a rewritten done_at would look the same as
  // an untouched one.
  k.clock.advance(minutes(1));
  EXPECT_EQ(MarkItemDone(*k.st, sent, k.cook).station, "kitchen");  // already done: fine, unchanged
  EXPECT_EQ(k.st.Text("SELECT done_at FROM order_items WHERE id=" + std::to_string(sent)), doneAt);
  for (int64_t line : {fresh, gone}) EXPECT_THROW(MarkItemDone(*k.st, line, k.cook), base::Error);
  try {
    MarkItemDone(*k.st, 9999, k.cook);
    FAIL();
  } catch (const base::Error& e) {
    EXPECT_TRUE(e.Is(base::ErrNotFound));
  }
}

TEST(StationQueue, MarkingABillsStationReturnsOnlyTheLinesItChanged) {
  Kitchen k;
  int64_t order = k.bill(1);
  int64_t mine = k.line(order, minutes(2)), theirs = k.line(order, minutes(1));
  MarkItemDone(*k.st, theirs, k.cook);  // another screen, a moment before
  // The line finished elsewhere is left out, so a caller that undoes this result will not reopen
  // someone else's work.
  EXPECT_EQ(MarkStationDone(*k.st, order, "kitchen", k.cook), std::vector<int64_t>{mine});
  EXPECT_TRUE(MarkStationDone(*k.st, order, "kitchen", k.cook).empty());
  // Nothing left to do gives an empty list, but a bill that does not exist is an error.
  EXPECT_THROW(MarkStationDone(*k.st, 9999, "kitchen", k.cook), base::Error);
}

// The limit counts from done_at, not from the send time. The line finished 9 minutes ago comes
// back, while the one finished 11 minutes ago stays done.
TEST(StationQueue, UndoReopensLinesDoneWithinTenMinutesInTheirOldPlace) {
  Kitchen k;
  int64_t order = k.bill(1);
  int64_t early = k.line(order, minutes(30)), late = k.line(order, minutes(20));
  MarkItemDone(*k.st, late, k.cook);
  k.clock.advance(minutes(2));
  MarkItemDone(*k.st, early, k.cook);
  k.clock.advance(minutes(9));  // late done 11 minutes ago, early 9

  // Lines that are too old and ids that do not exist are passed over without an error. The
  // returned map names the bill and station whose line was reopened.
  auto touched = UndoDone(*k.st, {early, late, 9999}, k.now());
  EXPECT_EQ(touched, (std::map<int64_t, std::string>{{order, "kitchen"}}));
  EXPECT_EQ(k.state(early), "sent");
  EXPECT_EQ(k.state(late), "done");
  auto tickets = StationQueue(*k.st, "kitchen", k.now());
  ASSERT_EQ(tickets.size(), 1u);
  // Sent 30 minutes before the start, plus 2 and 9 minutes of clock time, makes 41; undo must not
  // reset the send time.
  EXPECT_EQ(tickets[0].sent_at, k.now() - minutes(41));  // its old send time, first in line

  // An empty list is refused, and so is one of 201 ids, even though they all repeat the same line.
  EXPECT_THROW(UndoDone(*k.st, {}, k.now()), base::Error);
  EXPECT_THROW(UndoDone(*k.st, std::vector<int64_t>(201, early), k.now()), base::Error);
}

// Shop time is seven hours ahead of UTC, so the day starts at 17:00 UTC. The line sent 13 hours
// ago falls at 23:00 shop time the day before, and its 5 portions must not count.
TEST(StationQueue, TheDaysFiguresCountFromShopMidnight) {
  Kitchen k;
  k.clock.set(base::ParseRFC3339("2026-03-02T05:00:00Z").value());  // 12:00 shop time
  int64_t order = k.bill(1);
  int64_t a = k.line(order, seconds(100), 3), b = k.line(order, seconds(61));
  k.line(order, seconds(30), 1, "[]", "", "weight_g=850");
  // Sent before shop midnight (17:00 UTC the day before): not today's.
  k.line(order, std::chrono::hours(13), 5);
  // The clock does not move between sending and marking, so the preparation times are exactly the
  // 100 and 61 seconds given above.
  MarkItemDone(*k.st, a, k.cook);
  MarkItemDone(*k.st, b, k.cook);
  StationDay d = StationToday(*k.st, "kitchen", k.now());
  // Counts lines, not portions: the two finished lines hold four.
  EXPECT_EQ(d.done_today, 2);
  EXPECT_EQ(d.avg_prep_sec, 81);  // (100 + 61) / 2 rounded half up
  ASSERT_EQ(d.all_day.size(), 1u);
  EXPECT_EQ(d.all_day[0].qty, 5);  // 3 + 1 + the weighed line as 1

  // Fourteen new names besides Phở bò make fifteen, and the day's list is cut to twelve. Their
  // send time is 11:00 shop time, so they belong to today.
  for (int i = 0; i < 14; ++i)
    k.st.Sql("INSERT INTO order_items(order_id, item_id, name, station, unit_price, qty, status, created_by, sent_at)"
             " VALUES(" + std::to_string(order) + ", 1, 'Món " + std::to_string(i) + "', 'kitchen', 1, 1, 'sent', " +
             std::to_string(k.cook) + ", '2026-03-02T04:00:00Z')");
  EXPECT_EQ(StationToday(*k.st, "kitchen", k.now()).all_day.size(), 12u);
}

}  // namespace
}  // namespace brimvex::kitchen
