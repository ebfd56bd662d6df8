// The real program and the whole-file check: a clean stop starts without it, an unclean one runs
// it beside the till, and damage it finds puts the recovery answer in place of the till.
#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "db/store.h"
#include "program.h"
#include "testkit/testkit.h"

namespace brimvex::programtest {
namespace {

std::string Health(int port) {
  std::string answer;
  for (int i = 0; i < 200 && answer.empty(); ++i) {
    answer = Get(port, "/api/health");
    if (answer.empty()) std::this_thread::sleep_for(50ms);
  }
  return answer;
}

TEST(ProgramFullCheck, ACleanStopStartsWithoutItAndAfterAnUncleanOneItFindsDamageAndTheRecoveryAnswerTakesOver) {
  testkit::TempDir dir;
  StartAndStop(dir.path());
  testkit::WriteFiller(*db::Store::Open(dir.file("brimvex.db")));

  int port = 0;
  auto clean = StartOnFreePort(dir.path(), programtest::kServing, port);
  ASSERT_TRUE(clean);
  EXPECT_NE(Health(port).find("200 OK"), std::string::npos);
  kill(clean->pid, SIGKILL);
  clean->Wait();
  EXPECT_EQ(clean->Count("checking the whole file"), 0) << clean->output;

  testkit::DamageLastPage(dir.file("brimvex.db"));
  auto unclean = StartOnFreePort(dir.path(), "DATABASE DAMAGED (", port);
  ASSERT_TRUE(unclean);
  EXPECT_EQ(unclean->Count("(the last stop was not clean), the till keeps selling"), 1) << unclean->output;
  EXPECT_EQ(unclean->Count("BrimVEX 0"), 1) << "the till served before the check ended\n" << unclean->output;
  std::string answer;
  for (int i = 0; i < 100 && answer.find("recovery") == std::string::npos; ++i) {
    answer = Get(port, "/api/health");
    if (answer.find("recovery") == std::string::npos) std::this_thread::sleep_for(50ms);
  }
  EXPECT_NE(answer.find("503"), std::string::npos) << answer;
  EXPECT_NE(answer.find("\"error\":\"recovery\""), std::string::npos) << answer;
  kill(unclean->pid, SIGTERM);
  EXPECT_EQ(unclean->Wait(), 0) << unclean->output;

  // The next start checks the whole file before the till and stays on the recovery answer.
  auto again = StartOnFreePort(dir.path(), "DATABASE DAMAGED (", port);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->Count("BrimVEX 0"), 0) << again->output;
  kill(again->pid, SIGTERM);
  EXPECT_EQ(again->Wait(), 0) << again->output;
}

}  // namespace
}  // namespace brimvex::programtest
