// The owner's menu routes and the till's menu over real loopback HTTP: what each change does to
// the till's menu, the live events, the menu version, and every refusal with its message.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/crypto.h"
#include "features/catalogue/menu.h"
#include "testkit/menu_fixture.h"

namespace brimvex::catalogue {
namespace {

using nlohmann::json;
using testkit::CatalogueShop;
using testkit::Reply;

// The search text begins with a line break, so it matches only at the start of a header line. Its
// length is 18: two characters for the break and 16 for "X-Menu-Version: ". The value runs to the
// next line break, and a missing header gives "", so a test that relies on the value should first
// check its length.
std::string menuVersion(const Reply& r) {
  auto at = r.head.find("\r\nX-Menu-Version: ");
  if (at == std::string::npos) return "";
  at += 18;
  return r.head.substr(at, r.head.find("\r\n", at) - at);
}

// The till menu's item of that id, null when it is not listed.
json tillItem(const json& menu, int64_t id) {
  for (const auto& c : menu)
    for (const auto& it : c["items"])
      if (it["id"] == id) return it;
  // Indexing this null by a key yields another null instead of throwing, so a missing item shows
  // up as a failed comparison in the test.
  return nullptr;
}

TEST(MenuRoutes, EditingShowsOnTheTillAndPublishesMenu) {
  CatalogueShop s;
  // The stray spaces are deliberate: the name must come back trimmed and with single spaces
  // inside, as "Cà phê".
  int64_t coffee = s.saveOK("POST", "/api/admin/categories", {{"name", "  Cà   phê "}, {"station", "bar"}});
  int64_t food = s.saveOK("POST", "/api/admin/categories", {{"name", "Đồ ăn"}, {"station", "kitchen"}});
  int64_t size = s.saveOK("POST", "/api/admin/option-groups",
                          {{"name", "Size"},
                           {"min_select", 1},
                           {"max_select", 1},
                           {"options", {{{"name", "Nhỏ"}, {"price_delta", 0}}, {{"name", "Lớn"}, {"price_delta", 5000}}}}});
  int64_t latte = s.saveOK("POST", "/api/admin/items",
                           {{"category_id", coffee}, {"name", "Latte"}, {"price", 45000}, {"group_ids", {size}}});
  int64_t rice = s.saveOK("POST", "/api/admin/items",
                          {{"category_id", food}, {"name", "Cơm gà"}, {"price", 55000}, {"station", "none"}});
  ASSERT_GT(latte, 0);
  // Five creations, one event each: two categories, one option group and two items.
  EXPECT_EQ(s.published("menu"), 5);

  json menu = s.tillMenu();
  ASSERT_EQ(menu.size(), 2u) << menu.dump();
  EXPECT_EQ(menu[0]["name"], "Cà phê");
  json item = tillItem(menu, latte);
  EXPECT_EQ(item["price"], 45000);
  // Latte was saved without a station and shows that of its category, the bar.
  EXPECT_EQ(item["station"], "bar");
  ASSERT_EQ(item["groups"].size(), 1u);
  // The option's id is given by the server, so it is taken from the answer itself. The rest is
  // compared as a whole object, and an unexpected extra field would fail too.
  EXPECT_EQ(item["groups"][0]["options"][1], (json{{"id", item["groups"][0]["options"][1]["id"]}, {"name", "Lớn"}, {"price_delta", 5000}}));
  // An explicit "none" is kept and not replaced by the category's kitchen.
  EXPECT_EQ(tillItem(menu, rice)["station"], "none");

  // Rename, re-price and regroup; the path id wins over the body's.
  EXPECT_EQ(s.saveOK("PUT", "/api/admin/categories/" + std::to_string(coffee),
                     {{"id", food}, {"name", "Cà phê máy"}, {"station", "bar"}}),
            coffee);
  // json::array() is written out because bare braces do not mean an empty list in this library.
  // Sending the empty list takes the item out of its groups.
  EXPECT_EQ(s.saveOK("PUT", "/api/admin/items/" + std::to_string(latte),
                     {{"category_id", coffee}, {"name", "Latte nóng"}, {"price", 48000}, {"group_ids", json::array()}}),
            latte);
  // The new option leaves out price_delta, which is accepted. The one option sent here stands in
  // place of the earlier two.
  EXPECT_EQ(s.saveOK("PUT", "/api/admin/option-groups/" + std::to_string(size),
                     {{"name", "Cỡ ly"}, {"min_select", 0}, {"max_select", 1}, {"options", {{{"name", "Vừa"}}}}}),
            size);
  menu = s.tillMenu();
  EXPECT_EQ(menu[0]["name"], "Cà phê máy");
  // The rename above carried this category's id in its body, so a handler that trusted the body
  // would have changed this name instead.
  EXPECT_EQ(menu[1]["name"], "Đồ ăn");
  item = tillItem(menu, latte);
  EXPECT_EQ(item["name"], "Latte nóng");
  EXPECT_EQ(item["price"], 48000);
  EXPECT_TRUE(item["groups"].empty());
  json admin = s.owned("GET", "/api/admin/menu").json();
  // The group is no longer on any item but still exists for the owner, since groups live apart
  // from the items that use them.
  ASSERT_EQ(admin["groups"].size(), 1u) << admin.dump();
  EXPECT_EQ(admin["groups"][0]["name"], "Cỡ ly");

  // Sorting moves the kitchen first; a sold-out mark shows at once.
  Reply sorted = s.owned("POST", "/api/admin/sort", {{"kind", "categories"}, {"ids", {food, coffee}}});
  ASSERT_EQ(sorted.status, 200) << sorted.body;
  // Sorting changes a list and not one row, so the answer carries id 0.
  EXPECT_EQ(sorted.json(), (json{{"ok", true}, {"id", 0}}));
  Reply sold = s.call("POST", "/api/items/" + std::to_string(rice) + "/sold-out", {{"sold_out", true}}, s.cashierToken);
  ASSERT_EQ(sold.status, 200) << sold.body;
  EXPECT_EQ(sold.json(), (json{{"ok", true}, {"sold_out", true}}));
  menu = s.tillMenu();
  EXPECT_EQ(menu[0]["id"], food);
  EXPECT_EQ(tillItem(menu, rice)["sold_out"], true);
  // Five creations, three edits, one sort and one sold-out mark: 5 + 3 + 1 + 1 = 10.
  EXPECT_EQ(s.published("menu"), 10);
  // Menu changes must not wake listeners of the "floor" event.
  EXPECT_EQ(s.published("floor"), 0);

  // Deleting: the item first, then its emptied category and the group.
  Reply gone = s.owned("DELETE", "/api/admin/items/" + std::to_string(rice));
  ASSERT_EQ(gone.status, 200) << gone.body;
  // No bill names the rice, so it is not reported as deactivated; the next test covers an item
  // that is on a bill.
  EXPECT_EQ(gone.json(), (json{{"ok", true}, {"deactivated", false}}));
  EXPECT_EQ(s.saveOK("DELETE", "/api/admin/categories/" + std::to_string(food), nullptr), food);
  EXPECT_EQ(s.saveOK("DELETE", "/api/admin/option-groups/" + std::to_string(size), nullptr), size);
  menu = s.tillMenu();
  ASSERT_EQ(menu.size(), 1u);
  EXPECT_TRUE(tillItem(menu, rice).is_null());
  // The three deletions add one event each to the ten before.
  EXPECT_EQ(s.published("menu"), 13);
  // Audit rows and events are separate totals: the thirteen published changes leave eleven rows
  // with this action, so one number cannot be worked out from the other.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM audit_log WHERE action = 'menu'"), 11);
}

TEST(MenuRoutes, ACreationIgnoresABodyIDAndAnItemOnABillIsDeactivated) {
  CatalogueShop s;
  int64_t cat = s.saveOK("POST", "/api/admin/categories", {{"name", "Trà"}, {"station", "bar"}});
  int64_t first = s.saveOK("POST", "/api/admin/items", {{"category_id", cat}, {"name", "Trà đào"}, {"price", 30000}});
  // The body names the first item's id. If a creation honoured it, the first item would be
  // overwritten, which is why both names are read back below.
  int64_t second =
      s.saveOK("POST", "/api/admin/items", {{"id", first}, {"category_id", cat}, {"name", "Trà sen"}, {"price", 35000}});
  EXPECT_NE(second, first);
  json menu = s.tillMenu();
  EXPECT_EQ(tillItem(menu, first)["name"], "Trà đào");
  EXPECT_EQ(tillItem(menu, second)["name"], "Trà sen");

  // A takeaway bill names the first item.
  s.st->Write([&](db::Tx& tx) {
    tx.Exec("INSERT INTO orders(code, kind, status, opened_by) VALUES('T-1', 'takeaway', 'open', ?)", s.owner);
    tx.Exec("INSERT INTO order_items(order_id, item_id, name, station, unit_price, qty, status, created_by) "
            "VALUES(last_insert_rowid(), ?, 'Trà đào', 'bar', 30000, 1, 'new', ?)",
            first, s.owner);
  });
  Reply gone = s.owned("DELETE", "/api/admin/items/" + std::to_string(first));
  ASSERT_EQ(gone.status, 200) << gone.body;
  EXPECT_EQ(gone.json()["deactivated"], true);
  EXPECT_TRUE(tillItem(s.tillMenu(), first).is_null());
  // The row stays and is only marked, so the bill's line still points to an existing item while
  // the till no longer lists it.
  EXPECT_EQ(s.count("SELECT deleted FROM items WHERE id = " + std::to_string(first)), 1);
}

TEST(MenuRoutes, KeptMenuIsTheFreshBuildUntilAnotherDeviceWrites) {
  CatalogueShop s;
  int64_t cat = s.saveOK("POST", "/api/admin/categories", {{"name", "Trà"}, {"station", "bar"}});
  int64_t tea = s.saveOK("POST", "/api/admin/items", {{"category_id", cat}, {"name", "Trà đào"}, {"price", 30000}});
  // Added before the first read, so the answers with and without system categories differ from the
  // start and a mix-up between them would show.
  s.st.Sql("INSERT INTO categories(name, station, system) VALUES('Vé buffet', 'none', 'buffet')");
  // Builds the menu from the store at each call, in the form the route sends it, with the closing
  // line break. Comparing whole bodies with it catches a kept answer that has gone stale.
  auto fresh = [&](bool system) { return json(MenuWith(*s.st, system)).dump() + "\n"; };

  Reply first = s.call("GET", "/api/menu", nullptr, s.waiterToken);
  // Another role asks on purpose: the answer must be the same bytes whoever reads it.
  Reply kept = s.call("GET", "/api/menu", nullptr, s.cashierToken);
  EXPECT_EQ(first.body, fresh(false));
  EXPECT_EQ(kept.body, first.body);
  EXPECT_EQ(menuVersion(kept), menuVersion(first));
  // The system categories are an answer of their own, not the other one's kept bytes.
  EXPECT_EQ(s.call("GET", "/api/menu?system=1", nullptr, s.waiterToken).body, fresh(true));
  // Asking again after the system variant checks that it did not take the place of the plain
  // answer.
  EXPECT_EQ(s.call("GET", "/api/menu", nullptr, s.waiterToken).body, first.body);

  // The cashier's till marks it sold out; the waiter's phone sees it on its next read.
  ASSERT_EQ(s.call("POST", "/api/items/" + std::to_string(tea) + "/sold-out", {{"sold_out", true}}, s.cashierToken)
                .status,
            200);
  Reply after = s.call("GET", "/api/menu", nullptr, s.waiterToken);
  // fresh runs again here, after the write, so bytes kept from before the sold-out mark could not
  // match it.
  EXPECT_EQ(after.body, fresh(false));
  EXPECT_EQ(tillItem(after.json(), tea)["sold_out"], true);
  // The version has to move with the content, or a device comparing versions would take its old
  // menu for current.
  EXPECT_NE(menuVersion(after), menuVersion(first));
}

TEST(MenuRoutes, MenuVersionFollowsTheBytesAndSystemCategoriesOnlyWhenAsked) {
  CatalogueShop s;
  int64_t cat = s.saveOK("POST", "/api/admin/categories", {{"name", "Bia"}, {"station", "bar"}});
  s.saveOK("POST", "/api/admin/items", {{"category_id", cat}, {"name", "Tiger"}, {"price", 25000}});
  Reply a = s.call("GET", "/api/menu", nullptr, s.waiterToken);
  Reply b = s.call("GET", "/api/menu", nullptr, s.waiterToken);
  ASSERT_EQ(a.status, 200);
  std::string v = menuVersion(a);
  // Checked before the comparisons, because two missing headers would both read as "" and look
  // equal.
  ASSERT_EQ(v.size(), 16u) << a.head;
  EXPECT_EQ(v, menuVersion(b));
  ASSERT_FALSE(a.body.empty());
  EXPECT_EQ(a.body.back(), '\n');
  // The version is the first 16 hex digits of the SHA-256 of the body without its closing line
  // break. For a body of "[]" and a line break, only "[]" would be hashed.
  EXPECT_EQ(v, base::Sha256Hex(a.body.substr(0, a.body.size() - 1)).substr(0, 16));
  EXPECT_NE(a.head.find("Content-Type: application/json; charset=utf-8"), std::string::npos);

  // The reply is not looked at; the changed version on the next read is what shows that the mark
  // was made.
  s.call("POST", "/api/items/1/sold-out", {{"sold_out", true}}, s.ownerToken);
  EXPECT_NE(menuVersion(s.call("GET", "/api/menu", nullptr, s.waiterToken)), v);

  // This write goes past the routes, yet the reads after it must show the new category, so a kept
  // menu cannot depend on the routes alone to learn of changes.
  s.st->Write([](db::Tx& tx) {
    tx.Exec("INSERT INTO categories(name, station, system) VALUES('Vé buffet', 'none', 'buffet')");
    return 0;
  });
  EXPECT_EQ(s.tillMenu().size(), 1u);
  json withSystem = s.call("GET", "/api/menu?system=1", nullptr, s.waiterToken).json();
  ASSERT_EQ(withSystem.size(), 2u);
  EXPECT_EQ(withSystem[1]["system"], "buffet");
  // Only the value 1 asks for system categories; "true" is treated as if the parameter were
  // absent.
  EXPECT_EQ(s.call("GET", "/api/menu?system=true", nullptr, s.waiterToken).json().size(), 1u);
}

// One row of the refusal table. Path and body are strings because some cases splice in ids made at
// run time, while the pointers are not copied, so the text behind them must outlive the table.
struct Refusal {
  const char* what;
  const char* method;
  std::string path;
  std::string body;  // raw, so that broken JSON can be sent
  const char* role;  // "owner", "cashier" or "waiter"
  int status;
  const char* error;
  const char* message;
};

TEST(MenuRoutes, EveryRefusalAnswersItsMessageAndChangesNothing) {
  CatalogueShop s;
  int64_t cat = s.saveOK("POST", "/api/admin/categories", {{"name", "Cà phê"}, {"station", "bar"}});
  int64_t item = s.saveOK("POST", "/api/admin/items", {{"category_id", cat}, {"name", "Bạc xỉu"}, {"price", 29000}});
  std::string c = std::to_string(cat), i = std::to_string(item);
  // Declared before the table and alive as long as it, since the cases keep only its c_str()
  // pointer.
  const std::string forbid = "Bạn không có quyền làm việc này";
  // The setup's names matter here. "CA PHE" clashes with "Cà phê" and "bac xiu" with "Bạc xỉu", so
  // names are compared without case or accents, and the message quotes the stored spelling. For a
  // repeated option it quotes the second one, "ít". An id of 0 or text in the path is a 400, while
  // a well-formed id without a row, 999, is a 404.
  const Refusal cases[] = {
      {"waiter edits", "POST", "/api/admin/categories", R"({"name":"Trà"})", "waiter", 403, "forbidden", forbid.c_str()},
      {"cashier reads admin", "GET", "/api/admin/menu", "", "cashier", 403, "forbidden", forbid.c_str()},
      {"cashier sorts", "POST", "/api/admin/sort", R"({"kind":"items","ids":[1]})", "cashier", 403, "forbidden",
       forbid.c_str()},
      {"waiter sold out", "POST", "/api/items/" + i + "/sold-out", R"({"sold_out":true})", "waiter", 403, "forbidden",
       forbid.c_str()},
      {"item path id 0", "PUT", "/api/admin/items/0", R"({"name":"X","category_id":1})", "owner", 400, "bad_id",
       "Mã không hợp lệ"},
      {"category path id text", "PUT", "/api/admin/categories/abc", R"({"name":"X"})", "owner", 400, "bad_id",
       "Mã không hợp lệ"},
      {"sold out id 0", "POST", "/api/items/0/sold-out", R"({"sold_out":true})", "owner", 400, "bad_id",
       "Mã không hợp lệ"},
      {"broken json", "POST", "/api/admin/categories", "{name:", "owner", 400, "bad_json", "Dữ liệu gửi lên không hợp lệ"},
      {"name of wrong type", "POST", "/api/admin/items", R"({"name":5,"category_id":1})", "owner", 400, "bad_json",
       "Dữ liệu gửi lên không hợp lệ"},
      {"blank category", "POST", "/api/admin/categories", R"({"name":"   ","station":"bar"})", "owner", 400, "invalid",
       "Nhập tên danh mục"},
      {"same category name", "POST", "/api/admin/categories", R"({"name":"CA PHE","station":"bar"})", "owner", 400,
       "invalid", "Đã có danh mục “Cà phê”"},
      {"unknown station", "POST", "/api/admin/categories", R"({"name":"Lẩu","station":"grill"})", "owner", 400,
       "invalid", "Khu chế biến không hợp lệ"},
      {"category with items", "DELETE", "/api/admin/categories/" + c, "", "owner", 409, "in_use",
       "Danh mục “Cà phê” còn 1 món — chuyển hoặc xoá món trước"},
      {"missing category", "DELETE", "/api/admin/categories/999", "", "owner", 404, "not_found", "Không tìm thấy"},
      {"item without category", "POST", "/api/admin/items", R"({"name":"Trà","price":1000})", "owner", 400, "invalid",
       "Chọn danh mục"},
      {"negative price", "POST", "/api/admin/items", R"({"name":"Trà","price":-1,"category_id":)" + c + "}", "owner",
       400, "invalid", "Giá phải từ 0 đến 100.000.000đ"},
      {"unknown group", "POST", "/api/admin/items", R"({"name":"Trà","category_id":)" + c + R"(,"group_ids":[999]})",
       "owner", 400, "invalid", "Nhóm tuỳ chọn không tồn tại"},
      {"same item name", "POST", "/api/admin/items", R"({"name":"bac xiu","category_id":)" + c + "}", "owner", 400,
       "invalid", "“Bạc xỉu” đã có trong danh mục Cà phê"},
      {"missing item", "DELETE", "/api/admin/items/999", "", "owner", 404, "not_found", "Không tìm thấy"},
      {"group without options", "POST", "/api/admin/option-groups", R"({"name":"Đá","max_select":1})", "owner", 400,
       "invalid", "Nhóm cần ít nhất 1 lựa chọn"},
      {"same option twice", "POST", "/api/admin/option-groups",
       R"({"name":"Đường","max_select":1,"options":[{"name":"Ít"},{"name":"ít"}]})", "owner", 400, "invalid",
       "Trùng lựa chọn “ít”"},
      {"missing group", "DELETE", "/api/admin/option-groups/999", "", "owner", 404, "not_found", "Không tìm thấy"},
      {"sort kind outside the list", "POST", "/api/admin/sort", R"({"kind":"staff","ids":[1]})", "owner", 400,
       "invalid", "Dữ liệu không hợp lệ"},
      {"sort without ids", "POST", "/api/admin/sort", R"({"kind":"items","ids":[]})", "owner", 400, "invalid",
       "Dữ liệu không hợp lệ"},
  };
  // Taken after the setup's own creations, so that any later difference comes from a refused
  // request.
  std::string before = s.call("GET", "/api/admin/menu", nullptr, s.ownerToken).body;
  int events = int(s.events->sent().size());
  int64_t audits = s.count("SELECT COUNT(*) FROM audit_log");
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    // Any role other than the first two falls through to the waiter's token, so a misspelt role in
    // the table would run as the waiter.
    std::string token = std::string(tc.role) == "owner" ? s.ownerToken
                        : std::string(tc.role) == "cashier" ? s.cashierToken
                                                            : s.waiterToken;
    // The body goes out as raw text, which lets the broken JSON reach the server unchanged.
    Reply r = testkit::httpCall(s.port(), tc.method, tc.path, tc.body, token);
    EXPECT_EQ(r.status, tc.status) << r.body;
    EXPECT_EQ(r.error(), tc.error);
    EXPECT_EQ(r.message(), tc.message);
  }
  // Compared once after all the cases: the owner's menu byte for byte, then the number of events
  // and of audit rows. A refusal that saved, published or logged something would show in one of
  // the three, though not which case did it.
  EXPECT_EQ(s.call("GET", "/api/admin/menu", nullptr, s.ownerToken).body, before);
  EXPECT_EQ(int(s.events->sent().size()), events);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM audit_log"), audits);
}

}  // namespace
}  // namespace brimvex::catalogue
