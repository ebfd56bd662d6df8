// The tax routes over real loopback HTTP: the configuration and its save with every refusal, the
// PIN demand, the audit row of a rate change, and the period of the query.
#include "features/settings/settings.h"
#include "tax_shop.h"

namespace brimvex::taxtest {
namespace {

json groupsOf(const Reply& r) { return r.json()["groups"]; }

// Has the 11 profile keys with values that a save keeps as they are: no outer blanks, a valid tax
// code and the cycle "month". That lets a test compare the stored profile with it as a whole.
json fullProfile() {
  return {{"taxpayer_name", "Nguyễn Văn A"}, {"tax_code", "0101234567"}, {"shop_name", "Quán Mây"},
          {"address", "1 Lê Lợi"},           {"phone", "0901234567"},   {"email", "a@b.vn"},
          {"industry", "Cà phê"},            {"bank_account", "123"},    {"area", "40"},
          {"cycle", "month"},                {"tax_office", "Chi cục Thuế Quận 1"}};
}

TEST(TaxRoutes, FreshShopAnswersSeededGroupsAndProfileDefaults) {
  TaxShop s;
  // With no tax_profile stored, the profile takes its shop name, address and phone from these
  // general settings.
  settings::setSetting(*s.st, "shop_name", "Quán Mây");
  settings::setSetting(*s.st, "shop_address", "1 Lê Lợi");
  settings::setSetting(*s.st, "shop_phone", "0901234567");
  Reply r = s.get("/api/tax/config");
  ASSERT_EQ(r.status, 200) << r.body;
  json g = groupsOf(r);
  ASSERT_EQ(g.size(), 4u);
  // Rates are in basis points: 300 is 3% and 150 is 1,5%. The whole object is compared, so a new
  // or renamed field fails here.
  EXPECT_EQ(g[0], (json{{"code", "fnb"},
                        {"name", "Sản xuất, dịch vụ, vận tải có gắn với hàng hoá (gồm dịch vụ ăn uống)"},
                        {"vat_bp", 300},
                        {"pit_bp", 150},
                        {"sort", 0},
                        {"note", "Quán ăn, cà phê, trà sữa pha chế tại quán"}}));
  EXPECT_EQ(g[1]["code"], "goods");
  EXPECT_EQ(g[2]["code"], "service");
  EXPECT_EQ(g[3]["code"], "other");
  EXPECT_EQ(r.json()["categories"], (json{{{"id", 1}, {"name", "Đồ uống"}, {"tax_group", "fnb"}},
                                          {{"id", 2}, {"name", "Nước đóng chai"}, {"tax_group", "goods"}}}));
  json p = r.json()["profile"];
  // The answer has the full set of keys even when nothing is stored; unknown values such as the
  // tax code are empty strings.
  EXPECT_EQ(p.size(), 11u);
  EXPECT_EQ(p["cycle"], "quarter");
  EXPECT_EQ(p["industry"], "Dịch vụ ăn uống");
  EXPECT_EQ(p["shop_name"], "Quán Mây");
  EXPECT_EQ(p["address"], "1 Lê Lợi");
  EXPECT_EQ(p["phone"], "0901234567");
  EXPECT_EQ(p["tax_code"], "");
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM settings WHERE key='tax_profile'"), 0) << "defaults are never stored";

  // A logged-in cashier is refused with 403, while a request without a login gets 401.
  EXPECT_EQ(s.get("/api/tax/config", s.cashier).status, 403);
  EXPECT_EQ(s.call("GET", "/api/tax").status, 401);
}

TEST(TaxRoutes, EachSaveRefusalAnswersItsSentenceAndWritesNothing) {
  TaxShop s;
  // 201 plain letters are one too many. The 200 letters of long200 take several bytes each in
  // UTF-8, so their save passes only if the limit counts letters and not bytes.
  std::string long201(201, 'a'), long200;
  for (int i = 0; i < 200; ++i) long200 += "ệ";
  // One bad save: a label for the failure output, the body, and the exact sentence the owner must
  // see.
  struct Case {
    const char* what;
    json body;
    std::string message;
  };
  // The rate cases sit one step outside the range: 2001 is 20,01% and -1 is just below zero.
  const Case cases[] = {
      {"unknown group", {{"groups", {{{"code", "vip"}, {"vat_bp", 100}, {"pit_bp", 50}}}}}, "Nhóm thuế không tồn tại: vip"},
      {"rate above 20%", {{"groups", {{{"code", "fnb"}, {"vat_bp", 2001}, {"pit_bp", 150}}}}}, "Tỷ lệ thuế từ 0% đến 20%"},
      {"negative rate", {{"groups", {{{"code", "fnb"}, {"vat_bp", 300}, {"pit_bp", -1}}}}}, "Tỷ lệ thuế từ 0% đến 20%"},
      {"category to no group",
       {{"categories", {{{"id", 1}, {"name", "Đồ uống"}, {"tax_group", "vip"}}}}},
       "Chọn nhóm thuế cho danh mục Đồ uống"},
      {"profile text too long", {{"profile", {{"address", long201}}}}, "Thông tin tờ khai tối đa 200 ký tự mỗi ô"},
      {"tax code of 11 digits", {{"profile", {{"tax_code", "01012345678"}}}},
       "Mã số thuế gồm 10 hoặc 12 chữ số (hoặc 10 số-3 số)"},
      {"tax code with a blank", {{"profile", {{"tax_code", "01012 34567"}}}},
       "Mã số thuế gồm 10 hoặc 12 chữ số (hoặc 10 số-3 số)"},
      {"tax code 10-4", {{"profile", {{"tax_code", "0101234567-0001"}}}},
       "Mã số thuế gồm 10 hoặc 12 chữ số (hoặc 10 số-3 số)"},
  };
  for (const Case& c : cases) {
    Reply r = s.call("PUT", "/api/tax/config", c.body, s.owner);
    EXPECT_EQ(r.status, 400) << c.what << ": " << r.body;
    EXPECT_EQ(r.error(), "invalid") << c.what;
    EXPECT_EQ(r.message(), c.message) << c.what;
  }
  // Sent as raw text because "{" cannot be built as a json value. The other two parse but have the
  // wrong type, a fraction for a rate and a number for a text, and must answer bad_json rather
  // than invalid.
  for (const char* bad : {"{", "{\"groups\":[{\"code\":\"fnb\",\"vat_bp\":2.5}]}", "{\"profile\":{\"tax_code\":5}}"}) {
    Reply r = s.send("PUT", "/api/tax/config", bad, s.owner, {});
    EXPECT_EQ(r.status, 400) << bad;
    EXPECT_EQ(r.error(), "bad_json") << bad;
  }
  // Must stand before the accepted saves below, which set the fnb rate to 2000 and would break
  // these checks. The rate still has its seeded 300.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM audit_log WHERE action='tax'"), 0);
  EXPECT_EQ(s.count("SELECT vat_bp FROM tax_groups WHERE code='fnb'"), 300);
  EXPECT_EQ(s.published("tax"), 0);

  // The edges that pass: 20 % exactly, 200 Vietnamese letters, the accepted tax code forms.
  for (const char* code : {"0101234567", "010123456789", "0101234567-001", "0101234567-01", "01012-34567"}) {
    // The accepted codes hold 10, 12 or 13 digits with an optional hyphen; the refused 10-4 form
    // has 14.
    json body = {{"groups", {{{"code", "fnb"}, {"vat_bp", 2000}, {"pit_bp", 150}}}},
                 {"profile", {{"tax_code", code}, {"area", long200}}}};
    EXPECT_EQ(s.call("PUT", "/api/tax/config", body, s.owner).status, 200) << code;
  }
}

TEST(TaxRoutes, SaveNeedsAFreshOwnerPin) {
  TaxShop s;
  // Moves the test clock past the time for which the owner's PIN counts as fresh. The empty body
  // keeps the refusal from being about its content, and the error code tells the client to ask for
  // the PIN again.
  s.clock.advance(std::chrono::minutes(31));
  Reply stale = s.call("PUT", "/api/tax/config", json::object(), s.owner);
  EXPECT_EQ(stale.status, 403);
  EXPECT_EQ(stale.error(), "reauth_required");
  EXPECT_EQ(s.call("PUT", "/api/tax/config", json::object(), s.cashier).status, 403);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM audit_log WHERE action='tax'"), 0);
}

TEST(TaxRoutes, RateChangeIsAuditedFlaggedPublishedAndUsedByTheEstimate) {
  TaxShop s;
  s.Bill("2026-02-10T05:00:00Z", {{1, 1'200'000'000}});  // the year is above the threshold
  // Sends the rates the shop already has. Such a save still writes an audit row, but with no
  // changes and not flagged.
  json same = {{"groups", {{{"code", "fnb"}, {"name", "   "}, {"vat_bp", 300}, {"pit_bp", 150}}}},
               {"profile", fullProfile()}};
  ASSERT_EQ(s.call("PUT", "/api/tax/config", same, s.owner).status, 200);
  json detail = json::parse(s.st.Text("SELECT detail FROM audit_log WHERE action='tax' ORDER BY id DESC LIMIT 1"));
  EXPECT_EQ(detail, (json{{"summary", "Cài đặt thuế"}, {"changes", json::array()}, {"flagged", false}}));

  json change = {{"groups", {{{"code", "fnb"}, {"name", "Ăn uống tại quán"}, {"vat_bp", 300}, {"pit_bp", 200}}}}};
  Reply ok = s.call("PUT", "/api/tax/config", change, s.owner);
  ASSERT_EQ(ok.status, 200) << ok.body;
  EXPECT_EQ(ok.json(), (json{{"ok", true}}));
  // Both saves are published, the one without a rate change too.
  EXPECT_EQ(s.published("tax"), 2);
  detail = json::parse(s.st.Text("SELECT detail FROM audit_log WHERE action='tax' ORDER BY id DESC LIMIT 1"));
  // The entry names both rates of the group even when just one moved, so VAT reads 3%→3%.
  EXPECT_EQ(detail["summary"], "Cài đặt thuế — đổi tỷ lệ fnb: GTGT 3%→3%, TNCN 1,5%→2%");
  // The braces make a json array with one element; with parentheses this would be a plain string
  // and the comparison would fail.
  EXPECT_EQ(detail["changes"], json{"fnb: GTGT 3%→3%, TNCN 1,5%→2%"});
  EXPECT_EQ(detail["flagged"], true);
  // The audit row must name the owner who saved.
  EXPECT_EQ(s.count("SELECT staff_id FROM audit_log WHERE action='tax' ORDER BY id DESC LIMIT 1"),
            s.count("SELECT id FROM staff WHERE role='owner'"));

  json cfg = s.get("/api/tax/config").json();
  EXPECT_EQ(cfg["groups"][0]["name"], "Ăn uống tại quán");
  EXPECT_EQ(cfg["profile"], fullProfile()) << "a body without profile leaves the stored one as it was";

  // The bill was paid before the rate change, yet the estimate uses the new rate: it reads the
  // group's current rates, not rates kept with the bill. The pit value is before the 30%
  // reduction, which would leave 2.800.000.
  Reply q1 = s.get("/api/tax?kind=quarter&year=2026&n=1");
  ASSERT_EQ(q1.status, 200) << q1.body;
  EXPECT_EQ(q1.json()["groups"][0]["pit_bp"], 200);
  EXPECT_EQ(q1.json()["pit"], 4'000'000);  // 2 % of the 200.000.000 above the threshold
  EXPECT_EQ(q1.json()["draft"], "BẢN NHÁP — kiểm tra với kế toán trước khi nộp");
}

// "Month" shows that the match is case-sensitive. The stored row is read directly to see what the
// save wrote: the name without its outer blanks, and 11 keys although the body sent two.
TEST(TaxRoutes, CycleOtherThanMonthIsStoredAsQuarter) {
  TaxShop s;
  for (const char* cycle : {"year", "Month", ""}) {
    json body = {{"profile", {{"cycle", cycle}, {"taxpayer_name", "  An  "}}}};
    ASSERT_EQ(s.call("PUT", "/api/tax/config", body, s.owner).status, 200);
    json stored = json::parse(s.st.Text("SELECT value FROM settings WHERE key='tax_profile'"));
    EXPECT_EQ(stored["cycle"], "quarter") << cycle;
    EXPECT_EQ(stored["taxpayer_name"], "An");
    EXPECT_EQ(stored.size(), 11u);
  }
}

TEST(TaxRoutes, PeriodOfTheQueryWithDefaultsAndRefusals) {
  TaxShop s;  // the clock stands at 09:00 on 2 March 2026, shop time
  // Without a query the period is the quarter of the current shop day, so 2 March gives the first
  // quarter. With kind=month alone, the next check, it is March.
  json q = s.get("/api/tax").json()["period"];
  EXPECT_EQ(q, (json{{"kind", "quarter"}, {"year", 2026}, {"n", 1}, {"from", "2026-01-01"}, {"to", "2026-03-31"},
                     {"label", "Quý 1/2026"}}));
  EXPECT_EQ(s.get("/api/tax?kind=month").json()["period"]["label"], "Tháng 03/2026");

  struct Bad {
    const char* query;
    const char* message;
  };
  // A bad n is answered with the range of its kind: n=1.5 has no kind, so it counts as a quarter
  // and gets the quarter sentence.
  for (const Bad& b : {Bad{"year=abc", "Năm không hợp lệ"}, Bad{"kind=month&n=13", "Tháng 1–12"},
                       Bad{"n=1.5", "Quý 1–4"}, Bad{"kind=year", "Chọn tháng hoặc quý"}}) {
    // The four routes must refuse alike. The year route rejects a bad n too, although it covers
    // the whole year.
    for (const char* path : {"/api/tax?", "/api/tax/year?", "/api/tax/export.xlsx?", "/api/tax/print?"}) {
      Reply r = s.get(std::string(path) + b.query);
      EXPECT_EQ(r.status, 400) << path << b.query;
      EXPECT_EQ(r.message(), b.message) << path << b.query;
    }
  }
  // The shop has no bills, yet the list and the sums still have twelve entries, so a client can
  // pair them by index.
  json year = s.get("/api/tax/year?kind=month").json();
  EXPECT_EQ(year["periods"].size(), 12u);
  EXPECT_EQ(year["by_period"].size(), 12u);
  EXPECT_EQ(year["threshold"], 1'000'000'000);
}

}  // namespace
}  // namespace brimvex::taxtest
