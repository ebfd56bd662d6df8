/*
 * Checks the settings record from the stored rows up to the texts shown to the user. Rows in a
 * key/value table are read into a Settings record with defaults for what is missing. A save runs
 * the record through Normalize, writes it and adds an audit row, and a refusal leaves the table as
 * it was. The remaining tests cover the JSON form, the bank helpers, the record of the last bank
 * change, the relay seed and the messages for refusal details. Tests that touch the database open
 * a TestStore of their own, so no rows pass between them.
 */
#include "features/settings/settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "features/settings/messages.h"
#include "testkit/clock.h"
#include "testkit/testkit.h"

namespace brimvex::settings {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Returns -1 when the query gives no value, so an empty result can't pass for a count of 0.
int64_t Count(db::Store& s, const std::string& sql) {
  return s.Read([&](db::Reader& r) { return r.QueryInt(sql).value_or(-1); });
}

// A member straight in the table (the settings tests need only the name and the id).
int64_t AddMember(db::Store& s, const std::string& name, const std::string& role) {
  // The id is read in the same transaction as the insert, so it belongs to this row. The hash 'x'
  // only fills the column, as no test here signs in.
  return s.Write([&](db::Tx& tx) {
    tx.Exec("INSERT INTO staff(name, role, pin_hash) VALUES(?,?,'x')", name, role);
    return tx.LastInsertId();
  });
}

// A record that passes validation.
Settings Valid() {
  // The shop name is the one field that has to be filled. The rest keeps its default, which lets a
  // test break a single rule and know where the refusal came from.
  Settings s;
  s.shop_name = "Quán Mây";
  return s;
}

// The two empty strings at the end are the label size and label language. Normalize fills them for
// a label printer and clears them for a bar printer.
Printer Net(const std::string& address, const std::string& role = "receipt", int width = 80) {
  return Printer{"Quầy", "network", address, width, role, "", ""};
}

// Gives the refusal detail, or "" when Normalize accepts the record. The record is taken by value,
// so the caller's copy stays as it was. On the way it checks that the error is ErrInvalid and that
// its text is the detail behind a fixed prefix.
std::string DetailOf(Settings s) {
  try {
    s.Normalize();
  } catch (const base::Error& e) {
    EXPECT_TRUE(e.Is(base::ErrInvalid));
    EXPECT_EQ(std::string(e.what()), "invalid input: " + e.Detail());
    return e.Detail();
  }
  return "";
}

TEST(SettingsTest, EmptyTableReadsDefaults) {
  testkit::TestStore ts;
  // A new store already holds seeded settings, as the next test shows. They are deleted so that
  // the values below can only be the built-in defaults.
  ts->Write([](db::Tx& r) { r.Exec("DELETE FROM settings"); });
  Settings s = GetSettings(*ts);
  EXPECT_EQ(s.shop_name, "");
  EXPECT_TRUE(s.printers.empty());
  EXPECT_EQ(s.service_mode, "table");
  // Four switches are on without a row and two are off. The side a switch starts on also decides
  // how it treats text it can't read, see BooleansOnlyZeroTurnsOffAndOnlyOneTurnsOn.
  EXPECT_EQ(s.blind_count, true);
  EXPECT_EQ(s.drawer_enabled, true);
  EXPECT_EQ(s.print_logo, true);
  EXPECT_EQ(s.backup_print, true);
  EXPECT_EQ(s.drawer_pin, false);
  EXPECT_EQ(s.shuffle_keypad, false);
  EXPECT_EQ(s.approval_alerts, "off");
  EXPECT_EQ(s.weight_rounding, 1000);
  EXPECT_EQ(WeightRounding(*ts), 1000);
}

TEST(SettingsTest, FreshDatabaseReadsTheSeeds) {
  testkit::TestStore ts;
  Settings s = GetSettings(*ts);
  EXPECT_EQ(s.shop_name, "Quán của tôi");
  EXPECT_EQ(s.receipt_footer, "Cảm ơn quý khách, hẹn gặp lại!");
  EXPECT_EQ(s.drawer_pin, false);
  EXPECT_EQ(s.blind_count, true);
  EXPECT_EQ(s.weight_rounding, 1000);
}

// A switch that defaults to on goes off for the exact text "0" and nothing else tried here, so
// "false" and "no" leave it on. A switch that defaults to off needs the exact text "1", so "true"
// and "yes" leave it off. Unreadable text therefore falls back to the default.
TEST(SettingsTest, BooleansOnlyZeroTurnsOffAndOnlyOneTurnsOn) {
  testkit::TestStore ts;
  struct Case {
    const char* key;
    const char* stored;
    bool want;
  } cases[] = {
      {"blind_count", "0", false},     {"blind_count", "false", true}, {"blind_count", "", true},
      {"drawer_enabled", "0", false},  {"print_logo", "no", true},     {"backup_print", "0", false},
      {"drawer_pin", "1", true},       {"drawer_pin", "true", false},  {"drawer_pin", "", false},
      {"shuffle_keypad", "1", true},   {"shuffle_keypad", "yes", false},
  };
  for (const Case& c : cases) {
    // Rows of earlier cases stay in the table. That does no harm, because a case rewrites its own
    // key and then looks at that one field.
    setSetting(*ts, c.key, c.stored);
    Settings s = GetSettings(*ts);
    // A key that is not named in this chain ends at shuffle_keypad. A case for a new key needs its
    // own branch, or it compares the wrong field.
    std::optional<bool> got = std::string(c.key) == "blind_count"      ? s.blind_count
                              : std::string(c.key) == "drawer_enabled" ? s.drawer_enabled
                              : std::string(c.key) == "print_logo"     ? s.print_logo
                              : std::string(c.key) == "backup_print"   ? s.backup_print
                              : std::string(c.key) == "drawer_pin"     ? s.drawer_pin
                                                                       : s.shuffle_keypad;
    EXPECT_EQ(got, c.want) << c.key << "=" << c.stored;
  }
  // The mode is matched with its case, so "Counter" is not recognised and reads as the default
  // "table".
  setSetting(*ts, "service_mode", "Counter");
  EXPECT_EQ(GetSettings(*ts).service_mode, "table");
  setSetting(*ts, "service_mode", "counter");
  EXPECT_EQ(GetSettings(*ts).service_mode, "counter");
}

TEST(SettingsTest, KeyValueAccessors) {
  testkit::TestStore ts;
  EXPECT_EQ(setting(*ts, "no_such_key"), "");
  setSetting(*ts, "k", "a");
  // A second write to the same key replaces the value; it neither fails nor adds a row that hides
  // the new one.
  setSetting(*ts, "k", "b");
  EXPECT_EQ(setting(*ts, "k"), "b");

  // The whole text must be a number with at most one sign. "+5" gives 5, while " 42", "42 " and
  // "4x" give the fallback 7. The twenty-digit number doesn't fit in 64 bits and also gives 7
  // rather than a clamped value, whereas INT64_MAX itself still passes.
  struct Case {
    std::optional<std::string> stored;
    int64_t want;
  } cases[] = {
      {std::nullopt, 7}, {"", 7}, {"42", 42}, {"-3", -3}, {"+5", 5}, {" 42", 7}, {"42 ", 7},
      {"4x", 7}, {"+-5", 7}, {"99999999999999999999", 7}, {"9223372036854775807", INT64_MAX},
  };
  for (const Case& c : cases) {
    // Removing the row keeps the missing-row case independent of its place in the list.
    ts->Write([](db::Tx& r) { r.Exec("DELETE FROM settings WHERE key='n'"); });
    if (c.stored) setSetting(*ts, "n", *c.stored);
    EXPECT_EQ(settingInt(*ts, "n", 7), c.want) << c.stored.value_or("(missing)");
    // The overload that takes a reader has to agree with the one that takes the store.
    EXPECT_EQ(ts->Read([](db::Reader& r) { return settingInt(r, "n", 7); }), c.want);
  }
}

TEST(SettingsTest, ParseRounding) {
  // Empty text means nothing was set and gives 1000. Other text outside 1, 100, 500 and 1000 gives
  // 1, so "50" and "2000" are not moved to the nearest step. Spaces are not trimmed either: " 100"
  // gives 1.
  struct Case {
    const char* text;
    int64_t want;
  } cases[] = {{"", 1000}, {"1", 1}, {"100", 100}, {"500", 500}, {"1000", 1000}, {"0", 1},
               {"50", 1},  {"abc", 1}, {"-100", 1}, {" 100", 1}, {"2000", 1}};
  for (const Case& c : cases) EXPECT_EQ(parseRounding(c.text), c.want) << "'" << c.text << "'";
}

// The first failing check decides the detail, so the order of the checks matters: a printer with
// both width 0 and role "fax" is refused for its width. Width 0 is refused for a receipt printer
// but accepted for a label printer, which gets a default. The cases on the form of the BIN or
// account fill both fields, as one without the other has a refusal of its own.
TEST(SettingsTest, NormalizeRefusesWithEnglishDetails) {
  // The letter takes several bytes in UTF-8, so 200 of them are far more than 200 bytes. That the
  // record passes shows the limit counts letters.
  std::string vn200, vn201;
  for (int i = 0; i < 200; ++i) vn200 += "ệ";
  vn201 = vn200 + "ệ";
  struct Case {
    const char* name;
    std::function<void(Settings&)> change;
    std::string detail;  // "" means accepted
  } cases[] = {
      {"200 marked letters", [&](Settings& s) { s.shop_name = vn200; }, ""},
      {"201 marked letters", [&](Settings& s) { s.shop_name = vn201; }, "text too long"},
      {"long footer", [&](Settings& s) { s.receipt_footer = std::string(201, 'x'); }, "text too long"},
      {"blank shop name", [](Settings& s) { s.shop_name = " \t "; }, "shop name required"},
      {"short BIN", [](Settings& s) { s.bank_bin = "97042"; s.bank_account = "1"; }, "bank BIN must be 6 digits"},
      {"BIN letter", [](Settings& s) { s.bank_bin = "97042a"; s.bank_account = "1"; }, "bank BIN must be 6 digits"},
      {"account 20", [](Settings& s) { s.bank_bin = "970436"; s.bank_account = std::string(20, '1'); },
       "bank account too long"},
      {"account 19", [](Settings& s) { s.bank_bin = "970436"; s.bank_account = std::string(19, '1'); }, ""},
      {"account dash", [](Settings& s) { s.bank_bin = "970436"; s.bank_account = "0123-456"; },
       "bank account: letters and digits only"},
      {"BIN alone", [](Settings& s) { s.bank_bin = "970436"; }, "choose both bank and account (or neither)"},
      {"account alone", [](Settings& s) { s.bank_account = "0123"; }, "choose both bank and account (or neither)"},
      {"alerts", [](Settings& s) { s.approval_alerts = "sometimes"; }, "approval_alerts must be off, instant or batch"},
      {"alerts batch", [](Settings& s) { s.approval_alerts = "batch"; }, ""},
      {"rounding 50", [](Settings& s) { s.weight_rounding = 50; }, "weight rounding must be 1, 100, 500 or 1000"},
      {"rounding 500", [](Settings& s) { s.weight_rounding = 500; }, ""},
      {"mode bar", [](Settings& s) { s.service_mode = "bar"; }, "service mode must be table or counter"},
      {"21 printers", [](Settings& s) { s.printers.assign(21, Net("10.0.0.5")); }, "too many printers"},
      {"20 printers", [](Settings& s) { s.printers.assign(20, Net("10.0.0.5")); }, ""},
      {"printer no name", [](Settings& s) { s.printers = {Net("10.0.0.5")}; s.printers[0].name = " "; },
       "printer name and address required"},
      {"printer no address", [](Settings& s) { s.printers = {Net(" ")}; }, "printer name and address required"},
      {"printer usb", [](Settings& s) { s.printers = {Net("10.0.0.5")}; s.printers[0].type = "usb"; },
       "printer type must be network or windows"},
      {"receipt width 0", [](Settings& s) { s.printers = {Net("10.0.0.5", "receipt", 0)}; },
       "printer width must be 58 or 80"},
      {"label width 0", [](Settings& s) { s.printers = {Net("10.0.0.5", "label", 0)}; }, ""},
      {"label size", [](Settings& s) { s.printers = {Net("10.0.0.5", "label")}; s.printers[0].label = "60x40"; },
       "label size must be 40x30, 50x30 or 50x40"},
      {"label lang", [](Settings& s) { s.printers = {Net("10.0.0.5", "label")}; s.printers[0].lang = "zpl"; },
       "label language must be tspl or escpos"},
      {"role fax", [](Settings& s) { s.printers = {Net("10.0.0.5", "fax")}; },
       "printer role must be receipt, bar, kitchen or label"},
      {"width before role", [](Settings& s) { s.printers = {Net("10.0.0.5", "fax", 0)}; },
       "printer width must be 58 or 80"},
  };
  for (const Case& c : cases) {
    // A fresh valid record for each case, so the detail can only come from the change made here.
    Settings s = Valid();
    c.change(s);
    EXPECT_EQ(DetailOf(s), c.detail) << c.name;
  }
}

TEST(SettingsTest, NormalizeCleansValues) {
  Settings s = Valid();
  s.shop_name = "  Quán Mây \n";
  s.bank_bin = "970436";
  // Inner spaces go as well as outer ones, so an account typed in groups is accepted. A dash is
  // refused instead, see the "account dash" case.
  s.bank_account = " 0123 4567 89 ";
  // Upper-casing must reach the marked letters too: "ễ" has to become "Ễ", which an ASCII-only
  // conversion would leave alone.
  s.account_name = "nguyễn văn ánh";
  // Width 0 and the empty label fields are to be filled in: 58, "40x30" and "tspl".
  Printer label = Net("10.0.0.7", "label", 0);
  Printer bar = Net("10.0.0.8", "bar");
  // Valid label values on a printer that isn't a label printer. They must be cleared, not refused
  // and not kept.
  bar.label = "50x30";
  bar.lang = "escpos";
  s.printers = {label, bar};
  s.Normalize();
  EXPECT_EQ(s.shop_name, "Quán Mây");
  EXPECT_EQ(s.bank_account, "0123456789");
  EXPECT_EQ(s.account_name, "NGUYỄN VĂN ÁNH");
  EXPECT_EQ(s.service_mode, "table");
  EXPECT_EQ(s.printers[0].width, 58);
  EXPECT_EQ(s.printers[0].label, "40x30");
  EXPECT_EQ(s.printers[0].lang, "tspl");
  EXPECT_EQ(s.printers[1].label, "");
  EXPECT_EQ(s.printers[1].lang, "");
}

// A network address without a port gets 9100, and a port that is given stays. A bare IPv6 address
// is put in brackets first, since its own colons could not be told from the one before the port:
// "fe80::1" becomes "[fe80::1]:9100". For type "windows" the address is a printer name and stays
// untouched.
TEST(SettingsTest, NetworkAddressesGetTheDefaultPort) {
  struct Case {
    const char* type;
    const char* in;
    const char* want;
  } cases[] = {
      {"network", "192.168.1.50", "192.168.1.50:9100"},
      {"network", "192.168.1.50:9101", "192.168.1.50:9101"},
      {"network", "fe80::1", "[fe80::1]:9100"},
      {"network", "[fe80::1]:9100", "[fe80::1]:9100"},
      {"network", "[fe80::1]", "[fe80::1]:9100"},
      {"network", "printer.local", "printer.local:9100"},
      {"windows", "EPSON TM-T82", "EPSON TM-T82"},
  };
  for (const Case& c : cases) {
    Settings s = Valid();
    s.printers = {Net(c.in)};
    s.printers[0].type = c.type;
    s.Normalize();
    EXPECT_EQ(s.printers[0].address, c.want) << c.in;
  }
}

TEST(SettingsTest, SaveStoresAuditsAndReadsBack) {
  testkit::TestStore ts;
  int64_t owner = AddMember(*ts, "Chủ quán", "owner");
  setSetting(*ts, "blind_count", "0");
  // Taken after the preparing writes, so the difference at the end belongs to the save alone.
  int64_t audits = Count(*ts, "SELECT COUNT(*) FROM audit_log");

  Settings in = Valid();
  in.bank_bin = "970436";
  in.bank_account = "0123 456";
  in.printers = {Net("10.0.0.5"), Net("10.0.0.6", "label", 0)};
  in.service_mode = "counter";
  in.drawer_pin = true;
  in.weight_rounding = 500;
  // The returned record holds the cleaned values, not the ones passed in: "0123 456" comes back as
  // "0123456" and the printer address has its port.
  Settings out = SaveSettings(*ts, owner, in);

  EXPECT_EQ(out.bank_account, "0123456");
  EXPECT_EQ(out.service_mode, "counter");
  EXPECT_EQ(out.drawer_pin, true);
  EXPECT_EQ(out.weight_rounding, 500);
  ASSERT_EQ(out.printers.size(), 2u);
  EXPECT_EQ(out.printers[0].address, "10.0.0.5:9100");
  // A field left out of the record keeps its stored value.
  EXPECT_EQ(setting(*ts, "blind_count"), "0");
  EXPECT_EQ(out.blind_count, false);
  EXPECT_EQ(setting(*ts, "drawer_pin"), "1");
  // Compared as text, not as parsed JSON. This also fixes the order of the keys and the absence of
  // label and lang on the receipt printer.
  EXPECT_EQ(setting(*ts, "printers"),
            R"([{"name":"Quầy","type":"network","address":"10.0.0.5:9100","width":80,"role":"receipt"},)"
            R"({"name":"Quầy","type":"network","address":"10.0.0.6:9100","width":58,"role":"label",)"
            R"("label":"40x30","lang":"tspl"}])");
  // An empty approval_alerts is not written.
  EXPECT_EQ(Count(*ts, "SELECT COUNT(*) FROM settings WHERE key='approval_alerts'"), 0);

  EXPECT_EQ(Count(*ts, "SELECT COUNT(*) FROM audit_log"), audits + 1);
  // The highest id is the row the save has just added. OptInt keeps NULL apart from 0, which the
  // checks for no approver and no order need.
  auto row = ts->Read([](db::Reader& r) {
    db::Stmt q = r.Query("SELECT staff_id, approved_by, action, order_id, detail FROM audit_log ORDER BY id DESC LIMIT 1");
    EXPECT_TRUE(q.Next());
    return std::make_tuple(q.OptInt(0), q.OptInt(1), q.Text(2), q.OptInt(3), q.Text(4));
  });
  EXPECT_EQ(std::get<0>(row), owner);
  EXPECT_EQ(std::get<1>(row), std::nullopt);
  EXPECT_EQ(std::get<2>(row), "settings");
  EXPECT_EQ(std::get<3>(row), std::nullopt);
  // Parsed first, so the order of keys doesn't matter here. The entry gives the printers as a
  // number and shows switches missing from the record as null, even though blind_count has a
  // stored value.
  EXPECT_EQ(json::parse(std::get<4>(row)), json::parse(R"({"bank_bin":"970436","bank_account":"0123456",
      "printers":2,"service_mode":"counter","blind_count":null,"drawer_enabled":null,"drawer_pin":true})"));
}

TEST(SettingsTest, RefusedSaveStoresNothing) {
  testkit::TestStore ts;
  int64_t audits = Count(*ts, "SELECT COUNT(*) FROM audit_log");
  Settings in = Valid();
  in.shop_phone = "0901";
  // The phone is acceptable and the printer is not. A save that wrote its fields while still
  // checking them would leave the phone behind.
  in.printers = {Net("10.0.0.5", "receipt", 0)};
  try {
    SaveSettings(*ts, 0, in);
    FAIL() << "saved";
  } catch (const base::Error& e) {
    EXPECT_EQ(std::string(e.what()), "invalid input: printer width must be 58 or 80");
  }
  EXPECT_EQ(setting(*ts, "shop_phone"), "");
  EXPECT_EQ(setting(*ts, "printers"), "[]");
  EXPECT_EQ(Count(*ts, "SELECT COUNT(*) FROM audit_log"), audits);
}

// A damaged list must fail loudly. Read as an empty list it would look like a shop without
// printers, and saving that record would overwrite what was stored.
TEST(SettingsTest, DamagedPrinterListFailsTheRead) {
  testkit::TestStore ts;
  setSetting(*ts, "printers", "[{");
  try {
    GetSettings(*ts);
    FAIL() << "read";
  } catch (const std::runtime_error& e) {
    // rfind with position 0 looks only at the start of the text, so the prefix is fixed while the
    // parser's own words after it are free to differ.
    EXPECT_EQ(std::string(e.what()).rfind("printers setting: ", 0), 0u) << e.what();
  }
}

// An unset switch is left out, while one set to false is written, because a save treats the two
// differently. In the list of refused inputs, the width 4294967376 is 2^32 + 80: cut to 32 bits it
// would turn into 80 and pass as a valid width.
TEST(SettingsTest, JSONOmitsAbsentFields) {
  Settings s = Valid();
  s.drawer_pin = false;
  json j = s;
  EXPECT_FALSE(j.contains("blind_count"));
  EXPECT_FALSE(j.contains("approval_alerts"));
  EXPECT_EQ(j["drawer_pin"], false);
  EXPECT_EQ(j["printers"], json::array());
  Printer p = Net("10.0.0.5");
  EXPECT_FALSE(json(p).contains("label"));

  // A null reads like a missing key, so drawer_pin and blind_count both end up without a value.
  Settings back = json::parse(R"({"shop_name":"A","printers":[{"name":"B","type":"windows","address":"C",
      "width":58,"role":"label","label":"50x40","lang":"escpos"}],"weight_rounding":100,"drawer_pin":null})")
                      .get<Settings>();
  EXPECT_EQ(back.shop_name, "A");
  EXPECT_EQ(back.weight_rounding, 100);
  EXPECT_EQ(back.drawer_pin, std::nullopt);
  EXPECT_EQ(back.blind_count, std::nullopt);
  ASSERT_EQ(back.printers.size(), 1u);
  EXPECT_EQ(back.printers[0].label, "50x40");

  // Wrong types are refused rather than coerced; a fraction is not cut off.
  for (const char* bad : {R"({"weight_rounding":100.5})", R"({"printers":[{"width":80.5}]})",
                          R"({"drawer_pin":"1"})", R"({"shop_name":5})", R"({"weight_rounding":true})",
                          R"({"printers":[{"width":4294967376}]})"})
    EXPECT_ANY_THROW(json::parse(bad).get<Settings>()) << bad;
}

