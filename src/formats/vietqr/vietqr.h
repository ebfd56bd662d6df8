#pragma once
// VietQR bank-transfer codes: the EMVCo payload banking apps read, the transfer memo, the bank
// table, and QR images as PNG bytes. Everything is made locally, without the internet.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/errors.h"

namespace brimvex::vietqr {

// A text that cannot become a QR image (too long for a code, or for the image size).
inline constexpr base::ErrorKind ErrQRImage{"qr image cannot be made", 500, "internal", "Không tạo được mã QR"};

// One row of the built-in bank table (NAPAS BIN, short code, display name).
struct Bank {
  std::string bin;
  std::string code;
  std::string name;
};
void to_json(nlohmann::json& j, const Bank& b);

// The 22 banks in their fixed order.
const std::vector<Bank>& Banks();
// The table row of a BIN; nullptr when the BIN is not in the table (it is still a valid BIN).
const Bank* FindBank(std::string_view bin);

// Vietnamese letters folded to their plain Latin base (đ -> d, Ồ -> O); combining marks
// U+0300..U+036F dropped; every other character kept as it is.
std::string StripAccents(std::string_view text);
// The transfer memo: folded, only runs of [A-Za-z0-9-] kept, one blank between runs, at most 25
// characters with no trailing blank.
std::string Purpose(std::string_view text);

// CRC-16/CCITT-FALSE (poly 0x1021, init 0xFFFF, no reflection, no final XOR).
uint16_t CRC16(std::string_view data);
// The payload text of a transfer to the account; the memo goes through Purpose. An amount below 1
// leaves the amount out. Throws std::invalid_argument when a field would exceed 99 bytes.
std::string Build(std::string_view bin, std::string_view account, int64_t amount, std::string_view memo);

// The VietQR data of one payment.
struct vietQRInfo {
  std::string bank_code;
  std::string bank_name;
  std::string account;
  std::string account_name;
  int64_t amount = 0;
  std::string purpose;
  std::string payload;  // empty when the settings cannot make a code
};
void to_json(nlohmann::json& j, const vietQRInfo& i);

// The account a transfer goes to.
struct BankAccount {
  std::string bin;      // NAPAS BIN of the bank
  std::string account;  // account number
  std::string name;     // the holder's name, shown under the code
};

// The code for paying amount đồng to the account with the note as memo. Without both a BIN and an
// account number (or with fields too long for the format) the payload stays empty.
vietQRInfo vietQRFor(int64_t amount, std::string_view note, const BankAccount& to);

// The text as a QR code (error correction M) in a square grey-scale PNG of size x size pixels,
// with a white quiet zone. Throws base::Error of ErrQRImage when the text cannot be encoded or does
// not fit the size, std::invalid_argument for a size outside 21..4096.
std::string QRPNG(std::string_view text, int size);

// The text's QR code (error correction M) as rows of modules, 1 for dark, without a quiet zone;
// throws base::Error of ErrQRImage when it cannot be encoded.
struct QRMatrix {
  int width = 0;  // modules per side
  std::vector<uint8_t> dark;
};
QRMatrix QRModules(std::string_view text);
// 8-bit grey pixels (rows without padding) as PNG bytes; throws ErrQRImage when encoding fails.
std::string GreyPNG(int width, int height, const std::vector<uint8_t>& pixels);

}  // namespace brimvex::vietqr
