/*
 * Checks how a secret setting is stored and read back. A value goes in through setSecretSetting
 * inside a write transaction, comes out in the clear through SecretSetting, and the raw row that
 * setting returns shows what the table really holds. The key is read from a file in the store's
 * directory, so the tests can change the key without touching the row.
 */
#include "features/settings/secrets.h"

#include <gtest/gtest.h>

#include "base/files.h"
#include "base/log.h"
#include "features/settings/settings.h"
#include "testkit/testkit.h"

namespace brimvex::settings {
namespace {

TEST(Secrets, AreSealedWithAKeyOutsideTheDatabase) {
  testkit::TestStore st;
  EXPECT_EQ(SecretSetting(*st, "einv_password"), "");
  EXPECT_FALSE(SecretIsSet(*st, "einv_password"));
  st->Write([&](db::Tx& tx) { setSecretSetting(tx, "einv_password", "mật-khẩu"); });
  std::string stored = setting(*st, "einv_password");
  EXPECT_EQ(stored.find("mật-khẩu"), std::string::npos);
  EXPECT_TRUE(SecretIsSet(*st, "einv_password"));
  EXPECT_EQ(SecretSetting(*st, "einv_password"), "mật-khẩu");
  st->Write([&](db::Tx& tx) { setSecretSetting(tx, "einv_password", "mật-khẩu"); });
  EXPECT_NE(setting(*st, "einv_password"), stored) << "every seal takes a fresh nonce";
  st->Write([&](db::Tx& tx) { setSecretSetting(tx, "einv_password", ""); });
  EXPECT_EQ(setting(*st, "einv_password"), "");
}

TEST(Secrets, AnotherKeyOpensNothingAndTheLogNamesOnlyTheSetting) {
  testkit::TestStore st;
  st->Write([&](db::Tx& tx) { setSecretSetting(tx, "einv_client_secret", "CS-123"); });
  std::vector<std::string> lines;
  base::SetLogOutput([&](std::string_view l) { lines.emplace_back(l); });
  // The value is already sealed and the store stays open, so the read below must pick up the new
  // key from the file.
  base::WriteFileAtomic(st.dir.file(kSecretsKeyFile), std::string(64, 'a') + "\n");
  EXPECT_EQ(SecretSetting(*st, "einv_client_secret"), "");
  // The sink refers to the local lines, so it comes off before that vector is destroyed.
  base::SetLogOutput(nullptr);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("einv_client_secret"), std::string::npos);
  EXPECT_EQ(lines[0].find("CS-123"), std::string::npos);
}

TEST(Secrets, AValueFromBeforeSealingReadsAsItIs) {
  testkit::TestStore st;
  // setSetting skips the sealing and leaves plain text in the row.
  setSetting(*st, "einv_password", "cũ");
  EXPECT_EQ(SecretSetting(*st, "einv_password"), "cũ");
}

}  // namespace
}  // namespace brimvex::settings