TEST(SettingsTest, BankHelpers) {
  Settings s = Valid();
  // Without a bank the passed name is ignored and the "not set" text comes back.
  EXPECT_EQ(s.BankText("Vietcombank"), "(chưa cài)");
  s.bank_bin = "970436";
  s.bank_account = "0123456789";
  EXPECT_TRUE(s.BankConfigured());
  // An empty bank name is replaced by the BIN, and the account name is appended only when there is
  // one.
  EXPECT_EQ(s.BankText(""), "BIN 970436 · 0123456789");
  s.account_name = "NGUYEN VAN A";
  EXPECT_EQ(s.BankText(""), "BIN 970436 · 0123456789 · NGUYEN VAN A");
  EXPECT_EQ(s.BankText("Vietcombank"), "Vietcombank · 0123456789 · NGUYEN VAN A");
  Settings t = s;
  EXPECT_TRUE(s.SameBank(t));
  // A different holder name alone makes it another bank, even with the same BIN and account.
  t.account_name = "NGUYEN VAN B";
  EXPECT_FALSE(s.SameBank(t));

  // The addresses are just marks to tell the printers apart. The result keeps the order of the
  // list, so the second bar printer is "3", and the role is matched with its case.
  s.printers = {Net("1", "bar"), Net("2", "kitchen"), Net("3", "bar")};
  auto bars = s.PrintersFor("bar");
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_EQ(bars[1].address, "3");
  EXPECT_TRUE(s.PrintersFor("Bar").empty());
}

