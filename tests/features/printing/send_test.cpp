// Sending a bill to its stations over real loopback HTTP, with raw TCP printers on 127.0.0.1: one
// ticket per station, retries that print only where a batch failed, backup copies on the receipt
// printer, and sends racing each other.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "features/printing/routes.h"
#include "base/time.h"
#include "testkit/fake_printer.h"
#include "testkit/signin_fixture.h"

namespace brimvex::printing {
namespace {

using nlohmann::json;
using testkit::FakePrinter;
using testkit::Reply;

// A shop with one item for the bar, one for the kitchen and one whose station is `none`, plus four
// fake printers. The printers take part only once a test lists them with `setPrinters`, so each
// test decides which stations can print.
struct Shop : testkit::SigninServer {
  std::string waiter;
  int64_t coffee = 0, rice = 0, water = 0;
  FakePrinter bar, kitchen, kitchen2, till;

  Shop() {
    int64_t id = addStaff("An", "waiter", "3857");
    waiter = login(id, "3857").token();
    st.Sql(
        "INSERT INTO categories(id, name, station) VALUES(1, 'Đồ uống', 'bar'), (2, 'Món chính', 'kitchen'),"
        " (3, 'Khác', 'none');");
    coffee = st.Insert("INSERT INTO items(category_id, name, price) VALUES(1, 'Cà phê sữa', 25000)");
    rice = st.Insert("INSERT INTO items(category_id, name, price) VALUES(2, 'Cơm gà', 45000)");
    water = st.Insert("INSERT INTO items(category_id, name, price) VALUES(3, 'Khăn lạnh', 2000)");
    record();
  }
  // Builds one entry of the stored printer list, pointing at a fake printer's own address. The
  // role decides which tickets it gets.
  static json printer(const std::string& name, const std::string& role, const FakePrinter& p, int width = 80) {
    return {{"name", name}, {"type", "network"}, {"address", p.address()}, {"width", width}, {"role", role}};
  }
  // The list is written to the store as JSON text, without going through the settings route and
  // its checks.
  void setPrinters(const json& list) { setting("printers", list.dump()); }
  void setting(const std::string& key, const std::string& value) {
    st->Write([&](db::Tx& tx) {
      // Inserts the key or replaces its value, so a test can change the same setting again midway.
      tx.Exec("INSERT INTO settings(key, value) VALUES(?,?) ON CONFLICT(key) DO UPDATE SET value=excluded.value", key,
              value);
    });
  }
  // No tables are seeded, so bills are opened with `table_id` 0. Items go in one request at a
  // time, and an item named twice makes two lines.
  int64_t bill(std::initializer_list<int64_t> items) {
    int64_t id = call("POST", "/api/orders", {{"table_id", 0}}, waiter).json()["id"];
    for (int64_t item : items) call("POST", "/api/orders/" + std::to_string(id) + "/items", {{"item_id", item}}, waiter);
    return id;
  }
  // Goes to `httpCall` directly because it needs to pass headers. `query` carries its own question
  // mark, and each header in `headers` its own line ending.
  Reply send(int64_t id, const std::string& query = "", const std::string& headers = "") {
    return testkit::httpCall(port(), "POST", "/api/orders/" + std::to_string(id) + "/send" + query, "", waiter,
                             {"", headers, {}});
  }
  std::vector<std::string> statuses(const json& order) {
    std::vector<std::string> out;
    for (const auto& i : order["items"]) out.push_back(i["status"]);
    return out;
  }
};

// The bytes form exactly ESC @, raster bands of `dots` wide (GS v 0, at most 256 rows each), three
// fed lines and the cut.
void expectTicketJob(const std::string& job, int dots) {
  // Also protects the `substr` below: with fewer than 7 bytes, `size() - 7` would wrap round to a
  // huge position and throw.
  ASSERT_GT(job.size(), 14u);
  EXPECT_EQ(job.substr(0, 2), std::string("\x1b\x40", 2));
  // The length is given because the sequence ends in a zero byte, at which a plain literal would
  // be cut.
  EXPECT_EQ(job.substr(job.size() - 7), std::string("\x1b\x64\x03\x1d\x56\x42\x00", 7));
  size_t at = 2, end = job.size() - 7;
  int bands = 0;
  while (at < end) {
    // The 8-byte band header must fit before the closing bytes. A failed ASSERT leaves this helper
    // at once, which also keeps the loop from walking on over bytes it cannot read; the calling
    // test goes on.
    ASSERT_LE(at + 8, end);
    ASSERT_EQ(job.substr(at, 4), std::string("\x1d\x76\x30\x00", 4));
    // Both sizes are two bytes, low byte first, and the casts keep bytes above 127 from turning
    // negative. 72 bytes a row arrives as 48 00 in hex; 256 rows arrives as 00 01, which is 1 <<
    // 8.
    int bytesPerRow = uint8_t(job[at + 4]) | uint8_t(job[at + 5]) << 8;
    int rows = uint8_t(job[at + 6]) | uint8_t(job[at + 7]) << 8;
    EXPECT_EQ(bytesPerRow, dots / 8);
    EXPECT_GE(rows, 1);
    EXPECT_LE(rows, 256);
    // Steps over the header and the pixels of one band: 576 dots and 256 rows give 8 + 72 * 256 =
    // 18440 bytes.
    at += 8 + size_t(bytesPerRow) * size_t(rows);
    ++bands;
  }
  // Landing exactly on the end shows that the band sizes match the data sent. A wrong row count
  // would stop short or overshoot.
  EXPECT_EQ(at, end);
  EXPECT_GE(bands, 1);
}

TEST(StationSend, PrintsOneTicketPerStationMarksTheLinesAndThenHasNothingToSend) {
  Shop s;
  s.setPrinters({Shop::printer("Bar", "bar", s.bar, 58), Shop::printer("Bếp", "kitchen", s.kitchen),
                 Shop::printer("Quầy", "receipt", s.till)});
  // Four lines over three stations: the two rice lines share the kitchen, and the water has no
  // station, so it is marked sent without a ticket.
  int64_t id = s.bill({s.coffee, s.rice, s.water, s.rice});

  Reply r = s.send(id, "", "Idempotency-Key: send-1-aaaaaaaa\r\n");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(s.statuses(r.json()), (std::vector<std::string>{"sent", "sent", "sent", "sent"}));
  // Sent on the shop's clock, which the kitchen's waits are counted on.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM order_items WHERE sent_at='" + base::ts(s.st->now()) + "'"), 4);
  EXPECT_FALSE(r.json().contains("backup"));
  auto barJobs = s.bar.jobs(), kitchenJobs = s.kitchen.jobs();
  ASSERT_EQ(barJobs.size(), 1u);
  ASSERT_EQ(kitchenJobs.size(), 1u);  // both kitchen lines on one ticket
  // The bar printer is 58 mm wide and the kitchen one has the default 80, which means 384 and 576
  // dots, or 48 and 72 bytes a row.
  expectTicketJob(barJobs[0], 384);
  expectTicketJob(kitchenJobs[0], 576);
  // The receipt printer gets nothing while the stations' own printers work.
  EXPECT_TRUE(s.till.jobs().empty());
  EXPECT_EQ(s.published("order_sent"), 1);

  // The same key answers the kept answer; a new send has nothing new to print or publish.
  Reply again = s.send(id, "", "Idempotency-Key: send-1-aaaaaaaa\r\n");
  EXPECT_NE(again.head.find("Idempotent-Replayed: true"), std::string::npos);
  EXPECT_EQ(again.body, r.body);
  // Without a key this is handled as a fresh request, not replayed. It still answers 200, though
  // no line is left to send.
  Reply nothing = s.send(id);
  EXPECT_EQ(nothing.status, 200);
  EXPECT_EQ(s.bar.jobs().size(), 1u);
  EXPECT_EQ(s.kitchen.jobs().size(), 1u);
  EXPECT_EQ(s.published("order_sent"), 1);
}

// Both printers serve the kitchen and each should get the ticket. One success is not enough: the
// line stays `new` so that it can be sent again, and what already printed is remembered per
// printer.
TEST(StationSend, AFailedKitchenPrinterAnswers502AndTheRetryPrintsOnlyThere) {
  Shop s;
  s.setPrinters({Shop::printer("Bếp 1", "kitchen", s.kitchen), Shop::printer("Bếp 2", "kitchen", s.kitchen2),
                 Shop::printer("Quầy", "receipt", s.till)});
  s.kitchen2.down();
  int64_t id = s.bill({s.rice});

  Reply r = s.send(id);
  ASSERT_EQ(r.status, 502) << r.body;
  json j = r.json();
  EXPECT_EQ(j["error"], "print_failed");
  // `failed` lists stations, while the message names the single printer that could not be reached.
  EXPECT_EQ(j["failed"], json::array({"kitchen"}));
  EXPECT_EQ(j["message"], "Không in được phiếu BẾP (Bếp 2): không kết nối được máy in " + s.kitchen2.address() +
                              " (kiểm tra máy in đã bật và cùng mạng Wi-Fi/LAN). Các món này vẫn ở trạng thái mới, "
                              "bấm Gửi lại / In lại phiếu.");
  EXPECT_TRUE(j["backup"].is_null());
  EXPECT_EQ(j["backup_available"], false);  // one kitchen printer has the ticket: no backup copy
  EXPECT_EQ(s.statuses(j["order"]), (std::vector<std::string>{"new"}));
  EXPECT_EQ(s.kitchen.jobs().size(), 1u);
  EXPECT_TRUE(s.till.jobs().empty());
  // Read from the server's state inside the process. Failures are filed under the station and keep
  // the printer names and the bill.
  auto failures = s.srv->state<printing::Kit>().watch.failures();
  ASSERT_EQ(failures.count("kitchen"), 1u);
  EXPECT_EQ(failures["kitchen"].printers, std::vector<std::string>{"Bếp 2"});
  EXPECT_EQ(failures["kitchen"].order_id, id);

  s.kitchen2.up();
  Reply retry = s.send(id);
  ASSERT_EQ(retry.status, 200) << retry.body;
  EXPECT_EQ(s.statuses(retry.json()), (std::vector<std::string>{"sent"}));
  EXPECT_EQ(s.kitchen.jobs().size(), 1u);  // not printed twice where it already printed
  EXPECT_EQ(s.kitchen2.jobs().size(), 1u);
  // The send that got through clears the station's failure.
  EXPECT_TRUE(s.srv->state<printing::Kit>().watch.failures().empty());
}

// The kitchen's only printer is down, so its ticket goes to the receipt printer and the send still
// counts as a success.
TEST(StationSend, AStationWhosePrintersAllFailPrintsItsBackupCopyOnTheReceiptPrinter) {
  Shop s;
  s.setPrinters({Shop::printer("Bếp", "kitchen", s.kitchen), Shop::printer("Quầy", "receipt", s.till)});
  s.kitchen.down();
  int64_t id = s.bill({s.rice, s.coffee});

  Reply r = s.send(id);
  ASSERT_EQ(r.status, 200) << r.body;
  json j = r.json();
  // `lines` is 1 because only the rice belongs to the kitchen; the coffee on the same bill is not
  // part of the copy.
  EXPECT_EQ(j["backup"], json::parse(R"([{"station":"kitchen","printer":"Quầy","lines":1,
      "message":"Máy in BẾP lỗi: phiếu BẾP đã in dự phòng ở “Quầy” — mang phiếu vào BẾP."}])"));
  EXPECT_EQ(j["items"][0]["status"], "sent");
  EXPECT_EQ(j["items"][0]["backup_printer"], "Quầy");
  EXPECT_EQ(j["items"][1]["status"], "sent");  // bar has no printer: sent without a ticket
  ASSERT_EQ(s.till.jobs().size(), 1u);
  expectTicketJob(s.till.jobs()[0], 576);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM audit_log WHERE action='backup_print'"), 1);
  EXPECT_EQ(s.srv->state<printing::Kit>().watch.backups()["kitchen"], 1);

