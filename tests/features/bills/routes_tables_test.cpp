// The floor plan of the till after the owner edits the floor.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "features/bills/orders.h"
#include "testkit/menu_fixture.h"

namespace brimvex::bills {
namespace {

// "area/table" names of the till's table list, in its order.
std::vector<std::string> tillTables(testkit::CatalogueShop& s) {
  // Reads as a waiter, since the route wants a signed-in device. The status check is an EXPECT
  // because a gtest ASSERT cannot be used in a function that returns a value.
  testkit::Reply r = s.call("GET", "/api/tables", nullptr, s.waiterToken);
  EXPECT_EQ(r.status, 200) << r.body;
  std::vector<std::string> out;
  for (const auto& t : r.json()) out.push_back(t["area"].get<std::string>() + "/" + t["name"].get<std::string>());
  return out;
}

// The same list is read after each round of edits, so an edit that failed to reach the till would
// show as an old name, place or order.
TEST(TablesRoute, FollowsTheFloorEditsAndShowsEachOpenBill) {
  testkit::CatalogueShop s;
  int64_t inside = s.saveOK("POST", "/api/admin/areas", {{"name", "Trong nhà"}});
  int64_t garden = s.saveOK("POST", "/api/admin/areas", {{"name", "Sân vườn"}});
  int64_t t1 = s.saveOK("POST", "/api/admin/tables", {{"area_id", inside}, {"name", "Bàn 1"}, {"seats", 2}});
  int64_t t2 = s.saveOK("POST", "/api/admin/tables", {{"area_id", inside}, {"name", "Bàn 2"}});
  int64_t g1 = s.saveOK("POST", "/api/admin/tables", {{"area_id", garden}, {"name", "Bàn ngoài"}});
  EXPECT_EQ(tillTables(s), (std::vector<std::string>{"Trong nhà/Bàn 1", "Trong nhà/Bàn 2", "Sân vườn/Bàn ngoài"}));

  // Rename an area, move a table to the other area, sort areas and tables.
  s.saveOK("PUT", "/api/admin/areas/" + std::to_string(inside), {{"name", "Tầng 1"}});
  // The edit sends the area along with the name and seats; the new area_id is what moves the
  // table.
  s.saveOK("PUT", "/api/admin/tables/" + std::to_string(t2), {{"area_id", garden}, {"name", "Bàn 2"}, {"seats", 6}});
  ASSERT_EQ(s.owned("POST", "/api/admin/sort", {{"kind", "areas"}, {"ids", {garden, inside}}}).status, 200);
  // Both ids now belong to the garden, and Bàn 1 is left out of the sort. The expected list has
  // the garden first, as the area sort asked, with its two tables in the order given here.
  ASSERT_EQ(s.owned("POST", "/api/admin/sort", {{"kind", "tables"}, {"ids", {g1, t2}}}).status, 200);
  EXPECT_EQ(tillTables(s), (std::vector<std::string>{"Sân vườn/Bàn ngoài", "Sân vườn/Bàn 2", "Tầng 1/Bàn 1"}));

  // A bill on a table shows on the till.
  int64_t order = OpenOrder(*s.st, t1, s.waiter);
  nlohmann::json till = s.call("GET", "/api/tables", nullptr, s.waiterToken).json();
  // Bàn 1 is last after the sorting, hence index 2. A free table leaves order_id out instead of
  // sending null or zero.
  EXPECT_EQ(till[2]["order_id"], order);
  EXPECT_FALSE(till[0].contains("order_id"));

  // The garden's two tables are deleted before the garden itself. Bàn 1 stays with its bill open.
  s.saveOK("DELETE", "/api/admin/tables/" + std::to_string(g1), nullptr);
  s.saveOK("DELETE", "/api/admin/tables/" + std::to_string(t2), nullptr);
  s.saveOK("DELETE", "/api/admin/areas/" + std::to_string(garden), nullptr);
  EXPECT_EQ(tillTables(s), (std::vector<std::string>{"Tầng 1/Bàn 1"}));
  // Signed-out devices see no floor at all.
  EXPECT_EQ(s.call("GET", "/api/tables").status, 401);
}

TEST(TablesRoute, KeptFloorFollowsABillAnotherDeviceChanges) {
  testkit::CatalogueShop s;
  int64_t area = s.saveOK("POST", "/api/admin/areas", {{"name", "Trong nhà"}});
  int64_t table = s.saveOK("POST", "/api/admin/tables", {{"area_id", area}, {"name", "Bàn 1"}});
  int64_t cat = s.saveOK("POST", "/api/admin/categories", {{"name", "Trà"}, {"station", "bar"}});
  int64_t tea = s.saveOK("POST", "/api/admin/items", {{"category_id", cat}, {"name", "Trà đào"}, {"price", 30000}});

  // This read comes before the bill exists, so a floor kept from it would be stale by the time the
  // waiter asks again.
  testkit::Reply phone = s.call("GET", "/api/tables", nullptr, s.waiterToken);
  // Nothing on the floor depends on who asks.
  EXPECT_EQ(s.call("GET", "/api/tables", nullptr, s.cashierToken).body, phone.body);
  // A free table still carries a total, as zero.
  EXPECT_EQ(phone.json()[0]["total"], 0);

  testkit::Reply opened = s.call("POST", "/api/orders", {{"table_id", table}}, s.cashierToken);
  ASSERT_EQ(opened.status, 201) << opened.body;
  int64_t bill = opened.json()["id"];
  // The cashier makes the change and the waiter reads it: 2 × 30 000 = 60 000 must show on a
  // device that took no part.
  ASSERT_EQ(s.call("POST", "/api/orders/" + std::to_string(bill) + "/items", {{"item_id", tea}, {"qty", 2}},
                   s.cashierToken)
                .status,
            200);
  nlohmann::json seen = s.call("GET", "/api/tables", nullptr, s.waiterToken).json()[0];
  EXPECT_EQ(seen["order_id"], bill);
  EXPECT_EQ(seen["total"], 60000);
  // new_items counts lines, here one, while item_count adds up quantities, here two.
  EXPECT_EQ(seen["new_items"], 1);
  EXPECT_EQ(seen["item_count"], 2);
}

}  // namespace
}  // namespace brimvex::bills
