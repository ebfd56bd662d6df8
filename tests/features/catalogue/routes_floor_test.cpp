// The owner's floor routes over real loopback HTTP: what each edit does to the till's table list,
// the live events, and every refusal with its message.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "features/catalogue/floor.h"
#include "testkit/menu_fixture.h"

namespace brimvex::catalogue {
namespace {

using nlohmann::json;
using testkit::CatalogueShop;
using testkit::Reply;

// "area/table" names of the tables the till lists, in its order.
std::vector<std::string> tillTables(CatalogueShop& s) {
  // Tables() is read straight from the store rather than through a route, so the list shows what
  // an edit really left there. The order is kept as returned, because the sort checks compare
  // whole lists.
  std::vector<std::string> out;
  for (const auto& t : Tables(*s.st)) out.push_back(t.area + "/" + t.name);
  return out;
}

// An open bill on the table, as a waiter seating guests leaves it.
void seatGuests(CatalogueShop& s, int64_t table) {
  // The bill goes in past the routes, so it publishes no event and leaves the event counts alone.
  // Its code comes from the table id (table 1 gives B-1), so seating the same table twice would
  // repeat the code.
  s.st->Write([&](db::Tx& tx) {
    tx.Exec("INSERT INTO orders(code, kind, table_id, status, opened_by) VALUES(?, 'dine_in', ?, 'open', ?)",
            "B-" + std::to_string(table), table, s.waiter);
  });
}

// One shop goes through create, edit, sort, seat and delete. The event counts are running totals,
// so a step added in the middle shifts the later numbers.
TEST(FloorRoutes, EditingShowsOnTheTillAndPublishesFloor) {
  CatalogueShop s;
  int64_t inside = s.saveOK("POST", "/api/admin/areas", {{"name", "Trong nhà"}});
  int64_t garden = s.saveOK("POST", "/api/admin/areas", {{"name", "Sân vườn"}});
  int64_t t1 = s.saveOK("POST", "/api/admin/tables", {{"area_id", inside}, {"name", "Bàn 1"}, {"seats", 2}});
  int64_t t2 = s.saveOK("POST", "/api/admin/tables", {{"area_id", inside}, {"name", "Bàn 2"}});
  int64_t g1 = s.saveOK("POST", "/api/admin/tables", {{"area_id", garden}, {"name", "Bàn ngoài"}});
  EXPECT_EQ(tillTables(s), (std::vector<std::string>{"Trong nhà/Bàn 1", "Trong nhà/Bàn 2", "Sân vườn/Bàn ngoài"}));
  // Two areas and three tables: five saves, one event each.
  EXPECT_EQ(s.published("floor"), 5);

  // Rename an area, move a table to the other area, sort areas and tables.
  EXPECT_EQ(s.saveOK("PUT", "/api/admin/areas/" + std::to_string(inside), {{"name", "Tầng 1"}}), inside);
  EXPECT_EQ(s.saveOK("PUT", "/api/admin/tables/" + std::to_string(t2), {{"area_id", garden}, {"name", "Bàn 2"}, {"seats", 6}}),
            t2);
  // The ids stand in the wanted order, garden first. Inner braces holding two numbers become a
  // JSON array, while pairs that start with a string become object fields.
  Reply areas = s.owned("POST", "/api/admin/sort", {{"kind", "areas"}, {"ids", {garden, inside}}});
  ASSERT_EQ(areas.status, 200) << areas.body;
  // Bàn 2 is listed here because the PUT above moved it to the garden. Bàn 1 is alone in its area
  // by now and needs no place in the list.
  Reply tables = s.owned("POST", "/api/admin/sort", {{"kind", "tables"}, {"ids", {g1, t2}}});
  ASSERT_EQ(tables.status, 200) << tables.body;
  EXPECT_EQ(tillTables(s), (std::vector<std::string>{"Sân vườn/Bàn ngoài", "Sân vườn/Bàn 2", "Tầng 1/Bàn 1"}));
  // The rename, the move and the two sorts take the total from 5 to 9.
  EXPECT_EQ(s.published("floor"), 9);
  EXPECT_EQ(s.published("menu"), 0);

  json floor = s.owned("GET", "/api/admin/floor").json();
  // This has to stop the test on failure, because the checks below index both areas.
  ASSERT_EQ(floor.size(), 2u) << floor.dump();
  EXPECT_EQ(floor[0]["name"], "Sân vườn");
  // Index 1 is Bàn 2, sorted behind Bàn ngoài. It was created without seats, so the 6 can only
  // come from the PUT.
  EXPECT_EQ(floor[0]["tables"][1]["seats"], 6);

  // A bill on a table: the owner's list marks it busy.
  seatGuests(s, t1);
  EXPECT_EQ(s.owned("GET", "/api/admin/floor").json()[1]["tables"][0]["busy"], true);

  // Deleting: the tables of the garden, then the area.
  EXPECT_EQ(s.saveOK("DELETE", "/api/admin/tables/" + std::to_string(g1), nullptr), g1);
  EXPECT_EQ(s.saveOK("DELETE", "/api/admin/tables/" + std::to_string(t2), nullptr), t2);
  // The area goes last: while it still holds tables the route answers 409 in_use, as the refusal
  // test below shows.
  EXPECT_EQ(s.saveOK("DELETE", "/api/admin/areas/" + std::to_string(garden), nullptr), garden);
  EXPECT_EQ(tillTables(s), (std::vector<std::string>{"Tầng 1/Bàn 1"}));
  // Three deletes take 9 to 12; the seated bill and the floor reads add nothing.
  EXPECT_EQ(s.published("floor"), 12);
}

struct Refusal {
  const char* what;
  const char* method;
  // Path and body own their text because some cases join in an id at run time, and a plain pointer
  // into such a temporary would dangle.
  std::string path;
  std::string body;
  bool asOwner;  // else the cashier
  int status;
  const char* error;
  const char* message;
};

TEST(FloorRoutes, EveryRefusalAnswersItsMessageAndChangesNothing) {
  CatalogueShop s;
  int64_t area = s.saveOK("POST", "/api/admin/areas", {{"name", "Tầng 1"}});
  int64_t busy = s.saveOK("POST", "/api/admin/tables", {{"area_id", area}, {"name", "Bàn 1"}});
  // The second table makes the count in “còn 2 bàn” differ from one. Its id is not needed.
  s.saveOK("POST", "/api/admin/tables", {{"area_id", area}, {"name", "Bàn 2"}});
  seatGuests(s, busy);
  std::string a = std::to_string(area), b = std::to_string(busy);
  // Ids from the setup are joined into the text, so with area 1 the repeated name is sent as
  // {"name":"bàn 1","area_id":1}. That name differs from the stored one in case alone and is still
  // refused, and the message quotes the stored spelling.
  const Refusal cases[] = {
      {"cashier adds an area", "POST", "/api/admin/areas", R"({"name":"Tầng 2"})", false, 403, "forbidden",
       "Bạn không có quyền làm việc này"},
      {"cashier reads the floor", "GET", "/api/admin/floor", "", false, 403, "forbidden",
       "Bạn không có quyền làm việc này"},
      {"table path id 0", "PUT", "/api/admin/tables/0", R"({"name":"X"})", true, 400, "bad_id", "Mã không hợp lệ"},
      {"area path id negative", "DELETE", "/api/admin/areas/-3", "", true, 400, "bad_id", "Mã không hợp lệ"},
      {"area body not an object", "POST", "/api/admin/areas", R"(["Tầng 2"])", true, 400, "bad_json",
       "Dữ liệu gửi lên không hợp lệ"},
      {"blank area", "POST", "/api/admin/areas", R"({"name":" "})", true, 400, "invalid", "Nhập tên khu vực"},
      {"missing area", "PUT", "/api/admin/areas/999", R"({"name":"Tầng 9"})", true, 404, "not_found", "Không tìm thấy"},
      {"area with tables", "DELETE", "/api/admin/areas/" + a, "", true, 409, "in_use",
       "Khu “Tầng 1” còn 2 bàn — xoá bàn trước"},
      {"table without area", "POST", "/api/admin/tables", R"({"name":"Bàn 3"})", true, 400, "invalid", "Chọn khu vực"},
      {"same table name", "POST", "/api/admin/tables", R"({"name":"bàn 1","area_id":)" + a + "}", true, 400, "invalid",
       "Đã có bàn “Bàn 1”"},
      {"too many seats", "POST", "/api/admin/tables", R"({"name":"Bàn 3","seats":101,"area_id":)" + a + "}", true, 400,
       "invalid", "Số ghế không hợp lệ"},
      {"table with a guest", "DELETE", "/api/admin/tables/" + b, "", true, 409, "in_use",
       "Bàn 1 đang có khách — thanh toán hoặc chuyển bàn trước"},
      {"missing table", "DELETE", "/api/admin/tables/999", "", true, 404, "not_found", "Không tìm thấy"},
  };
  // Taken after the guests are seated, so the busy mark is part of the text compared at the end.
  std::string before = s.owned("GET", "/api/admin/floor").body;
  size_t events = s.events->sent().size();
  // All cases share one shop and the state is compared once after the loop. A request that wrongly
  // succeeds therefore also shows up there, and may upset the cases after it.
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    // The body is sent as raw text, since one case needs JSON that is not an object and others
    // send none.
    Reply r = testkit::httpCall(s.port(), tc.method, tc.path, tc.body, tc.asOwner ? s.ownerToken : s.cashierToken);
    EXPECT_EQ(r.status, tc.status) << r.body;
    EXPECT_EQ(r.error(), tc.error);
    EXPECT_EQ(r.message(), tc.message);
  }
  EXPECT_EQ(s.owned("GET", "/api/admin/floor").body, before);
  EXPECT_EQ(s.events->sent().size(), events);
  // Signed-out devices see no floor at all.
  EXPECT_EQ(s.call("GET", "/api/admin/floor").status, 401);
}

}  // namespace
}  // namespace brimvex::catalogue
