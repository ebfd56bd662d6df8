/*
 * Reads and writes the shop's key/value settings table and builds the typed configuration record
 * on top of it. A save passes Normalize, writes its rows and one audit entry in a single
 * transaction, then reads the record back. A read collects the table into a map and fills in
 * defaults for missing keys. The last bank change and the relay seed are single rows of the same
 * table. Functions taking a connection work inside the caller's transaction, while those taking
 * the store open their own.
 */
#include "features/settings/settings.h"

#include <utf8proc.h>

#include <charconv>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>

#include "base/crypto.h"
#include "base/fold.h"
#include "base/json_fields.h"
#include "base/log.h"
#include "base/text.h"
#include "db/audit.h"

namespace brimvex::settings {

namespace {

using nlohmann::json;

// Counted in code points, so accented Vietnamese letters do not use up the limit faster than plain
// ones.
constexpr size_t kMaxText = 200;
constexpr size_t kMaxPrinters = 20;
// Applied after the spaces are removed: "0123 456 789" counts as 10 bytes, not 12.
constexpr size_t kMaxAccountBytes = 19;

// Drops Unicode spaces too, not just the ASCII one. Bytes that do not decode (cp < 0) are kept, so
// the letters-and-digits check in Normalize still sees and refuses them.
std::string RemoveSpaces(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    size_t at = i;
    if (int32_t cp = base::NextRune(s, i); cp < 0 || !base::IsSpaceRune(char32_t(cp))) out.append(s, at, i - at);
  }
  return out;
}

// Works code point by code point so that accented letters are raised as well; bytes that do not
// decode are copied through unchanged.
std::string ToUpper(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    size_t at = i;
    int32_t cp = base::NextRune(s, i);
    if (cp < 0) {
      out.append(s, at, i - at);
      continue;
    }
    // Four bytes is the longest UTF-8 form of one code point.
    utf8proc_uint8_t buf[4];
    auto n = utf8proc_encode_char(utf8proc_toupper(cp), buf);
    out.append(reinterpret_cast<const char*>(buf), size_t(n));
  }
  return out;
}

// Plain ASCII comparisons: they do not depend on the locale and take the negative char values of
// UTF-8 bytes, which std::isdigit must not be given.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlnum(char c) { return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Base-10 integer of the whole text with an optional sign, as the settings store them.
std::optional<int64_t> ParseInt(std::string_view text) {
  // std::from_chars accepts a minus but no plus, so the plus is removed here. "+5" gives 5; "+-5"
  // is refused, as it would otherwise pass as -5.
  if (!text.empty() && text[0] == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text[0] == '-') return std::nullopt;
  }
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 10);
  // The end check refuses trailing text such as "12a" or "12 "; ec catches a number outside
  // int64_t, which is refused rather than clamped.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

// Splits "host:port" the way a dialer would; false when the text is not of that form.
bool SplitsHostPort(const std::string& addr) {
  size_t colon = addr.rfind(':');
  if (colon == std::string::npos) return false;
  // In the bracket form the last colon must directly follow the closing bracket: "[::1]:9100"
  // passes, while in "[::1]" the last colon lies inside the brackets and the port is missing.
  if (!addr.empty() && addr[0] == '[') {
    size_t close = addr.find(']');
    if (close == std::string::npos || close + 1 != colon) return false;
    return addr.find('[', 1) == std::string::npos && addr.find(']', close + 1) == std::string::npos;
  }
  std::string host = addr.substr(0, colon);
  // A colon left in the host means a bare IPv6 literal: "fe80::1" leaves "fe80:" before its last
  // colon, so it is not taken for host "fe80:" with port 1.
  return host.find_first_of(":[]") == std::string::npos;
}

std::string WithDefaultPort(const std::string& addr) {
  if (SplitsHostPort(addr)) return addr;
  if (addr.find(':') == std::string::npos) return addr + ":9100";
  // An IPv6 literal; one already in brackets only lacks its port.
  if (addr.size() >= 2 && addr.front() == '[' && addr.back() == ']') return addr + ":9100";
  return "[" + addr + "]:9100";
}

