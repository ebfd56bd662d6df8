// The database file under the running server: made read-only, then replaced, then deleted. Writes
// stop with a clear 503 while the file at the path is not the writable file that is open, health
// says so, the log says so once, and writes resume when the file is writable again; a deleted file
// is written back from the open connection and writes go on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "base/log.h"
#include "testkit/signin_fixture.h"

namespace brimvex::server {
namespace {

using nlohmann::json;

struct LogLines {
  std::mutex mu;
  std::vector<std::string> lines;
  LogLines() {
    base::SetLogOutput([this](std::string_view l) {
      std::lock_guard lock(mu);
      lines.emplace_back(l);
    });
  }
  ~LogLines() { base::SetLogOutput(nullptr); }
  int count(const std::string& text) {
    std::lock_guard lock(mu);
    return int(std::count_if(lines.begin(), lines.end(), [&](auto& l) { return l.find(text) != std::string::npos; }));
  }
};

TEST(DatabaseFile, ReadOnlyOrReplacedStopsWritesWithAClearAnswerReadOnlyRecoversAndDeletedIsWrittenBack) {
  testkit::SigninServer s;
  int64_t lan = s.addStaff("Lan", "cashier", "4826");
  std::string token = s.login(lan, "4826").token();
  ASSERT_FALSE(token.empty());
  std::string path = s.st->Path();
  ASSERT_EQ(s.call("POST", "/api/orders", {{"table_id", 0}}, token).status, 201);
  int64_t bills = 1;
  LogLines log;

  struct Case {
    const char* name;
    std::function<void()> fault;
    const char* code;
    const char* message;
  } cases[] = {
      {"read-only", [&] { ASSERT_EQ(::chmod(path.c_str(), 0444), 0); }, "database_read_only",
       "File dữ liệu brimvex.db đang ở chế độ chỉ đọc nên BrimVEX không lưu được. Báo chủ quán bỏ chế độ chỉ đọc "
       "của file rồi thử lại."},
      {"replaced",
       [&] {
         std::ofstream(path + ".other") << "not the shop's file";
         ASSERT_EQ(::rename((path + ".other").c_str(), path.c_str()), 0);
       },
       "database_missing",
       "Không thấy file dữ liệu brimvex.db trong thư mục dữ liệu (bị xoá hoặc chuyển đi). BrimVEX đã ngừng lưu để "
       "không mất dữ liệu: báo chủ quán trả file về chỗ cũ (ví dụ từ Thùng rác) và đừng tắt BrimVEX."},
  };
  for (const auto& c : cases) {
    c.fault();
    for (int i = 0; i < 3; ++i) {
      testkit::Reply open = s.call("POST", "/api/orders", {{"table_id", 0}}, token);
      EXPECT_EQ(open.status, 503) << c.name;
      EXPECT_EQ(open.error(), c.code) << c.name;
      EXPECT_EQ(open.message(), c.message) << c.name;
    }
    testkit::Reply health = s.call("GET", "/api/health");
    EXPECT_EQ(health.status, 503) << c.name;
    EXPECT_EQ(health.json()["ok"], false) << c.name;
    EXPECT_EQ(health.error(), c.code) << c.name;
    // Reads go on: the till still shows what it has.
    EXPECT_EQ(s.call("GET", "/api/orders/open", nullptr, token).status, 200) << c.name;
    EXPECT_EQ(s.count("SELECT COUNT(*) FROM orders"), bills) << c.name;

    if (std::string(c.name) == "read-only") {
      ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
      EXPECT_EQ(s.call("POST", "/api/orders", {{"table_id", 0}}, token).status, 201) << "writes resume";
      ++bills;
      EXPECT_EQ(s.call("GET", "/api/health").status, 200);
    }
  }
  // Deleted (the junk file that replaced it too, with the side files): the open database goes back.
  for (const char* side : {"", "-wal", "-shm"}) ::unlink((path + side).c_str());
  EXPECT_EQ(s.call("POST", "/api/orders", {{"table_id", 0}}, token).status, 201) << "written back, writes go on";
  ++bills;
  EXPECT_EQ(s.call("GET", "/api/health").status, 200);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM orders"), bills);
  EXPECT_EQ(log.count("written back ("), 1);

  EXPECT_EQ(log.count("cannot be written (read-only): writes stopped"), 1);
  EXPECT_EQ(log.count("writable again: writes resumed"), 1);
  EXPECT_EQ(log.count("is no longer the file that is open (deleted, moved or replaced): writes stopped"), 1);
}

}  // namespace
}  // namespace brimvex::server
