// The e-tax routes over real loopback HTTP, and with a set clock the server's obligation cache,
// the owner's reminders through the real outbox and the dashboard item.
#include "features/notify/outbox.h"
#include "features/tax/etax_cache.h"
#include "features/tax/etax_print.h"
#include "tax_shop.h"

namespace brimvex::taxtest {
namespace {

// Dereferences the parse result unchecked, so pass it well-formed RFC 3339 literals.
base::Time at(const std::string& rfc) { return *base::ParseRFC3339(rfc); }

// Looks for the name in exactly this spelling, after a line break so that it can't match inside
// another header's value. The 4 skips that line break and the ": " after the name. An absent
// header gives "".
std::string header(const Reply& r, const std::string& name) {
  auto p = r.head.find("\r\n" + name + ": ");
  if (p == std::string::npos) return "";
  p += name.size() + 4;
  return r.head.substr(p, r.head.find("\r\n", p) - p);
}

// A shop whose clock starts at `start` (the owner signs in then).
struct EtaxShop : TaxShop {
  explicit EtaxShop(const std::string& start) : TaxShop(at(start)) {}
  // This is the same instance the server's routes use, which lets a test see a route drop it.
  tax::EtaxCache& cache() { return srv->state<tax::EtaxCache>(); }
};

// Two Telegram chats, so every reminder lands twice.
notify::OutboxNotices twoChats(db::Store& s) {
  return notify::OutboxNotices(s, [] {
    notify::NotifyConfig c;
    c.telegram = {true, "token", {"111", "222"}};
    return c;
  });
}

TEST(EtaxRoutes, GuideRecordingAndTheirRefusals) {
  EtaxShop s("2027-01-10T05:00:00Z");
  // Without this bill 2026 would owe nothing, because a finished year without revenue is not
  // listed. With it there are two items: 2026-Y, now due, and the running 2027-Y. A request
  // without a key picks the first.
  s.Bill("2026-06-10T05:00:00Z", {{1, 500'000}});
  Reply guide = s.get("/api/tax/etax");
  ASSERT_EQ(guide.status, 200) << guide.body;
  EXPECT_EQ(guide.json()["item"]["key"], "2026-Y");
  EXPECT_EQ(guide.json()["items"].size(), 2u);
  EXPECT_FALSE(guide.json()["item"].contains("submission"));
  EXPECT_EQ(guide.json()["draft"], "BẢN NHÁP — kiểm tra với kế toán trước khi nộp");
  EXPECT_EQ(s.get("/api/tax/etax?key=2027-Y").json()["item"]["status"], "open");
  Reply none = s.get("/api/tax/etax?key=2026-Q1");
  EXPECT_EQ(none.status, 400);
  EXPECT_EQ(none.message(), "Kỳ này không có tờ khai cần nộp trên eTax Mobile");

  // The clock stands at noon shop time on 10 January, so the 11th is tomorrow.
  Reply late = s.call("POST", "/api/tax/etax/submitted", {{"key", "2026-Y"}, {"submitted_on", "2027-01-11"}}, s.owner);
  EXPECT_EQ(late.status, 400);
  EXPECT_EQ(late.message(), "Ngày nộp không được sau hôm nay");
  // A key of the wrong JSON type is refused as bad JSON, while a missing key gets as far as the
  // period check and answers with its sentence.
  Reply bad = s.send("POST", "/api/tax/etax/submitted", "{\"key\": 5}", s.owner, {});
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.error(), "bad_json");
  Reply missing = s.call("POST", "/api/tax/etax/submitted", json::object(), s.owner);
  EXPECT_EQ(missing.message(), "Kỳ khai không hợp lệ");
  // None of the refusals so far may have announced a change; the successful filing below publishes
  // exactly one.
  EXPECT_EQ(s.published("tax"), 0);

  // No date is sent, so the filing is dated to the shop's today, and the staff name comes from the
  // signed-in owner.
  Reply ok = s.call("POST", "/api/tax/etax/submitted", {{"key", "2026-Y"}, {"reference", "TB-77"}}, s.owner);
  ASSERT_EQ(ok.status, 201) << ok.body;
  EXPECT_EQ(ok.json()["submitted_on"], "2027-01-10");
  EXPECT_EQ(ok.json()["staff_name"], "Chủ");
  EXPECT_EQ(s.published("tax"), 1);
  json after = s.get("/api/tax/etax?key=2026-Y").json();
  EXPECT_EQ(after["item"]["status"], "submitted");
  EXPECT_EQ(after["item"]["submission"]["reference"], "TB-77");
  EXPECT_EQ(after["submissions"].size(), 1u);

  for (const char* path : {"/api/tax/etax", "/api/tax/etax/print"}) EXPECT_EQ(s.get(path, s.cashier).status, 403) << path;
  EXPECT_EQ(s.call("POST", "/api/tax/etax/submitted", {{"key", "2026-Y"}}, s.cashier).status, 403);
}

TEST(EtaxRoutes, PrintPageEscapesTypedTextsAndExplainsTheLines) {
  EtaxShop s("2026-08-02T05:00:00Z");
  // 1.11bn in February passes the 1bn threshold within the first quarter, so 2026-Q1 exists as a
  // filing. Seen from August, its 30 April deadline is long past, hence the overdue mark checked
  // below.
  s.Bill("2026-02-10T05:00:00Z", {{1, 1'100'000'000}, {2, 10'000'000}});
  // The profile is written straight into the settings table, so the test depends on the page's own
  // escaping and not on what the settings route would accept.
  s.st.Sql("INSERT INTO settings(key, value) VALUES('tax_profile', '{\"taxpayer_name\":\"<script>alert(1)</script>\","
           "\"tax_office\":\"Chi cục \\\"A&B\\\"\"}')");
  Reply r = s.get("/api/tax/etax/print?key=2026-Q1");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(header(r, "Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(header(r, "Cache-Control"), "no-store");
  EXPECT_NE(header(r, "Content-Security-Policy").find("script-src 'self'"), std::string::npos);
  EXPECT_NE(r.body.find("<div class=\"mark\">BẢN NHÁP — kiểm tra với kế toán trước khi nộp</div>"), std::string::npos);
  EXPECT_NE(r.body.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(r.body.find("Chi cục &#34;A&amp;B&#34;"), std::string::npos);
  EXPECT_EQ(r.body.find("<script>alert"), std::string::npos);
  // The short form keeps the label up to its closing bracket, so "1.4 (d) Sản xuất, vận tải"
  // becomes "1.4 (d)" and the note then explains it in full.
  EXPECT_NE(r.body.find("<li><b>1.4 (d)</b> = 1.4 (d) Sản xuất, vận tải"), std::string::npos);
  EXPECT_NE(r.body.find("<li><b>1.1 (a)</b> = 1.1 (a) Phân phối, cung cấp hàng hóa</li>"), std::string::npos);
  EXPECT_NE(r.body.find("<td>QUÁ HẠN</td>"), std::string::npos);
  EXPECT_NE(r.body.find("Chủ hộ nhập"), std::string::npos);
  EXPECT_NE(r.body.find("<script type=\"module\" src=\"/taxprint.js\"></script>"), std::string::npos);

  // A shop without bills has just the 2027 yearly notice to print, which must say that revenue is
  // still to be declared although the tax is 0.
  EtaxShop yearly("2027-01-10T05:00:00Z");
  Reply y = yearly.get("/api/tax/etax/print");
  EXPECT_NE(y.body.find("0 — vẫn phải thông báo doanh thu"), std::string::npos);
  EXPECT_EQ(tax::etaxShortRow("(6) Hoạt động kinh doanh khác"), "(6)");
  EXPECT_EQ(tax::etaxShortRow(""), "");
}

TEST(EtaxReminders, SevenTwoAndZeroDaysAheadFromEightOnceEachPerChat) {
  EtaxShop s("2027-01-10T05:00:00Z");
  s.Bill("2026-06-10T05:00:00Z", {{1, 500'000}});
  notify::OutboxNotices notices = twoChats(*s.st);
  // Moves the clock, runs the reminders once and returns the whole outbox so far, as ref@chat in
  // insertion order. The result therefore grows from call to call.
  auto run = [&](const std::string& when) {
    s.clock.set(at(when));
    s.cache().forget();  // each step here is a fresh look; the cache has its own test
    tax::etaxReminders(s.cache(), notices, s.clock.get());
    // group_concat over no rows is NULL, so COALESCE turns an empty outbox into "". The inner
    // select fixes the order in which rows are joined.
    return s.st.Text("SELECT COALESCE(group_concat(ref || '@' || chat_id, ' '), '') FROM (SELECT * FROM outbox ORDER BY id)");
  };
  // 2026-Y is due on Sunday 31 January 2027.
  EXPECT_EQ(run("2027-01-24T00:59:00Z"), "") << "07:59 shop time";
  // 01:00 UTC is 08:00 in the shop, the hour from which reminders go out. A minute earlier nothing
  // was queued.
  EXPECT_EQ(run("2027-01-24T01:00:00Z"), "etax:2026-Y:d7@111 etax:2026-Y:d7@222");
  EXPECT_EQ(run("2027-01-27T09:00:00Z"), "etax:2026-Y:d7@111 etax:2026-Y:d7@222") << "4 days ahead: the same ref";
  // Two days ahead is a new step with its own ref, so two more rows join the d7 ones.
  EXPECT_EQ(run("2027-01-29T01:00:00Z"),
            "etax:2026-Y:d7@111 etax:2026-Y:d7@222 etax:2026-Y:d2@111 etax:2026-Y:d2@222");
  run("2027-01-31T03:00:00Z");
  run("2027-02-01T03:00:00Z");  // after the deadline
  // Three steps times two chats make six. The run on 1 February added none, although that is the
  // shifted deadline.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM outbox"), 6);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM outbox WHERE ref='etax:2026-Y:d0'"), 2);

  std::string text = s.st.Text("SELECT text FROM outbox WHERE ref='etax:2026-Y:d0' LIMIT 1");
  EXPECT_EQ(text,
            "<b>Nhắc khai thuế Năm 2026 — mẫu 01/TKN-CNKD</b>\n"
            "Hạn nộp: 31/01/2027 (HÔM NAY là hạn cuối)\n"
            "Hạn rơi vào ngày nghỉ nên được lùi sang 01/02/2027, nhưng nên nộp sớm.\n"
            "Doanh thu kỳ: 500.000đ\n"
            "Thuế phải nộp: 0đ (doanh thu năm không quá 1 tỷ) — vẫn phải thông báo doanh thu.\n"
            "Mở BrimVEX → Thuế → Khai trên eTax Mobile để xem từng ô cần nhập. Nộp xong bấm \"Tôi đã nộp\" để dừng nhắc.\n"
            "<i>Bản nháp — cần kế toán xác nhận.</i>");

  // A filing stops what is still pending, and no later reminder comes for the period.
  s.st.Sql("UPDATE outbox SET status='pending'");
  // The clock goes back to the deadline day. The update above made the six rows pending again, so
  // the filing must drop the d7, d2 and d0 reminders alike.
  s.clock.set(at("2027-01-31T03:00:00Z"));
  tax::RecordEtaxSubmission(*s.st, "2026-Y", "", "", 0, s.clock.get());
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM outbox WHERE status='dropped'"), 6);
}

TEST(EtaxDashboard, TheNearestUnfiledDeadlineWithItsLevelAndTexts) {
  EtaxShop s("2027-01-20T05:00:00Z");
  s.Bill("2026-06-10T05:00:00Z", {{1, 500'000}});
  struct Case {
    const char* now;
    const char* level;
    const char* title;
    const char* sub;
  };
  // Nothing is shown at eleven days; the first case below, at seven, is the earliest checked that
  // shows the item. The times are passed in directly and the shop's clock stays put.
  EXPECT_FALSE(tax::etaxAttention(s.cache(), at("2027-01-20T05:00:00Z"))) << "11 days ahead";
  for (const Case& c :
       {Case{"2027-01-24T05:00:00Z", "warning", "Khai thuế Năm 2026 (01/TKN-CNKD): hạn 31/01/2027",
             "Còn 7 ngày · 0đ thuế, vẫn phải thông báo doanh thu"},
        Case{"2027-01-31T05:00:00Z", "warning", "Khai thuế Năm 2026 (01/TKN-CNKD): hạn 31/01/2027",
             "Hôm nay là hạn cuối · 0đ thuế, vẫn phải thông báo doanh thu"},
        Case{"2027-02-03T05:00:00Z", "danger", "Quá hạn khai thuế Năm 2026 (01/TKN-CNKD) — hạn 31/01/2027",
             "Trễ 3 ngày · nộp ngay trên eTax Mobile · 0đ thuế, vẫn phải thông báo doanh thu"}}) {
    auto a = tax::etaxAttention(s.cache(), at(c.now));
    ASSERT_TRUE(a) << c.now;
    EXPECT_EQ(a->level, c.level) << c.now;
    EXPECT_EQ(a->title, c.title) << c.now;
    EXPECT_EQ(a->sub, c.sub) << c.now;
    EXPECT_EQ(json(*a)["page"], "etax");
    EXPECT_EQ(json(*a)["action"], "Khai thuế");
  }
  // Recording the filing over HTTP drops the cache: the item goes at once.
  s.clock.set(at("2027-02-03T05:10:00Z"));
  // This look also fills the cache. The check after the filing uses the same time, so the item can
  // vanish there only because the route dropped the cached list.
  ASSERT_TRUE(tax::etaxAttention(s.cache(), s.clock.get()));
  // The clock has moved two weeks since the owner signed in, so the call uses a fresh token.
  s.owner = s.login(s.count("SELECT id FROM staff WHERE role='owner'"), kOwnerPIN).token();
  ASSERT_EQ(s.call("POST", "/api/tax/etax/submitted", {{"key", "2026-Y"}}, s.owner).status, 201);
  EXPECT_FALSE(tax::etaxAttention(s.cache(), s.clock.get()));
}

TEST(EtaxCache, TenMinutesOnOneShopDayUnlessATaxSaveOrFilingDropsIt) {
  EtaxShop s("2026-03-02T16:50:00Z");  // 23:50 shop time
  // 1.2bn in February passes the threshold in the first quarter, so the list holds 2026-Q1 and its
  // revenue shows whether a later bill has been seen.
  s.Bill("2026-02-10T05:00:00Z", {{1, 1'200'000'000}});
  auto keysNow = [&] {
    std::string out;
    for (const tax::EtaxItem& i : s.cache().items(s.clock.get())) out += i.key + "=" + std::to_string(i.revenue) + " ";
    return out;
  };
  EXPECT_EQ(keysNow(), "2026-Q1=1200000000 ");
  s.Bill("2026-03-02T16:51:00Z", {{1, 100'000}});
  s.clock.advance(std::chrono::minutes(5));
  EXPECT_EQ(keysNow(), "2026-Q1=1200000000 ") << "cached for ten minutes";
  // From 16:50 to 17:01 UTC both limits are crossed, the ten minutes and the shop's midnight at
  // 17:00. The steps below separate them.
  s.clock.advance(std::chrono::minutes(6));  // 00:01 of a new shop day, 11 minutes on
  EXPECT_EQ(keysNow(), "2026-Q1=1200100000 ");
  s.Bill("2026-03-02T17:02:00Z", {{1, 100'000}});
  // Two minutes after the last fill and on the same shop day, so the new bill must stay unseen.
  s.clock.set(at("2026-03-02T17:03:00Z"));
  EXPECT_EQ(keysNow(), "2026-Q1=1200100000 ");
  s.clock.set(at("2026-03-02T16:59:59Z") + std::chrono::hours(24));  // 23:59:59 of the next day
  EXPECT_EQ(keysNow(), "2026-Q1=1200200000 ") << "ten minutes passed";
  s.Bill("2026-03-03T17:00:00Z", {{1, 100'000}});
  // The list was filled two seconds ago, so only the change of day can explain the new revenue.
  s.clock.advance(std::chrono::seconds(2));  // 00:00:01: a new shop day after two seconds
  EXPECT_EQ(keysNow(), "2026-Q1=1200300000 ");

  // A tax-settings save (quarterly to monthly) is seen at once.
  s.owner = s.login(s.count("SELECT id FROM staff WHERE role='owner'"), kOwnerPIN).token();
  ASSERT_EQ(s.call("PUT", "/api/tax/config", {{"profile", {{"cycle", "month"}}}}, s.owner).status, 200);
  // The time hasn't moved since the last fill, so the save must have dropped the cache. Monthly
  // filing splits the quarter into February's 1.2bn and March's three bills of 100,000.
  EXPECT_EQ(keysNow(), "2026-M02=1200000000 2026-M03=300000 ");
}

}  // namespace
}  // namespace brimvex::taxtest