bool OneOf(const std::string& v, std::initializer_list<const char*> allowed) {
  for (const char* a : allowed)
    if (v == a) return true;
  return false;
}

// Changes the printer in place and throws at the first rule it breaks. The role itself is checked
// near the end, so an unknown role first takes the non-label branch and loses its label fields.
void NormalizePrinter(Printer& p) {
  p.name = base::CleanLine(p.name);
  p.address = std::string(base::TrimSpace(p.address));
  if (p.name.empty() || p.address.empty()) throw base::Invalid("printer name and address required");
  if (!OneOf(p.type, {"network", "windows"})) throw base::Invalid("printer type must be network or windows");
  if (p.role == "label") {
    // Empty label fields get defaults before the check, so only a value that was really given can
    // be refused.
    if (p.label.empty()) p.label = "40x30";
    if (!OneOf(p.label, {"40x30", "50x30", "50x40"})) throw base::Invalid("label size must be 40x30, 50x30 or 50x40");
    if (p.lang.empty()) p.lang = "tspl";
    if (!OneOf(p.lang, {"tspl", "escpos"})) throw base::Invalid("label language must be tspl or escpos");
    // A label printer never fails the width check below: a width of 0 or 40 becomes 58, while
    // other roles must state 58 or 80 themselves.
    if (p.width != 58 && p.width != 80) p.width = 58;
  } else {
    // Keeps the rule that only label printers carry a label size and language; values left from an
    // earlier role are dropped.
    p.label.clear();
    p.lang.clear();
  }
  if (p.width != 58 && p.width != 80) throw base::Invalid("printer width must be 58 or 80");
  if (!OneOf(p.role, {"receipt", "bar", "kitchen", "label"}))
    throw base::Invalid("printer role must be receipt, bar, kitchen or label");
  // A Windows printer's address is a spooler name, not a host, so it must not get a port.
  if (p.type == "network") p.address = WithDefaultPort(p.address);
}

// Exactly these two texts are read back correctly by both kinds of flag in FromMap, whichever
// default the key has.
const char* Flag(bool v) { return v ? "1" : "0"; }

std::optional<std::string> Lookup(const std::map<std::string, std::string>& m, const char* key) {
  auto it = m.find(key);
  if (it == m.end()) return std::nullopt;
  return it->second;
}

// Builds the record from the raw rows without running Normalize, so stored text comes back as it
// is. Keys that are not part of the record are ignored, and a missing key reads like an empty one.
Settings FromMap(const std::map<std::string, std::string>& m) {
  auto text = [&](const char* key) { return Lookup(m, key).value_or(""); };
  // Keys that default to on count everything but "0" as on; keys that default to off need "1".
  auto onUnlessZero = [&](const char* key) { return text(key) != "0"; };
  // A missing key gives "", which is not "0" and not "1": it turns on the flags read by
  // onUnlessZero and leaves off those read here.
  auto onOnlyOne = [&](const char* key) { return text(key) == "1"; };

  Settings s;
  s.shop_name = text("shop_name");
  s.shop_address = text("shop_address");
  s.shop_phone = text("shop_phone");
  s.receipt_footer = text("receipt_footer");
  s.bank_bin = text("bank_bin");
  s.bank_account = text("bank_account");
  s.account_name = text("account_name");
  // Anything but "counter", a missing key included, reads as "table", so a read always gives one
  // of the two modes.
  s.service_mode = text("service_mode") == "counter" ? "counter" : "table";
  s.blind_count = onUnlessZero("blind_count");
  s.drawer_enabled = onUnlessZero("drawer_enabled");
  s.drawer_pin = onOnlyOne("drawer_pin");
  s.shuffle_keypad = onOnlyOne("shuffle_keypad");
  s.approval_alerts = text("approval_alerts");
  if (s.approval_alerts.empty()) s.approval_alerts = "off";
  s.print_logo = onUnlessZero("print_logo");
  s.weight_rounding = parseRounding(text("weight_rounding"));
  s.backup_print = onUnlessZero("backup_print");

  std::string printers = text("printers");
  // An empty value means no printers. It must not reach the parser, which throws on empty text.
  if (!printers.empty()) {
    try {
      s.printers = json::parse(printers).get<std::vector<Printer>>();
    } catch (const std::exception& e) {
      throw std::runtime_error(std::string("printers setting: ") + e.what());
    }
  }
  return s;
}

