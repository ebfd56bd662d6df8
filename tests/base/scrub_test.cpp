#include "base/scrub.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace brimvex::base {
namespace {

struct Case {
  const char* in;
  const char* want;
};

TEST(Scrub, MasksTokensAndSecrets) {
  const Case cases[] = {
      // Secret key/value pairs: only the value goes; the rest of the line stays.
      {"login password=hunter2 from till 2", "login password=••• from till 2"},
      {"PIN: 1234 accepted", "PIN: ••• accepted"},
      {"owner pIn:  9999", "owner pIn:  •••"},
      {R"({"secret":"abc-def","name":"x"})", R"({"secret":"•••","name":"x"})"},
      {R"({"password": "p@ss", "user": "an"})", R"({"password": "•••", "user": "an"})"},
      {"access_token=abc.def&x=1", "access_token=•••"},
      {"owner_pin=1234,next=2", "owner_pin=•••,next=2"},
      {"PASSPHRASE = open sesame", "PASSPHRASE = ••• sesame"},
      {"cfg {token=abc}", "cfg {token=•••}"},
      {"api_secret\t=\tzz", "api_secret\t=\t•••"},
      {"password=a secret=b", "password=••• secret=•••"},
      // Bot tokens, also inside a bigger text.
      {"GET /bot123456:ABCdef_ghi-JKL/sendMessage failed",
       "GET /bot[token]/sendMessage failed"},
      {"bot 1234567890:AAHk~x+y=z.w-q_r ok", "bot [token] ok"},
      // A token after the key word becomes "[token]" first, then the value mask applies.
      {"token: 123456:ABCDEFGHIJKLMN", "token: •••"},
      // Too few digits or letters: not a token.
      {"12:abcdefghij", "12:abcdefghij"},
      {"123:abcdefghi", "123:abcdefghi"},
      {"at 10:30:45 done", "at 10:30:45 done"},
      // 26 digits: the last 25 match, the first stays.
      {"12345678901234567890123456:abcdefghijkl", "1[token]"},
      // Nothing after the separator: unchanged.
      {"token=", "token="},
      {"token: ", "token: "},
      {"pin=\n", "pin=\n"},
      {"no secrets here", "no secrets here"},
      {"", ""},
      // Vietnamese text around a masked value survives intact.
      {"mật khẩu password=bí_mật đã đổi", "mật khẩu password=••• đã đổi"},
      // Bytes that are not UTF-8 stay inside the masked value.
      {"password=ab\xff\xfe" "cd rest", "password=••• rest"},
      {"pin:\xff\xff end", "pin:••• end"},
  };
  for (const auto& c : cases) EXPECT_EQ(Scrub(c.in), c.want) << "input: " << c.in;
}

TEST(ScrubWriter, PassesTheMaskedPieceAndReportsTheGivenLength) {
  std::vector<std::string> got;
  auto w = ScrubWriter([&](std::string_view s) { got.emplace_back(s); });
  std::string piece = "2026/12/31 09:00:00 password=abcdefgh\n";
  std::string forty = piece + "xy";
  ASSERT_EQ(forty.size(), 40u);
  EXPECT_EQ(w.Write(forty), 40u);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], "2026/12/31 09:00:00 password=•••\nxy");
  w("token=1\n");  // usable as a sink itself
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1], "token=•••\n");
}

TEST(ScrubWriter, DestinationErrorPropagates) {
  auto w = ScrubWriter([](std::string_view) { throw std::runtime_error("disk full"); });
  EXPECT_THROW(w.Write("x"), std::runtime_error);
}

}  // namespace
}  // namespace brimvex::base
