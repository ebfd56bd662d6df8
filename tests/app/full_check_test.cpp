// The whole-file check on its daily schedule, and the real program with it: a clean stop starts
// without it, an unclean one runs it beside the till, and damage it finds puts the recovery answer
// in place of the till.
#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "app/full_check.h"
#include "db/integrity.h"
#include "db/store.h"
#include "program.h"
#include "testkit/clock.h"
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

TEST(FullCheckStep, ChecksDailyByTheStoreClockAndDamageItFindsStopsWrites) {
  testkit::TempDir dir;
  std::string path = dir.file("brimvex.db");
  testkit::WriteFiller(*db::Store::OpenChecked(path));
  auto s = db::Store::OpenChecked(path);
  testkit::FakeClock clock(base::systemClock().Now());
  s->SetClock(clock);
  std::optional<base::Time> checked = db::marks::LastFullCheck(path);
  ASSERT_TRUE(checked);

  clock.advance(db::Store::kFullCheckEvery - std::chrono::minutes(1));
  EXPECT_FALSE(app::FullCheckStep(*s));
  EXPECT_EQ(db::marks::LastFullCheck(path), checked) << "not due within the day";

  clock.advance(std::chrono::minutes(2));
  EXPECT_FALSE(app::FullCheckStep(*s));
  EXPECT_EQ(db::marks::LastFullCheck(path), clock.get()) << "a sound file is checked once the day is over";

  // Damage no query reads: only the next day's check finds it.
  testkit::DamageLastPage(path);
  clock.advance(std::chrono::hours(23));
  EXPECT_FALSE(app::FullCheckStep(*s));
  EXPECT_FALSE(s->Damaged());
  clock.advance(std::chrono::hours(1));
  EXPECT_TRUE(app::FullCheckStep(*s));
  EXPECT_TRUE(s->Damaged());
  try {
    s->Write([](db::Tx& tx) { tx.Exec("INSERT INTO settings(key, value) VALUES('late', '1')"); });
    FAIL() << "a write went into a damaged file";
  } catch (const base::Error& e) {
    EXPECT_TRUE(e.Is(db::ErrDamaged)) << e.what();
    EXPECT_EQ(e.kind().status, 503);
  }
  EXPECT_TRUE(db::marks::Damaged(path));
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