// Like get<T>, but an integer field takes only a JSON integer that fits it: a fraction is refused
// instead of truncated, a boolean instead of read as 1.
template <typename T>
T Get(const json& v, const char* key) {
  // bool is an integral type in C++ as well, so it is excluded here and goes through the plain
  // get, which takes only JSON true or false.
  if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
    return T(base::IntValue(v, key, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
  } else {
    return v.template get<T>();
  }
}

// A missing key and an explicit null both leave the field absent, which SaveSettings takes as
// "keep the stored value".
template <typename T>
void ReadOpt(const json& j, const char* key, std::optional<T>& out) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) {
    out.reset();
    return;
  }
  out = Get<T>(*it, key);
}

// Unlike ReadOpt, a missing key or null gives the type's empty value, and that value is real data:
// a record parsed without "printers" holds an empty list, and saving it replaces the stored one.
template <typename T>
void ReadField(const json& j, const char* key, T& out) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) {
    out = T{};
    return;
  }
  out = Get<T>(*it, key);
}

}  // namespace

// --- key/value accessors ---------------------------------------------------------------------

std::string setting(db::Conn& c, const std::string& key) {
  // Only database errors become "" here, logged under the key's name. Callers cannot tell a failed
  // read from a missing key, so settingInt answers with its default in both cases.
  try {
    return c.QueryText("SELECT value FROM settings WHERE key=?", key).value_or("");
  } catch (const db::DbError& e) {
    base::Log("settings: read {}: {}", key, e.what());
    return "";
  }
}

std::string setting(db::Store& s, const std::string& key) {
  return s.Read([&](db::Reader& r) { return setting(r, key); });
}

// Writes through the caller's connection; pass the open transaction when several rows must be
// stored together or not at all.
void setSetting(db::Conn& c, const std::string& key, const std::string& value) {
  c.Exec("INSERT INTO settings(key, value) VALUES(?,?) ON CONFLICT(key) DO UPDATE SET value=excluded.value", key,
         value);
}

// Opens a write transaction for this one key.
void setSetting(db::Store& s, const std::string& key, const std::string& value) {
  s.Write([&](db::Tx& tx) { setSetting(tx, key, value); });
}

int64_t settingInt(db::Conn& c, const std::string& key, int64_t def) {
  return ParseInt(setting(c, key)).value_or(def);
}

int64_t settingInt(db::Store& s, const std::string& key, int64_t def) {
  return ParseInt(setting(s, key)).value_or(def);
}

int64_t parseRounding(std::string_view text) {
  // Empty must be tested first: ParseInt refuses it like any bad text, and the step would then be
  // 1 instead of the default 1000. "250" is a valid number but no allowed step, so it gives 1.
  if (text.empty()) return 1000;
  auto v = ParseInt(text);
  if (v && (*v == 1 || *v == 100 || *v == 500 || *v == 1000)) return *v;
  return 1;
}

int64_t WeightRounding(db::Store& s) { return parseRounding(setting(s, "weight_rounding")); }

// --- Printer ---------------------------------------------------------------------------------

void to_json(json& j, const Printer& p) {
  j = json{{"name", p.name}, {"type", p.type}, {"address", p.address}, {"width", p.width}, {"role", p.role}};
  // Left out when empty, as for all printers other than label ones; from_json reads the missing
  // key back as "".
  if (!p.label.empty()) j["label"] = p.label;
  if (!p.lang.empty()) j["lang"] = p.lang;
}

void from_json(const json& j, Printer& p) {
  ReadField(j, "name", p.name);
  ReadField(j, "type", p.type);
  ReadField(j, "address", p.address);
  ReadField(j, "width", p.width);
  ReadField(j, "role", p.role);
  ReadField(j, "label", p.label);
  ReadField(j, "lang", p.lang);
}

