// The menu workbook routes over real loopback HTTP: downloads, preview and confirm with their
// single-use, per-member, 30-minute tokens, and a menu that makes the round trip unchanged.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "features/catalogue/pending_imports.h"
#include "formats/workbook/xlsx.h"
#include "testkit/signin_fixture.h"

namespace brimvex::catalogue {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testkit::Reply;
using testkit::SigninServer;

// Each PIN is used twice, to create the member and to sign in, and the two uses must agree.
constexpr const char* kLanPIN = "482913";
constexpr const char* kOtherPIN = "739164";

// The search includes the line break before the name, so a name cannot match in the middle of
// another header. It is case-sensitive, and a missing header gives an empty string.
std::string headerOf(const Reply& r, const std::string& name) {
  auto at = r.head.find("\r\n" + name + ": ");
  if (at == std::string::npos) return "";
  // The 4 covers the line break before the name and the colon and space after it: for
  // Content-Type, 12 + 4 = 16 characters are skipped.
  at += name.size() + 4;
  // If no line break follows, find returns npos and the count becomes huge; substr then simply
  // stops at the end of the text.
  return r.head.substr(at, r.head.find("\r\n", at) - at);
}

// A signed-in shop with a seeded menu. Members are initialised in the order they are declared,
// after the base server and before the constructor body, so each id must stay above the login that
// uses it.
struct ImportShop : SigninServer {
  int64_t owner = addStaff("Lan", "owner", kLanPIN);
  // A second owner, so that a refused confirm can be put down to the person and not to the role.
  int64_t other = addStaff("Minh", "owner", kOtherPIN);
  int64_t waiter = addStaff("An", "waiter", "3857");
  std::string ownerToken = login(owner, kLanPIN).token();
  std::string otherToken = login(other, kOtherPIN).token();
  std::string waiterToken = login(waiter, "3857").token();