TEST(SettingsTest, BankChangeIsRecordedAndAudited) {
  // Five hours after midnight UTC, which is the 05:00:00Z expected in the stored text. It has
  // whole seconds, so the text gives back exactly the same instant.
  auto at = base::Time{std::chrono::sys_days{std::chrono::year{2026} / 3 / 4}} + 5h;
  testkit::FakeClock clock(at);  // outlives the store
  testkit::TestStore ts;
  ts->SetClock(clock);
  int64_t cashier = AddMember(*ts, "Lan", "cashier");
  int64_t owner = AddMember(*ts, "Chủ", "owner");
  EXPECT_EQ(LastBankChange(*ts), std::nullopt);

  RecordBankChange(*ts, cashier, owner, "BIN 970436 · 1", "BIN 970436 · 2");
  auto change = LastBankChange(*ts);
  ASSERT_TRUE(change);
  EXPECT_EQ(change->at, at);
  EXPECT_EQ(change->from, "BIN 970436 · 1");
  EXPECT_EQ(change->to, "BIN 970436 · 2");
  EXPECT_EQ(change->by, "Lan");
  // The raw row is checked as well, because reading it back through LastBankChange would not
  // reveal a change of the time format.
  EXPECT_EQ(json::parse(setting(*ts, "bank_change"))["at"], "2026-03-04T05:00:00Z");
  auto row = ts->Read([](db::Reader& r) {
    db::Stmt q = r.Query("SELECT staff_id, approved_by, action, detail FROM audit_log ORDER BY id DESC LIMIT 1");
    EXPECT_TRUE(q.Next());
    return std::make_tuple(q.OptInt(0), q.OptInt(1), q.Text(2), q.Text(3));
  });
  EXPECT_EQ(std::get<0>(row), cashier);
  EXPECT_EQ(std::get<1>(row), owner);
  EXPECT_EQ(std::get<2>(row), "bank_change");
  EXPECT_EQ(json::parse(std::get<3>(row)), (json{{"from", "BIN 970436 · 1"}, {"to", "BIN 970436 · 2"}}));

  // An approver id of 0 means nobody approved, and it is stored as NULL rather than as a reference
  // to member 0. The query below gives 1 for NULL.
  RecordBankChange(*ts, cashier, 0, "a", "b");
  EXPECT_EQ(Count(*ts, "SELECT approved_by IS NULL FROM audit_log ORDER BY id DESC LIMIT 1"), 1);

  // Broken JSON, a record without a time and a time that can't be parsed. All three read as no
  // change on record instead of throwing, unlike the damaged printer list.
  for (const char* damaged : {"{", R"({"from":"a","to":"b","by":"c"})", R"({"at":"yesterday"})"}) {
    setSetting(*ts, "bank_change", damaged);
    EXPECT_EQ(LastBankChange(*ts), std::nullopt) << damaged;
  }
}