// Uses ordered_json because plain json sorts its keys by name. The field list repeats the one in
// to_json, so a new printer field has to be added to both and to from_json.
std::string PrintersJSON(const std::vector<Printer>& printers) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const Printer& p : printers) {
    nlohmann::ordered_json o{{"name", p.name}, {"type", p.type}, {"address", p.address}, {"width", p.width},
                             {"role", p.role}};
    if (!p.label.empty()) o["label"] = p.label;
    if (!p.lang.empty()) o["lang"] = p.lang;
    list.push_back(std::move(o));
  }
  // Without the replace handler, dump throws on invalid UTF-8; with it, the bad bytes become the
  // replacement character and the list can still be saved.
  return list.dump(-1, ' ', false, json::error_handler_t::replace);
}

// --- Settings --------------------------------------------------------------------------------

void to_json(json& j, const Settings& s) {
  j = json{{"shop_name", s.shop_name},
           {"shop_address", s.shop_address},
           {"shop_phone", s.shop_phone},
           {"receipt_footer", s.receipt_footer},
           {"bank_bin", s.bank_bin},
           {"bank_account", s.bank_account},
           {"account_name", s.account_name},
           {"printers", s.printers},
           {"service_mode", s.service_mode}};
  // Absent fields are left out rather than written as null. The lambda relies on has-value, not on
  // the value, so a flag set to false is still written.
  auto opt = [&](const char* key, const auto& v) {
    if (v) j[key] = *v;
  };
  opt("blind_count", s.blind_count);
  opt("drawer_enabled", s.drawer_enabled);
  opt("drawer_pin", s.drawer_pin);
  opt("shuffle_keypad", s.shuffle_keypad);
  if (!s.approval_alerts.empty()) j["approval_alerts"] = s.approval_alerts;
  opt("print_logo", s.print_logo);
  opt("weight_rounding", s.weight_rounding);
  opt("backup_print", s.backup_print);
}

void from_json(const json& j, Settings& s) {
  ReadField(j, "shop_name", s.shop_name);
  ReadField(j, "shop_address", s.shop_address);
  ReadField(j, "shop_phone", s.shop_phone);
  ReadField(j, "receipt_footer", s.receipt_footer);
  ReadField(j, "bank_bin", s.bank_bin);
  ReadField(j, "bank_account", s.bank_account);
  ReadField(j, "account_name", s.account_name);
  ReadField(j, "printers", s.printers);
  ReadField(j, "service_mode", s.service_mode);
  ReadOpt(j, "blind_count", s.blind_count);
  ReadOpt(j, "drawer_enabled", s.drawer_enabled);
  ReadOpt(j, "drawer_pin", s.drawer_pin);
  ReadOpt(j, "shuffle_keypad", s.shuffle_keypad);
  ReadField(j, "approval_alerts", s.approval_alerts);
  ReadOpt(j, "print_logo", s.print_logo);
  ReadOpt(j, "weight_rounding", s.weight_rounding);
  ReadOpt(j, "backup_print", s.backup_print);
}

