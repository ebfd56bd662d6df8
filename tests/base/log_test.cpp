/*
 * Checks the text of log lines and where they go. The fixture replaces the process-wide output
 * with one that collects lines in a vector, and the tests compare prefix, line feed and message.
 * Two tests set their own output: one that throws, and an empty one that falls back to standard
 * error.
 */
#include "base/log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace brimvex::base {
namespace {

std::string LocalStamp(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &tm);
  return buf;
}

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLogOutput([this](std::string_view s) { lines.emplace_back(s); });
  }
  // The output set in SetUp holds this, so it must be dropped before the fixture is destroyed.
  void TearDown() override { SetLogOutput({}); }
  std::vector<std::string> lines;
};

TEST_F(LogTest, LinePrefixIsLocalDateAndTime) {
  // The second may turn while the line is written, so the stamp may match the clock read before or
  // after.
  std::time_t before = std::time(nullptr);
  Log("backup: wrote {} in {} ms", "brimvex-1.bak", 42);
  std::time_t after = std::time(nullptr);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(std::regex_match(
      lines[0], std::regex(R"([0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} backup: wrote brimvex-1\.bak in 42 ms\n)")))
      << lines[0];
  std::string stamp = lines[0].substr(0, 19);
  EXPECT_TRUE(stamp == LocalStamp(before) || stamp == LocalStamp(after)) << stamp;
}

TEST_F(LogTest, OneLineFeedPerLine) {
  Log("update: ready\n");
  LogLine("");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(20), "update: ready\n");
  // An empty message still gives 19 characters of stamp, a space and the line feed: 21.
  EXPECT_EQ(lines[1].size(), 21u);
  EXPECT_EQ(lines[1].back(), '\n');
}

TEST_F(LogTest, FailingOutputDoesNotReachTheCaller) {
  SetLogOutput([](std::string_view) { throw std::runtime_error("gone"); });
  EXPECT_NO_THROW(Log("online: {}", "x"));
}

// The fixture appends to lines without a lock, so this relies on Log calling the output one line
// at a time.
TEST_F(LogTest, ConcurrentLinesArriveWhole) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) Log("outbox: thread {} line {}", t, i);
    });
  }
  for (auto& th : threads) th.join();
  ASSERT_EQ(lines.size(), 800u);
  std::regex whole(R"([0-9/]{10} [0-9:]{8} outbox: thread [0-3] line [0-9]+\n)");
  for (const auto& l : lines) EXPECT_TRUE(std::regex_match(l, whole)) << l;
}

TEST_F(LogTest, EmptyOutputMeansStandardError) {
  SetLogOutput({});
  ::testing::internal::CaptureStderr();
  Log("print receipt {} on {}: {}", "HD-1", "\"quầy\"", "offline");
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, ::testing::EndsWith(" print receipt HD-1 on \"quầy\": offline\n"));
  EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace brimvex::base