  // The kitchen printer back: the batch printed as a backup copy is not printed there again.
  s.kitchen.up();
  // The rice was marked sent along with its backup copy, so this send finds nothing left, even
  // with the printer working again.
  EXPECT_EQ(s.send(id).status, 200);
  EXPECT_TRUE(s.kitchen.jobs().empty());
}

// With the setting off, a failed station is only reported together with the offer of a copy. The
// lines stay unsent until a request asks for the copy.
TEST(StationSend, WithBackupPrintingOffTheAnswerOffersItAndBackupOnePrintsIt) {
  Shop s;
  s.setPrinters({Shop::printer("Bếp", "kitchen", s.kitchen), Shop::printer("Quầy", "receipt", s.till)});
  s.setting("backup_print", "0");
  s.kitchen.down();
  int64_t id = s.bill({s.rice});

  Reply r = s.send(id);
  ASSERT_EQ(r.status, 502) << r.body;
  EXPECT_EQ(r.json()["backup_available"], true);
  EXPECT_TRUE(s.till.jobs().empty());

  // Only the exact value 1 asks for a copy. Both refused sends leave the line `new`, so the next
  // one still has something to print.
  for (const char* query : {"?backup=true", "?backup=0"}) EXPECT_EQ(s.send(id, query).status, 502) << query;
  Reply forced = s.send(id, "?backup=1");
  ASSERT_EQ(forced.status, 200) << forced.body;
  EXPECT_EQ(forced.json()["backup"][0]["printer"], "Quầy");
  // One job in all: none of the three refused sends reached the receipt printer.
  EXPECT_EQ(s.till.jobs().size(), 1u);
}

// The two entries differ in name and role but share one address, so a copy would go to the same
// dead device.
TEST(StationSend, AReceiptPrinterThatIsTheFailedKitchenPrinterIsNeverItsBackup) {
  Shop s;
  // One device configured twice: as the kitchen printer and as a receipt printer.
  s.setPrinters({Shop::printer("Bếp", "kitchen", s.kitchen), Shop::printer("Quầy", "receipt", s.kitchen)});
  s.kitchen.down();
  int64_t id = s.bill({s.rice});

  Reply r = s.send(id);
  ASSERT_EQ(r.status, 502) << r.body;
  // The searched text starts at the semicolon after the kitchen's failure and runs into the next
  // sentence, so it also checks how the parts of the message are joined.
  EXPECT_NE(r.message().find("; in dự phòng: không có máy in thu ngân để in dự phòng. Các món"), std::string::npos)
      << r.message();
  // The line is still `new` after the first refusal, so the second send fails again and shows that
  // no copy is offered either.
  s.setting("backup_print", "0");
  EXPECT_EQ(s.send(id).json()["backup_available"], false);
}

// Neither send carries a key, so both are real sends and not a replay. The one that finds the
// lines taken still answers 200.
TEST(StationSend, TwoSendsOfOneBillAtOncePrintEachLineOnce) {
  Shop s;
  s.setPrinters({Shop::printer("Bar", "bar", s.bar), Shop::printer("Bếp", "kitchen", s.kitchen)});
  int64_t id = s.bill({s.coffee, s.rice, s.coffee});

  Reply a, b;
  std::thread t1([&] { a = s.send(id); });
  std::thread t2([&] { b = s.send(id); });
  t1.join();
  t2.join();
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(b.status, 200);
  // The bill's two coffees share one ticket, so a second job here would mean a repeat.
  EXPECT_EQ(s.bar.jobs().size(), 1u);
  EXPECT_EQ(s.kitchen.jobs().size(), 1u);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM order_items WHERE status='sent'"), 3);
}

// The label printer alone (bar has no ticket printer, so its lines are good at once) gets the cup
// labels of the send; the failed kitchen's label line waits for the send that gets it through.
TEST(StationSend, SendingPrintsTheCupLabelsOfTheStationsThatDidNotFail) {
  Shop s;
  // The `till` device acts as the label printer here. No receipt printer is configured, so the
  // failed kitchen has nowhere to print a copy and the send answers 502.
  json label{{"name", "Tem"}, {"type", "network"}, {"address", s.till.address()}, {"width", 80},
             {"role", "label"}, {"label", "40x30"}, {"lang", "tspl"}};
  s.setPrinters({label, Shop::printer("Bếp", "kitchen", s.kitchen)});
  s.kitchen.down();
  int64_t tea = s.st.Insert("INSERT INTO items(category_id, name, price, print_label) VALUES(1, 'Trà đào', 30000, 1)");
  int64_t yogurt =
      s.st.Insert("INSERT INTO items(category_id, name, price, print_label) VALUES(2, 'Sữa chua', 15000, 1)");
  int64_t id = s.bill({s.coffee, yogurt});
  s.call("POST", "/api/orders/" + std::to_string(id) + "/items", {{"item_id", tea}, {"qty", 2}}, s.waiter);
  // Counts lines, not cups: the tea line with quantity 2 prints two labels but adds one here.
  // Hence 3 prints against 2 lines after the first send.
  auto labelled = [&] {
    return s.count("SELECT COUNT(*) FROM order_items WHERE label_printed=1 AND order_id=" + std::to_string(id));
  };
  auto prints = [](const std::string& job) {
    size_t n = 0;
    // Counts the print commands in a job, one per label. Moving `at` on by one after a match keeps
    // the search from finding the same one again.
    for (size_t at = 0; (at = job.find("PRINT 1,1\r\n", at)) != std::string::npos; ++at) ++n;
    return n;
  };

  Reply r = s.send(id);
  ASSERT_EQ(r.status, 502) << r.body;
  json sent = r.json();
  EXPECT_EQ(sent["failed"], json::array({"kitchen"}));
  auto jobs = s.till.jobs();
  ASSERT_EQ(jobs.size(), 1u);
  // `rfind` from position 0 can match only at the very start, so this is a test of how the job
  // begins.
  EXPECT_EQ(jobs[0].rfind("SIZE 40 mm,30 mm\r\n", 0), 0u);
  EXPECT_EQ(prints(jobs[0]), 3u);  // bar lines carry labels unless told otherwise: one coffee, two teas
  EXPECT_EQ(labelled(), 2);
  // The field may be missing from a line without a label, so it is read as false by default.
  for (const auto& i : sent["order"]["items"])
    EXPECT_EQ(i.value("label_printed", false), i["station"] == "bar") << i.dump();

  s.kitchen.up();
  ASSERT_EQ(s.send(id).status, 200);
  jobs = s.till.jobs();
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(prints(jobs[1]), 1u);  // the yogurt alone: the drinks are never printed twice
  EXPECT_EQ(labelled(), 3);
  // With all three lines labelled, one more send adds no job.
  EXPECT_EQ(s.send(id).status, 200);
  EXPECT_EQ(s.till.jobs().size(), 2u);
}

// The status is changed in the store after the line was added, so the bill still has an unsent
// line and the refusal can only come from its status.
TEST(StationSend, AVoidedBillIsNotSent) {
  Shop s;
  s.setPrinters({Shop::printer("Bar", "bar", s.bar)});
  int64_t id = s.bill({s.coffee});
  s.st.Sql("UPDATE orders SET status='cancelled' WHERE id=" + std::to_string(id));
  Reply r = s.send(id);
  EXPECT_EQ(r.status, 409);
  EXPECT_EQ(r.error(), "order_closed");
  EXPECT_TRUE(s.bar.jobs().empty());
}

}  // namespace
}  // namespace brimvex::printing
