// Provider bodies are read with a parser of our own on top of the JSON reader's events: nesting is
// bounded, and a number with a fraction or exponent keeps the text it was written with (as a
// binary value), so amounts are cut exactly and Casso's signed form repeats numbers as sent.
#include "features/bank/payload.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "base/money.h"
#include "base/text.h"

namespace brimvex::bank {

using nlohmann::json;

// One left-to-right pass with no tree and no recursion, so hostile nesting costs nothing but the
// scan. With max 2, "[[1]]" passes and "[[[" fails at the third bracket. Bracket kinds are not
// paired and unclosed ones are not reported; malformed JSON is left for the parser to refuse.
bool DepthWithin(std::string_view body, int max) {
  int depth = 0;
  bool inString = false, escaped = false;
  for (char c : body) {
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

namespace {

// Builds the tree from the reader's events; numbers with a fraction are kept as their text.
class Builder : public nlohmann::json_sax<json> {
 public:
  json root;
  bool null() override { return put(json(nullptr)); }
  bool boolean(bool v) override { return put(json(v)); }
  bool number_integer(number_integer_t v) override { return put(json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return put(json(v)); }
  // The reader also reports whole numbers too large for 64 bits here, so those keep their digits
  // as well. Binary is free to carry this meaning because JSON text itself never yields a binary
  // value.
  bool number_float(number_float_t, const string_t& s) override {
    return put(json::binary(std::vector<std::uint8_t>(s.begin(), s.end())));
  }
  bool string(string_t& v) override { return put(json(v)); }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(json::object()); }
  bool key(string_t& k) override {
    key_ = k;
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(json::array()); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // Puts a finished value or a just opened container where the reader currently stands and returns
  // its address. The addresses on stack_ stay valid because a parent gains no further element
  // while its child is open: the child is popped before the next sibling is placed.
  json* place(json v) {
    if (stack_.empty()) {
      root = std::move(v);
      return &root;
    }
    json& top = *stack_.back();
    if (top.is_array()) {
      top.push_back(std::move(v));
      return &top.back();
    }
    // The key is used up as the value is placed, before a nested object can overwrite key_. When a
    // key repeats, the later value replaces the earlier one.
    json& slot = top[key_];
    slot = std::move(v);
    return &slot;
  }
  bool put(json v) {
    place(std::move(v));
    return true;
  }
  bool open(json v) {
    // The outermost container counts as level 1: with 32 already open the next one is refused, the
    // same bound DepthWithin applies.
    if (int(stack_.size()) >= kMaxDepth) return false;
    stack_.push_back(place(std::move(v)));
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }
  std::vector<json*> stack_;
  std::string key_;
};

std::optional<json> parseExact(std::string_view body) {
  if (!DepthWithin(body, kMaxDepth)) return std::nullopt;
  Builder b;
  // The last two arguments demand that the whole input is used up and that comments count as
  // errors, so text after the first value makes the body unreadable.
  if (!json::sax_parse(body, &b, json::input_format_t::json, true, false)) return std::nullopt;
  return std::move(b.root);
}

// Only for a value known to be binary; get_binary throws on any other type.
std::string rawText(const json& v) {
  const auto& bin = v.get_binary();
  return std::string(bin.begin(), bin.end());
}

// A field as text whichever way the provider typed it: strings as they are, numbers as written.
// Missing keys, null, booleans and nested values all give "", which lets callers test for empty
// and try another field.
std::string str(const json& rec, const char* key) {
  auto it = rec.find(key);
  if (it == rec.end()) return "";
  if (it->is_string()) return it->get<std::string>();
  return IdText(*it);
}

void escapeTo(std::string& out, const std::string& s) {
  static const char* hex = "0123456789abcdef";
  out += '"';
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = s[i];
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else if (c == 0xE2 && i + 2 < s.size() && (unsigned char)s[i + 1] == 0x80 &&
                   ((unsigned char)s[i + 2] == 0xA8 || (unsigned char)s[i + 2] == 0xA9)) {
          // The UTF-8 bytes E2 80 A8 and E2 80 A9 are U+2028 and U+2029. They are the only
          // non-ASCII characters escaped; the others are copied byte for byte, as is the slash.
          out += (unsigned char)s[i + 2] == 0xA8 ? "\\u2028" : "\\u2029";
          // Skips the two remaining bytes of the character; the loop's own step passes the first.
          i += 2;
        } else {
          out += char(c);
        }
    }
  }
  out += '"';
}

// Depth is bounded by the parse, so the recursion is too.
void canonicalTo(std::string& out, const json& v) {
  switch (v.type()) {
    case json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [k, x] : v.items()) {  // a std::map: keys in byte order
        if (!first) out += ',';
        first = false;
        escapeTo(out, k);
        out += ':';
        canonicalTo(out, x);
      }
      out += '}';
      break;
    }
    case json::value_t::array: {
      out += '[';
      for (size_t i = 0; i < v.size(); ++i) {
        if (i) out += ',';
        canonicalTo(out, v[i]);
      }
      out += ']';
      break;
    }
    case json::value_t::string: escapeTo(out, v.get_ref<const std::string&>()); break;
    // Written without quotes, so 120000.00 comes out as 120000.00 and not as 120000.0.
    case json::value_t::binary: out += rawText(v); break;
    default: out += v.dump();
  }
}

}  // namespace