TEST(SettingsTest, RelaySeedIsKeptAndDamageReplaced) {
  testkit::TestStore ts;
  // The first call makes the seed and stores it, and later calls return the stored one. The 32
  // bytes are kept as 64 lower-case hex digits.
  std::string seed = RelaySeed(*ts);
  ASSERT_EQ(seed.size(), 32u);
  EXPECT_EQ(RelaySeed(*ts), seed);
  std::string stored = setting(*ts, "relay_seed");
  EXPECT_EQ(stored.size(), 64u);
  EXPECT_EQ(stored.find_first_not_of("0123456789abcdef"), std::string::npos);

  // The length is still 64, so a check of the length alone would accept it. The last two
  // characters are no hex digits, and the whole seed is replaced.
  setSetting(*ts, "relay_seed", stored.substr(0, 62) + "zz");
  std::string fresh = RelaySeed(*ts);
  EXPECT_EQ(fresh.size(), 32u);
  EXPECT_NE(fresh, seed);
  // The replacement has to be stored too, or the seed would change with each call.
  EXPECT_EQ(RelaySeed(*ts), fresh);
}

// The lookup goes by the exact English detail that Normalize raises, so a reworded detail falls
// through to the general message. The loop shows that fallback for details without a text of their
// own, including an empty one.
TEST(SettingsTest, MessagesForEveryDetail) {
  EXPECT_EQ(settingsMessage("shop name required"), "Vui lòng nhập tên quán");
  EXPECT_EQ(settingsMessage("label size must be 40x30, 50x30 or 50x40"), "Khổ tem phải là 40×30, 50×30 hoặc 50×40 mm");
  EXPECT_EQ(settingsMessage("service mode must be table or counter"), "Kiểu phục vụ phải là tại bàn hoặc tại quầy");
  for (const char* general : {"weight rounding must be 1, 100, 500 or 1000",
                              "approval_alerts must be off, instant or batch", "", "period"})
    EXPECT_EQ(settingsMessage(general), "Dữ liệu không hợp lệ") << general;
}

}  // namespace
}  // namespace brimvex::settings
