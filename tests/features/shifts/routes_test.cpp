// The shift routes over real loopback HTTP, as cashier, owner and waiter.
#include <gtest/gtest.h>

#include <future>
#include <latch>
#include <nlohmann/json.hpp>
#include <thread>

#include "features/shifts/hooks.h"
#include "features/shifts/report.h"
#include "features/shifts/shifts.h"
#include "testkit/fake_printer.h"
#include "testkit/signin_fixture.h"

namespace brimvex::shifts {
namespace {

using nlohmann::json;
using testkit::FakePrinter;
using testkit::Reply;

// A server with one cashier, one owner and one waiter signed in, each kept as a session token. The
// tests send the owner's sign-in PIN again as owner_pin when a change needs approval.
struct Shop : testkit::SigninServer {
  std::string cashier, owner, waiter;
  int64_t rice = 0;

  Shop() {
    cashier = login(addStaff("Lan", "cashier", "5384"), "5384").token();
    owner = login(addStaff("Chủ", "owner", "4058"), "4058").token();
    waiter = login(addStaff("Minh", "waiter", "9713"), "9713").token();
    // Signing in as cashier opened a shift (its audit row stays); these tests open their own.
    st.Sql("DELETE FROM shifts");
    st.Sql("INSERT INTO categories(id, name, station) VALUES(1, 'Món', 'none')");
    // The price equals the whole bill in sell(), so the payments passed there have to add up to
    // 400000.
    rice = st.Insert("INSERT INTO items(category_id, name, price) VALUES(1, 'Cơm', 400000)");
  }
  // Writes the row straight into the settings table and overwrites an existing key, so a test can
  // call it again for the same setting.
  void setting(const std::string& key, const std::string& value) {
    st->Write([&](db::Tx& tx) {
      tx.Exec("INSERT INTO settings(key, value) VALUES(?,?) ON CONFLICT(key) DO UPDATE SET value=excluded.value", key,
              value);
    });
  }
  // The role is fixed to "receipt", which is what makes a printer take part in shift reports; the
  // printer test writes its kitchen entry by hand.
  static json printer(const std::string& name, const FakePrinter& p, int width) {
    return {{"name", name}, {"type", "network"}, {"address", p.address()}, {"width", width}, {"role", "receipt"}};
  }
  std::string path(int64_t id, const std::string& rest = "") { return "/api/shifts/" + std::to_string(id) + rest; }
  int64_t open(int64_t cash = 0) {
    Reply r = call("POST", "/api/shifts/open", {{"opening_cash", cash}}, cashier);
    // EXPECT is used because gtest's fatal ASSERT macros need a function that returns void.
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json()["id"];
  }
  // One bill of 400.000đ paid with the payments.
  void sell(const json& payments) {
    int64_t bill = call("POST", "/api/orders", {{"table_id", 0}}, cashier).json()["id"];
    call("POST", "/api/orders/" + std::to_string(bill) + "/items", {{"item_id", rice}}, cashier);
    Reply paid = call("POST", "/api/orders/" + std::to_string(bill) + "/pay", {{"payments", payments}}, cashier);
    EXPECT_EQ(paid.status, 200) << paid.body;
  }
};

// Joins status, error code and message so one comparison covers all three. A success has neither
// code nor message and reads "200  ", with both separating spaces.
std::string answer(const Reply& r) { return std::to_string(r.status) + " " + r.error() + " " + r.message(); }

TEST(ShiftRoutes, ACashiersShiftFromOpeningToTheFrozenClose) {
  Shop s;
  int64_t id = s.open(200000);
  // The customer hands over 500000 for a 320000 cash part, so 180000 goes back as change. The
  // drawer should hold 200000 + 320000 = 520000; the transfer does not count.
  s.sell({{{"method", "cash"}, {"amount", 320000}, {"received", 500000}},
          {{"method", "transfer"}, {"amount", 80000}, {"verified_via", "app"}}});

  // Before the count the cashier sees no expected cash; the owner sees everything.
  json blind = s.call("GET", "/api/shifts/current", nullptr, s.cashier).json();
  // The whole object is compared, so any extra field that reached the cashier before the count
  // would fail the test, not just expected_cash.
  EXPECT_EQ(blind, json::parse(R"({"id":)" + std::to_string(id) + R"(,"opened_by":"Lan","opened_at":")" +
                               s.st.Text("SELECT opened_at FROM shifts") +
                               R"(","opening_cash":200000,"closed":false,"blind":true,"counted":false,"open_bills":0})"));
  // The route by id has to hide the figure as well, or the cashier could read it there.
  EXPECT_EQ(s.call("GET", s.path(id), nullptr, s.cashier).json().contains("expected_cash"), false);
  json full = s.call("GET", "/api/shifts/current", nullptr, s.owner).json();
  EXPECT_EQ(full["expected_cash"], 520000);
  EXPECT_EQ(full["change_given"], 180000);

