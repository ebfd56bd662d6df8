// What a bill prints, over real loopback HTTP with raw TCP printers on 127.0.0.1: the printing after
// a payment (drawer pulse, receipt, labels in counter mode), the receipt printed as a pre-bill, the
// pictures for the browser, cup labels and the cash drawer opened by hand.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "features/printing/routes.h"
#include "testkit/fake_printer.h"
#include "testkit/signin_fixture.h"

namespace brimvex::bills {
namespace {

using nlohmann::json;
using testkit::FakePrinter;
using testkit::Reply;

// The length is given because the third byte is zero; built from the bare literal, the string
// would end after two bytes and match no job.
const std::string kPulse("\x1b\x70\x00\x19\xfa", 5);

// One shop with its server, three signed-in roles, two menu items and three fake printers. The
// printers exist from the start, but the shop knows of none until a test calls setPrinters, so a
// bare Shop also serves the "no printer" cases.
struct Shop : testkit::SigninServer {
  std::string cashier, owner, waiter;
  int64_t ownerID = 0, tea = 0, rice = 0;
  FakePrinter till, till2, labels;

  // Only the tea has print_label set. The label tests rely on this: in a bill of two teas and one
  // rice, just the teas give labels.
  Shop() {
    cashier = login(addStaff("Lan", "cashier", "5384"), "5384").token();
    ownerID = addStaff("Chủ", "owner", "4058");
    owner = login(ownerID, "4058").token();
    waiter = login(addStaff("Minh", "waiter", "9713"), "9713").token();
    // The category ids are written out because the two item inserts below refer to them as 1 and
    // 2.
    st.Sql("INSERT INTO categories(id, name, station) VALUES(1, 'Đồ uống', 'none'), (2, 'Món chính', 'none');");
    tea = st.Insert("INSERT INTO items(category_id, name, price, print_label) VALUES(1, 'Trà đào', 30000, 1)");
    rice = st.Insert("INSERT INTO items(category_id, name, price) VALUES(2, 'Cơm gà', 45000)");
    record();
  }
  // Builds one entry of the "printers" setting. The address comes from the fake printer itself, so
  // jobs sent to this entry land in that printer's jobs(). Only the label role carries a paper
  // size and a language.
  static json printer(const std::string& name, const std::string& role, const FakePrinter& p, int width = 80) {
    json j{{"name", name}, {"type", "network"}, {"address", p.address()}, {"width", width}, {"role", role}};
    if (role == "label") j["label"] = "40x30", j["lang"] = "tspl";
    return j;
  }
  // Inserts or overwrites, so a test can change the same key halfway, as the cup label test does
  // when it empties the printer list.
  void setting(const std::string& key, const std::string& value) {
    st->Write([&](db::Tx& tx) {
      tx.Exec("INSERT INTO settings(key, value) VALUES(?,?) ON CONFLICT(key) DO UPDATE SET value=excluded.value", key,
              value);
    });
  }
  // Replaces the whole list. Order matters: the drawer pulse goes to the first receipt printer in
  // it. An empty list is stored as an empty JSON array.
  void setPrinters(const std::vector<json>& list) { setting("printers", json(list).dump()); }
  std::string path(int64_t id, const std::string& rest) { return "/api/orders/" + std::to_string(id) + rest; }
  // Opens a bill as the cashier and adds each {item, quantity} pair in its own request. The
  // replies to the added lines are not checked here, so a refused line shows up only later, as a
  // wrong total or count.
  int64_t bill(std::initializer_list<std::pair<int64_t, int64_t>> lines) {
    int64_t id = call("POST", "/api/orders", {{"table_id", 0}}, cashier).json()["id"];
    for (auto [item, qty] : lines) call("POST", path(id, "/items"), {{"item_id", item}, {"qty", qty}}, cashier);
    return id;
  }
  // Takes a list of payments, hence the extra braces at the calls: the inner pair makes one
  // object, the outer one the array around it. The reply comes before the printing is done, so
  // wait on bg before looking at jobs or status.
  Reply pay(int64_t id, const json& payments) { return call("POST", path(id, "/pay"), {{"payments", payments}}, cashier); }
  // Reads the outcome of the printing that follows a payment; the tests call it after bg.Wait(),
  // when the state is "done".
  json status(int64_t id) { return call("GET", path(id, "/print-status"), nullptr, waiter).json(); }
  // The action is joined straight into the SQL text, so pass plain names without quotes.
  int64_t audits(const std::string& action) {
    return count("SELECT COUNT(*) FROM audit_log WHERE action='" + action + "'");
  }
};

// The PNG's width and height from its header.
std::pair<int, int> pngSize(const std::string& png) {
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // Joins four bytes, highest first. The uint8_t cast keeps bytes above 0x7f from turning
  // negative. For a width of 576 the bytes are 0, 0, 2, 64, and 2 * 256 + 64 = 576.
  auto be = [&](size_t at) {
    return int(uint8_t(png[at])) << 24 | int(uint8_t(png[at + 1])) << 16 | int(uint8_t(png[at + 2])) << 8 |
           int(uint8_t(png[at + 3]));
  };
  // A PNG has 8 signature bytes, then 4 of chunk length and 4 of chunk type, so the width starts
  // at 16 and the height at 20.
  return {be(16), be(20)};
}

// Looks only at the first five bytes, not at the picture. That is enough to tell a receipt from a
// pulse, which differs from the second byte on.
bool isReceiptJob(const std::string& job) { return job.rfind(std::string("\x1b\x40\x1d\x76\x30", 5), 0) == 0; }

TEST(AfterPayment, CashAnswersAtOnceThenPulsesTheDrawerBeforeTheReceipt) {
  Shop s;
  s.setPrinters({Shop::printer("Quầy", "receipt", s.till), Shop::printer("Quầy 2", "receipt", s.till2, 58)});
  int64_t id = s.bill({{s.rice, 1}});

  Reply paid = s.pay(id, {{{"method", "cash"}, {"amount", 45000}, {"received", 50000}}});
  ASSERT_EQ(paid.status, 200) << paid.body;
  // 50000 received less 45000 due.
  EXPECT_EQ(paid.json()["change"], 5000);
  EXPECT_EQ(paid.json()["print_pending"], true);
  EXPECT_EQ(paid.json()["printed"], false);
  // The printing runs in the background; without this wait the job lists could be read before
  // anything has arrived.
  s.srv->bg.Wait();

  auto jobs = s.till.jobs();
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0], kPulse);  // the drawer hangs on the first receipt printer only
  EXPECT_TRUE(isReceiptJob(jobs[1]));
  ASSERT_EQ(s.till2.jobs().size(), 1u);
  EXPECT_TRUE(isReceiptJob(s.till2.jobs()[0]));
  // Compares the whole object, so an unexpected key such as a warning fails the test too.
  EXPECT_EQ(s.status(id), (json{{"state", "done"}, {"order_id", id}, {"printed", true}, {"drawer_opened", true}}));
  EXPECT_EQ(s.published("print_result"), 1);
}

