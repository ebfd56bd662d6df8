#pragma once
// Reading what the providers send: depth bounded before any parse, amounts as decimals cut toward
// zero, Casso records, and the canonical JSON Casso signs.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/bank/bank.h"

namespace brimvex::bank {

// Deepest nesting of arrays and objects a provider body may have.
inline constexpr int kMaxDepth = 32;

// True when no array or object nests deeper than max (strings are skipped); a cheap scan run
// before the body reaches any parser.
bool DepthWithin(std::string_view body, int max);

// The body as a tree, numbers with a fraction or exponent kept as their text (a binary value); none
// when it is not JSON or nests past kMaxDepth.
std::optional<nlohmann::json> ParseProviderBody(std::string_view body);

// Whole đồng of a JSON number or decimal text, cut toward zero ("120000.00" -> 120000); 0 when it
// is not one or lies past any real amount.
int64_t AmountOf(const nlohmann::json& v);
int64_t AmountOfText(std::string_view text);

// The text of an id that is a JSON number or text; "" for anything else.
std::string IdText(const nlohmann::json& v);

// One Casso record as a transaction of the given source; none without an id.
std::optional<BankTxn> CassoTxn(const nlohmann::json& rec, const std::string& source);
// One SePay list record of the poller.
std::optional<BankTxn> SepayListTxn(const nlohmann::json& rec);

// The body rewritten compactly with keys sorted at every level and numbers as written; none when it
// is not JSON or nests past kMaxDepth.
std::optional<std::string> CassoCanonical(std::string_view body);

}  // namespace brimvex::bank
