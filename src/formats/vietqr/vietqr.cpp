/*
 * Builds the text of a VietQR transfer code and the details shown with it. vietQRFor looks up the
 * bank, and Build nests id, length and value fields and closes them with a checksum; both pass the
 * memo through Purpose, so the shown text and the encoded one agree. A value too long for its
 * field throws from the field helper: vietQRFor turns that into an empty payload, while a direct
 * caller of Build gets the exception. The bank list and the accent table are built on first use
 * and only read afterwards.
 */
#include "formats/vietqr/vietqr.h"

#include <cstdio>
#include <stdexcept>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "base/text.h"

namespace brimvex::vietqr {
namespace {

const std::unordered_map<char32_t, char>& foldTable() {
  static const auto table = [] {
    std::unordered_map<char32_t, char> t;
    const std::pair<const char*, char> rows[] = {
        {"àáảãạăằắẳẵặâầấẩẫậ", 'a'}, {"ÀÁẢÃẠĂẰẮẲẴẶÂẦẤẨẪẬ", 'A'},
        {"èéẻẽẹêềếểễệ", 'e'},       {"ÈÉẺẼẸÊỀẾỂỄỆ", 'E'},
        {"ìíỉĩị", 'i'},             {"ÌÍỈĨỊ", 'I'},
        {"òóỏõọôồốổỗộơờớởỡợ", 'o'}, {"ÒÓỎÕỌÔỒỐỔỖỘƠỜỚỞỠỢ", 'O'},
        {"ùúủũụưừứửữự", 'u'},       {"ÙÚỦŨỤƯỪỨỬỮỰ", 'U'},
        {"ỳýỷỹỵ", 'y'},             {"ỲÝỶỸỴ", 'Y'},
        {"đ", 'd'},                 {"Đ", 'D'},
    };
    for (const auto& [letters, base] : rows) {
      std::string_view s(letters);
      // The table is keyed by single code points, so it matches letters in their composed form;
      // separate combining marks are handled in StripAccents.
      for (size_t i = 0; i < s.size();) t[char32_t(base::NextRune(s, i))] = base;
    }
    return t;
  }();
  return table;
}

bool kept(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// Field id, two-digit byte length and value.
std::string field(const char* id, std::string_view value) {
  // The length has two digits, so 99 bytes is the most a field can state; this also keeps the
  // number within len. The value "CF 12" under id "08" gives "0805CF 12".
  if (value.size() > 99) throw std::invalid_argument(std::string("vietqr: field ") + id + " longer than 99 bytes");
  char len[3];
  std::snprintf(len, sizeof len, "%02zu", value.size());
  std::string out(id);
  out += len;
  out += value;
  return out;
}

}  // namespace

void to_json(nlohmann::json& j, const Bank& b) { j = nlohmann::json{{"bin", b.bin}, {"code", b.code}, {"name", b.name}}; }

const std::vector<Bank>& Banks() {
  static const std::vector<Bank> banks = {
      {"970436", "VCB", "Vietcombank"},  {"970415", "VTB", "VietinBank"},
      {"970418", "BIDV", "BIDV"},        {"970405", "AGR", "Agribank"},
      {"970407", "TCB", "Techcombank"},  {"970422", "MB", "MB Bank"},
      {"970416", "ACB", "ACB"},          {"970432", "VPB", "VPBank"},
      {"970423", "TPB", "TPBank"},       {"970403", "STB", "Sacombank"},
      {"970437", "HDB", "HDBank"},       {"970441", "VIB", "VIB"},
      {"970443", "SHB", "SHB"},          {"970426", "MSB", "MSB"},
      {"970448", "OCB", "OCB"},          {"970440", "SEAB", "SeABank"},
      {"970431", "EIB", "Eximbank"},     {"970449", "LPB", "LPBank"},
      {"970428", "NAB", "Nam A Bank"},   {"970409", "BAB", "Bac A Bank"},
      {"970412", "PVCB", "PVcomBank"},   {"970454", "BVB", "BVBank (Bản Việt)"},
  };
  return banks;
}

// Returns a pointer into the static list, valid for the rest of the program because the list is
// not changed; nullptr for an unknown bin.
const Bank* FindBank(std::string_view bin) {
  for (const auto& b : Banks())
    if (b.bin == bin) return &b;
  return nullptr;
}

// Handles both spellings of an accented letter: a composed one is replaced through the table, and
// a decomposed one loses its marks from U+0300 to U+036F, leaving the base letter. Characters in
// neither group are copied unchanged.
std::string StripAccents(std::string_view text) {
  const auto& table = foldTable();
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t at = i;
    int32_t c = base::NextRune(text, i);
    if (c < 0) {  // not UTF-8: keep the byte, the memo drops it anyway
      out += text[at];
    } else if (c >= 0x300 && c <= 0x36f) {
    } else if (auto it = table.find(char32_t(c)); it != table.end()) {
      out += it->second;
    } else {
      out.append(text.substr(at, i - at));
    }
  }
  return out;
}

// Reduces a memo to ASCII letters, digits, hyphens and single blanks, at most 25 characters. "Bàn
// 5 / HĐ#12" becomes "Ban 5 HD 12".
std::string Purpose(std::string_view text) {
  std::string folded = StripAccents(text);
  std::string out;
  bool gap = false;
  for (char c : folded) {
    if (!kept(c)) {
      gap = true;
      continue;
    }
    // The blank is written only once another kept character follows, so a run of dropped
    // characters gives one blank and none at either end.
    if (gap && !out.empty()) out += ' ';
    gap = false;
    out += c;
  }
  // The text is plain ASCII by now, so cutting at a byte cannot split a character. The cut may
  // fall just after a blank, which is then removed.
  if (out.size() > 25) {
    out.resize(25);
    while (!out.empty() && out.back() == ' ') out.pop_back();
  }
  return out;
}

// CRC-16 with polynomial 0x1021, start value 0xFFFF, highest bit first and no final inversion;
// "123456789" gives 0x29B1.
uint16_t CRC16(std::string_view data) {
  uint16_t crc = 0xFFFF;
  for (unsigned char b : data) {
    crc ^= static_cast<uint16_t>(b) << 8;
    for (int k = 0; k < 8; ++k) crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
  }
  return crc;
}

std::string Build(std::string_view bin, std::string_view account, int64_t amount, std::string_view memo) {
  std::string purpose = Purpose(memo);
  std::string p = field("00", "01");
  // "12" marks a code with a fixed amount and "11" one without. It must agree with field 54 below,
  // which is also written only for a positive amount.
  p += field("01", amount > 0 ? "12" : "11");
  // Inner fields are built first, so the outer lengths cover them. With a six-digit bin and a
  // ten-digit account, the inner "01" field holds 24 bytes and field 38 holds 54. Field 38 holds
  // 44 bytes plus the account, so an account over 55 bytes throws.
  p += field("38", field("00", "A000000727") + field("01", field("00", bin) + field("01", account)) +
                       field("02", "QRIBFTTA"));
  p += field("53", "704");
  if (amount > 0) p += field("54", std::to_string(amount));
  p += field("58", "VN");
  if (!purpose.empty()) p += field("62", field("08", purpose));
  // The checksum covers its own id and length, so "6304" must be appended before CRC16 runs.
  p += "6304";
  char crc[5];
  // Four upper-case digits with leading zeros match the stated length of 04: 0xA3F is written as
  // "0A3F".
  std::snprintf(crc, sizeof crc, "%04X", CRC16(p));
  return p + crc;
}

void to_json(nlohmann::json& j, const vietQRInfo& i) {
  j = nlohmann::json{{"bank_code", i.bank_code}, {"bank_name", i.bank_name}, {"account", i.account},
                     {"account_name", i.account_name}, {"amount", i.amount}, {"purpose", i.purpose},
                     {"payload", i.payload}};
}

vietQRInfo vietQRFor(int64_t amount, std::string_view note, const BankAccount& to) {
  vietQRInfo info;
  if (const Bank* b = FindBank(to.bin)) {
    info.bank_code = b->code;
    info.bank_name = b->name;
  } else {
    // An unknown bank is shown by its bin, and a code can still be built for it.
    info.bank_code = info.bank_name = to.bin;
  }
  info.account = to.account;
  info.account_name = to.name;
  info.amount = amount;
  info.purpose = Purpose(note);
  // Without a bin or an account the payload stays empty, while the other details are still filled
  // in.
  if (!to.bin.empty() && !to.account.empty()) {
    try {
      info.payload = Build(to.bin, to.account, amount, note);
    } catch (const std::invalid_argument& e) {
      // An account number too long for the format makes no code rather than a broken one.
      base::Log("vietqr: no code for bank {}: {}", to.bin, e.what());
    }
  }
  return info;
}

}  // namespace brimvex::vietqr