  // One 500000 note and one 10000 note make the 510000 counted, which is 10000 short of 520000.
  // The reply may show the expected cash because the count is now fixed.
  Reply counted = s.call("POST", s.path(id, "/count"),
                         {{"counted_cash", 510000}, {"denominations", {{"500000", 1}, {"10000", 1}}}}, s.cashier);
  ASSERT_EQ(counted.status, 200) << counted.body;
  EXPECT_EQ(counted.json()["expected_cash"], 520000);
  EXPECT_EQ(counted.json()["difference"], -10000);
  // Even the owner cannot simply count again; a stored count changes only through the correction
  // route.
  EXPECT_EQ(answer(s.call("POST", s.path(id, "/count"), {{"counted_cash", 520000}}, s.owner)),
            "409 already_counted Đã xác nhận số đếm, không đếm lại được — chủ quán có thể sửa bằng PIN");
  EXPECT_EQ(s.call("GET", "/api/shifts/current", nullptr, s.cashier).json()["expected_cash"], 520000);

  // The owner's PIN on the correction: wrong ones count toward the lockout.
  json fix{{"counted_cash", 520000}, {"denominations", {{"500000", 1}, {"20000", 1}}}, {"note", "sót 1 tờ"},
           {"owner_pin", "0000"}};
  EXPECT_EQ(answer(s.call("POST", s.path(id, "/count/correct"), fix, s.cashier)),
            "403 need_owner Cần mã PIN của chủ quán");
  Reply locked;
  // The loop stops at the first 429 and gives up after six tries, so the test does not depend on
  // the exact number of wrong PINs allowed.
  for (int i = 0; i < 6 && locked.status != 429; i++) locked = s.call("POST", s.path(id, "/count/correct"), fix, s.cashier);
  EXPECT_EQ(locked.status, 429);
  EXPECT_EQ(locked.error(), "locked");
  fix["owner_pin"] = "4058";
  // During the lockout the right PIN is turned away too.
  EXPECT_EQ(s.call("POST", s.path(id, "/count/correct"), fix, s.cashier).status, 429);
  // The server runs on the test's clock, so the lockout passes without a real wait.
  s.clock.advance(std::chrono::hours(1));
  Reply fixed = s.call("POST", s.path(id, "/count/correct"), fix, s.cashier);
  ASSERT_EQ(fixed.status, 200) << fixed.body;
  // The corrected notes, 500000 + 20000, match the expected 520000.
  EXPECT_EQ(fixed.json()["difference"], 0);

  // Closing a counted shift uses the stored count.
  Reply closed = s.call("POST", s.path(id, "/close"), {{"note", " bàn giao "}}, s.cashier);
  ASSERT_EQ(closed.status, 200) << closed.body;
  // No printer is set up here, so nothing is printed, and that alone gives no print_warning.
  EXPECT_EQ(closed.json()["printed"], false);
  EXPECT_FALSE(closed.json().contains("print_warning"));
  EXPECT_EQ(closed.json()["shift"]["counted_cash"], 520000);
  // The note was sent as " bàn giao " and is stored trimmed.
  EXPECT_EQ(closed.json()["shift"]["note"], "bàn giao");

  // Money arriving later leaves the frozen figures alone.
  s.open();
  json later = s.call("GET", s.path(id), nullptr, s.cashier).json();
  EXPECT_EQ(later["expected_cash"], 520000);
  EXPECT_EQ(later["difference"], 0);
  json list = s.call("GET", "/api/shifts", nullptr, s.owner).json();
  ASSERT_EQ(list.size(), 2u);
  // The list starts with the newest shift, so the closed one is at index 1, after the shift just
  // opened.
  EXPECT_EQ(list[1]["expected_cash"], 520000);
  EXPECT_EQ(list[1]["revenue"], 400000);
  // The sign-in's opening, then this shift's opening, count, correction and close, and the next opening.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM audit_log WHERE action IN ('shift_open','shift_count','shift_count_fix',"
                    "'shift_close')"),
            6);
}

