// The background loops the features declare, as the server runs them: started once, ended with
// the server.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "testkit/server_fixture.h"

namespace brimvex::server {
namespace {

using testkit::TestServer;

TEST(Loops, StartOnceAndEndWithTheServer) {
  TestServer s;
  std::set<std::string> names;
  for (const http::Loop* loop : s->loops()) {
    names.insert(loop->name);
    EXPECT_GT(loop->period.count(), 0) << loop->name;
    EXPECT_TRUE(loop->step) << loop->name;
  }
  for (const char* want : {"bank poller", "einvoice"}) EXPECT_EQ(names.count(want), 1u) << want;

  s->StartLoops();
  s->StartLoops();
  EXPECT_EQ(s->bg.Running(), int(s->loops().size())) << "a second start adds no second run of a loop";
  s->Close(std::chrono::seconds(10));
  EXPECT_EQ(s->bg.Running(), 0);
}

}  // namespace
}  // namespace brimvex::server
