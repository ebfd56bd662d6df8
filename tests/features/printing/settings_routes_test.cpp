// The settings routes over real loopback HTTP as the owner: every refusal with its message, the
// printer list as saved, and the guard on the account that receives transfers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "testkit/fake_printer.h"
#include "testkit/recording_notices.h"
#include "testkit/signin_fixture.h"

namespace brimvex::printing {
namespace {

using nlohmann::json;
using testkit::Reply;

// Used both to create the owner's account and to approve bank changes, so the two stay equal.
constexpr const char* kOwnerPIN = "482913";

struct Shop : testkit::SigninServer {
  std::string owner;
  std::shared_ptr<testkit::RecordingNotices> notices = std::make_shared<testkit::RecordingNotices>();
  Shop() {
    // Swapped in before any request is made. The server and the fixture share the same object,
    // which lets a test read the notices the server hands over.
    srv->notices = notices;
    owner = login(addStaff("Chủ", "owner", kOwnerPIN), kOwnerPIN).token();
  }
  Reply put(const json& body) { return call("PUT", "/api/settings", body, owner); }
  // Read through the route rather than the table, so it has the same shape that a PUT takes.
  json stored() { return call("GET", "/api/settings", nullptr, owner).json()["settings"]; }
  // The stored settings with the changes applied.
  json with(const json& patch) {
    json s = stored();
    // A merge patch replaces an array as a whole, so a patched `printers` is the full new list and
    // not an addition to the old one.
    s.merge_patch(patch);
    return s;
  }
  void setupDone() { st.Sql("INSERT OR REPLACE INTO settings(key, value) VALUES('setup_done', '1')"); }
  // These are plain updates: they change rows that already exist and insert none. Writing to the
  // store skips the PIN check and the notice, so a test can start with an account in place.
  void bank(const std::string& bin, const std::string& account, const std::string& name) {
    st.Sql("UPDATE settings SET value='" + bin + "' WHERE key='bank_bin';"
           "UPDATE settings SET value='" + account + "' WHERE key='bank_account';"
           "UPDATE settings SET value='" + name + "' WHERE key='account_name';");
  }
};

// A valid network receipt printer with the given fields replaced, so a refusal case can spoil one
// field and leave the rest correct.
json printer(json fields) {
  json p{{"name", "Quầy"}, {"type", "network"}, {"address", "192.168.1.50"}, {"width", 80}, {"role", "receipt"}};
  p.merge_patch(fields);
  return p;
}

// Each case is the stored settings plus its patch. Since refusals save nothing, all cases start
// from the same valid state and only the patched fields can be at fault.
TEST(SettingsRoutes, EveryRefusalAnswersItsMessage) {
  Shop s;
  json many = json::array();
  // The 21 entries are valid one by one, so only their number, one above the limit of 20, can be
  // refused.
  for (int i = 0; i < 21; ++i) many.push_back(printer({{"name", "Máy " + std::to_string(i)}}));
  struct Case {
    json patch;
    std::string message;
  } cases[] = {
      {{{"shop_address", std::string(201, 'a')}}, "Nội dung quá dài (tối đa 200 ký tự)"},
      {{{"shop_name", "   "}}, "Vui lòng nhập tên quán"},
      {{{"bank_bin", "97043"}, {"bank_account", "0123"}}, "Mã ngân hàng (BIN) phải gồm 6 số"},
      {{{"bank_bin", "970436"}, {"bank_account", std::string(20, '1')}}, "Số tài khoản quá dài"},
      {{{"bank_bin", "970436"}, {"bank_account", "0123-456"}}, "Số tài khoản chỉ gồm chữ và số"},
      {{{"bank_bin", "970436"}, {"bank_account", ""}}, "Chọn ngân hàng và nhập số tài khoản (hoặc bỏ trống cả hai)"},
      {{{"printers", many}}, "Tối đa 20 máy in"},
      {{{"printers", {printer({{"address", " "}})}}}, "Máy in cần có tên và địa chỉ / tên máy in Windows"},
      {{{"printers", {printer({{"type", "usb"}})}}}, "Loại máy in phải là mạng LAN hoặc Windows"},
      {{{"printers", {printer({{"width", 76}})}}}, "Khổ giấy phải là 58 hoặc 80 mm"},
      {{{"printers", {printer({{"role", "door"}})}}}, "Máy in phải dùng cho hoá đơn, bar, bếp hoặc tem dán ly"},
      {{{"printers", {printer({{"role", "label"}, {"label", "60x40"}})}}}, "Khổ tem phải là 40×30, 50×30 hoặc 50×40 mm"},
      {{{"printers", {printer({{"role", "label"}, {"lang", "zpl"}})}}}, "Lệnh máy in tem phải là TSPL hoặc ESC/POS"},
      {{{"service_mode", "bar"}}, "Kiểu phục vụ phải là tại bàn hoặc tại quầy"},
      {{{"weight_rounding", 200}}, "Dữ liệu không hợp lệ"},
      {{{"approval_alerts", "sometimes"}}, "Dữ liệu không hợp lệ"},
  };
  for (const auto& c : cases) {
    Reply r = s.put(s.with(c.patch));
    EXPECT_EQ(r.status, 400) << c.patch.dump();
    EXPECT_EQ(r.error(), "invalid") << c.patch.dump();
    EXPECT_EQ(r.message(), c.message) << c.patch.dump();
  }
  // A width sent as text is not read as a number.
  EXPECT_EQ(s.put(s.with({{"printers", {printer({{"width", "80"}})}}})).error(), "bad_json");
  // Sent raw because `call` takes a JSON value, which could not express a body that breaks off. It
  // gets the same error as a field of the wrong type.
  EXPECT_EQ(s.send("PUT", "/api/settings", "{", s.owner, {}).error(), "bad_json");
  // The name is unchanged and no audit row was written, so none of the requests above left a
  // trace.
  EXPECT_EQ(s.stored()["shop_name"], "Quán của tôi");
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM audit_log WHERE action='settings'"), 0);
}

TEST(SettingsRoutes, APrinterListIsSavedNormalisedAndReadBackAsSaved) {
  Shop s;
  s.record();
  // Between them the entries show the clean-up: the spaces round the name go, the IPv6 address
  // gets brackets, network addresses get port 9100, and a label printer with width 0 becomes 58
  // with a default size and language. The Windows printer's name is kept as it is.
  json list = {printer({{"name", " Quầy "}}), printer({{"name", "Bếp"}, {"role", "kitchen"}, {"address", "fe80::1"}}),
               printer({{"name", "Tem"}, {"role", "label"}, {"width", 0}}),
               printer({{"name", "Bar"}, {"type", "windows"}, {"address", "EPSON TM-T82"}, {"role", "bar"}, {"width", 58}})};
  // The spaces in the account number are dropped and the holder's name is put in capitals,
  // accented letters included.
  Reply r = s.put(s.with({{"printers", list}, {"bank_bin", "970436"}, {"bank_account", "0123 456 789"},
                          {"account_name", "nguyễn văn a"}}));
  ASSERT_EQ(r.status, 200) << r.body;
  json want = json::parse(R"([
    {"name":"Quầy","type":"network","address":"192.168.1.50:9100","width":80,"role":"receipt"},
    {"name":"Bếp","type":"network","address":"[fe80::1]:9100","width":80,"role":"kitchen"},
    {"name":"Tem","type":"network","address":"192.168.1.50:9100","width":58,"role":"label","label":"40x30","lang":"tspl"},
    {"name":"Bar","type":"windows","address":"EPSON TM-T82","width":58,"role":"bar"}])");
  EXPECT_EQ(r.json()["settings"]["printers"], want);
  EXPECT_EQ(r.json()["banks"].size(), 22u);
  json got = s.stored();
  EXPECT_EQ(got["printers"], want);
  EXPECT_EQ(got["bank_account"], "0123456789");
  EXPECT_EQ(got["account_name"], "NGUYỄN VĂN A");
  // The first account of a shop needs no PIN and sends no notice.
  EXPECT_TRUE(s.notices->notices().empty());
  // One event for the whole save, though it changed the printers and three bank fields.
  EXPECT_EQ(s.published("settings"), 1);
}

// Follows one change through three tries: no PIN, a wrong one and the right one. Only the last may
// save, write the audit row and send a notice.
TEST(SettingsRoutes, ABankChangeAfterSetupNeedsTheOwnerPINAndIsRecordedAndNoticed) {
  Shop s;
  s.setupDone();
  s.bank("970436", "0123456789", "NGUYEN VAN A");
  // The name holds angle brackets, an ampersand and quotes, so the notice text below shows that
  // they are escaped while its own bold tags are not.
  s.st.Sql("UPDATE settings SET value='Quán <Gió> & \"Mây\"' WHERE key='shop_name'");
  json change = s.with({{"bank_bin", "970415"}, {"bank_account", "99887766"}, {"account_name", "TRAN THI B"}});

  Reply noPIN = s.put(change);
  EXPECT_EQ(noPIN.status, 403);
  EXPECT_EQ(noPIN.error(), "bank_pin");
  EXPECT_EQ(noPIN.message(), "Đổi tài khoản nhận tiền: nhập PIN chủ quán để xác nhận");
  json wrong = change;
  wrong["owner_pin"] = "000000";
  Reply bad = s.put(wrong);
  EXPECT_EQ(bad.status, 403);
  // A wrong PIN has its own error code, separate from the `bank_pin` given when none was sent.
  EXPECT_EQ(bad.error(), "need_owner");
  EXPECT_EQ(s.stored()["bank_account"], "0123456789");

  json right = change;
  right["owner_pin"] = kOwnerPIN;
  Reply ok = s.put(right);
  ASSERT_EQ(ok.status, 200) << ok.body;
  EXPECT_EQ(ok.json()["settings"]["bank_account"], "99887766");
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM audit_log WHERE action='bank_change'"), 1);
  json detail = json::parse(s.st.Text("SELECT detail FROM audit_log WHERE action='bank_change'"));
  // The detail gives the bank's name where the settings hold a six-digit number, so both sides can
  // be read without a lookup.
  EXPECT_EQ(detail["from"], "Vietcombank · 0123456789 · NGUYEN VAN A");
  EXPECT_EQ(detail["to"], "VietinBank · 99887766 · TRAN THI B");
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM audit_log WHERE action='bank_change' AND approved_by IS NOT NULL"), 1);
  auto notices = s.notices->notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].kind, "bank");
  // Notices without a ref are not merged in the outbox, so a second bank change would be announced
  // as well.
  EXPECT_EQ(notices[0].ref, "");
  // The time in the text comes from the fixture's clock, which is why the whole message can be
  // compared word for word.
  EXPECT_EQ(notices[0].text,
            "🚨 <b>TÀI KHOẢN NHẬN TIỀN VỪA ĐƯỢC ĐỔI</b> · Quán &lt;Gió&gt; &amp; &#34;Mây&#34;\n"
            "Lúc 09:00 02/03/2026, người đổi: Chủ (duyệt PIN: Chủ)\n"
            "Cũ: Vietcombank · 0123456789 · NGUYEN VAN A\n"
            "Mới: <b>VietinBank · 99887766 · TRAN THI B</b>\n"
            "Nếu không phải anh/chị đổi: đổi PIN chủ quán ngay và kiểm tra Cài đặt → Ngân hàng.");

  // The same details again need no PIN; the holder's name alone is a change.
  EXPECT_EQ(s.put(change).status, 200);
  EXPECT_EQ(s.put(s.with({{"account_name", "TRAN THI C"}})).error(), "bank_pin");
  // No PIN is sent here either, yet the answer is 400 and not 403: the fields are checked before
  // the PIN is asked for.
  Reply nameless = s.put(s.with({{"account_name", ""}}));
  EXPECT_EQ(nameless.status, 400);
  EXPECT_EQ(nameless.message(), "Nhập tên chủ tài khoản — tên này hiện cạnh mọi mã QR để khách đối chiếu");
}

