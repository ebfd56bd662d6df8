/*
 * Follows a bank transfer from account and amount to a picture that can be scanned. Build joins
 * the payment fields into one text and ends it with a CRC16, Purpose reduces a memo to plain
 * characters, and vietQRFor adds the bank's names from the table to a payload equal to Build's.
 * QRPNG then draws such a text, and the test decodes the picture to get the same text back. Exact
 * payload strings pin the format, so a change in field order or length shows up here.
 */
#include "formats/vietqr/vietqr.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "testkit/images.h"

namespace brimvex::vietqr {
namespace {

// 0x29B1 is the published check value of the CRC-16 with polynomial 0x1021 and start value 0xFFFF;
// the other common 16-bit variants give another number for these nine digits.
TEST(VietQR, CRCCheckValue) { EXPECT_EQ(CRC16("123456789"), 0x29B1); }

// Each field is a two-digit id, a two-digit length and the value: 5405 then 50000 is field 54 with
// five characters. Field 62 has length 17 because it wraps 08, 13 and the 13-character memo.
TEST(VietQR, BuildKnownPayloads) {
  EXPECT_EQ(Build("970436", "0123456789", 50000, "20261231-0001"),
            "00020101021238540010A00000072701240006970436011001234567890208QRIBFTTA"
            "53037045405500005802VN6217081320261231-0001630424D5");
  // No amount: point of initiation 11, no field 54; a memo of symbols only leaves out field 62.
  EXPECT_EQ(Build("970436", "0123456789", 0, "–!?"),
            "00020101021138540010A00000072701240006970436011001234567890208QRIBFTTA53037045802VN63046A15");
  std::string one = Build("970436", "0123456789", 1, "");
  EXPECT_NE(one.find("010212"), std::string::npos);
  EXPECT_NE(one.find("5303704540115802VN"), std::string::npos);
  // The CRC covers everything before it, its own "6304" included.
  EXPECT_EQ(one.substr(one.size() - 8, 4), "6304");
  // Four hex digits and the terminator; %04X keeps leading zeros, so the CRC field has its stated
  // length of 04.
  char crc[5];
  std::snprintf(crc, sizeof crc, "%04X", CRC16(one.substr(0, one.size() - 4)));
  EXPECT_EQ(one.substr(one.size() - 4), crc);
  // With 60 digits field 38 would grow from 54 to 104 characters, more than a two-digit length can
  // state.
  EXPECT_THROW(Build("970436", std::string(60, '1'), 1, ""), std::invalid_argument);
}

// Accents go, other symbols turn into blanks, runs of blanks shrink to one and the ends are
// trimmed, while hyphens stay. The result has at most 25 characters, and trimming also follows the
// cut: 24 letters and a blank come out as 24 letters.
TEST(VietQR, Purpose) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"Bàn 5 – Cà phê sữa đá", "Ban 5 Ca phe sua da"},
      {"ĐỒNG đồng", "DONG dong"},
      {"Cafe\xcc\x81 ", "Cafe"},  // separate combining acute
      {"  --20261231-0001!! ", "--20261231-0001"},
      {"abcdefghijklmnopqrstuvwxyzabcd", "abcdefghijklmnopqrstuvwxy"},
      {"abcdefghijklmnopqrstuvwx yz", "abcdefghijklmnopqrstuvwx"},  // cut lands on the blank
      {"!!!", ""},
      {"Hóa đơn: 12/3", "Hoa don 12 3"},
  };
  for (const auto& c : cases) EXPECT_EQ(Purpose(c.in), c.want) << c.in;
  // Only Vietnamese letters are reduced; ñ and ü pass through unchanged.
  EXPECT_EQ(StripAccents("Ưu đãi ñ ü"), "Uu dai ñ ü");
}

TEST(VietQR, BankTable) {
  ASSERT_EQ(Banks().size(), 22u);
  EXPECT_EQ(Banks().front().code, "VCB");
  EXPECT_EQ(Banks().back().name, "BVBank (Bản Việt)");
  ASSERT_NE(FindBank("970422"), nullptr);
  EXPECT_EQ(FindBank("970422")->name, "MB Bank");
  EXPECT_EQ(FindBank("999999"), nullptr);
  // nlohmann::json sorts object keys, so the dump does not depend on the order in which the fields
  // are set.
  EXPECT_EQ(nlohmann::json(Banks()[2]).dump(), R"({"bin":"970418","code":"BIDV","name":"BIDV"})");
}

TEST(VietQR, ForAccount) {
  BankAccount s{"970436", "0123456789", "NGUYEN VAN A"};
  vietQRInfo i = vietQRFor(10000, "BrimVEX thu", s);
  EXPECT_EQ(i.bank_code, "VCB");
  EXPECT_EQ(i.bank_name, "Vietcombank");
  EXPECT_EQ(i.purpose, "BrimVEX thu");
  EXPECT_EQ(i.payload, Build("970436", "0123456789", 10000, "BrimVEX thu"));
  nlohmann::json j = i;
  EXPECT_EQ(j["account_name"], "NGUYEN VAN A");
  EXPECT_EQ(j["amount"], 10000);

  s.bin = "970999";  // valid but unknown: shown by its BIN
  i = vietQRFor(5, "x", s);
  EXPECT_EQ(i.bank_code, "970999");
  EXPECT_EQ(i.bank_name, "970999");
  EXPECT_FALSE(i.payload.empty());

  s.account.clear();
  // A missing account or BIN gives an empty payload instead of an exception, so callers must test
  // for it before drawing a code.
  EXPECT_TRUE(vietQRFor(5, "x", s).payload.empty());
  EXPECT_TRUE(vietQRFor(5, "x", BankAccount{"", "0123456789", ""}).payload.empty());
}

TEST(VietQR, PNGDecodes) {
  std::string text = Build("970436", "0123456789", 50000, "20261231-0001");
  for (int size : {512, 384}) {
    std::string png = QRPNG(text, size);
    // A PNG signature (8 bytes) and the IHDR chunk (25 bytes) make 33, so a real picture must be
    // longer.
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(testkit::PngSize(png), std::make_pair(uint32_t(size), uint32_t(size)));
    EXPECT_EQ(testkit::DecodeQR(png), text) << size;
  }
}

TEST(VietQR, PNGFailures) {
  EXPECT_THROW(QRPNG("", 384), std::runtime_error);
  EXPECT_THROW(QRPNG(std::string(5000, 'x'), 384), std::runtime_error);  // beyond QR capacity
  // Even at the lowest error correction 500 bytes need version 15, which is 77 modules wide, so a
  // module would get less than one pixel.
  EXPECT_THROW(QRPNG(std::string(500, 'x'), 64), std::runtime_error);   // far too many modules for 64 px
  EXPECT_THROW(QRPNG("x", 0), std::invalid_argument);
  // The routes answer a text that makes no code with the error's own answer.
  try {
    QRPNG(std::string(5000, 'x'), 512);
    // Without this line a call that throws nothing would let the test pass.
    ADD_FAILURE() << "a text past a QR code's capacity made a code";
  } catch (const base::Error& e) {
    EXPECT_TRUE(e.Is(ErrQRImage));
    EXPECT_EQ(e.kind().status, 500);
    EXPECT_STREQ(e.kind().message, "Không tạo được mã QR");
  }
}

}  // namespace
}  // namespace brimvex::vietqr