TEST(AfterPayment, TheJobsResultKeysFollowThePaymentAndThePrinters) {
  struct Case {
    const char* name;
    const char* method;
    bool receiptPrinter;
    const char* drawer;  // drawer_enabled, "" for absent
    size_t tillJobs;
    json result;
  };
  // drawer_opened is missing, not false, when no pulse was tried. The second case still expects
  // one job: the receipt alone, without the pulse before it.
  const Case cases[] = {
      {"card kicks no drawer", "card", true, "", 1, {{"printed", true}}},
      {"drawer switched off", "cash", true, "0", 1, {{"printed", true}}},
      {"no receipt printer", "cash", false, "", 0, {{"printed", false}, {"no_printer", true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Shop s;
    if (c.receiptPrinter) s.setPrinters({Shop::printer("Quầy", "receipt", s.till)});
    // Tests the first character, not the number: "0" is a non-empty string and gets stored, while
    // "" leaves the setting absent, so its default applies.
    if (*c.drawer) s.setting("drawer_enabled", c.drawer);
    int64_t id = s.bill({{s.rice, 1}});
    ASSERT_EQ(s.pay(id, {{{"method", c.method}, {"amount", 45000}}}).status, 200);
    s.srv->bg.Wait();
    EXPECT_EQ(s.till.jobs().size(), c.tillJobs);
    json want = c.result;
    want["state"] = "done";
    want["order_id"] = id;
    EXPECT_EQ(s.status(id), want);
    // The bill is paid whatever the printing did, even with no printer at all.
    EXPECT_EQ(s.call("GET", s.path(id, ""), nullptr, s.waiter).json()["status"], "paid");
  }
}

TEST(AfterPayment, AFailedReceiptPrinterAndDrawerBecomeWarningsOfAPaidBill) {
  Shop s;
  s.setPrinters({Shop::printer("Quầy", "receipt", s.till)});
  // The printer stays in the settings but is out of reach, so this exercises a failed connection
  // and not the no_printer result.
  s.till.down();
  int64_t id = s.bill({{s.rice, 1}});
  ASSERT_EQ(s.pay(id, {{{"method", "cash"}, {"amount", 45000}}}).status, 200);
  s.srv->bg.Wait();
  json st = s.status(id);
  EXPECT_EQ(st["printed"], false);
  EXPECT_EQ(st["drawer_warning"].get<std::string>().rfind("Không mở được két (Quầy: không kết nối được máy in", 0), 0u)
      << st.dump();
  EXPECT_EQ(st["print_warning"].get<std::string>().rfind("Không in được hoá đơn (Quầy: ", 0), 0u) << st.dump();
  EXPECT_EQ(s.srv->state<printing::Kit>().watch.failures().count("receipt"), 1u);
}

TEST(AfterPayment, CounterModePrintsTheCupLabelsOnceAndTableModeNone) {
  for (std::string mode : {"counter", "table"}) {
    SCOPED_TRACE(mode);
    Shop s;
    s.setPrinters({Shop::printer("Quầy", "receipt", s.till), Shop::printer("Tem", "label", s.labels)});
    s.setting("service_mode", mode);
    int64_t id = s.bill({{s.tea, 2}, {s.rice, 1}});
    ASSERT_EQ(s.pay(id, {{{"method", "card"}, {"amount", 105000}}}).status, 200);
    s.srv->bg.Wait();
    // One number serves both checks below because jobs and label_printed count lines, not cups:
    // two teas on one line make one job and one marked row. The rice is never marked.
    size_t want = mode == "counter" ? 1 : 0;
    ASSERT_EQ(s.labels.jobs().size(), want);
    EXPECT_EQ(s.count("SELECT COUNT(*) FROM order_items WHERE label_printed=1"), int64_t(want));
    EXPECT_EQ(s.status(id), (json{{"state", "done"}, {"order_id", id}, {"printed", true}}));
  }
}

TEST(ReceiptPrint, APreBillOnOneOfTwoPrintersGuardsTheBillAndNamesTheFailedPrinter) {
  Shop s;
  s.setPrinters({Shop::printer("Quầy", "receipt", s.till), Shop::printer("Quầy 2", "receipt", s.till2)});
  s.till2.down();
  int64_t id = s.bill({{s.rice, 1}, {s.rice, 1}});

  Reply r = s.call("POST", s.path(id, "/print-receipt"), nullptr, s.waiter);
  ASSERT_EQ(r.status, 200) << r.body;
  json j = r.json();
  EXPECT_EQ(j["ok"], true);
  EXPECT_EQ(j["order"]["prebill_count"], 1);
  // Two separate lines of 45000 each.
  EXPECT_EQ(j["order"]["prebill_total"], 90000);
  EXPECT_EQ(j["failed"], json::array({"Quầy 2"}));
  EXPECT_EQ(j["warning"].get<std::string>().rfind("Không in được hoá đơn (Quầy 2: ", 0), 0u) << j.dump();
  ASSERT_EQ(s.till.jobs().size(), 1u);
  EXPECT_EQ(s.published("prebill"), 1);
  EXPECT_EQ(s.audits("prebill"), 1);

  // The printed pre-bill guards the bill: lowering its total needs the owner.
  int64_t line = s.count("SELECT MAX(id) FROM order_items WHERE order_id=" + std::to_string(id));
  EXPECT_EQ(s.call("POST", "/api/order-items/" + std::to_string(line) + "/cancel", json::object(), s.waiter).error(),
            "prebill_pin");
}

TEST(ReceiptPrint, RefusalsRecordNoPreBill) {
  Shop s;
  int64_t id = s.bill({{s.rice, 1}});
  Reply none = s.call("POST", s.path(id, "/print-receipt"), nullptr, s.waiter);
  EXPECT_EQ(none.status, 409);
  EXPECT_EQ(none.error(), "no_printer");
  EXPECT_EQ(none.message(), "Chưa cài máy in hoá đơn — chủ quán vào Cài đặt để thêm");
  // With a printer now in place, the 404 below can come only from the unknown bill.
  s.setPrinters({Shop::printer("Quầy", "receipt", s.till)});
  EXPECT_EQ(s.call("POST", s.path(999, "/print-receipt"), nullptr, s.waiter).status, 404);
  EXPECT_EQ(s.audits("prebill"), 0);
  EXPECT_EQ(s.published("prebill"), 0);
}

TEST(ReceiptPrint, APaidBillReprintsWithoutAPreBill) {
  Shop s;
  s.setPrinters({Shop::printer("Quầy", "receipt", s.till)});
  s.setting("drawer_enabled", "0");
  int64_t id = s.bill({{s.rice, 1}});
  ASSERT_EQ(s.pay(id, {{{"method", "card"}, {"amount", 45000}}}).status, 200);
  s.srv->bg.Wait();
  Reply r = s.call("POST", s.path(id, "/print-receipt"), nullptr, s.waiter);
  ASSERT_EQ(r.status, 200) << r.body;
  // No "order" key here, unlike the reply for an unpaid bill.
  EXPECT_EQ(r.json(), (json{{"ok", true}}));
  // One receipt from the payment, one from the reprint.
  EXPECT_EQ(s.till.jobs().size(), 2u);
  EXPECT_EQ(s.audits("prebill"), 0);
}

TEST(ReceiptPrint, TheBrowserPreBillIsRecordedWithItsWay) {
  Shop s;
  int64_t id = s.bill({{s.rice, 1}});
  Reply r = s.call("POST", s.path(id, "/prebill"), {{"via", "browser"}}, s.waiter);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json()["prebill_count"], 1);
  EXPECT_EQ(s.published("prebill"), 1);
  EXPECT_EQ(s.call("POST", s.path(id, "/prebill"), {{"via", 7}}, s.waiter).error(), "bad_json");
}

TEST(ReceiptPreview, IsAPNGOfThePaperWidth) {
  Shop s;
  int64_t id = s.bill({{s.rice, 1}});
  ASSERT_EQ(s.pay(id, {{{"method", "cash"}, {"amount", 45000}, {"received", 50000}}}).status, 200);
  s.srv->bg.Wait();
  // Only the exact value 58 gives the narrow paper; a missing or unknown value such as "58mm"
  // falls back to 576 dots.
  for (auto [query, width] : {std::pair{"", 576}, {"?w=58", 384}, {"?w=80", 576}, {"?w=58mm", 576}}) {
    Reply r = s.call("GET", s.path(id, std::string("/receipt.png") + query), nullptr, s.waiter);
    ASSERT_EQ(r.status, 200) << query;
    EXPECT_NE(r.head.find("Content-Type: image/png"), std::string::npos);
    EXPECT_EQ(pngSize(r.body).first, width) << query;
    EXPECT_GT(pngSize(r.body).second, 100);
  }
  EXPECT_EQ(s.call("GET", s.path(999, "/receipt.png"), nullptr, s.waiter).status, 404);
  EXPECT_TRUE(s.till.jobs().empty());
}

TEST(CupLabels, ADrinkOfQuantityTwoGivesTwoTSPLLabelsInOneJob) {
  Shop s;
  s.setPrinters({Shop::printer("Tem", "label", s.labels)});
  int64_t id = s.bill({{s.tea, 2}, {s.rice, 1}});

  Reply r = s.call("POST", s.path(id, "/labels"), json::object(), s.waiter);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json(), (json{{"ok", true}, {"labels", 2}}));
  auto jobs = s.labels.jobs();
  ASSERT_EQ(jobs.size(), 1u);
  // The bitmap is 40 bytes wide and 240 rows high. At 8 dots a byte that is 320 by 240, the size
  // label.png has below.
  EXPECT_EQ(jobs[0].rfind("SIZE 40 mm,30 mm\r\nGAP 2 mm,0 mm\r\nDIRECTION 1,0\r\nREFERENCE 0,0\r\nCLS\r\nBITMAP 0,0,40,240,0,",
                          0),
            0u);
  size_t prints = 0;
  // Counts the print commands; stepping one past each hit keeps find from returning the same one
  // again.
  for (size_t at = 0; (at = jobs[0].find("PRINT 1,1\r\n", at)) != std::string::npos; ++at) ++prints;
  EXPECT_EQ(prints, 2u);
  EXPECT_EQ(s.published("labels"), 1);

  // Printed once: nothing is left unless asked for all or one line again.
  Reply again = s.call("POST", s.path(id, "/labels"), json::object(), s.waiter);
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(again.message(), "Không có món nào cần in tem");
  EXPECT_EQ(s.call("POST", s.path(id, "/labels"), {{"all", true}}, s.waiter).status, 200);
  EXPECT_EQ(s.labels.jobs().size(), 2u);

  Reply png = s.call("GET", s.path(id, "/label.png"), nullptr, s.waiter);
  ASSERT_EQ(png.status, 200);
  EXPECT_EQ(pngSize(png.body), (std::pair{320, 240}));
  // 8 dots per mm: 50 * 8 = 400 and 40 * 8 = 320.
  EXPECT_EQ(pngSize(s.call("GET", s.path(id, "/label.png?size=50x40"), nullptr, s.waiter).body), (std::pair{400, 320}));
  Reply noLabel = s.call("GET", s.path(id, "/label.png?line=999"), nullptr, s.waiter);
  EXPECT_EQ(noLabel.status, 404);
  EXPECT_EQ(noLabel.message(), "Không có món in tem");
}

TEST(CupLabels, WhenEveryLabelPrinterFailsTheCupListPrintsOnTheTill) {
  Shop s;
  s.setPrinters({Shop::printer("Tem", "label", s.labels), Shop::printer("Quầy", "receipt", s.till)});
  s.labels.down();
  int64_t id = s.bill({{s.tea, 3}});
  Reply r = s.call("POST", s.path(id, "/labels"), json::object(), s.waiter);
  ASSERT_EQ(r.status, 200) << r.body;
  // The labels count as printed once the till has taken the list: the reply is 200 and the line is
  // marked, with a backup_print entry in the audit log.
  EXPECT_EQ(s.till.jobs().size(), 1u);
  EXPECT_EQ(s.audits("backup_print"), 1);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM order_items WHERE label_printed=1"), 1);

  s.setting("backup_print", "0");
  // "all" is needed because the line is already marked; without it the answer would be that
  // nothing is left to print, and no printer would be tried.
  Reply failed = s.call("POST", s.path(id, "/labels"), {{"all", true}}, s.waiter);
  EXPECT_EQ(failed.status, 502);
  EXPECT_EQ(failed.message().rfind("Không in được tem (Tem: ", 0), 0u) << failed.body;

  s.setPrinters({});
  Reply none = s.call("POST", s.path(id, "/labels"), {{"all", true}}, s.waiter);
  EXPECT_EQ(none.status, 409);
  EXPECT_EQ(none.message(), "Chưa cài máy in tem — chủ quán vào Cài đặt → Máy in, chọn “Tem dán ly”");
}

TEST(Drawer, EachRefusalAnswersItsMessageAndSendsNoPulse) {
  struct Case {
    const char* name;
    bool printer;
    const char* pin;  // drawer_pin
    json body;
    int status;
    const char* error;
    const char* message;
  };
  // Each case breaks one rule and keeps the others, so the expected error can be traced to it. A
  // note of spaces counts as no note, and 1111 is nobody's PIN in this shop. A null message is not
  // compared.
  const Case cases[] = {
      {"no receipt printer", false, "0", {{"reason", "change"}}, 409, "no_drawer",
       "Chưa có két tiền: cần máy in hoá đơn và bật “Két tiền” trong Cài đặt"},
      {"unknown reason", true, "0", {{"reason", "tip"}}, 400, "invalid", "Chọn lý do mở két"},
      {"other without a note", true, "0", {{"reason", "other"}, {"note", "   "}}, 400, "invalid", "Ghi lý do mở két"},
      {"note too long", true, "0", {{"reason", "change"}, {"note", std::string(201, 'a')}}, 400, "invalid",
       "Lý do quá dài"},
      {"PIN asked, none given", true, "1", {{"reason", "change"}}, 403, "drawer_pin", "Mở két cần PIN chủ quán"},
      {"PIN asked, wrong one", true, "1", {{"reason", "change"}, {"owner_pin", "1111"}}, 403, "need_owner", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Shop s;
    if (c.printer) s.setPrinters({Shop::printer("Quầy", "receipt", s.till)});
    s.setting("drawer_pin", c.pin);
    Reply r = s.call("POST", "/api/drawer/open", c.body, s.cashier);
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_EQ(r.error(), c.error);
    if (c.message) EXPECT_EQ(r.message(), c.message);
    EXPECT_TRUE(s.till.jobs().empty());
    // A refusal comes before the opening is recorded, so neither the audit log nor the published
    // events show it.
    EXPECT_EQ(s.audits("drawer_open"), 0);
    EXPECT_EQ(s.published("drawer"), 0);
  }
}

TEST(Drawer, AnOpeningIsRecordedThenPulsedAndTheOwnerPINRuleHolds) {
  Shop s;
  s.setPrinters({Shop::printer("Quầy", "receipt", s.till), Shop::printer("Quầy 2", "receipt", s.till2)});
  s.setting("drawer_pin", "1");
  EXPECT_EQ(s.call("POST", "/api/drawer/open", {{"reason", "change"}}, s.waiter).status, 403);

  Reply approved = s.call("POST", "/api/drawer/open", {{"reason", "payout"}, {"owner_pin", "4058"}}, s.cashier);
  ASSERT_EQ(approved.status, 200) << approved.body;
  // Read while there is just one drawer_open row; after the next opening the query would no longer
  // point at a single approval.
  EXPECT_EQ(s.count("SELECT approved_by FROM audit_log WHERE action='drawer_open'"), s.ownerID);
  // The owner gives no PIN although drawer_pin is on: being signed in as the owner is enough.
  Reply own = s.call("POST", "/api/drawer/open", {{"reason", "other"}, {"note", "đổi tiền cho bếp"}}, s.owner);
  ASSERT_EQ(own.status, 200) << own.body;
  // One pulse for each of the two openings, both on the first receipt printer.
  EXPECT_EQ(s.till.jobs(), (std::vector<std::string>{kPulse, kPulse}));
  EXPECT_TRUE(s.till2.jobs().empty());
  EXPECT_EQ(s.published("drawer"), 2);

  // A pulse that fails leaves the opening recorded.
  s.till.down();
  Reply failed = s.call("POST", "/api/drawer/open", {{"reason", "change"}}, s.owner);
  EXPECT_EQ(failed.status, 502);
  EXPECT_EQ(failed.message().rfind("Không mở được két (Quầy: ", 0), 0u) << failed.body;
  // Two openings that worked and the one whose pulse failed.
  EXPECT_EQ(s.audits("drawer_open"), 3);
}

}  // namespace
}  // namespace brimvex::bills