// An account is already stored, so it is the missing setup mark, not an empty account, that lets
// the change through without a PIN.
TEST(SettingsRoutes, BeforeSetupIsDoneABankChangeNeedsNoPINAndSendsNoNotice) {
  Shop s;
  s.bank("970436", "0123456789", "NGUYEN VAN A");
  Reply r = s.put(s.with({{"bank_account", "5555"}}));
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_TRUE(s.notices->notices().empty());
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM audit_log WHERE action='bank_change'"), 0);
}

TEST(SettingsRoutes, WrongOwnerPINsForTheBankLockLikeEveryOtherOwnerPIN) {
  Shop s;
  s.setupDone();
  s.bank("970436", "0123456789", "NGUYEN VAN A");
  json wrong = s.with({{"bank_account", "5555"}});
  wrong["owner_pin"] = "000000";
  int refused = 0;
  // Stops at the first 429 and keeps its number counted from 1. Five wrong PINs are refused
  // normally and the sixth, at `i` = 5, gives 6; without a lock `refused` would stay 0.
  for (int i = 0; i < 6 && refused == 0; ++i)
    if (s.put(wrong).status == 429) refused = i + 1;
  EXPECT_EQ(refused, 6);
  // While locked, even the right PIN is turned away, so a correct guess cannot be told from a
  // wrong one.
  wrong["owner_pin"] = kOwnerPIN;
  Reply r = s.put(wrong);
  EXPECT_EQ(r.status, 429);
  EXPECT_EQ(r.error(), "locked");
}

