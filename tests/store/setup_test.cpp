/*
 * Checks how setup progress is read from and written to the settings: the step rises but never
 * falls, text that is no positive number reads as 1, and completion is a separate setting.
 */
#include <gtest/gtest.h>

#include "store/settings.h"
#include "store/setup.h"
#include "testkit/testkit.h"

namespace brimvex::store {
namespace {

TEST(SetupState, StepOnlyRisesAndBadValuesReadAsOne) {
  testkit::TestStore s;
  EXPECT_EQ(SetupStep(*s), 1);
  EXPECT_FALSE(SetupDone(*s));
  SetSetupStep(*s, 5);
  SetSetupStep(*s, 3);
  EXPECT_EQ(SetupStep(*s), 5);
  for (const char* bad : {"abc", "-2", "0", "", "3x"}) {
    setSetting(*s, "setup_step", bad);
    EXPECT_EQ(SetupStep(*s), 1) << bad;
  }
  // "0" already reads as step 1, so raising to 1 leaves it; raising past it writes.
  setSetting(*s, "setup_step", "0");
  SetSetupStep(*s, 1);
  EXPECT_EQ(setting(*s, "setup_step"), "0");
  SetSetupStep(*s, 2);
  EXPECT_EQ(setting(*s, "setup_step"), "2");
  // A word that merely looks true is not enough: yes still reads as unfinished until FinishSetup
  // runs.
  setSetting(*s, "setup_done", "yes");
  EXPECT_FALSE(SetupDone(*s));
  FinishSetup(*s);
  EXPECT_TRUE(SetupDone(*s));
}

}  // namespace
}  // namespace brimvex::store
