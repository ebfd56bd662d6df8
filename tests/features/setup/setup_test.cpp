#include <gtest/gtest.h>

#include "features/settings/settings.h"
#include "features/setup/setup.h"
#include "testkit/testkit.h"

namespace brimvex::setup {
namespace {

TEST(SetupState, StepOnlyRisesAndBadValuesReadAsOne) {
  testkit::TestStore s;
  EXPECT_EQ(SetupStep(*s), 1);
  EXPECT_FALSE(SetupDone(*s));
  SetSetupStep(*s, 5);
  SetSetupStep(*s, 3);
  EXPECT_EQ(SetupStep(*s), 5);
  for (const char* bad : {"abc", "-2", "0", "", "3x"}) {
    settings::setSetting(*s, "setup_step", bad);
    EXPECT_EQ(SetupStep(*s), 1) << bad;
  }
  // "0" already reads as step 1, so raising to 1 leaves it; raising past it writes.
  settings::setSetting(*s, "setup_step", "0");
  SetSetupStep(*s, 1);
  EXPECT_EQ(settings::setting(*s, "setup_step"), "0");
  SetSetupStep(*s, 2);
  EXPECT_EQ(settings::setting(*s, "setup_step"), "2");
  settings::setSetting(*s, "setup_done", "yes");
  EXPECT_FALSE(SetupDone(*s));
  FinishSetup(*s);
  EXPECT_TRUE(SetupDone(*s));
}

TEST(SetupState, ShopFieldsAreSavedTogether) {
  testkit::TestStore s;
  SaveShop(*s, "Quán Mây", "1 Lê Lợi", "0901");
  EXPECT_EQ(settings::setting(*s, "shop_address"), "1 Lê Lợi");
  // A failure on the last field leaves the shop as it was.
  s.Sql("CREATE TRIGGER phone_fail BEFORE UPDATE ON settings WHEN NEW.key = 'shop_phone' "
        "BEGIN SELECT RAISE(ABORT, 'disk'); END;");
  EXPECT_ANY_THROW(SaveShop(*s, "Quán Gió", "2 Hàm Nghi", "0902"));
  EXPECT_EQ(settings::setting(*s, "shop_name"), "Quán Mây");
  EXPECT_EQ(settings::setting(*s, "shop_address"), "1 Lê Lợi");
}

}  // namespace
}  // namespace brimvex::setup
