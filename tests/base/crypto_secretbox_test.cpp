/*
 * Checks that a sealed box opens only under the key that sealed it, and that a key of the wrong
 * size throws when sealing but gives nullopt when opening.
 */
#include <gtest/gtest.h>

#include "base/crypto.h"

namespace brimvex::base {
namespace {

TEST(SecretBox, OpensOnlyWithItsKeyAndUnaltered) {
  std::string key(kSecretBoxKeyBytes, 'k');
  std::string sealed = SealSecretBox(key, "bí mật");
  EXPECT_EQ(OpenSecretBox(key, sealed), "bí mật");
  EXPECT_EQ(OpenSecretBox(std::string(kSecretBoxKeyBytes, 'x'), sealed), std::nullopt);
  std::string altered = sealed;
  // Swapping in another base64 letter keeps the text decodable, so the refusal comes from the
  // altered content.
  altered[10] = altered[10] == 'A' ? 'B' : 'A';
  EXPECT_EQ(OpenSecretBox(key, altered), std::nullopt);
  EXPECT_EQ(OpenSecretBox(key, "not base64 !"), std::nullopt);
  EXPECT_EQ(OpenSecretBox(key, "AAAA"), std::nullopt);  // shorter than nonce and tag
}

TEST(SecretBox, RefusesAKeyOfTheWrongSize) {
  EXPECT_THROW(SealSecretBox("short", "x"), std::runtime_error);
  EXPECT_EQ(OpenSecretBox("short", SealSecretBox(std::string(kSecretBoxKeyBytes, 'k'), "x")), std::nullopt);
}

}  // namespace
}  // namespace brimvex::base
