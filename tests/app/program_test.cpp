// Starts the real program on a free loopback port and talks to it over HTTP.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "db/migrations.h"
#include "program.h"
#include "testkit/testkit.h"

using namespace std::chrono_literals;

using namespace brimvex::programtest;

TEST(Program, ServesAndStopsOnSigterm) {
  brimvex::testkit::TempDir dir;
  // StartOnFreePort takes this by reference, and the later requests and the expected start line
  // use the number it leaves here.
  int port = 0;
  auto started = StartOnFreePort(dir.path(), kServing, port);
  ASSERT_TRUE(started);
  Program& p = *started;
  EXPECT_NE(p.output.find("on port " + std::to_string(port) + ", data in " + dir.path()), std::string::npos)
      << p.output;
  std::string health = Get(port, "/api/health");
  EXPECT_NE(health.find("200 OK"), std::string::npos) << health;
  // The store is at its newest script.
  EXPECT_NE(health.find("\"schema\":" + std::to_string(brimvex::db::migrations::files().size())), std::string::npos)
      << health;
  kill(p.pid, SIGTERM);
  EXPECT_EQ(p.Wait(), 0) << p.output;
  // The log is read after Wait has returned, so the process that writes the stop line is already
  // gone and the line cannot still be on its way.
  EXPECT_NE(ReadAll(dir.file("logs/brimvex.log")).find("BrimVEX stopped"), std::string::npos);
}

TEST(Program, SecondServerOnTheSameFolderRefusesToStart) {
  brimvex::testkit::TempDir dir;
  int port = 0;
  auto first = StartOnFreePort(dir.path(), kServing, port);
  ASSERT_TRUE(first);
  // The second server gets a free port of its own, so the data folder is all the two compete for
  // and a port clash cannot be what ends it.
  Program second({"-port", std::to_string(FreePort()), "-data", dir.path(), "-update-url", "off"});
  EXPECT_EQ(second.Wait(), 1) << second.output;
  EXPECT_NE(second.output.find("data folder " + dir.path() + " is in use by another BrimVEX server (process " +
                               std::to_string(first->pid) + ")"),
            std::string::npos)
      << second.output;
  EXPECT_NE(Get(port, "/api/health").find("200 OK"), std::string::npos) << "the first server goes on";
  kill(first->pid, SIGTERM);
  EXPECT_EQ(first->Wait(), 0) << first->output;
  // Once the first has stopped the folder is free again.
  int again = 0;
  auto third = StartOnFreePort(dir.path(), kServing, again);
  ASSERT_TRUE(third);
}

TEST(Program, DamagedDatabaseServesRecoveryAnswer) {
  brimvex::testkit::TempDir dir;
  {
    std::ofstream f(dir.file("brimvex.db"), std::ios::binary);
    // The 15 characters and the separately written NUL make up SQLite's 16-byte file header;
    // streaming the literal alone would drop the NUL. The 8192 letters after it are no valid
    // database content, so the file looks like SQLite at the start and fails further in.
    f << "SQLite format 3" << '\0' << std::string(8192, 'Z');
  }
  int port = 0;
  auto started = StartOnFreePort(dir.path(), "recovery page on port ", port);
  ASSERT_TRUE(started);
  Program& p = *started;
  EXPECT_NE(p.output.find("DATABASE DAMAGED"), std::string::npos) << p.output;
  std::string answer;
  // An empty answer counts as not ready yet. At most 100 tries with 50 ms between them give the
  // recovery page about 5 s of sleeping time, and the first non-empty answer ends the loop.
  for (int i = 0; i < 100 && answer.empty(); ++i) {
    answer = Get(port, "/api/health");
    if (answer.empty()) std::this_thread::sleep_for(50ms);
  }
  EXPECT_NE(answer.find("503"), std::string::npos) << answer;
  EXPECT_NE(answer.find("recovery"), std::string::npos) << answer;
  kill(p.pid, SIGTERM);
  EXPECT_EQ(p.Wait(), 0) << p.output;
}

TEST(Program, FlagErrorsAndVersion) {
  // Wrong flags and stray arguments exit with 2, a mode that is recognised but refused exits with
  // 1, and asking for help exits with 0.
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* text;
  } cases[] = {
      {{"-port", "0"}, 2, "bad port 0"},
      {{"stray"}, 2, "unexpected argument \"stray\""},
      {{"-bogus"}, 2, "flag provided but not defined: -bogus"},
      {{"-h"}, 0, "Usage of brimvex:"},
      {{"relay"}, 1, "error: the relay mode is not available in this build"},
  };
  for (const auto& c : cases) {
    Program p(c.args);
    // Wait comes before the look at output, so the text is compared once the process has ended.
    EXPECT_EQ(p.Wait(), c.code) << c.text;
    EXPECT_NE(p.output.find(c.text), std::string::npos) << p.output;
  }
}