// The printer comes from the request body and is not saved first, so settings can be tried out
// before they are stored.
TEST(SettingsRoutes, ThePrinterTestPrintsOnTheGivenPrinterAndNamesAFailure) {
  Shop s;
  testkit::FakePrinter p;
  std::string addr = p.address();
  Reply ok = s.call("POST", "/api/printers/test", printer({{"address", addr}, {"width", 58}}), s.owner);
  ASSERT_EQ(ok.status, 200) << ok.body;
  auto jobs = p.jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].substr(0, 8), std::string("\x1b\x40\x1d\x76\x30\x00\x30\x00", 8));  // 384 dots: 48 bytes a row
  // The role decides the form of the job: the same device now gets label commands instead of a
  // raster, although the width is still 80.
  Reply label = s.call("POST", "/api/printers/test", printer({{"address", addr}, {"role", "label"}}), s.owner);
  ASSERT_EQ(label.status, 200) << label.body;
  EXPECT_EQ(p.jobs()[1].rfind("SIZE 40 mm,30 mm\r\n", 0), 0u) << p.jobs()[1].substr(0, 40);

  // The width is refused with the same message as when saving a list.
  EXPECT_EQ(s.call("POST", "/api/printers/test", printer({{"width", 76}}), s.owner).message(),
            "Khổ giấy phải là 58 hoặc 80 mm");
  p.down();
  Reply failed = s.call("POST", "/api/printers/test", printer({{"address", addr}}), s.owner);
  EXPECT_EQ(failed.status, 502);
  EXPECT_EQ(failed.error(), "print_failed");
  EXPECT_EQ(failed.message(),
            "không kết nối được máy in " + addr + " (kiểm tra máy in đã bật và cùng mạng Wi-Fi/LAN)");
}

}  // namespace
}  // namespace brimvex::printing