TEST(ShiftRoutes, EachRefusalHasItsAnswer) {
  Shop s;
  s.setting("blind_count", "1");
  EXPECT_EQ(answer(s.call("GET", "/api/shifts/current", nullptr, s.cashier)), "404 no_shift Chưa mở ca");
  int64_t id = s.open();
  const std::string count = s.path(id, "/count"), close = s.path(id, "/close");
  struct Case {
    std::string method, path;
    json body;
    std::string want;
  };
  // These run as the cashier on one uncounted shift, and since every call is refused the shift
  // stays uncounted for the next row. A value of the wrong type, such as 1.5 or the key "một
  // nghìn", is bad_json, while a readable value that breaks a rule, such as -1 or a 1500 note, is
  // invalid. A missing figure has its own message.
  const Case before[] = {
      {"POST", "/api/shifts/open", {{"opening_cash", 0}}, "409 shift_open Đang có ca mở — chốt ca đó trước"},
      {"POST", "/api/shifts/open", {{"opening_cash", -1}}, "400 invalid Dữ liệu không hợp lệ"},
      {"POST", "/api/shifts/open", {{"opening_cash", 1.5}}, "400 bad_json Dữ liệu gửi lên không hợp lệ"},
      {"PUT", s.path(id, "/opening-cash"), json::object(), "400 invalid Nhập tiền đầu ca"},
      {"POST", count, json::object(), "400 invalid Nhập số tiền mặt đếm được trong két"},
      {"POST", count, {{"counted_cash", 1000}, {"denominations", {{"một nghìn", 1}}}},
       "400 bad_json Dữ liệu gửi lên không hợp lệ"},
      {"POST", count, {{"counted_cash", 1000}, {"denominations", {{"1500", 1}}}},
       "400 invalid Mệnh giá 1.500đ không hợp lệ"},
      {"POST", s.path(id, "/count/correct"), {{"note", "x"}}, "400 invalid Nhập số tiền đếm đúng"},
      {"POST", s.path(id, "/count/correct"), {{"counted_cash", 0}, {"note", "x"}, {"owner_pin", "4058"}},
       "400 invalid Ca này chưa đếm tiền"},
      {"POST", close, {{"note", "x"}}, "400 invalid Nhập số tiền mặt đếm được trong két"},
      {"POST", s.path(id, "/print"), nullptr, "403 blind_count Đếm tiền và xác nhận số đếm trước khi xem báo cáo ca"},
      {"GET", s.path(id, "/report.png?w=58"), nullptr,
       "403 blind_count Đếm tiền và xác nhận số đếm trước khi xem báo cáo ca"},
      {"GET", "/api/shifts/abc", nullptr, "400 bad_id " + s.call("GET", "/api/shifts/abc", nullptr, s.owner).message()},
      {"GET", "/api/shifts/999", nullptr, "404 not_found Không tìm thấy"},
      {"GET", "/api/shifts", nullptr, "403 forbidden Bạn không có quyền làm việc này"},
  };
  for (const auto& c : before)
    EXPECT_EQ(answer(s.call(c.method, c.path, c.body, s.cashier)), c.want) << c.method << " " << c.path;

  // The owner sees the report of an uncounted shift; with no receipt printer the till offers paper.
  EXPECT_EQ(answer(s.call("POST", s.path(id, "/print"), nullptr, s.owner)),
            "409 no_printer Chưa cài máy in hoá đơn — mở bản in qua máy in thường");
  // Zero is a real count, unlike a missing counted_cash, which was refused above. From here on the
  // shift is counted but still open.
  ASSERT_EQ(s.call("POST", count, {{"counted_cash", 0}}, s.cashier).status, 200);
  // A close that brings a figure other than the stored count conflicts with it, and a note of 301
  // characters is one past the limit.
  const Case after[] = {
      {"POST", close, {{"counted_cash", 5000}}, "409 already_counted Đã xác nhận số đếm, không đếm lại được — chủ quán "
                                                "có thể sửa bằng PIN"},
      {"POST", close, {{"note", std::string(301, 'x')}},
       "400 invalid Ghi chú chốt ca dài quá 300 ký tự — rút gọn rồi chốt lại"},
  };
  for (const auto& c : after) EXPECT_EQ(answer(s.call(c.method, c.path, c.body, s.cashier)), c.want) << c.path;
  // The figure sent equals the stored count of 0, so the close accepts it where 5000 was refused.
  ASSERT_EQ(s.call("POST", close, {{"counted_cash", 0}}, s.cashier).status, 200);
  EXPECT_EQ(answer(s.call("POST", close, json::object(), s.cashier)), "409 shift_closed Ca này đã được chốt");
  // The shift is both counted and closed by now, and the closed state decides which answer is
  // given.
  EXPECT_EQ(answer(s.call("POST", count, {{"counted_cash", 0}}, s.cashier)), "409 shift_closed Ca này đã được chốt");
  EXPECT_EQ(answer(s.call("PUT", s.path(id, "/opening-cash"), {{"opening_cash", 0}}, s.cashier)),
            "409 shift_closed Ca này đã được chốt");
}

