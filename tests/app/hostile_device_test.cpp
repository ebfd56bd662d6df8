// A hostile device on the shop network against the real program over loopback (127.0.0.x
// addresses stand for separate devices): a workbook that once crashed it, malformed requests,
// anonymous uploads that would fill its memory, connection floods that would lock the till out, and
// pictures made to hold the decoder.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "features/staff/lockout.h"
#include "program.h"
#include "testkit/images.h"
#include "testkit/raw_http.h"
#include "testkit/testkit.h"
#include "testkit/workbooks.h"

namespace brimvex {
namespace {

using namespace std::chrono_literals;
using testkit::RawAnswer;
using testkit::RawClient;

// The program serving a fresh data folder.
struct Serving {
  testkit::TempDir dir;
  int port_ = 0;
  std::unique_ptr<programtest::Program> program;
  explicit Serving(const std::vector<std::string>& extra = {})
      : program(programtest::StartOnFreePort(dir.path(), programtest::kServing, port_, extra)) {
    if (!program) throw std::runtime_error("the program did not start");
  }
  uint16_t port() const { return uint16_t(port_); }
  // A "kB" line of /proc/<pid>/status (VmHWM …); -1 when it cannot be read.
  long statusKB(const std::string& key) const {
    std::ifstream f("/proc/" + std::to_string(program->pid) + "/status");
    for (std::string line; std::getline(f, line);)
      if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
    return -1;
  }
};

// The status of one answer, 0 when the connection ends without one.
int statusOf(RawClient& c) {
  try {
    return c.Read().status;
  } catch (const std::exception&) {
    return 0;
  }
}

int get(RawClient& c, const std::string& path, const std::string& cookie = "") {
  if (!c.TrySend("GET " + path + " HTTP/1.1\r\nHost: localhost\r\n" +
                 (cookie.empty() ? "" : "Cookie: " + cookie + "\r\n") + "\r\n"))
    return 0;
  return statusOf(c);
}

// One JSON request on its own connection from the device `from`, with a "brimvex_session=…" cookie
// when given.
RawAnswer call(uint16_t port, const std::string& from, const std::string& method, const std::string& path,
               const nlohmann::json& body = nullptr, const std::string& cookie = "") {
  RawClient c(port, from);
  std::string text = body.is_null() ? "" : body.dump();
  c.Send(method + " " + path + " HTTP/1.1\r\nHost: localhost\r\n" + (cookie.empty() ? "" : "Cookie: " + cookie + "\r\n") +
         (body.is_null() ? "" : "Content-Type: application/json\r\nContent-Length: " + std::to_string(text.size()) + "\r\n") +
         "\r\n" + text);
  return c.Read();
}

// The id of the first member of the sign-in list with the role.
int64_t staffID(uint16_t port, const std::string& role) {
  for (const auto& m : nlohmann::json::parse(call(port, "127.0.0.100", "GET", "/api/staff").body))
    if (m["role"] == role) return m["id"];
  return 0;
}

// Signs a member in from the device and gives the session cookie.
std::string signIn(uint16_t port, const std::string& from, int64_t id, const std::string& pin) {
  RawAnswer a = call(port, from, "POST", "/api/login", {{"staff_id", id}, {"pin", pin}});
  EXPECT_EQ(a.status, 200) << a.body;
  std::string cookie = a.headers["set-cookie"];
  return cookie.substr(0, cookie.find(';'));
}

// Signs the demo owner in and gives the session cookie.
std::string signInOwner(uint16_t port) { return signIn(port, "127.0.0.100", staffID(port, "owner"), "4058"); }

TEST(HostileDevice, DeeplyNestedRichTextInAWorkbookIsRefusedNotACrash) {
  Serving p({"-demo"});
  std::string cookie = signInOwner(p.port());
  std::string runs;
  for (int i = 0; i < 140000; ++i) runs += "<r>";
  runs += "<t>x</t>";
  for (int i = 0; i < 140000; ++i) runs += "</r>";
  const std::string tooDeep = "có chữ định dạng lồng nhau quá sâu (tối đa 32 lớp)";
  std::string rels = "<Relationship Id=\"rId9\" Type=\"x/sharedStrings\" Target=\"sharedStrings.xml\"/>";
  std::string header = testkit::SheetXML({{1, {"Danh mục", "Tên món", "Giá"}}});
  struct Case {
    std::string file;
    std::string message;
  } cases[] = {
      {testkit::Workbook({{"Món", header}}, {{"xl/sharedStrings.xml", "<sst><si>" + runs + "</si></sst>"}}, rels),
       "không mở được file Excel (.xlsx): phần “xl/sharedStrings.xml” " + tooDeep},
      {testkit::Workbook({{"Món", "<worksheet><sheetData><row r=\"1\"><c t=\"inlineStr\"><is>" + runs +
                                     "</is></c></row></sheetData></worksheet>"}}),
       "không đọc được sheet “Món”: phần “xl/worksheets/sheet1.xml” " + tooDeep},
  };
  for (const auto& c : cases) {
    ASSERT_LT(c.file.size(), 8000u);
    std::string body = "--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"menu.xlsx\"\r\n\r\n" + c.file +
                       "\r\n--b--\r\n";
    RawClient owner(p.port(), "127.0.0.100");
    owner.Send("POST /api/menu/import HTTP/1.1\r\nHost: localhost\r\nCookie: " + cookie +
               "\r\nContent-Type: multipart/form-data; boundary=b\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\n\r\n" + body);
    RawAnswer a = owner.Read();
    EXPECT_EQ(a.status, 400) << a.body;
    EXPECT_EQ(nlohmann::json::parse(a.body)["message"], c.message);
  }
  RawClient health(p.port());
  EXPECT_EQ(get(health, "/api/health"), 200) << "the till is still up";
}

TEST(HostileDevice, MalformedRequestsAreRefused) {
  Serving p;
  const std::string smuggled = "GET /api/health HTTP/1.1\r\nHost: localhost\r\n\r\n";
  struct Case {
    const char* name;
    std::string request;
    int status;
  } cases[] = {
      {"smuggling past a coding", "POST /api/logout HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: gzip\r\n\r\n" + smuggled, 400},
      {"chunked not last", "POST /api/logout HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked, identity\r\n\r\n" + smuggled, 400},
      {"trailer of 64 KiB",
       "POST /api/logout HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\nX-T: " +
           std::string(64 * 1024, 't') + "\r\n\r\n",
       400},
      {"two Host headers", "GET /api/health HTTP/1.1\r\nHost: localhost\r\nHost: evil.example\r\n\r\n", 400},
      {"two Origin headers",
       "POST /api/logout HTTP/1.1\r\nHost: localhost\r\nOrigin: http://localhost\r\nOrigin: http://evil.example\r\n"
       "Content-Length: 0\r\n\r\n",
       400},
      // The target's host counts, not the Host header: an unknown one gets the gate's answer.
      {"absolute target on another host", "GET http://evil.example/api/health HTTP/1.1\r\nHost: localhost\r\n\r\n", 421},
      {"absolute target on this host", "GET http://localhost/api/health HTTP/1.1\r\nHost: evil.example\r\n\r\n", 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient cl(p.port());
    cl.TrySend(c.request);
    RawAnswer a = cl.Read();
    EXPECT_EQ(a.status, c.status) << a.body;
    if (c.status == 421) EXPECT_EQ(a.body, "unknown host name (add it with -allow-host)\n");
    if (c.status == 400) EXPECT_TRUE(cl.AtEnd()) << "nothing after the refusal is read as a request";
  }
  RawClient after(p.port());
  EXPECT_EQ(get(after, "/api/health"), 200) << "the server is still up";
}

// Sends a body of up to `total` bytes in pieces, stopping as soon as an answer arrives; gives its status.
int upload(uint16_t port, const std::string& from, const std::string& path, bool chunked, size_t total) try {
  RawClient c(port, from);
  std::string head = "POST " + path + " HTTP/1.1\r\nHost: localhost\r\n";
  head += chunked ? "Transfer-Encoding: chunked\r\n\r\n" : "Content-Length: " + std::to_string(total) + "\r\n\r\n";
  if (!c.TrySend(head)) return 0;
  const std::string piece(256 * 1024, 'x');
  const std::string frame = "40000\r\n" + piece + "\r\n";
  for (size_t sent = 0; sent < total && !c.Readable(0ms); sent += piece.size())
    if (!c.TrySend(chunked ? frame : piece)) break;
  return statusOf(c);
} catch (const std::exception&) {
  return 0;  // could not even connect
}

TEST(HostileDevice, AnonymousUploadsAreAnsweredBeforeTheirBodyIsRead) {
  Serving p({"-demo"});
  RawClient warm(p.port());
  ASSERT_EQ(get(warm, "/api/menu"), 401);
  long before = p.statusKB("VmHWM");
  ASSERT_GT(before, 0);

  // 64 uploads at once: to the owner's menu import (within its 16 MiB limit) and to a path no route
  // takes (a backup restore of hundreds of MiB), each declared by length or chunked.
  struct Load {
    std::string path;
    bool chunked;
    size_t total;
    int status;
  };
  const size_t MiB = 1 << 20;
  const Load loads[] = {{"/api/menu/import", false, 16 * MiB - 1, 401},
                        {"/api/menu/import", true, 16 * MiB - 1, 401},
                        {"/api/backup/restore", false, 590 * MiB, 405},
                        {"/api/backup/restore", true, 590 * MiB, 405}};
  std::vector<std::thread> senders;
  std::vector<int> got(64);
  for (int i = 0; i < 64; ++i) {
    senders.emplace_back([&, i] {
      const Load& l = loads[i % 4];
      got[size_t(i)] = upload(p.port(), "127.0.0." + std::to_string(2 + i % 16), l.path, l.chunked, l.total);
    });
  }
  for (auto& t : senders) t.join();
  for (int i = 0; i < 64; ++i) EXPECT_EQ(got[size_t(i)], loads[i % 4].status) << loads[i % 4].path << " " << i;

  long after = p.statusKB("VmHWM");
  EXPECT_LT(after - before, 32 * 1024) << "peak resident memory grew from " << before << " kB to " << after << " kB";
  RawClient check(p.port());
  EXPECT_EQ(get(check, "/api/health"), 200);
}

TEST(HostileDevice, IdleFloodLeavesTheTillAnswered) {
  Serving p({"-demo"});
  std::string cookie = signInOwner(p.port());
  // The till's own connection, signed in before the flood.
  RawClient till(p.port(), "127.0.0.100");
  ASSERT_EQ(get(till, "/api/me", cookie), 200);

  std::vector<std::unique_ptr<RawClient>> flood;
  auto idle = [&](const std::string& from) {
    flood.push_back(std::make_unique<RawClient>(p.port(), from));
    return get(*flood.back(), "/api/health");
  };
  // One address keeps only its share, whatever it opens.
  int answered = 0;
  for (int i = 0; i < 100; ++i) answered += idle("127.0.0.2") == 200;
  EXPECT_EQ(answered, 64);
  // Many addresses together hold more connections than the server has.
  for (int a = 3; a < 13; ++a)
    for (int i = 0; i < 64; ++i) EXPECT_EQ(idle("127.0.0." + std::to_string(a)), 200);

  EXPECT_EQ(get(till, "/api/me", cookie), 200) << "the signed-in connection stayed";
  RawClient phone(p.port(), "127.0.0.101");
  EXPECT_EQ(get(phone, "/api/me", cookie), 200) << "a new connection of a signed-in device";
  RawClient health(p.port(), "127.0.0.102");
  EXPECT_EQ(get(health, "/api/health"), 200) << "and the till's health check";
}

TEST(HostileDevice, SlowJpegsAreRefusedWithinABoundWhileTheTillAnswers) {
  Serving p({"-demo"});
  std::string cookie = signInOwner(p.port());
  // 505 scans of a 4-megapixel picture in a few tens of KB, and a few hundred bytes claiming 12000×3333.
  const std::string files[] = {testkit::ManyScanJpeg(2000, 2000, 7), testkit::JpegClaiming(12000, 3333)};
  ASSERT_LT(files[0].size(), 100u << 10);
  ASSERT_LT(files[1].size(), 1000u);
  long before = p.statusKB("VmHWM");
  ASSERT_GT(before, 0);

  // Twice each at once: more than the heavy lane runs together, so some wait their turn.
  std::vector<RawAnswer> got(4);
  std::vector<std::thread> owners;
  auto started = std::chrono::steady_clock::now();
  for (size_t i = 0; i < got.size(); ++i) {
    owners.emplace_back([&, i] {
      std::string body =
          "--photo-boundary\r\nContent-Disposition: form-data; name=\"image\"; filename=\"mon.jpg\"\r\n"
          "Content-Type: image/jpeg\r\n\r\n" + files[i % 2] + "\r\n--photo-boundary--\r\n";
      RawClient owner(p.port(), "127.0.0.100");
      owner.Send("POST /api/admin/items/1/image HTTP/1.1\r\nHost: localhost\r\nCookie: " + cookie +
                 "\r\nContent-Type: multipart/form-data; boundary=photo-boundary\r\nContent-Length: " +
                 std::to_string(body.size()) + "\r\n\r\n" + body);
      got[i] = owner.Read();
    });
  }
  RawClient till(p.port(), "127.0.0.101");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(get(till, "/api/health"), 200);
  for (auto& t : owners) t.join();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  for (const RawAnswer& a : got) {
    ASSERT_EQ(a.status, 400) << a.body;
    auto j = nlohmann::json::parse(a.body);
    EXPECT_EQ(j["error"], "bad_image");
    EXPECT_EQ(j["message"], "Không đọc được ảnh (dùng JPG, PNG hoặc WebP)");
  }
  long after = p.statusKB("VmHWM");
  EXPECT_LT(after - before, 128 * 1024) << "peak resident memory grew from " << before << " kB to " << after << " kB";
}

// The 429 wait of a lockout answer in seconds ("… thử lại sau 58 giây"); -1 for another answer.
int lockWaitSeconds(const RawAnswer& a) {
  auto j = nlohmann::json::parse(a.body, nullptr, false);
  if (a.status != 429 || !j.is_object() || j.value("error", "") != "locked") return -1;
  std::string m = j.value("message", "");
  const std::string prefix = "Nhập sai PIN quá nhiều lần, thử lại sau ";
  if (m.rfind(prefix, 0) != 0 || m.find(" giây") == std::string::npos) return -1;
  return std::stoi(m.substr(prefix.size()));
}

TEST(HostileDevice, OwnerPINGuessesGetTheShopsAllowanceAndNeverLockOutACleanDevice) {
  Serving p({"-demo"});
  const uint16_t port = p.port();
  std::string owner = signInOwner(port);
  // Five waiter accounts, each on a phone of its own.
  std::vector<int64_t> waiters{staffID(port, "waiter")};
  for (const char* pin : {"3851", "4962", "5173", "6284"}) {
    RawAnswer a = call(port, "127.0.0.100", "POST", "/api/admin/staff",
                       {{"name", std::string("Phục vụ ") + pin}, {"role", "waiter"}, {"pin", pin}}, owner);
    ASSERT_EQ(a.status, 201) << a.body;
    waiters.push_back(nlohmann::json::parse(a.body)["id"]);
  }
  const std::vector<std::string> pins{"9713", "3851", "4962", "5173", "6284"};
  int64_t dish = 0;
  std::string waiter0 = signIn(port, "127.0.0.20", waiters[0], pins[0]);
  for (const auto& c : nlohmann::json::parse(call(port, "127.0.0.20", "GET", "/api/menu", nullptr, waiter0).body))
    for (const auto& it : c["items"])
      if (dish == 0 && it["price_mode"] == "fixed") dish = it["id"];
  ASSERT_GT(dish, 0);

  // Every phone at once: four wrong discount PINs, then a dish that needs no PIN sent with one, round
  // after round; the kiosk exit is tried from the server machine and from another device meanwhile.
  std::atomic<int> compared = 0, locked = 0, added = 0, other = 0;
  auto tally = [&](const RawAnswer& a) {
    auto j = nlohmann::json::parse(a.body, nullptr, false);
    std::string error = j.is_object() ? j.value("error", "") : "";
    if ((a.status == 403 && error == "need_owner") || (a.status == 403 && error == "owner_pin_required")) ++compared;
    else if (lockWaitSeconds(a) > 0) ++locked;
    else ++other;
  };
  constexpr int kRounds = 6;
  std::vector<std::thread> phones;
  for (size_t w = 0; w < waiters.size(); ++w)
    phones.emplace_back([&, w] {
      const std::string from = "127.0.0." + std::to_string(20 + w);
      std::string cookie = signIn(port, from, waiters[w], pins[w]);
      RawAnswer bill = call(port, from, "POST", "/api/orders", {{"table_id", 0}}, cookie);
      ASSERT_EQ(bill.status, 201) << bill.body;
      std::string path = "/api/orders/" + std::to_string(nlohmann::json::parse(bill.body)["id"].get<int64_t>());
      for (int round = 0; round < kRounds; ++round) {
        for (int guess = 0; guess < 4; ++guess)
          tally(call(port, from, "POST", path + "/discount",
                     {{"type", "amount"}, {"value", 1000}, {"owner_pin", std::to_string(1000 + round * 4 + guess)}},
                     cookie));
        RawAnswer add = call(port, from, "POST", path + "/items", {{"item_id", dish}, {"qty", 1}, {"owner_pin", "x"}},
                             cookie);
        if (add.status == 200) ++added;
        else ADD_FAILURE() << add.body;
      }
    });
  for (const char* from : {"127.0.0.1", "127.0.0.30"})
    phones.emplace_back([&, from] {
      for (int guess = 0; guess < 4 * kRounds; ++guess)
        tally(call(port, from, "POST", "/api/kiosk/exit", {{"pin", std::to_string(2000 + guess)}}));
    });
  for (auto& t : phones) t.join();

  const int tries = int(waiters.size()) * kRounds * 4 + 2 * 4 * kRounds;
  EXPECT_EQ(other, 0);
  EXPECT_EQ(added, int(waiters.size()) * kRounds) << "a PIN nobody compares changes nothing";
  // The lock of the shop's owner-PIN key stopped every guess after the fifth, but for the one first
  // guess of each device that had not guessed yet; the dishes did not lift it.
  const int devices = int(waiters.size()) + 2;
  EXPECT_GE(compared, staff::kStaffLockout.threshold);
  EXPECT_LE(compared, staff::kStaffLockout.threshold + devices);
  EXPECT_EQ(compared + locked, tries);
  // The right PIN is not compared now on a phone or at the kiosk exit that guessed; a device never
  // seen gets the owner through.
  RawAnswer bill = call(port, "127.0.0.20", "POST", "/api/orders", {{"table_id", 0}}, waiter0);
  std::string discount = "/api/orders/" + std::to_string(nlohmann::json::parse(bill.body)["id"].get<int64_t>()) + "/discount";
  for (const RawAnswer& a :
       {call(port, "127.0.0.20", "POST", discount, {{"type", "amount"}, {"value", 1000}, {"owner_pin", "4058"}}, waiter0),
        call(port, "127.0.0.1", "POST", "/api/kiosk/exit", {{"pin", "4058"}})}) {
    int wait = lockWaitSeconds(a);
    EXPECT_GT(wait, 0) << a.body;
    EXPECT_LE(wait, 60) << a.body;
  }
  EXPECT_EQ(call(port, "127.0.0.31", "POST", "/api/kiosk/exit", {{"pin", "4058"}}).status, 200);
  // Over a minute that is one lockout's allowance: the first lock holds 60 s after five guesses, so
  // a minute can see at most two rounds of five (just before a lock and just after it ran out),
  // where one device alone once got 775.
  const int perMinute = staff::kStaffLockout.threshold * int(60s / staff::kStaffLockout.Duration(1) + 1);
  EXPECT_EQ(perMinute, 10);
}

TEST(HostileDevice, ASignInFloodFromOneDeviceLeavesTheOthersSigningIn) {
  Serving p({"-demo"});
  const uint16_t port = p.port();
  int64_t cashier = staffID(port, "cashier");
  // As fast as one device can send: its own five are checked, the rest are refused at once.
  int checked = 0, limited = 0;
  for (int i = 0; i < 120; ++i) {
    RawAnswer a = call(port, "127.0.0.2", "POST", "/api/login", {{"staff_id", 9000 + i}, {"pin", "0000"}});
    checked += a.status == 401;
    limited += a.status == 429 && nlohmann::json::parse(a.body)["error"] == "rate_limited";
  }
  // One more may come with the refill if the run took more than 10 s.
  EXPECT_GE(checked, 5);
  EXPECT_LE(checked, 6);
  EXPECT_EQ(checked + limited, 120);
  EXPECT_FALSE(signIn(port, "127.0.0.3", cashier, "5384").empty()) << "the cashier's till still signs in";
}

// Text planted with NUL, bidi overrides, zero-width characters and line breaks, on every road in:
// what is stored and shown again is what staff see, and a note keeps only its line breaks.
TEST(HostileDevice, TypedTextIsCleanedOnEveryRoadIn) {
  Serving p({"-demo"});
  const uint16_t port = p.port();
  const std::string owner = signInOwner(port);
  const std::string phone = "127.0.0.40";
  const std::string waiter = signIn(port, phone, staffID(port, "waiter"), "9713");
  const std::string nul("\0", 1);
  auto multipart = [&](const std::string& path, const std::string& field, const std::string& file,
                       const std::string& bytes) {
    std::string body = "--b\r\nContent-Disposition: form-data; name=\"" + field + "\"; filename=\"" + file +
                       "\"\r\n\r\n" + bytes + "\r\n--b--\r\n";
    RawClient c(port, "127.0.0.100");
    c.Send("POST " + path + " HTTP/1.1\r\nHost: localhost\r\nCookie: " + owner +
           "\r\nContent-Type: multipart/form-data; boundary=b\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body);
    return c.Read();
  };

  RawAnswer bill = call(port, phone, "POST", "/api/orders", {{"table_id", 0}}, waiter);
  ASSERT_EQ(bill.status, 201) << bill.body;
  const std::string billPath = "/api/orders/" + std::to_string(nlohmann::json::parse(bill.body)["id"].get<int64_t>());
  int64_t dish = 0, category = 0;
  for (const auto& c : nlohmann::json::parse(call(port, phone, "GET", "/api/menu", nullptr, waiter).body))
    for (const auto& it : c["items"])
      if (dish == 0 && it["price_mode"] == "fixed") dish = it["id"];
  nlohmann::json cats = nlohmann::json::parse(call(port, "127.0.0.100", "GET", "/api/cashbook/categories", nullptr, owner).body);
  for (const auto& c : cats.is_array() ? cats : cats["categories"])
    if (category == 0 && c["kind"] == "expense") category = c["id"];
  ASSERT_GT(dish, 0);
  ASSERT_GT(category, 0);
  std::string csv = "Danh mục,Tên món,Giá\nCà" + nul + " phê\u202e lạ,\u202eMón\u200b lạ,25000\n";
  RawAnswer preview = multipart("/api/menu/import", "file", "menu.csv", csv);
  ASSERT_EQ(preview.status, 200) << preview.body;
  ASSERT_EQ(call(port, "127.0.0.100", "POST", "/api/menu/import/confirm",
                 {{"token", nlohmann::json::parse(preview.body)["token"]}}, owner).status, 200);

  struct Road {
    std::string who, method, path;
    nlohmann::json body;
    int status;
    std::string read, want;  // the route that shows the text again, and the text as JSON shows it
  } roads[] = {
      {waiter, "POST", "/api/tabs", {{"name", "Anh" + nul + " Ba\u202e\r\nLong"}, {"table_id", 0}}, 201, "/api/tabs",
       "\"Anh Ba Long\""},
      {waiter, "POST", "/api/tabs", {{"name", "\u200b\u200d\u2060"}, {"table_id", 0}}, 400, "", ""},
      {waiter, "POST", billPath + "/items", {{"item_id", dish}, {"note", "Ít\r\nđá\u202e" + nul}}, 200, billPath,
       "\"Ít đá\""},
      {owner, "POST", "/api/suppliers", {{"name", "\u202eNCC" + nul + " Gạo\n"}}, 201, "/api/suppliers",
       "\"NCC Gạo\""},
      {owner, "POST", "/api/cashbook",
       {{"kind", "expense"}, {"category_id", category}, {"amount", 1000}, {"method", "cash"},
        {"note", "Mua\u202e đá\r\n\u200bsáng"}},
       201, "/api/cashbook", "\"Mua đá\\nsáng\""},
      {owner, "GET", "/api/admin/menu", nullptr, 200, "/api/admin/menu", "\"Cà phê lạ\""},
      {owner, "GET", "/api/admin/menu", nullptr, 200, "/api/admin/menu", "\"Món lạ\""},
  };
  for (const auto& r : roads) {
    const std::string from = r.who == waiter ? phone : "127.0.0.100";
    RawAnswer a = call(port, from, r.method, r.path, r.body, r.who);
    EXPECT_EQ(a.status, r.status) << r.path << " " << a.body;
    if (r.read.empty()) continue;
    std::string shown = call(port, from, "GET", r.read, nullptr, r.who).body;
    EXPECT_NE(shown.find(r.want), std::string::npos) << r.path << " " << shown.substr(0, 2000);
    for (const std::string& bad : {std::string("\\u0000"), std::string("\u202e"), std::string("\u200b")})
      EXPECT_EQ(shown.find(bad), std::string::npos) << r.read << " shows " << bad;
  }

  // The logo takes the two formats its messages name.
  static const char kGif[] =
      "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00"
      ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02"
      "D\x01\x00;";
  const std::string gif1x1(kGif, sizeof kGif - 1);
  RawAnswer gif = multipart("/api/settings/logo", "image", "logo.gif", gif1x1);
  EXPECT_EQ(gif.status, 400) << gif.body;
  EXPECT_EQ(nlohmann::json::parse(gif.body, nullptr, false).value("message", ""), "Không đọc được ảnh (dùng JPG, PNG hoặc WebP)");
}

}  // namespace
}  // namespace brimvex