// Cleans first and checks afterwards, so limits apply to the text that would be stored. When it
// throws, the fields handled before the failure stay changed; SaveSettings works on its own copy.
void Settings::Normalize() {
  for (std::string* field :
       {&shop_name, &shop_address, &shop_phone, &receipt_footer, &bank_bin, &bank_account, &account_name}) {
    *field = field == &receipt_footer ? base::CleanNote(*field) : base::CleanLine(*field);
    if (base::RuneCount(*field) > kMaxText) throw base::Invalid("text too long");
  }
  // Checked after the cleaning, so a name made only of spaces should count as missing.
  if (shop_name.empty()) throw base::Invalid("shop name required");
  bank_account = RemoveSpaces(bank_account);
  account_name = ToUpper(account_name);
  if (!bank_bin.empty()) {
    // The length test alone would let "12a456" through and the digit test alone "1234"; an empty
    // BIN skips both, since the shop may have no account.
    bool digits = bank_bin.size() == 6;
    for (char c : bank_bin) digits = digits && IsDigit(c);
    if (!digits) throw base::Invalid("bank BIN must be 6 digits");
  }
  if (bank_account.size() > kMaxAccountBytes) throw base::Invalid("bank account too long");
  for (char c : bank_account)
    if (!IsAlnum(c)) throw base::Invalid("bank account: letters and digits only");
  // True when exactly one of the two is empty: a BIN without an account is refused, as is an
  // account without a BIN.
  if (bank_bin.empty() != bank_account.empty()) throw base::Invalid("choose both bank and account (or neither)");
  if (!approval_alerts.empty() && !OneOf(approval_alerts, {"off", "instant", "batch"}))
    throw base::Invalid("approval_alerts must be off, instant or batch");
  if (weight_rounding && *weight_rounding != 1 && *weight_rounding != 100 && *weight_rounding != 500 &&
      *weight_rounding != 1000)
    throw base::Invalid("weight rounding must be 1, 100, 500 or 1000");
  // Only an empty mode gets the default; a misspelled one is refused, although FromMap would read
  // it as "table".
  if (service_mode.empty()) service_mode = "table";
  if (!OneOf(service_mode, {"table", "counter"})) throw base::Invalid("service mode must be table or counter");
  if (printers.size() > kMaxPrinters) throw base::Invalid("too many printers");
  for (Printer& p : printers) NormalizePrinter(p);
}

// Returns copies, so changing them does not touch the record; an unknown role gives an empty list.
std::vector<Printer> Settings::PrintersFor(const std::string& role) const {
  std::vector<Printer> out;
  for (const Printer& p : printers)
    if (p.role == role) out.push_back(p);
  return out;
}

bool Settings::BankConfigured() const { return !bank_bin.empty() && !bank_account.empty(); }

bool Settings::SameBank(const Settings& o) const {
  return bank_bin == o.bank_bin && bank_account == o.bank_account && account_name == o.account_name;
}

// An empty label falls back to the BIN: with BIN 123456, account 0123456789 and no account name
// the text is "BIN 123456 · 0123456789".
std::string Settings::BankText(const std::string& label) const {
  if (!BankConfigured()) return "(chưa cài)";
  std::string text = label.empty() ? "BIN " + bank_bin : label;
  text += " · " + bank_account;
  if (!account_name.empty()) text += " · " + account_name;
  return text;
}

Settings GetSettings(db::Conn& c) {
  // One query fetches every row, so all fields come from the same read. Unlike setting(), nothing
  // here catches a database error.
  std::map<std::string, std::string> m;
  db::Stmt q = c.Query("SELECT key, value FROM settings");
  while (q.Next()) m[q.Text(0)] = q.Text(1);
  return FromMap(m);
}

Settings GetSettings(db::Store& s) {
  return s.Read([](db::Reader& r) { return GetSettings(r); });
}

// Takes the record by value, so normalising does not change the caller's copy. Invalid input
// throws before any row is written.
Settings SaveSettings(db::Store& s, int64_t staff, Settings in) {
  in.Normalize();
  std::vector<std::pair<const char*, std::string>> pairs = {
      {"shop_name", in.shop_name},           {"shop_address", in.shop_address},
      {"shop_phone", in.shop_phone},         {"receipt_footer", in.receipt_footer},
      {"bank_bin", in.bank_bin},             {"bank_account", in.bank_account},
      {"account_name", in.account_name},     {"printers", PrintersJSON(in.printers)},
      {"service_mode", in.service_mode},
  };
  // Only present flags get a row to write, which is how an absent one keeps its stored value;
  // false is present and is written as "0".
  auto flag = [&](const char* key, const std::optional<bool>& v) {
    if (v) pairs.emplace_back(key, Flag(*v));
  };
  flag("blind_count", in.blind_count);
  flag("drawer_enabled", in.drawer_enabled);
  flag("drawer_pin", in.drawer_pin);
  flag("shuffle_keypad", in.shuffle_keypad);
  flag("print_logo", in.print_logo);
  flag("backup_print", in.backup_print);
  if (in.weight_rounding) pairs.emplace_back("weight_rounding", std::to_string(*in.weight_rounding));
  if (!in.approval_alerts.empty()) pairs.emplace_back("approval_alerts", in.approval_alerts);

  // An absent flag appears as null in the audit detail, which sets "not part of this save" apart
  // from false. For the printers only their number is recorded.
  auto optJSON = [](const std::optional<bool>& v) { return v ? json(*v) : json(nullptr); };
  json detail{{"bank_bin", in.bank_bin},
              {"bank_account", in.bank_account},
              {"printers", in.printers.size()},
              {"service_mode", in.service_mode},
              {"blind_count", optJSON(in.blind_count)},
              {"drawer_enabled", optJSON(in.drawer_enabled)},
              {"drawer_pin", optJSON(in.drawer_pin)}};

  // The rows and the audit entry share the transaction, so no change is stored without its entry.
  s.Write([&](db::Tx& tx) {
    for (const auto& [key, value] : pairs) setSetting(tx, key, value);
    db::auditTx(tx, staff, std::nullopt, "settings", 0, detail);
  });
  // Read again rather than returning the input, so optional fields the caller left out carry their
  // stored or default values.
  return GetSettings(s);
}