// A float lowered after the drawer took money would hide a shortfall: it needs the owner's PIN,
// and after the count nothing changes it; the report names who changed it.
TEST(ShiftRoutes, OpeningCashIsGuardedOnceMoneyMoved) {
  Shop s;
  int64_t id = s.open(500000);
  const std::string cash = s.path(id, "/opening-cash");
  // No money has moved yet, so the cashier may raise the float from 500000 to 550000 without a
  // PIN.
  ASSERT_EQ(s.call("PUT", cash, {{"opening_cash", 550000}}, s.cashier).status, 200);
  s.sell({{{"method", "cash"}, {"amount", 400000}}});
  // The steps run in order against the same shift. The cashier's own PIN is valid for signing in
  // but does not approve the change; only the owner's does.
  const struct {
    json body;
    std::string want;
  } steps[] = {
      {{{"opening_cash", 400000}}, "403 need_owner Cần mã PIN của chủ quán"},
      {{{"opening_cash", 400000}, {"owner_pin", "5384"}}, "403 need_owner Cần mã PIN của chủ quán"},
      {{{"opening_cash", 500000}, {"owner_pin", "4058"}}, "200  "},
  };
  for (const auto& step : steps) EXPECT_EQ(answer(s.call("PUT", cash, step.body, s.cashier)), step.want) << step.body;

  json view = s.call("GET", s.path(id), nullptr, s.owner).json();
  EXPECT_EQ(view["opening_cash"], 500000);
  // Two entries, oldest first: the free raise and the approved reduction. The refused attempts
  // left no entry.
  ASSERT_EQ(view["opening_changes"].size(), 2u) << view;
  EXPECT_EQ(view["opening_changes"][0]["by"], "Lan");
  EXPECT_FALSE(view["opening_changes"][0].contains("approved_by"));
  EXPECT_EQ(view["opening_changes"][1]["from"], 550000);
  EXPECT_EQ(view["opening_changes"][1]["approved_by"], "Chủ");
  // Built straight from the store, so the row text is checked without printing. Row 2 of the cash
  // section is the second change, which names both the cashier and the approving owner.
  const auto report = BuildShiftReport("", GetShiftSummary(*s.st, id), base::Time{});
  EXPECT_EQ(report.cash.at(2).value, "550.000 → 500.000");
  EXPECT_NE(report.cash.at(2).label.find("Lan, chủ duyệt: Chủ"), std::string::npos) << report.cash.at(2).label;

  // Expected cash is 500000 + 400000 = 900000, so counting 800000 leaves -100000. A float of
  // 400000 would have made the difference 0, which is why the next request must be refused even
  // with the owner's PIN.
  ASSERT_EQ(s.call("POST", s.path(id, "/count"), {{"counted_cash", 800000}}, s.cashier).status, 200);
  EXPECT_EQ(answer(s.call("PUT", cash, {{"opening_cash", 400000}, {"owner_pin", "4058"}}, s.cashier)),
            "409 already_counted Ca này đã đếm tiền, không đổi được tiền đầu ca — chủ quán sửa số đếm bằng PIN nếu cần");
  // Still -100000, so the refused change did not touch the figures.
  EXPECT_EQ(s.call("GET", s.path(id), nullptr, s.owner).json()["difference"], -100000);
}

