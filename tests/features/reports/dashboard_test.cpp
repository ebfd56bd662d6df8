/*
 * Seeds bills, shifts and printer failures, asks for the dashboard over HTTP as the owner, and
 * checks the day's figures, the attention list and the setup steps. A test builds its own server,
 * writes rows through bill() or raw SQL, and sets the clock where an age or a deadline matters.
 * Times are stored in UTC while the shop runs seven hours ahead, so a bill at 01:00Z belongs to
 * hour 8. The session ages with the same clock, so a test that jumps months ahead must log in
 * again before asking.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "features/printing/routes.h"
#include "features/reports/dashboard.h"
#include "features/settings/settings.h"
#include "report_server.h"

using namespace brimvex;
using nlohmann::json;
using reporttest::ReportServer;

namespace {

// Keeps the order and the repeats, so one comparison checks which entries appear, how often and in
// what order.
std::vector<std::string> kinds(const json& attention) {
  std::vector<std::string> out;
  for (const auto& a : attention) out.push_back(a["kind"]);
  return out;
}

// The query is appended as it stands and must bring its own "?". The status check is EXPECT
// because ASSERT cannot be used in a function that returns a value; after a failure the body is
// still parsed.
json dashboard(ReportServer& s, const std::string& query = "") {
  auto r = s.get("/api/dashboard" + query, s.owner);
  EXPECT_EQ(r.status, 200) << r.body;
  return r.json();
}

}  // namespace

TEST(Dashboard, RefusalsAnswerTheirCodes) {
  ReportServer s;
  EXPECT_EQ(s.get("/api/dashboard", s.cashier).status, 403);
  // An impossible day in the right format, the day written first, a good date followed by an
  // encoded line break, and a word. The third would slip past a check that looks at the first ten
  // characters alone.
  for (const char* bad : {"?date=2026-02-30", "?date=05-03-2026", "?date=2026-03-05%0A", "?date=yesterday"}) {
    auto r = s.get(std::string("/api/dashboard") + bad, s.owner);
    EXPECT_EQ(r.status, 400) << bad;
    EXPECT_EQ(r.error(), "bad_period") << bad;
    EXPECT_EQ(r.message(), "Ngày không hợp lệ") << bad;
  }
}

TEST(Dashboard, LiveDayAgainstLastWeekCutAtTheSameTime) {
  ReportServer s;  // 10:00 shop time on Thursday 5 March
  // Two coffees at 25,000 at 08:00 shop time, then one at 09:00 with table 0, which makes it
  // takeaway. That gives 75,000 over 2 bills, so an average of 37,500, and 2 + 1 guests.
  s.bill("2026-03-05T01:00:00Z", 2, s.lan, "paid", 1, 2);
  s.bill("2026-03-05T02:00:00Z", 1, s.lan, "paid", 0, 1);
  // A week before: up to 10:00:00 counts, one second later only in its hour and the whole day.
  s.bill("2026-02-26T02:59:59Z", 1, s.lan, "paid", 1, 3);
  // Exactly 10:00:00 a week earlier, so the cut includes its own second: 25,000 + 25,000 = 50,000,
  // with 3 + 1 guests.
  s.bill("2026-02-26T03:00:00Z", 1, s.lan, "paid", 1, 1);
  s.bill("2026-02-26T03:00:01Z", 4, s.lan, "paid", 1, 5);
  s.bill("2026-02-26T16:59:30Z", 1, s.lan, "paid", 1, 0);  // 23:59:30 shop time
  // A cancelled bill adds to no figure, however large: the nine coffees are missing from both the
  // full day and hour 11.
  s.bill("2026-02-26T04:00:00Z", 9, s.lan, "cancelled");

  json d = dashboard(s)["dashboard"];
  EXPECT_EQ(d["date"], "2026-03-05");
  EXPECT_EQ(d["compare_date"], "2026-02-26");
  EXPECT_TRUE(d["live"]);
  EXPECT_EQ(d["now_hour"], 10);
  EXPECT_EQ(d["today"], (json{{"revenue", 75000}, {"bills", 2}, {"avg_bill", 37500}, {"items", 3}, {"guests", 3},
                              {"takeaway", 1}}));
  EXPECT_EQ(d["compare"], (json{{"revenue", 50000}, {"bills", 2}, {"avg_bill", 25000}, {"items", 2}, {"guests", 4},
                                {"takeaway", 0}}));
  // The whole day a week earlier, without the cut: 25,000 + 25,000 + 100,000 + 25,000.
  EXPECT_EQ(d["compare_full"], 175000);
  EXPECT_EQ(d["hourly"][8], 50000);
  EXPECT_EQ(d["hourly"][9], 25000);
  EXPECT_EQ(d["hourly_last"][9], 25000);
  // Hour 10 is not cut either: the bill at 10:00:00 and the four coffees one second later make
  // 125,000.
  EXPECT_EQ(d["hourly_last"][10], 125000);
  EXPECT_EQ(d["hourly_last"][23], 25000);
  ASSERT_EQ(d["hourly"].size(), 24u);
  ASSERT_EQ(d["by_method"].size(), 1u);
  EXPECT_EQ(d["by_method"][0]["amount"], 75000);
  ASSERT_EQ(d["top_items"].size(), 1u);
  EXPECT_EQ(d["top_items"][0]["qty"], 3);

  // An earlier date is not live: the compare day is whole, the floor still shows the present.
  s.bill("2026-03-05T02:50:00Z", 1, s.lan, "open", 2, 4);
  // There are no bills on 4 March, so its own figures are zero. The open bill of the 5th still
  // appears under serving, opened at 09:50 and so ten minutes old at 10:00.
  json y = dashboard(s, "?date=2026-03-04")["dashboard"];
  EXPECT_FALSE(y["live"]);
  EXPECT_EQ(y["now_hour"], -1);
  EXPECT_EQ(y["compare_date"], "2026-02-25");
  EXPECT_EQ(y["today"]["bills"], 0);
  EXPECT_EQ(y["serving"]["tables"], 1);
  EXPECT_EQ(y["serving"]["tables_all"], 2);
  EXPECT_EQ(y["serving"]["guests"], 4);
  EXPECT_EQ(y["serving"]["unpaid"], 25000);
  EXPECT_EQ(y["serving"]["oldest_open"], 10);
}

TEST(Dashboard, TopItemsByRevenueThenQuantityThenName) {
  ReportServer s;
  s.st.Sql("INSERT INTO items(id, category_id, name, price) VALUES(2, 1, 'Bánh', 10000)");
  int64_t b = s.bill("2026-03-05T01:00:00Z", 2, s.lan);  // coffee 50,000
  // Three lines of the same item id under different names, each worth 50,000. They must come out
  // as separate entries, so the list goes by the name on the line and not by the item alone.
  s.st.Sql("INSERT INTO order_items(order_id, item_id, name, station, unit_price, qty, status, created_by, created_at)"
           " VALUES(" + std::to_string(b) + ", 2, 'Bánh', 'bar', 10000, 5, 'sent', 1, '2026-03-05T01:00:00Z'),"
           " (" + std::to_string(b) + ", 2, 'Bánh mì', 'bar', 50000, 1, 'sent', 1, '2026-03-05T01:00:00Z'),"
           " (" + std::to_string(b) + ", 2, 'Bánh bao', 'bar', 50000, 1, 'sent', 1, '2026-03-05T01:00:00Z')");
  // Four sweets at 1,000 bring the list to eight names, two more than it shows, so "Kẹo 2" and
  // "Kẹo 3" drop off.
  for (int i = 0; i < 4; i++)
    s.st.Sql("INSERT INTO order_items(order_id, item_id, name, station, unit_price, qty, status, created_by, created_at)"
             " VALUES(" + std::to_string(b) + ", 2, 'Kẹo " + std::to_string(i) + "', 'bar', 1000, 1, 'sent', 1,"
             " '2026-03-05T01:00:00Z')");
  json top = dashboard(s)["dashboard"]["top_items"];
  std::vector<std::string> names;
  for (const auto& t : top) names.push_back(t["name"]);
  // Four names tie at 50,000: five sold comes before two, and the two names with one sold each
  // follow in name order.
  EXPECT_EQ(names, (std::vector<std::string>{"Bánh", "Cà phê sữa", "Bánh bao", "Bánh mì", "Kẹo 0", "Kẹo 1"}))
      << "equal revenue: more sold first, then by name; at most six";
}

TEST(Dashboard, WaitTextsOfPreBills) {
  // Fewer than ten minutes past the hour are left out, so 69 reads as one hour, while 70 shows its
  // 10 minutes. 135 is 2 × 60 + 15.
  const std::pair<int64_t, const char*> cases[] = {
      {59, "59 phút"}, {60, "1 giờ"}, {69, "1 giờ"}, {70, "1 giờ 10′"}, {135, "2 giờ 15′"}};
  for (const auto& [m, text] : cases) EXPECT_EQ(reports::waitText(m), text) << m;
}

TEST(Dashboard, AttentionItemsComeSortedByLevel) {
  ReportServer s;
  const std::string lan = std::to_string(s.lan);
  // Transfers to match (warning), a line cancelled after sending (danger), a shift 50,000 short
  // (danger) and one 20,000 over (warning), four bills pre-billed over an hour ago (warning, three
  // listed), one paid bill whose kitchen ticket never went (danger), and a printer failure (danger).
  int64_t t = s.bill("2026-03-05T01:00:00Z", 2, s.lan);
  s.st.Sql("INSERT INTO payments(order_id, method, amount, created_by, created_at) VALUES(" + std::to_string(t) +
           ", 'transfer', 30000, " + lan + ", '2026-03-05T01:30:00Z')");
  // Sent at 08:00 and cancelled at 08:10 shop time. The entry shows the time of the cancellation
  // and the value lost, 2 × 25,000.
  s.st.Sql("INSERT INTO order_items(order_id, item_id, name, station, unit_price, qty, status, created_by, created_at,"
           " sent_at, cancelled_at, cancelled_by) VALUES(" + std::to_string(t) + ", 1, 'Cà phê sữa', 'bar', 25000, 2,"
           " 'cancelled', " + lan + ", '2026-03-05T01:00:00Z', '2026-03-05T01:00:00Z', '2026-03-05T01:10:00Z', " + lan + ")");
  s.st.Sql("INSERT INTO shifts(id, opened_by, opened_at, closed_at, closed_by, cash_difference) VALUES"
           " (11, " + lan + ", '2026-03-04T23:00:00Z', '2026-03-05T01:00:00Z', " + lan + ", 20000),"
           " (12, " + lan + ", '2026-03-05T01:00:00Z', '2026-03-05T02:00:00Z', " + lan + ", -50000)");
  s.st.Sql("INSERT INTO tables(id, area_id, name) VALUES(3, 1, 'Bàn 3'), (4, 1, 'Bàn 4')");
  // The first bill gets table 0 and so reads as takeaway. The four share one pre-bill time, 08:45
  // shop time, so the bill id decides their order and the takeaway comes first.
  for (int i = 0; i < 4; i++) {
    int64_t o = s.bill("2026-03-05T00:00:00Z", 1, s.lan, "open", i == 0 ? 0 : i);
    s.st.Sql("UPDATE orders SET prebill_printed_at='2026-03-05T01:45:00Z' WHERE id=" + std::to_string(o));
  }
  int64_t unsent = s.bill("2026-03-05T02:00:00Z", 1, s.lan, "paid", 2);
  // The bill is paid, but its line now has no sending time and belongs to the kitchen, which is
  // what the "unsent" entry looks for.
  s.st.Sql("UPDATE order_items SET sent_at=NULL, station='kitchen' WHERE order_id=" + std::to_string(unsent));
  settings::Printer bar{"Bar", "network", "127.0.0.1:9", 80, "bar", "", ""};
  // A failure is stamped with the clock's time, so the clock is set before each report: 09:58 for
  // the bar, 10:00 for the kitchen. The second setting is also the "now" of the dashboard below,
  // which makes the pre-bills 75 minutes old.
  s.clock.set(*base::ParseRFC3339("2026-03-05T02:58:00Z"));
  s.srv->state<printing::Kit>().watch.printerFailed("bar", {bar}, 0, "", "Không kết nối được máy in");
  s.clock.set(*base::ParseRFC3339("2026-03-05T03:00:00Z"));
  s.srv->state<printing::Kit>().watch.printerFailed("kitchen", {bar}, 0, "", "Hết giấy");

  json a = dashboard(s)["dashboard"]["attention"];
  // Five danger entries come before five warnings. The two shifts are therefore far apart: the one
  // that is short stands second, the one that is over stands last.
  EXPECT_EQ(kinds(a), (std::vector<std::string>{"voids", "cashdiff", "printer", "printer", "unsent", "transfers",
                                                "prebill", "prebill", "prebill", "cashdiff"}))
      << a.dump(1);
  EXPECT_EQ(a[0]["title"], "Huỷ món đã gửi bếp/bar");
  EXPECT_EQ(a[0]["sub"], "Bàn 1 · Cà phê sữa · Lan · 08:10");
  EXPECT_EQ(a[0]["amount"], 50000);
  EXPECT_EQ(a[1]["title"], "Ca #12 lệch tiền mặt: thiếu 50.000đ");
  EXPECT_EQ(a[1]["sub"], "Chốt bởi Lan");
  EXPECT_EQ(a[1]["amount"], -50000);
  EXPECT_EQ(a[9]["title"], "Ca #11 lệch tiền mặt: dư 20.000đ");
  EXPECT_EQ(a[9]["level"], "warning");
  // Compared as a set, because the order of the two printer entries between themselves is not part
  // of what is checked.
  std::set<std::string> printers{a[2]["title"], a[3]["title"]};
  EXPECT_EQ(printers, (std::set<std::string>{"Máy in BAR lỗi lúc 09:58", "Máy in BẾP lỗi lúc 10:00"})) << a.dump(1);
  EXPECT_EQ(a[4]["title"], "1 hoá đơn đã thu nhưng phiếu bếp/bar chưa in");
  EXPECT_EQ(a[4]["sub"], "1 món · gần nhất Bàn 2");
  EXPECT_EQ(a[5]["title"], "1 chuyển khoản chờ đối soát");
  EXPECT_EQ(a[5]["sub"], "30.000đ · Lan · 08:30");
  EXPECT_EQ(a[6]["title"], "Mang về #2 in tạm tính 1 giờ 15′ chưa thu") << "the lowest bill id first";
  EXPECT_EQ(a[6]["sub"], "25.000đ · từ 08:45");
  EXPECT_EQ(a[6]["page"], "pos");
  EXPECT_FALSE(a[6].contains("action"));
  EXPECT_GT(a[6]["ref"].get<int64_t>(), 0);

  // At 10:29 the bar failed 31 minutes ago and drops out; the kitchen's, 29 minutes old, stays.
  s.clock.set(*base::ParseRFC3339("2026-03-05T03:29:00Z"));
  std::vector<std::string> left;
  // Held in a variable because the loop walks a reference into it. Before C++23 a temporary in the
  // loop header would be destroyed before the first pass.
  json later = dashboard(s);
  for (const auto& i : later["dashboard"]["attention"])
    if (i["kind"] == "printer") left.push_back(i["title"]);
  EXPECT_EQ(left, std::vector<std::string>{"Máy in BẾP lỗi lúc 10:00"});
}

TEST(Dashboard, EInvoiceItemOnlyWhileOnAndTheETaxDeadline) {
  ReportServer s;
  int64_t b = s.bill("2026-03-05T01:00:00Z", 2, s.lan);
  s.st.Sql("INSERT INTO einvoices(order_id, ref_id, amount, status, next_try_at, created_at) VALUES(" + std::to_string(b) +
           ", 'r1', 50000, 'queued', '2026-03-05T01:00:00Z', '2026-03-05T01:00:00Z')");
  // The queued invoice is already there; the mode alone keeps it off the list. Switching the mode
  // to "auto" brings up the same row.
  EXPECT_EQ(kinds(dashboard(s)["dashboard"]["attention"]), std::vector<std::string>{}) << "e-invoicing is off";
  settings::setSetting(*s.st, "einv_mode", "auto");
  json a = dashboard(s)["dashboard"]["attention"];
  ASSERT_EQ(kinds(a), std::vector<std::string>{"einvoice"});
  EXPECT_EQ(a[0]["title"], "Hoá đơn điện tử: 1 chờ gửi · 0 bị từ chối");
  EXPECT_EQ(a[0]["level"], "info");
  // Switched off again so that the queued invoice does not join the tax entry expected below.
  settings::setSetting(*s.st, "einv_mode", "off");

  // A week before the yearly revenue notice is due.
  s.clock.set(*base::ParseRFC3339("2027-01-24T05:00:00Z"));
  // Gives 2026, the year before the clock's new date, some revenue.
  s.bill("2026-06-10T05:00:00Z", 1, s.lan);
  // dashboard() sends s.owner, so replacing the token here is enough for the calls that follow.
  s.owner = s.login(s.ownerID, "482915").token();  // the old session ran out
  a = dashboard(s)["dashboard"]["attention"];
  ASSERT_EQ(kinds(a), std::vector<std::string>{"etax"}) << a.dump(1);
  EXPECT_EQ(a[0]["page"], "etax");
  EXPECT_EQ(a[0]["level"], "warning");
}

TEST(Dashboard, SetupStepsInTheirOrder) {
  // The plain sign-in server, without the report fixture, so that no step counts as done at the
  // start.
  testkit::SigninServer s;
  int64_t owner = s.addStaff("Chủ quán", "owner", "482915");
  std::string token = s.login(owner, "482915").token();
  auto setup = [&] { return s.call("GET", "/api/dashboard", nullptr, token).json()["setup"]; };
  json fresh = setup();
  std::vector<std::string> keys;
  for (const auto& st : fresh["steps"]) keys.push_back(st["key"]);
  EXPECT_EQ(keys, (std::vector<std::string>{"shop", "bank", "menu", "printer", "staff", "notify", "backup"}));
  EXPECT_EQ(fresh["done"], 0);
  EXPECT_EQ(fresh["total"], 7);
  EXPECT_EQ(fresh["steps"][4], (json{{"key", "staff"}, {"label", "Nhân viên & mã PIN"}, {"done", false}, {"page", "staff"}}));

  // The owner alone leaves the staff step open; one more staff member completes it and no other
  // step.
  s.addStaff("Lan", "cashier", "739164");
  json now = setup();
  EXPECT_TRUE(now["steps"][4]["done"]);
  EXPECT_EQ(now["done"], 1);
}