  ImportShop() {
    record();
    st->Write([](db::Tx& tx) {
      // The rows cover the values a round trip could lose: a station that is NULL, named or
      // 'none', an inactive item, weight and open prices, a group without options, a negative
      // option price, groups in a different order per item, and channel prices. They are written
      // straight to the store and publish no menu event.
      tx.ExecScript(R"(
        INSERT INTO categories(id, name, station, sort) VALUES (1, 'Cà Phê', 'bar', 0), (2, 'Đồ ăn', 'kitchen', 1);
        INSERT INTO items(id, category_id, name, price, station, active, sort, price_mode, weight_unit, min_price) VALUES
          (1, 1, 'Cà phê sữa', 25000, NULL, 1, 0, 'fixed', 'kg', 0), (2, 1, 'Bạc xỉu', 29000, 'bar', 1, 1, 'fixed', '100g', 0),
          (3, 1, 'Trà đào', 35000, NULL, 0, 2, 'fixed', 'kg', 0), (4, 2, 'Bánh mì', 20000, 'none', 1, 0, 'fixed', 'kg', 0),
          (5, 2, 'Cá kho', 180000, 'kitchen', 1, 1, 'weight', '100g', 0), (6, 2, 'Hải sản', 0, NULL, 1, 2, 'open', 'kg', 150000);
        INSERT INTO option_groups(id, name, min_select, max_select, sort) VALUES
          (1, 'Size', 1, 1, 0), (2, 'Topping', 0, 2, 1), (3, 'Trống', 0, 1, 2);
        INSERT INTO options(id, group_id, name, price_delta, sort) VALUES
          (1, 1, 'M', 0, 0), (2, 1, 'L', 5000, 1), (3, 2, 'Trân châu', 7000, 0), (4, 2, 'Kem', 10000, 1),
          (5, 2, 'Bớt ngọt', -2000, 2);
        INSERT INTO item_option_groups(item_id, group_id, sort) VALUES (1, 1, 0), (2, 2, 0), (2, 1, 1);
        INSERT INTO channel_prices(channel_id, item_id, price) VALUES (1, 1, 30000), (2, 4, 22000);
        UPDATE channels SET active = 0 WHERE id = 3;
      )");
    });
  }
  // This hides the base class's upload, so the call inside must name SigninServer or it would look
  // for the base version in vain. Path and form field are fixed; the file name stays free because
  // its ending affects how the bytes are read.
  Reply upload(const std::string& filename, const std::string& bytes, const std::string& token) {
    return SigninServer::upload("/api/menu/import", "file", bytes, token, filename.c_str());
  }
  // Two different tokens: importToken comes from the preview and travels in the body, while token
  // is the member's sign-in.
  Reply confirm(const std::string& importToken, const std::string& token) {
    return call("POST", "/api/menu/import/confirm", {{"token", importToken}}, token);
  }
  // Flattens the menu to text so that two states compare with one string check. Ids are included,
  // so deleting a row and adding it again under a new id would show.
  std::string menuText() {
    return st->Read([](db::Reader& r) {
      // Joining NULL with || gives NULL, and group_concat skips NULLs. Without the COALESCE on
      // station, items 1, 3 and 6 would drop out of the text unnoticed. An empty table gives NULL
      // as well, which value_or turns into a blank line.
      std::string out;
      for (const char* sql : {"SELECT group_concat(id || name || station || sort, ';') FROM categories",
                              "SELECT group_concat(id || name || price || COALESCE(station, '-') || active || price_mode "
                              "|| weight_unit || min_price || sort, ';') FROM items",
                              "SELECT group_concat(id || name || min_select || max_select, ';') FROM option_groups",
                              "SELECT group_concat(id || name || price_delta || sort, ';') FROM options",
                              "SELECT group_concat(item_id || '-' || group_id || '-' || sort, ';') FROM item_option_groups",
                              "SELECT group_concat(channel_id || '-' || item_id || '-' || price, ';') FROM channel_prices"})
        out += r.QueryText(sql).value_or("") + "\n";
      return out;
    });
  }
};

// One row reprices seeded item 1 from 25000 to 27000 and one adds a new item, so a first import
// plans one update and one create. The seed writes the category as “Cà Phê”, and the row must
// still find its item.
const std::string kCSV = "Danh mục,Tên món,Giá\nCà phê,Cà phê sữa,27000\nTrà,Trà tắc,15000\n";

TEST(MenuImportRoutes, DownloadsCarryTheirNamesAndType) {
  ImportShop s;
  Reply exp = s.call("GET", "/api/menu/export.xlsx", nullptr, s.ownerToken);
  ASSERT_EQ(exp.status, 200) << exp.body;
  EXPECT_EQ(headerOf(exp, "Content-Type"), "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
  // The expected name holds a fixed day, so this passes only while the shop's day does not follow
  // the machine's calendar.
  EXPECT_EQ(headerOf(exp, "Content-Disposition"), "attachment; filename=\"thuc-don-20260302.xlsx\"");
  // An .xlsx file is a ZIP archive, and those begin with the letters PK.
  EXPECT_EQ(exp.body.substr(0, 2), "PK");
  Reply tpl = s.call("GET", "/api/menu/template.xlsx", nullptr, s.ownerToken);
  ASSERT_EQ(tpl.status, 200);
  EXPECT_EQ(headerOf(tpl, "Content-Type"), "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
  EXPECT_EQ(headerOf(tpl, "Content-Disposition"), "attachment; filename=\"mau-nhap-thuc-don.xlsx\"");
  // The template reads back as a clean import.
  Reply prev = s.upload("mau.xlsx", tpl.body, s.ownerToken);
  ASSERT_EQ(prev.status, 200) << prev.body;
  EXPECT_EQ(prev.json()["preview"]["ok"], true) << prev.body;
  EXPECT_EQ(s.call("GET", "/api/menu/export.xlsx", nullptr, s.waiterToken).status, 403);
}

// Exports the seeded menu, uploads the same bytes and confirms them. The comparison covers both
// the plan and the stored rows.
TEST(MenuImportRoutes, ExportedMenuReadBackPlansAndChangesNothing) {
  ImportShop s;
  std::string before = s.menuText();
  Reply exp = s.call("GET", "/api/menu/export.xlsx", nullptr, s.ownerToken);
  ASSERT_EQ(exp.status, 200);
  Reply prev = s.upload("thuc-don.xlsx", exp.body, s.ownerToken);
  ASSERT_EQ(prev.status, 200) << prev.body;
  json p = prev.json()["preview"];
  EXPECT_EQ(p["ok"], true) << p.dump();
  // The 6 stands for the six seeded items, the inactive one included. The whole object is
  // compared, so a new summary field has to be added here too; the order of the keys does not
  // matter.
  EXPECT_EQ(p["summary"], json::parse(R"({"new_categories":[],"create_items":0,"update_items":0,"unchanged":6,
    "create_groups":0,"update_groups":0,"error_rows":0})")) << p.dump();
  for (const auto& it : p["items"]) EXPECT_EQ(it["action"], "unchanged") << it.dump();
  for (const auto& g : p["groups"]) EXPECT_EQ(g["action"], "unchanged") << g.dump();
  // Index 3 is Bánh mì. Its station 'none' is a value of its own and must not come back as the
  // NULL that other items carry.
  EXPECT_EQ(p["items"][3]["station"], "none");

  Reply done = s.confirm(prev.json()["token"], s.ownerToken);
  ASSERT_EQ(done.status, 200) << done.body;
  EXPECT_EQ(done.json()["ok"], true);
  // Even a plan without changes publishes one menu event when it is confirmed.
  EXPECT_EQ(s.published("menu"), 1);
  EXPECT_EQ(s.menuText(), before);
}

// The order of the steps matters: the stranger tries first, while the token is still unspent, then
// the owner uses it, and then the owner tries again.
TEST(MenuImportRoutes, TokensWorkOnceForTheirOwnerWithinThirtyMinutes) {
  ImportShop s;
  // The ending is in capitals on purpose: it must still be read as CSV.
  Reply prev = s.upload("menu.CSV", kCSV, s.ownerToken);
  ASSERT_EQ(prev.status, 200) << prev.body;
  std::string token = prev.json()["token"];
  // 32 lowercase hex digits, which is 16 bytes written out.
  EXPECT_EQ(token.size(), 32u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(prev.json()["preview"]["summary"]["create_items"], 1);

  // Another owner gets the same answer as for a spent or late token, so the reply does not reveal
  // that the token exists.
  Reply stranger = s.confirm(token, s.otherToken);
  EXPECT_EQ(stranger.status, 400);
  EXPECT_EQ(stranger.error(), "expired");
  EXPECT_EQ(stranger.message(), "Bản xem trước đã hết hạn — tải file lên lại");

  Reply done = s.confirm(token, s.ownerToken);  // still the owner's after the stranger's try
  ASSERT_EQ(done.status, 200) << done.body;
  EXPECT_EQ(done.json()["preview"]["summary"]["update_items"], 1);
  EXPECT_EQ(s.count("SELECT price FROM items WHERE id = 1"), 27000);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM audit_log WHERE action = 'menu_import'"), 1);
  EXPECT_EQ(s.published("menu"), 1);
  Reply twice = s.confirm(token, s.ownerToken);
  EXPECT_EQ(twice.status, 400);
  EXPECT_EQ(twice.error(), "expired");

  // A fresh upload is needed because the first token is spent. At 31 minutes it is one minute past
  // the limit.
  std::string late = s.upload("menu.csv", kCSV, s.ownerToken).json()["token"];
  s.clock.advance(31min);
  Reply old = s.confirm(late, s.ownerToken);
  EXPECT_EQ(old.status, 400);
  EXPECT_EQ(old.error(), "expired");
  // Still 1: the refused confirms wrote no audit row, and the next check shows they published
  // nothing.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM audit_log WHERE action = 'menu_import'"), 1);
  EXPECT_EQ(s.published("menu"), 1);
}

// The same typed prices go through both file kinds, which must give the same prices and the same
// errors.
TEST(MenuImportRoutes, PricesAsOwnersTypeThemInACSVAndAWorkbook) {
  ImportShop s;
  struct Case {
    std::string typed;
    // Checked only when error is empty; the 0 in the failing rows is a filler.
    int64_t price;      // when the row reads
    std::string error;  // else the row's error
  };
  // A dot or comma before three digits groups thousands, so 35.000 and 35,000 both give 35000.
  // With k, the comma is a decimal mark: 1,5k is 1.5 × 1000 = 1500. Two zeros after the dot are
  // dropped, as in 35000.00. A lone đ has no number left and reports “Trống”, while a blank cell
  // reports “Thiếu giá”.
  const std::vector<Case> cases = {
      {"35k", 35000, ""},
      {"35 K", 35000, ""},
      {"35.000", 35000, ""},
      {"35,000", 35000, ""},
      {"35000đ", 35000, ""},
      {"35.000 VNĐ", 35000, ""},
      {"35000 ₫", 35000, ""},
      {"35 nghìn", 35000, ""},
      {"1,5k", 1500, ""},
      {"35000.00", 35000, ""},
      {"-5k", 0, "Giá không được âm"},
      {"đ", 0, "Trống"},
      {"abc", 0, "Không đọc được giá “abc”"},
      {"1000000000", 0, "Giá phải từ 0 đến 100.000.000đ"},  // read, then held to the menu's own limit
      {"1000000001", 0, "Không đọc được giá “1000000001”"},
      {"", 0, "Thiếu giá"},
      // A decimal mark is never taken for thousands: 35.5 would otherwise sell at 355 đ.
      {"35.5", 0, "Không đọc được giá “35.5”"},
      {"35,5", 0, "Không đọc được giá “35,5”"},
      {"1.50", 0, "Không đọc được giá “1.50”"},
  };
  // Semicolons separate the columns because typed prices such as 35,000 contain commas, which
  // would otherwise split the cell.
  std::string csv = "Danh mục;Tên món;Giá\n";
  std::vector<workbook::XRow> rows;
  for (size_t i = 0; i < cases.size(); ++i) {
    std::string name = "Món " + std::to_string(i + 1);
    csv += "Thử;" + name + ";" + cases[i].typed + "\n";
    // The price goes into the sheet as the typed text, not as a number, so the workbook puts the
    // same spellings to the test as the CSV.
    rows.push_back({"Thử", name, cases[i].typed});
  }
  workbook::XLSX book;
  // No title: the header is the sheet's first written row, as a hand-made sheet has it.
  book.sheet("Món", true, "", {"Danh mục", "Tên món", "Giá"}, {20, 20, 14}, rows, {});
  using Upload = std::pair<std::string, std::string>;
  for (const auto& [file, bytes] : {Upload{"menu.csv", csv}, Upload{"menu.xlsx", book.bytes()}}) {
    SCOPED_TRACE(file);
    Reply r = s.upload(file, bytes, s.ownerToken);
    ASSERT_EQ(r.status, 200) << r.body;
    json items = r.json()["preview"]["items"];
    // Rows with errors must stay in the preview, in file order, or items[i] would no longer belong
    // to cases[i]. The assert also keeps the index in range.
    ASSERT_EQ(items.size(), cases.size()) << r.body;
    for (size_t i = 0; i < cases.size(); ++i) {
      const json& it = items[i];
      EXPECT_EQ(it["name"], "Món " + std::to_string(i + 1));
      if (cases[i].error.empty()) {
        EXPECT_EQ(it["price"], cases[i].price) << cases[i].typed;
        EXPECT_EQ(it["errors"], json::array()) << cases[i].typed;
      } else {
        // The whole array is compared, so a second message on the same row would fail too.
        EXPECT_EQ(it["errors"], json::array({cases[i].error})) << cases[i].typed;
      }
    }
    EXPECT_EQ(r.json()["preview"]["ok"], false);
  }
  // Nothing was confirmed, so even the rows that read well must not be in the menu.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM items WHERE name LIKE 'Món %'"), 0);
}

TEST(MenuImportRoutes, BadUploadsAndPlansThatGoWrong) {
  ImportShop s;
  struct Case {
    const char* what;
    std::string type, body;
    int status;
    std::string error, message;
  };
  // The large file is 6 << 20 = 6,291,456 bytes, over the 5 MB named in the message. All three
  // cases get the same answer.
  const Case cases[] = {
      {"not a form", "application/json", "{}", 400, "bad_file", "Chọn file Excel (.xlsx) hoặc .csv, tối đa 5 MB"},
      {"no file field", "multipart/form-data; boundary=b0undary",
       "--b0undary\r\nContent-Disposition: form-data; name=\"other\"; filename=\"a.csv\"\r\n\r\nx\r\n--b0undary--\r\n",
       400, "bad_file", "Chọn file Excel (.xlsx) hoặc .csv, tối đa 5 MB"},
      {"6 MB", testkit::formType().type, testkit::formBody("file", std::string(6 << 20, 'a'), "big.csv"), 400, "bad_file",
       "Chọn file Excel (.xlsx) hoặc .csv, tối đa 5 MB"},
  };
  for (const auto& c : cases) {
    // Uses send rather than upload, because upload builds a proper form and these cases need their
    // own body and content type.
    Reply r = s.send("POST", "/api/menu/import", c.body, s.ownerToken, {c.type, "", {}});
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.error(), c.error) << c.what;
    EXPECT_EQ(r.message(), c.message) << c.what;
  }
  Reply txt = s.upload("menu.txt", kCSV, s.ownerToken);
  EXPECT_EQ(txt.status, 400);
  EXPECT_EQ(txt.error(), "bad_file");
  // rfind with position 0 tests for a prefix. The rest of the message is left open because it
  // gives the reason the file could not be opened. A .txt name is thus handled as a workbook, even
  // with CSV text inside.
  EXPECT_EQ(txt.message().rfind("không mở được file Excel (.xlsx): ", 0), 0u) << txt.message();

  // The price cell is blank. A readable file with bad rows answers 200 with ok false, not an error
  // status, so that the preview can show the rows.
  Reply wrong = s.upload("menu.csv", "Danh mục,Tên món,Giá\nCà phê,Cà phê sữa,\n", s.ownerToken);
  ASSERT_EQ(wrong.status, 200);
  EXPECT_EQ(wrong.json()["preview"]["ok"], false);
  EXPECT_FALSE(wrong.json().contains("token"));
  // A preview with errors leaves nothing waiting on the server, and neither did the refused
  // uploads before it.
  EXPECT_EQ(s.srv->state<catalogue::PendingImports>().size(), 0u);

  // The menu changes between preview and confirm: the plan has errors now, and the token is spent.
  Reply prev = s.upload("menu.csv", "Danh mục,Tên món,Giá,Giá GrabFood\nCà phê,Cà phê sữa,27000,31000\n", s.ownerToken);
  ASSERT_EQ(prev.json()["preview"]["ok"], true) << prev.body;
  // Takes away a channel the plan relied on. Confirm has to plan again from the current menu to
  // notice, since the stored preview was fine.
  s.st->Write([](db::Tx& tx) { tx.Exec("UPDATE channels SET deleted = 1 WHERE id = 1"); });
  Reply refused = s.confirm(prev.json()["token"], s.ownerToken);
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.error(), "invalid");
  EXPECT_EQ(refused.message(), "File còn 1 dòng lỗi — sửa rồi tải lên lại");
  EXPECT_EQ(refused.json()["preview"]["ok"], false);
  // The row's ordinary price was still valid, yet it is not written either: one bad row holds back
  // the whole file.
  EXPECT_EQ(s.count("SELECT price FROM items WHERE id = 1"), 25000);
  EXPECT_EQ(s.published("menu"), 0);
  // A confirm refused for errors uses up the token, unlike a stranger's try, so the owner has to
  // upload again.
  EXPECT_EQ(s.confirm(prev.json()["token"], s.ownerToken).error(), "expired");
}

}  // namespace
}  // namespace brimvex::catalogue