TEST(ShiftRoutes, WaitersGetNoShiftRoute) {
  Shop s;
  // An open shift exists, so the routes have something to answer about and a 403 can only come
  // from the waiter's role.
  int64_t id = s.open();
  const std::pair<std::string, std::string> routes[] = {
      {"GET", "/api/shifts/current"},    {"GET", "/api/shifts"},          {"POST", "/api/shifts/open"},
      {"GET", s.path(id)},               {"PUT", s.path(id, "/opening-cash")}, {"POST", s.path(id, "/count")},
      {"POST", s.path(id, "/count/correct")}, {"POST", s.path(id, "/close")}, {"POST", s.path(id, "/print")},
      {"GET", s.path(id, "/report.png")},
  };
  // GET requests go out with a null body and the others with an empty object.
  for (const auto& [method, path] : routes)
    EXPECT_EQ(answer(s.call(method, path, method == "GET" ? json(nullptr) : json::object(), s.waiter)),
              "403 forbidden Bạn không có quyền làm việc này")
        << method << " " << path;
}

TEST(ShiftRoutes, BlindCountingOffShowsTheCashierEverything) {
  Shop s;
  s.setting("blind_count", "0");
  int64_t id = s.open(100000);
  json view = s.call("GET", s.path(id), nullptr, s.cashier).json();
  // Nothing was sold, so the expected cash is just the opening 100000.
  EXPECT_EQ(view["expected_cash"], 100000);
  // With blind counting off the key is absent, not false.
  EXPECT_FALSE(view.contains("blind"));
}

TEST(ShiftRoutes, TwoCountsOrClosesAtOnceGiveOneSuccessAndOneConflict) {
  Shop s;
  int64_t id = s.open();
  // Sends the same request from two threads, one as the cashier and one as the owner, and returns
  // both statuses in sorted order.
  auto together = [&](const std::string& path, const json& body) {
    std::latch start(2);
    // Sized up front so that each thread writes only its own element; the vector needs no lock,
    // and the joins come before the first read.
    std::vector<int> status(2);
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; i++)
      threads.emplace_back([&, i] {
        // Both threads wait here until the other has arrived, so the requests overlap as closely
        // as possible.
        start.arrive_and_wait();
        status[i] = s.call("POST", path, body, i ? s.owner : s.cashier).status;
      });
    for (auto& t : threads) t.join();
    // Either thread may win, so sorting gives one fixed expectation of 200 then 409.
    std::sort(status.begin(), status.end());
    return status;
  };
  EXPECT_EQ(together(s.path(id, "/count"), {{"counted_cash", 0}}), (std::vector<int>{200, 409}));
  EXPECT_EQ(together(s.path(id, "/close"), json::object()), (std::vector<int>{200, 409}));
  // A single audit row shows that the losing close recorded nothing.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM audit_log WHERE action='shift_close'"), 1);
}

// The raster width in bytes of an ESC/POS job: ESC @, then GS v 0 m xL xH.
int rasterBytes(const std::string& job) {
  // The length is given explicitly so the string holds exactly the five command bytes. A job that
  // is too short or starts differently gives 0, which matches no real width.
  if (job.size() < 8 || job.compare(0, 5, std::string("\x1b\x40\x1d\x76\x30", 5)) != 0) return 0;
  // The low byte comes first: 576 dots are 72 bytes, sent as 72 and 0. The casts keep a byte of
  // 128 or more from turning negative where char is signed.
  return uint8_t(job[6]) | uint8_t(job[7]) << 8;
}

