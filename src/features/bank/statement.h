#pragma once
// Bank statements (CSV or XLSX exported from internet banking) read into transactions: the header
// found among the first rows by column aliases, money-in rows only, totals rows skipped, and a
// digest id per row so the same file imported again changes nothing.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "features/bank/bank.h"

namespace brimvex::bank {

inline constexpr size_t kMaxStatementBytes = 16 * 1024 * 1024;
inline constexpr int kMaxStatementTxns = 20000;
inline constexpr int kHeaderRows = 40;
// A workbook may unpack to this much in all and per part; a statement is a few MiB at most.
inline constexpr uint64_t kStatementUnpack = 64ull << 20;

// A file that cannot be read as a statement; the text is for the owner.
struct StatementError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Whole đồng of an amount cell, rounded half away from zero, negative for "-…" or "(…)"; none when
// no digit is there.
std::optional<int64_t> ParseVND(std::string_view text);
// A heading as compared with the aliases: no accents, lower case, a-z 0-9 and single blanks.
std::string NormHead(std::string_view text);

// The money-in transactions of the file in file order. Throws StatementError.
std::vector<BankTxn> ParseStatement(const std::string& filename, std::string_view bytes);

}  // namespace brimvex::bank
