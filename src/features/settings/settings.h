#pragma once
// Shop-wide settings: the key/value table every feature keeps its keys in, and the shop's core
// configuration read and written as one typed record.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/time.h"
#include "db/store.h"

namespace brimvex::settings {

// The value of one key; "" when the key is missing or the read fails.
std::string setting(db::Store& s, const std::string& key);
std::string setting(db::Conn& c, const std::string& key);
// Inserts the key or replaces its value.
void setSetting(db::Store& s, const std::string& key, const std::string& value);
void setSetting(db::Conn& c, const std::string& key, const std::string& value);
// The value as a base-10 integer; def when missing, empty or not an integer (no trimming).
int64_t settingInt(db::Store& s, const std::string& key, int64_t def);
int64_t settingInt(db::Conn& c, const std::string& key, int64_t def);

// The weight-rounding step of a stored `weight_rounding` value: "" gives 1000; 1, 100, 500 and
// 1000 give themselves; anything else gives 1.
int64_t parseRounding(std::string_view text);
// The rounding step in đồng for weight-priced lines, from the `weight_rounding` key.
int64_t WeightRounding(db::Store& s);

// One element of the `printers` list.
struct Printer {
  std::string name;
  std::string type;     // "network" or "windows"
  std::string address;  // host:port for "network", the spooler's printer name for "windows"
  int width = 0;        // paper width in mm: 58 or 80
  std::string role;     // "receipt", "bar", "kitchen" or "label"
  std::string label;    // label size for role "label" ("40x30", "50x30", "50x40"), else ""
  std::string lang;     // printer language for role "label" ("tspl", "escpos"), else ""
};
void to_json(nlohmann::json& j, const Printer& p);
void from_json(const nlohmann::json& j, Printer& p);
// The printer list as compact JSON with the keys in their fixed order.
std::string PrintersJSON(const std::vector<Printer>& printers);

// The shop's core configuration. After GetSettings every optional field is present; on a save an
// absent optional field leaves its stored value untouched.
struct Settings {
  std::string shop_name;
  std::string shop_address;
  std::string shop_phone;
  std::string receipt_footer;
  std::string bank_bin;  // 6-digit VietQR bank identification number
  std::string bank_account;
  std::string account_name;
  std::vector<Printer> printers;
  std::string service_mode;  // "table" or "counter"
  std::optional<bool> blind_count;
  std::optional<bool> drawer_enabled;
  std::optional<bool> drawer_pin;
  std::optional<bool> shuffle_keypad;
  std::string approval_alerts;  // "off", "instant" or "batch"; "" on a save leaves it untouched
  std::optional<bool> print_logo;
  std::optional<int64_t> weight_rounding;
  std::optional<bool> backup_print;

  // Validates and normalises in place; throws Invalid("<english detail>") at the first failure.
  void Normalize();
  // The printers whose role is exactly `role`, in stored order.
  std::vector<Printer> PrintersFor(const std::string& role) const;
  // Both the BIN and the account number are set.
  bool BankConfigured() const;
  // Same BIN, account number and account name, byte for byte.
  bool SameBank(const Settings& other) const;
  // One-line description of the account, e.g. "VCB · 0123456789 · NGUYEN VAN A".
  std::string BankText(const std::string& label) const;
};
void to_json(nlohmann::json& j, const Settings& s);
void from_json(const nlohmann::json& j, Settings& s);

// Reads the whole table; a damaged `printers` value throws "printers setting: <parse error>".
Settings GetSettings(db::Store& s);
Settings GetSettings(db::Conn& c);
// Normalises, stores and audits the record in one transaction; returns the record read back.
Settings SaveSettings(db::Store& s, int64_t staff, Settings settings);

// The last change of the shop's bank account (settings key `bank_change`).
struct BankChange {
  base::Time at{};
  std::string from;
  std::string to;
  std::string by;  // name of the staff member who changed it
};
void to_json(nlohmann::json& j, const BankChange& c);
void from_json(const nlohmann::json& j, BankChange& c);

// Stores the change and its audit row in one transaction; approver <= 0 means none.
void RecordBankChange(db::Store& s, int64_t staff, int64_t approver, const std::string& from, const std::string& to);
// The stored change; nullopt when missing, unreadable or without a time.
std::optional<BankChange> LastBankChange(db::Store& s);

// The shop's 32-byte relay seed, created on first use; never shown or logged.
std::string RelaySeed(db::Store& s);

}  // namespace brimvex::settings