std::optional<json> ParseProviderBody(std::string_view body) { return parseExact(body); }

int64_t AmountOfText(std::string_view text) {
  std::string_view t = base::TrimASCII(text);
  if (t.empty() || t[0] == '-') return 0;
  if (t[0] == '+') t.remove_prefix(1);
  size_t i = 0;
  int64_t whole = 0;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
    whole = whole * 10 + (t[i] - '0');
    // Tested after every digit, so a long run of digits stops at the one that passes the cap
    // instead of growing further.
    if (whole > base::kMaxAmount) return 0;
  }
  if (i == 0) return 0;
  if (i < t.size()) {
    // A fraction is cut; anything else (an exponent, letters) is not a plain decimal.
    if (t[i] != '.') return 0;
    // The fraction is checked though its value is dropped: a second dot, as in "1.500.000", makes
    // the whole text unreadable and gives 0.
    for (++i; i < t.size(); ++i)
      if (t[i] < '0' || t[i] > '9') return 0;
  }
  return whole;
}

int64_t AmountOf(const json& v) {
  // Has to come before the signed test, which is true for unsigned numbers too. The comparison is
  // made in uint64_t, so a value beyond the signed range gives 0 instead of wrapping to a
  // negative.
  if (v.is_number_unsigned()) {
    auto n = v.get<uint64_t>();
    return n > uint64_t(base::kMaxAmount) ? 0 : int64_t(n);
  }
  if (v.is_number_integer()) {
    auto n = v.get<int64_t>();
    return n < 0 || n > base::kMaxAmount ? 0 : n;
  }
  if (v.is_binary()) {
    std::string raw = rawText(v);
    // Without an exponent the digits are cut as text, with no rounding through a double. With one,
    // such as 1.2e5, strtod gives 120000.
    if (raw.find_first_of("eE") == std::string::npos) return AmountOfText(raw);
    double d = std::strtod(raw.c_str(), nullptr);
    // The range is tested before the cast, since converting a double that does not fit int64_t is
    // undefined.
    return std::isfinite(d) && d >= 0 && d <= double(base::kMaxAmount) ? int64_t(std::trunc(d)) : 0;
  }
  if (v.is_string()) return AmountOfText(v.get_ref<const std::string&>());
  return 0;
}

// The number 123 and the text "123" give the same id, so a transaction is recognised whichever
// form the provider uses.
std::string IdText(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer() || v.is_number_unsigned()) return v.dump();
  if (v.is_binary()) return rawText(v);
  return "";
}

std::optional<BankTxn> CassoTxn(const json& rec, const std::string& source) {
  if (!rec.is_object()) return std::nullopt;
  BankTxn t;
  t.provider = "casso";
  t.source = source;
  if (auto it = rec.find("id"); it != rec.end()) t.txn_id = IdText(*it);
  // Provider and id are the key a transaction is stored under, so a record without an id cannot be
  // told from a repeat and is dropped.
  if (t.txn_id.empty()) return std::nullopt;
  t.reference = str(rec, "reference");
  // Each second name is tried only when the first gave no text, which covers a null field as well
  // as a missing one.
  if (t.reference.empty()) t.reference = str(rec, "tid");
  t.description = str(rec, "description");
  if (auto it = rec.find("amount"); it != rec.end()) t.amount = AmountOf(*it);
  t.txn_at = str(rec, "transactionDateTime");
  if (t.txn_at.empty()) t.txn_at = str(rec, "when");
  t.account = str(rec, "accountNumber");
  if (t.account.empty()) t.account = str(rec, "bank_sub_acc_id");
  return t;
}

std::optional<BankTxn> SepayListTxn(const json& rec) {
  if (!rec.is_object()) return std::nullopt;
  BankTxn t;
  t.provider = "sepay";
  t.source = "poll";
  if (auto it = rec.find("id"); it != rec.end()) t.txn_id = IdText(*it);
  if (t.txn_id.empty()) return std::nullopt;
  if (auto it = rec.find("amount_in"); it != rec.end()) t.amount = AmountOf(*it);
  t.description = str(rec, "transaction_content");
  // The separate code field is added to the memo, so the search for bill codes sees it too; the
  // blank keeps it apart from the last word.
  if (auto it = rec.find("code"); it != rec.end() && it->is_string()) t.description += " " + it->get<std::string>();
  t.account = str(rec, "account_number");
  t.reference = str(rec, "reference_number");
  t.txn_at = str(rec, "transaction_date");
  return t;
}

// Key order comes from the tree's sorted map and number text from the parser, so {"b": 1.50, "a":
// "x"} becomes {"a":"x","b":1.50}. Changing how either is kept changes the text that signatures
// are checked over.
std::optional<std::string> CassoCanonical(std::string_view body) {
  auto v = parseExact(body);
  if (!v) return std::nullopt;
  std::string out;
  canonicalTo(out, *v);
  return out;
}

}  // namespace brimvex::bank
