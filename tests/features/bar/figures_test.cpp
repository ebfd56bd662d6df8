// Bottle figures for other features: the daily expiry notice, the dashboard item, the counters and
// the fraud samples, over a real store with a fake clock.
#include <gtest/gtest.h>

#include "features/bar/figures.h"
#include "testkit/clock.h"
#include "testkit/testkit.h"

namespace brimvex::bar {
namespace {

// Notices with one ready channel, kept for the test; a reference queued twice is kept once.
struct ReadyNotices final : notify::Notices {
  std::vector<std::pair<std::string, std::string>> sent;  // ref, text
  bool ready = true;
  // Returns how many notices were newly queued: 0 for a reference already held, whose first text
  // is kept, otherwise 1.
  int queueNotice(const std::string&, const std::string& ref, const std::string& text) override {
    for (const auto& s : sent)
      if (s.first == ref) return 0;
    sent.emplace_back(ref, text);
    return 1;
  }
  notify::NotifyConfig Config() override {
    notify::NotifyConfig c;
    // When not ready, the default config goes back unchanged, which bottleAlerts has to take as
    // having no channel to send on.
    if (ready) c.telegram = {true, "token", {"42"}};
    return c;
  }
};

struct Shelf : testkit::TestStore {
  testkit::FakeClock clock;  // 2026-03-02, 09:00 shop time
  // Expiry is judged against the store's clock, so the fake one must be attached before any figure
  // is asked for.
  Shelf() { store->SetClock(clock); }
  // Each bottle has 7 of 20 shots left and the same guest, whose name holds an "&" to exercise
  // escaping. The arguments are joined into the SQL text as they stand, so they must not contain a
  // single quote.
  int64_t bottle(const std::string& item, const std::string& expires, const std::string& shelf = "") {
    return Insert("INSERT INTO stored_bottles(phone, name, item_name, unit, initial, remaining, shelf, expires_on,"
                  " created_at, updated_at) VALUES('0912345678', 'Tuấn & co', '" + item + "', 'shot', 20, 7, '" + shelf +
                  "', '" + expires + "', '', '')");
  }
};

TEST(BottleAlerts, ListFifteenThenCountTheRestOncePerDay) {
  Shelf s;
  s.bottle("Hennessy <VSOP>", "2026-03-01", "B-11");
  s.bottle("Chivas", "2026-03-02");
  // These fall three days ahead and are still due. With the two bottles above that makes 17, two
  // more than the notice lists by name.
  for (int i = 0; i < 15; ++i) s.bottle("Rượu " + std::to_string(i), "2026-03-05");
  // Four days ahead on 2026-03-02, one day outside the notice.
  s.bottle("Xa hạn", "2026-03-06");
  ReadyNotices n;
  n.ready = false;
  // Without a channel nothing may be marked, or the call at the next tick would find no bottles
  // left to announce.
  bottleAlerts(*s, n);
  EXPECT_TRUE(n.sent.empty());
  EXPECT_EQ(s.Int("SELECT COUNT(*) FROM stored_bottles WHERE alerted_on <> ''"), 0);  // waits for a channel

  n.ready = true;
  bottleAlerts(*s, n);
  ASSERT_EQ(n.sent.size(), 1u);
  // The shop date in the reference limits the notice to one a day, because a reference already
  // queued is not queued again.
  EXPECT_EQ(n.sent[0].first, "bottles:2026-03-02");
  const std::string& text = n.sent[0].second;
  // Searching backwards from position 0 checks the beginning of the text only. The overdue bottle
  // comes first, markup characters in names are escaped, and an empty shelf prints as a dash.
  EXPECT_EQ(text.rfind("<b>Rượu gửi sắp hết hạn</b> (17 chai)\n• Hennessy &lt;VSOP&gt; (còn 7 shot) · kệ B-11 · Tuấn &amp; co ***5678 · quá hạn 1 ngày\n"
                       "• Chivas (còn 7 shot) · kệ — · Tuấn &amp; co ***5678 · hết hạn hôm nay\n",
                       0),
            0u)
      << text;
  // The fifteenth listed bottle is followed directly by the count of the rest, 17 - 15 = 2.
  EXPECT_NE(text.find("· còn 3 ngày\n… và 2 chai nữa\nGọi khách hoặc gia hạn trong Quản lý → Rượu gửi."), std::string::npos)
      << text;
  EXPECT_EQ(text.find("Xa hạn"), std::string::npos);

  // Marked today: a second tick lists nothing new; the next day they are due again.
  EXPECT_TRUE(BottlesToAlert(*s).empty());
  s.clock.advance(std::chrono::hours(24));
  // On 2026-03-03 the bottle expiring on 2026-03-06 is three days away and joins the other 17.
  // Yesterday's marks no longer hold any of them back.
  EXPECT_EQ(BottlesToAlert(*s).size(), 18u);
}

TEST(BottleFigures, AttentionItemAndCounters) {
  Shelf s;
  EXPECT_EQ(bottleAttention(*s), std::nullopt);
  s.bottle("Hennessy", "2026-03-01", "B-11");
  s.bottle("Chivas", "2026-03-04", "A-03");
  s.bottle("Macallan", "2026-03-08");
  s.bottle("Jameson", "2026-03-09");
  s.bottle("Xa hạn", "2026-04-01");
  auto a = bottleAttention(*s);
  ASSERT_TRUE(a);
  // This looks further ahead than the notice: 2026-03-09, seven days away, still counts, while
  // 2026-04-01 does not. Three expiring bottles and one overdue make 4.
  EXPECT_EQ(a->count, 4);
  EXPECT_EQ(a->title, "3 chai rượu gửi sắp hết hạn, 1 đã quá hạn");
  // Three bottles are named and the fourth becomes the ellipsis. An empty shelf leaves out the
  // brackets.
  EXPECT_EQ(a->subtitle, "Hennessy (kệ B-11) · Chivas (kệ A-03) · Macallan · …");
  EXPECT_EQ(a->page, "bottles");
  BottleStats st = GetBottleStats(*s);
  // Active covers the overdue bottle and the far-off one too, so it is not the sum of the two
  // counts below.
  EXPECT_EQ(st.active, 5);
  EXPECT_EQ(st.expiring, 3);
  EXPECT_EQ(st.expired, 1);
}

TEST(BottleFraud, CountsPoursOnlyOntoClosedBillsThatSoldNothing) {
  Shelf s;
  // Order 1 is cancelled with nothing but a pour, order 2 is paid and also sold beer, and order 3
  // holds just a pour but is still open. Only the first meets both conditions.
  s.Sql("INSERT INTO staff(id, name, role, pin_hash) VALUES(7, 'An', 'waiter', '-');"
        "INSERT INTO categories(id, name) VALUES(1, 'Rượu'); INSERT INTO items(id, category_id, name, price) VALUES(1, 1, 'x', 0);"
        "INSERT INTO orders(id, code, kind, status, opened_by, opened_at) VALUES"
        " (1, 'A-1', 'takeaway', 'cancelled', 7, ''), (2, 'A-2', 'takeaway', 'paid', 7, ''), (3, 'A-3', 'takeaway', 'open', 7, '');"
        "INSERT INTO order_items(id, order_id, item_id, name, station, unit_price, qty, status, created_by) VALUES"
        " (1, 1, 1, 'pour', 'none', 0, 1, 'sent', 7), (2, 2, 1, 'pour', 'none', 0, 1, 'sent', 7),"
        " (3, 2, 1, 'beer', 'bar', 30000, 2, 'sent', 7), (4, 3, 1, 'pour', 'none', 0, 1, 'sent', 7);");
  int64_t b = s.bottle("Chivas", "2026-05-01");
  for (int line : {1, 2, 4})
    s.Sql("INSERT INTO bottle_pours(bottle_id, order_id, order_item_id, amount, before_qty, after_qty, staff_id, created_at)"
          " VALUES(" + std::to_string(b) + ", " + std::to_string(line == 4 ? 3 : line) + ", " + std::to_string(line) +
          ", 2, 9, 7, 7, '2026-03-02T03:00:00Z')");
  FraudSamples samples;
  // The two bounds enclose shop day 2026-03-02 at UTC+7, and the pours at 03:00 UTC fall at 10:00
  // that day. The callback turns a stored UTC time into the shop date used in the key.
  bottleFraud(*s, samples, "2026-03-01T17:00:00Z", "2026-03-02T17:00:00Z",
              [](const std::string& t) { return base::ShopDate(*base::ParseRFC3339(t)); });
  ASSERT_EQ(samples.size(), 1u);
  const auto& [key, sample] = *samples.begin();
  EXPECT_EQ(key, (FraudKey{7, "2026-03-02", "pour_nosale", 0}));
  EXPECT_EQ(sample.count, 1);
  ASSERT_EQ(sample.refs.size(), 1u);
  EXPECT_EQ(sample.refs[0].code, "A-1");
  EXPECT_EQ(sample.refs[0].note, "Rót 2 shot Chivas, hoá đơn không bán gì");
}

}  // namespace
}  // namespace brimvex::bar