TEST(ShiftRoutes, TheReportGoesToEveryReceiptPrinterAtItsWidth) {
  Shop s;
  FakePrinter wide, narrow, dead;
  // Two receipt printers of different widths and one kitchen printer, which differs by role and
  // must get no report.
  s.setting("printers", json::array({Shop::printer("Quầy", wide, 80), Shop::printer("Quầy nhỏ", narrow, 58),
                                     {{"name", "Bếp"}, {"type", "network"}, {"address", dead.address()},
                                      {"width", 80}, {"role", "kitchen"}}})
                            .dump());
  int64_t id = s.open();
  ASSERT_EQ(s.call("POST", s.path(id, "/print"), nullptr, s.owner).status, 200);
  ASSERT_EQ(wide.jobs().size(), 1u);
  ASSERT_EQ(narrow.jobs().size(), 1u);
  // 80 mm paper is 576 dots wide and 58 mm paper 384, eight dots to a byte, so 72 and 48 bytes.
  EXPECT_EQ(rasterBytes(wide.jobs()[0]), 576 / 8);
  EXPECT_EQ(rasterBytes(narrow.jobs()[0]), 384 / 8);
  EXPECT_TRUE(dead.jobs().empty());

  // A receipt printer that refuses connections: the close still closes and says so, the print is 502.
  narrow.down();
  // The shift was never counted, so this one request both counts it and closes it.
  Reply closed = s.call("POST", s.path(id, "/close"), {{"counted_cash", 0}}, s.cashier);
  ASSERT_EQ(closed.status, 200) << closed.body;
  // The wide printer did get its copy, yet printed is false as soon as one receipt printer fails.
  EXPECT_EQ(closed.json()["printed"], false);
  // rfind with position 0 tests for a prefix. The text after the printer's name is left open
  // because it describes the connection error.
  EXPECT_EQ(closed.json()["print_warning"].get<std::string>().rfind("Không in được báo cáo ca (Quầy nhỏ: ", 0), 0u)
      << closed.body;
  // One job from the earlier print and one from the close: the failing printer did not keep the
  // other from printing.
  EXPECT_EQ(wide.jobs().size(), 2u);
  Reply again = s.call("POST", s.path(id, "/print"), nullptr, s.cashier);
  EXPECT_EQ(again.status, 502);
  EXPECT_EQ(again.error(), "print_failed");
  narrow.up();
  // The cashier may print now because the shift has been counted.
  EXPECT_EQ(s.call("POST", s.path(id, "/print"), nullptr, s.cashier).status, 200);

  // The picture for an ordinary printer.
  for (auto [w, dots] : {std::pair{"58", 384}, std::pair{"80", 576}}) {
    Reply png = s.call("GET", s.path(id, std::string("/report.png?w=") + w), nullptr, s.cashier);
    ASSERT_EQ(png.status, 200);
    // A PNG starts with an 8 byte signature, then 4 bytes of length and 4 of chunk type. The width
    // follows in bytes 16 to 19 and the height ends at byte 23.
    ASSERT_GT(png.body.size(), 24u);
    EXPECT_EQ(png.body.substr(1, 3), "PNG");
    // The width is stored high byte first and fits in its last two bytes, for example 1 << 8 | 128
    // = 384.
    EXPECT_EQ(uint8_t(png.body[18]) << 8 | uint8_t(png.body[19]), dots);
  }
}

TEST(ShiftRoutes, TheCloseNeverWaitsForItsJobsButShutdownDoes) {
  // The promise, the future and the counter are declared before the shop, so they outlive the jobs
  // that capture them by reference.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> ran{0};
  // Held by pointer so the test can destroy the server at a chosen moment with reset().
  auto s = std::make_unique<Shop>();
  Hooks& after = HooksOf(*s->st);
  // This job blocks until the test releases it, standing for slow work that is still running when
  // the close answers.
  after.backup = [&] {
    released.wait();
    ran++;
  };
  // This job and the message job count themselves and then throw. The final count of 3 shows that
  // an exception in one does not keep the others from running.
  after.fraud = [&] {
    ran++;
    throw std::runtime_error("fraud run failed");
  };
  after.message = [&](const ShiftSummary& closed) {
    EXPECT_TRUE(closed.closed);
    ran++;
    throw std::runtime_error("no chat");
  };
  int64_t id = s->open();
  // The reply has to arrive while the backup job is still blocked; a close that waited for its
  // jobs would hang here.
  Reply closed = s->call("POST", s->path(id, "/close"), {{"counted_cash", 0}}, s->cashier);
  EXPECT_EQ(closed.status, 200) << closed.body;
  EXPECT_EQ(closed.json()["shift"]["closed"], true);

  // Destroying the shop blocks on the unfinished job, so it runs on another thread and leaves this
  // one free to release it.
  auto stopped = std::async(std::launch::async, [&] { s.reset(); });
  // A timeout is the wanted result: after 200 ms the shutdown is still waiting for the backup.
  EXPECT_EQ(stopped.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  // This must come before stopped.wait(), or the two threads would wait for each other forever.
  release.set_value();
  stopped.wait();
  EXPECT_EQ(ran, 3);
}

}  // namespace
}  // namespace brimvex::shifts
