// A hostile device on the shop network against the real program over loopback (127.0.0.x
// addresses stand for separate devices): a workbook that once crashed it, malformed requests,
// anonymous uploads that would fill its memory, and connection floods that would lock the till out.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "program.h"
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
      : program(programtest::StartOnFreePort(dir.path(), "BrimVEX ", port_, extra)) {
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

// Signs the demo owner in and gives the session cookie.
std::string signInOwner(uint16_t port) {
  RawClient c(port, "127.0.0.100");
  c.Send("GET /api/staff HTTP/1.1\r\nHost: localhost\r\n\r\n");
  int64_t id = 0;
  for (const auto& m : nlohmann::json::parse(c.Read().body))
    if (m["role"] == "owner") id = m["id"];
  std::string body = nlohmann::json{{"staff_id", id}, {"pin", "4058"}}.dump();
  c.Send("POST /api/login HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body);
  RawAnswer a = c.Read();
  EXPECT_EQ(a.status, 200) << a.body;
  std::string cookie = a.headers["set-cookie"];
  return cookie.substr(0, cookie.find(';'));
}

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

}  // namespace
}  // namespace brimvex