// --- bank change -----------------------------------------------------------------------------

void to_json(json& j, const BankChange& c) {
  j = json{{"at", base::ts(c.at)}, {"from", c.from}, {"to", c.to}, {"by", c.by}};
}

void from_json(const json& j, BankChange& c) {
  std::string at;
  ReadField(j, "at", at);
  // A time that does not parse becomes the zero time instead of an error; LastBankChange takes
  // that as its sign for "no usable change".
  c.at = base::ParseRFC3339(at).value_or(base::Time{});
  ReadField(j, "from", c.from);
  ReadField(j, "to", c.to);
  ReadField(j, "by", c.by);
}

void RecordBankChange(db::Store& s, int64_t staff, int64_t approver, const std::string& from, const std::string& to) {
  s.Write([&](db::Tx& tx) {
    // The name is copied into the record at the time of the change, so a later rename does not
    // alter it; an unknown staff id gives "".
    std::string name = tx.QueryText("SELECT name FROM staff WHERE id=?", staff).value_or("");
    BankChange change{tx.store.now(), from, to, name};
    // One key holds one change, so each call replaces the last; the audit rows keep the earlier
    // ones.
    setSetting(tx, "bank_change", json(change).dump(-1, ' ', false, json::error_handler_t::replace));
    db::auditTx(tx, staff, approver > 0 ? std::optional(approver) : std::nullopt, "bank_change", 0,
            json{{"from", from}, {"to", to}});
  });
}

std::optional<BankChange> LastBankChange(db::Store& s) {
  std::optional<std::string> text;
  // The read and the parse fail separately so that the log tells a database error from damaged
  // JSON. Either way the caller just gets no change.
  try {
    text = s.Read([](db::Reader& r) { return r.QueryText("SELECT value FROM settings WHERE key='bank_change'"); });
  } catch (const db::DbError& e) {
    base::Log("settings: read bank_change: {}", e.what());
    return std::nullopt;
  }
  if (!text) return std::nullopt;
  try {
    auto change = json::parse(*text).get<BankChange>();
    if (change.at == base::Time{}) return std::nullopt;
    return change;
  } catch (const std::exception& e) {
    base::Log("settings: bank_change unreadable: {}", e.what());
    return std::nullopt;
  }
}

// --- relay seed ------------------------------------------------------------------------------

std::string RelaySeed(db::Store& s) {
  // Read and create in one transaction so two first callers cannot store different seeds.
  return s.Write([](db::Tx& tx) {
    // 32 bytes are stored as 64 hex digits. Text of another length or with other characters does
    // not count as a seed, so a new one is created and stored in its place.
    std::string stored = setting(tx, "relay_seed");
    if (auto raw = stored.size() == 64 ? base::Unhex(stored) : std::nullopt; raw && raw->size() == 32) return *raw;
    std::string seed = base::RandomBytes(32);
    setSetting(tx, "relay_seed", base::Hex(seed));
    return seed;
  });
}

}  // namespace brimvex::settings
