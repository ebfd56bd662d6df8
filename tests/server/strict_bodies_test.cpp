// Every whole-number field of every request body, over real loopback HTTP: fractions, numbers
// written as text, booleans, null and values past what the field holds answer 400 "bad_json";
// negatives and values past a checked range answer 400 with the route's own refusal; none of them
// changes anything in the database, and a good value still goes through.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "testkit/signin_fixture.h"

namespace brimvex::server {
namespace {

using nlohmann::json;
using testkit::Reply;

constexpr const char* kOwnerPIN = "482913";

// A value and the error code it must be refused with.
using Bad = std::pair<json, std::string>;

// One integer field of one route.
struct Field {
  // More than a label: tokenFor() chooses the session by how the name begins, "admin" for the
  // owner, "login" for none, anything else for the cashier.
  std::string name;
  std::string method;
  // The path is asked for again at each request.
  std::function<std::string()> path;
  // Called once for each value sent, so a body may hold figures read from the server at that
  // moment, as the payment rows do with the amount due.
  std::function<json(const json& value)> body;  // the request with the field set to value
  // Called only after all the bad values were refused, so it can depend on the state of the bill
  // at that time.
  std::function<json()> good;                   // a value the route takes
  bool nullable = false;                        // null means "not given" for this field
  // The refusal of -1; empty where -1 is a value the field takes (a price to take off, or seats
  // that default to 4), which then meets a value far below instead.
  std::string negative = "bad_json";
  std::vector<Bad> beyond = {};  // values past the field's range, with their refusals
};

const json kMoneyPast = json::parse("10000000000000");  // 10^13 đ, past any amount a request may name
const json kIntPast = json::parse("4294967297");        // 2^32 + 1: an int would keep 1 of it

// Everything the field must refuse.
std::vector<Bad> badValues(const Field& f) {
  std::vector<Bad> out;
  // 2.0 and 1e3 are whole in value but are refused for their form: json keeps them as
  // floating-point numbers, and 1e3 goes out as 1000.0. The two long numbers are one past each end
  // of a signed 64-bit integer, 2^63 and -2^63 - 1; the second fits no integer type of the library
  // and is sent as a floating-point number.
  for (json v : {json(2.5), json::parse("2.0"), json::parse("1e3"), json("3"), json(true), json(false), json::array(),
                 json::parse("9223372036854775808"), json::parse("-9223372036854775809"), json::parse("1e30")})
    out.push_back({v, "bad_json"});
  // Where null means "not given" the request would go through, so null is no bad value there.
  if (!f.nullable) out.push_back({nullptr, "bad_json"});
  if (f.negative.empty())
    out.push_back({json::parse("-10000000000000"), "bad_json"});
  else
    out.push_back({-1, f.negative});
  // The limits that belong to this field alone come after the values that are wrong for a whole
  // number anywhere.
  for (const Bad& b : f.beyond) out.push_back(b);
  return out;
}

// A signed-in shop for the till and menu fields. The base class is built first, so the server
// already answers when the members below log in; the members are set in the order written, so each
// person exists before the login that uses their id.
struct Shop : testkit::SigninServer {
  int64_t owner = addStaff("Chủ", "owner", kOwnerPIN);
  int64_t cashierID = addStaff("Minh", "cashier", "2749");
  std::string ownerToken = login(owner, kOwnerPIN).token();
  std::string cashier = login(cashierID, "2749").token();

  Shop() {
    // The rows are written straight to the store with fixed ids, which the request bodies then
    // name. The three items differ in price mode because the fields need it: item 1 has a fixed
    // price, item 2 is sold by weight for weight_g, and item 3 has an open price for price. Option
    // group 1 belongs to item 1, so option 1 can be ordered with it.
    st->Write([](db::Tx& tx) {
      tx.ExecScript(
          "INSERT INTO areas(id, name) VALUES(1, 'Trong nhà');"
          "INSERT INTO tables(id, area_id, name) VALUES(1, 1, 'Bàn 1'), (2, 1, 'Bàn 2');"
          "INSERT INTO categories(id, name, station) VALUES(1, 'Đồ uống', 'bar');"
          "INSERT INTO items(id, category_id, name, price, price_mode) VALUES(1, 1, 'Cà phê sữa', 25000, 'fixed'),"
          " (2, 1, 'Cá chẽm', 450000, 'weight'), (3, 1, 'Hải sản', 0, 'open');"
          "INSERT INTO option_groups(id, name, min_select, max_select) VALUES(1, 'Topping', 0, 2);"
          "INSERT INTO options(id, group_id, name, price_delta) VALUES(1, 1, 'Trân châu', 5000), (2, 1, 'Kem', 7000);"
          "INSERT INTO item_option_groups(item_id, group_id, sort) VALUES(1, 1, 0);");
    });
  }
  // Everything a refused body could have touched.
  std::string fingerprint() {
    // Each query turns a table into one line of text, so two equal strings mean that none of the
    // columns read here has changed. COALESCE is needed on columns that may be null: in SQLite a
    // null makes the whole joined text null, and group_concat would then leave that row out. The
    // sessions and the audit log are only counted, which is enough to show a refused login that
    // made a session or a refusal that left a record.
    return st->Read([](db::Reader& r) {
      std::string out;
      for (const char* sql :
           {"SELECT COUNT(*) || '/' || group_concat(status || COALESCE(table_id, '-') || COALESCE(discount_type, '-') "
            "|| discount_value, ',') FROM orders",
            "SELECT COUNT(*) || '/' || group_concat(item_id || ':' || qty || ':' || unit_price || ':' || weight_g "
            "|| ':' || options_json, ',') FROM order_items",
            "SELECT COUNT(*) || '/' || group_concat(method || amount || ':' || received, ',') FROM payments",
            "SELECT group_concat(id || name || station || sort || active, ',') FROM categories",
            "SELECT group_concat(id || name || price || category_id || min_price || price_mode || sort || active, ',') "
            "FROM items",
            "SELECT group_concat(item_id || '-' || group_id, ',') FROM item_option_groups",
            "SELECT group_concat(id || name || min_select || max_select || sort, ',') FROM option_groups",
            "SELECT group_concat(id || name || price_delta, ',') FROM options",
            "SELECT group_concat(id || area_id || name || seats || sort, ',') FROM tables",
            "SELECT COUNT(*) FROM sessions", "SELECT COUNT(*) FROM audit_log",
            "SELECT COALESCE(group_concat(key || '=' || value, ','), '') FROM settings"})
        out += r.QueryText(sql).value_or("") + "\n";
      // A query over an empty table can give null, which becomes an empty line, so the first row
      // added to it still changes the text.
      return out;
    });
  }
  int64_t due(int64_t bill) {
    // An answer without "due" gives -1.
    return call("GET", "/api/orders/" + std::to_string(bill), nullptr, cashier).json().value("due", int64_t(-1));
  }
  // The owner edits the menu; sign-in goes without a session (it would replace the cashier's).
  std::string tokenFor(const Field& f) {
    if (f.name.starts_with("admin")) return ownerToken;
    return f.name.starts_with("login") ? "" : cashier;
  }
  // Sends every bad value to the field, then the good one.
  void check(const Field& f) {
    SCOPED_TRACE(f.name);
    for (const auto& [v, code] : badValues(f)) {
      // Taken again for each value, so a failure names the value that made the change and does not
      // repeat for those after it.
      std::string before = fingerprint();
      // The body is built after the fingerprint. For the payment rows this sends a request of its
      // own for the amount due, which only reads.
      Reply r = call(f.method, f.path(), f.body(v), tokenFor(f));
      EXPECT_EQ(r.status, 400) << v.dump() << ": " << r.body;
      EXPECT_EQ(r.error(), code) << v.dump() << ": " << r.body;
      EXPECT_EQ(fingerprint(), before) << v.dump() << " changed the database";
    }
    // The good value proves that the rest of the body was right, so the refusals above came from
    // this field and not from something else missing. It also shows that the checks do not turn
    // away ordinary requests. What it writes stays for the rows that follow.
    json good = f.good();
    Reply ok = call(f.method, f.path(), f.body(good), tokenFor(f));
    EXPECT_TRUE(ok.status == 200 || ok.status == 201) << good.dump() << ": " << ok.status << " " << ok.body;
  }
};

json with(json body, const std::string& key, const json& v) {
  body[key] = v;
  return body;
}

TEST(StrictBodies, EveryIntegerFieldOfTheTillAndTheMenuTakesOnlyWholeNumbersInBounds) {
  Shop s;
  // These two wrap a constant as the function that Field wants. They capture by copy, because the
  // returned function is called long after the argument is gone.
  auto fixed = [](std::string p) { return [p] { return p; }; };
  auto value = [](json v) { return [v] { return v; }; };
  // Two open bills, so that each payment row has one of its own to pay: bill A on table 1 also
  // takes the item, discount and quantity rows, while bill B has no table and is kept for "pay
  // received".
  int64_t billA = s.call("POST", "/api/orders", {{"table_id", 1}}, s.cashier).json()["id"];
  int64_t billB = s.call("POST", "/api/orders", json::object(), s.cashier).json()["id"];
  Reply first = s.call("POST", "/api/orders/" + std::to_string(billA) + "/items", {{"item_id", 1}}, s.cashier);
  ASSERT_EQ(first.status, 200) << first.body;
  // The id of the first line on bill A, which the "line qty" row changes.
  int64_t line = first.json()["items"][0]["id"];
  // Bill B needs an item as well, or nothing would be due on it.
  ASSERT_EQ(s.call("POST", "/api/orders/" + std::to_string(billB) + "/items", {{"item_id", 1}}, s.cashier).status, 200);
  std::string items = "/api/orders/" + std::to_string(billA) + "/items";
  // The amounts sit inside a list of payments, so the number checks have to reach into nested
  // objects.
  auto pay = [](const json& amount, const json& received) {
    return json{{"payments", {{{"method", "cash"}, {"amount", amount}, {"received", received}}}}};
  };

  const std::string inv = "invalid";
  // Each row gives the name, method, path, body and good value, then whether null is allowed, the
  // refusal of -1, and the values past the range. The code differs with where a value is caught:
  // 10^13 as an item's price is "bad_json", but as a payment amount it is "invalid". Good values
  // fit the state of the shop: table 2 is opened because bill A holds table 1, and expect_table_id
  // is 1 because bill A stands there.
  const Field fields[] = {
      {"login staff_id", "POST", fixed("/api/login"),
       [](const json& v) { return json{{"staff_id", v}, {"pin", "2749"}}; }, value(s.cashierID)},
      {"open table_id", "POST", fixed("/api/orders"), [](const json& v) { return json{{"table_id", v}}; }, value(2),
       false, inv},
      {"open channel_id", "POST", fixed("/api/orders"), [](const json& v) { return json{{"channel_id", v}}; },
       value(0)},
      {"add item_id", "POST", fixed(items), [](const json& v) { return json{{"item_id", v}}; }, value(1)},
      {"add qty", "POST", fixed(items), [](const json& v) { return json{{"item_id", 1}, {"qty", v}}; }, value(2), false,
       inv, {{1000, inv}}},
      {"add option_ids", "POST", fixed(items),
       [](const json& v) { return json{{"item_id", 1}, {"option_ids", json::array({v})}}; }, value(1)},
      {"add weight_g", "POST", fixed(items), [](const json& v) { return json{{"item_id", 2}, {"weight_g", v}}; },
       value(500), false, inv, {{100001, inv}}},
      {"add price", "POST", fixed(items), [](const json& v) { return json{{"item_id", 3}, {"price", v}}; },
       value(30000), false, inv, {{kMoneyPast, "bad_json"}}},
      {"add expect_table_id", "POST", fixed(items),
       [](const json& v) { return json{{"item_id", 1}, {"expect_table_id", v}}; }, value(1), true},
      {"add expect_price", "POST", fixed(items),
       [](const json& v) { return json{{"item_id", 1}, {"expect_price", v}}; }, value(25000), true, "bad_json",
       {{kMoneyPast, "bad_json"}}},
      {"discount value", "POST", fixed("/api/orders/" + std::to_string(billA) + "/discount"),
       [](const json& v) { return json{{"type", "amount"}, {"value", v}, {"owner_pin", kOwnerPIN}}; }, value(1000),
       false, inv, {{kMoneyPast, "bad_json"}}},
      {"line qty", "POST", fixed("/api/order-items/" + std::to_string(line) + "/qty"),
       [](const json& v) { return json{{"qty", v}}; }, value(3), false, inv, {{100, inv}}},
      {"pay amount", "POST", fixed("/api/orders/" + std::to_string(billA) + "/pay"),
       [&](const json& v) { return pay(v, 0); }, [&] { return json(s.due(billA)); }, false, inv, {{kMoneyPast, inv}}},
      {"pay received", "POST", fixed("/api/orders/" + std::to_string(billB) + "/pay"),
       [&](const json& v) { return pay(s.due(billB), v); }, [&] { return json(s.due(billB) + 5000); }, false,
       "bad_json", {{kMoneyPast, inv}}},

      {"admin category id", "POST", fixed("/api/admin/categories"),
       [](const json& v) { return json{{"id", v}, {"name", "Bánh"}, {"station", "kitchen"}}; }, value(0)},
      {"admin item id", "POST", fixed("/api/admin/items"),
       [](const json& v) { return json{{"id", v}, {"category_id", 1}, {"name", "Trà đá"}, {"price", 5000}}; },
       value(0)},
      {"admin item category_id", "POST", fixed("/api/admin/items"),
       [](const json& v) { return json{{"category_id", v}, {"name", "Trà chanh"}, {"price", 15000}}; }, value(1)},
      {"admin item price", "POST", fixed("/api/admin/items"),
       [](const json& v) { return json{{"category_id", 1}, {"name", "Trà gừng"}, {"price", v}}; }, value(18000),
       false, inv, {{100000001, inv}, {kMoneyPast, "bad_json"}}},
      {"admin item min_price", "POST", fixed("/api/admin/items"),
       [](const json& v) {
         // The item has an open price and the body names no price, so min_price is the only amount
         // that can be refused.
         return json{{"category_id", 1}, {"name", "Tôm hùm"}, {"price_mode", "open"}, {"min_price", v}};
       },
       value(100000), false, inv, {{kMoneyPast, "bad_json"}}},
      {"admin item group_ids", "PUT", fixed("/api/admin/items/1"),
       [](const json& v) {
         // The good value sends item 1 as it was seeded, with the same name, price and group, so
         // the row leaves the menu as it was.
         return json{{"category_id", 1}, {"name", "Cà phê sữa"}, {"price", 25000}, {"group_ids", json::array({v})}};
       },
       value(1)},
      {"admin group id", "POST", fixed("/api/admin/option-groups"),
       [](const json& v) {
         // 0 is a good id here: the row is posted without naming an existing group.
         return json{{"id", v}, {"name", "Size"}, {"max_select", 1}, {"options", {{{"name", "M"}}}}};
       },
       value(0)},
      {"admin group min_select", "POST", fixed("/api/admin/option-groups"),
       [](const json& v) {
         // 4294967297 is the telling value: cut to 32 bits it would become 1, which fits under the
         // max_select of 1 and would be taken as a good number. It has to be refused before it is
         // narrowed.
         return json{{"name", "Đường"}, {"min_select", v}, {"max_select", 1}, {"options", {{{"name", "Ít"}}}}};
       },
       value(0), false, inv, {{kIntPast, "bad_json"}}},
      {"admin group max_select", "POST", fixed("/api/admin/option-groups"),
       [](const json& v) { return json{{"name", "Đá"}, {"max_select", v}, {"options", {{{"name", "Nhiều"}}}}}; },
       value(1), false, inv, {{kIntPast, "bad_json"}}},
      {"admin option id", "PUT", fixed("/api/admin/option-groups/1"),
       [](const json& v) {
         // The id belongs to an option inside the group's list. The good value 1 is the seeded
         // option of group 1, the group that the path names.
         return json{{"name", "Topping"}, {"max_select", 1}, {"options", {{{"id", v}, {"name", "Trân châu"}}}}};
       },
       value(1)},
      {"admin option price_delta", "PUT", fixed("/api/admin/option-groups/1"),
       [](const json& v) {
         // An option may lower the price, so -1 is no bad value here and badValues() sends -10^13
         // in its place. The option has no id, only a name of its own, by which the check after
         // the loop finds it.
         return json{{"name", "Topping"}, {"max_select", 1}, {"options", {{{"name", "Bớt ngọt"}, {"price_delta", v}}}}};
       },
       value(-2000), false, "", {{10000001, inv}, {kMoneyPast, "bad_json"}}},
      {"admin sort ids", "POST", fixed("/api/admin/sort"),
       [](const json& v) { return json{{"kind", "items"}, {"ids", json::array({v})}}; }, value(3)},
      {"admin table id", "POST", fixed("/api/admin/tables"),
       [](const json& v) { return json{{"id", v}, {"area_id", 1}, {"name", "Bàn 3"}}; }, value(0)},
      {"admin table area_id", "POST", fixed("/api/admin/tables"),
       [](const json& v) { return json{{"area_id", v}, {"name", "Bàn 4"}}; }, value(1)},
      {"admin table seats", "POST", fixed("/api/admin/tables"),
       [](const json& v) { return json{{"area_id", 1}, {"name", "Bàn 5"}, {"seats", v}}; }, value(6), false, "",
       {{101, inv}, {kIntPast, "bad_json"}}},
  };
  // The rows run in table order on one shop. Bill A gets its items, discount and new quantity
  // first and is paid after them, with the amount due asked for at that point; moving a payment
  // row up would leave the later rows a paid bill.
  for (const Field& f : fields) s.check(f);

  // What the good values left: whole numbers as sent, nothing cut from a fraction.
  EXPECT_EQ(s.count("SELECT seats FROM tables WHERE name = 'Bàn 5'"), 6);
  // Only the good value of "add weight_g" orders item 2, so there is a single line to read.
  EXPECT_EQ(s.count("SELECT weight_g FROM order_items WHERE item_id = 2"), 500);
  // The good value was the amount due plus 5000 and the payment was for the amount due, so the two
  // columns must differ by exactly 5000.
  EXPECT_EQ(s.count("SELECT received FROM payments WHERE order_id = " + std::to_string(billB)),
            s.count("SELECT amount FROM payments WHERE order_id = " + std::to_string(billB)) + 5000);
  EXPECT_EQ(s.count("SELECT price_delta FROM options WHERE name = 'Bớt ngọt'"), -2000);
}

// Uses the plain sign-in server and not Shop, because the wizard makes the tables itself and the
// count at the end must be its work alone.
TEST(StrictBodies, TheWizardsWholeNumbersAndSwitches) {
  testkit::SigninServer s;
  int64_t owner = s.addStaff("Chủ", "owner", kOwnerPIN);
  std::string tok = s.login(owner, kOwnerPIN).token();
  // Reads the store directly; a setting that was never written gives "".
  auto setting = [&](const char* key) {
    return s.st->Read([&](db::Reader& r) {
      return r.QueryText("SELECT value FROM settings WHERE key = ?", std::string(key)).value_or("");
    });
  };
  // The number of tables is a field of each area, so it lies inside a list. 101 is refused as past
  // the range, and 2 is the good value.
  Field floor{"wizard tables", "PUT", [] { return std::string("/api/setup/floor"); },
              [](const json& v) {
                return json{{"service_mode", "table"}, {"areas", {{{"name", "Sân"}, {"tables", v}}}}};
              },
              [] { return json(2); }, false, "invalid", {{101, "invalid"}}};
  // The step has a range with two ends, so 0 and 10 are both refused while 4 is taken. Null is
  // left out of its bad values.
  Field step{"wizard step", "PUT", [] { return std::string("/api/setup/step"); },
             [](const json& v) { return json{{"step", v}}; }, [] { return json(4); }, true, "invalid",
             {{0, "invalid"}, {10, "invalid"}}};
  for (const Field* f : {&floor, &step}) {
    SCOPED_TRACE(f->name);
    for (const auto& [v, code] : badValues(*f)) {
      // Both the table count and the step are noted for either route, so a refused floor that
      // still moved the wizard on would be caught too.
      std::string tables = std::to_string(s.count("SELECT COUNT(*) FROM tables")), at = setting("setup_step");
      Reply r = s.call(f->method, f->path(), f->body(v), tok);
      EXPECT_EQ(r.status, 400) << v.dump() << ": " << r.body;
      EXPECT_EQ(r.error(), code) << v.dump();
      EXPECT_EQ(std::to_string(s.count("SELECT COUNT(*) FROM tables")), tables) << v.dump();
      EXPECT_EQ(setting("setup_step"), at) << v.dump();
    }
    // As in Shop::check(), the good value goes last and shows that only the field was at fault.
    Reply ok = s.call(f->method, f->path(), f->body(f->good()), tok);
    EXPECT_EQ(ok.status, 200) << ok.body;
  }
  // One area with 2 tables was accepted, and none of the refused floors left a table behind.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM tables"), 2);

  // The backup step's switches: bodies that are no object, or a switch that is no boolean, used to
  // end in 500.
  for (const char* body : {"[]", "null", "5", R"({"skip":"yes"})", R"({"skip":1})", R"({"skip":true,"encrypt":"no"})",
                           R"({"extra_dir":5})"}) {
    // The text is sent as it stands through httpCall(), because call() would turn null into an
    // empty body.
    Reply r = testkit::httpCall(s.port(), "POST", "/api/setup/backup", body, tok);
    EXPECT_EQ(r.status, 400) << body << ": " << r.body;
    EXPECT_EQ(r.error(), "bad_json") << body;
    // Even {"skip":true,"encrypt":"no"} must leave the setting empty: one wrong switch refuses the
    // whole body, and the valid skip beside it is not kept.
    EXPECT_EQ(setting("setup_backup"), "") << body;
  }
  // Null for encrypt counts as not given, so the answer shows its default, true, while the skip
  // itself is stored.
  Reply skipped = s.call("POST", "/api/setup/backup", {{"skip", true}, {"encrypt", nullptr}}, tok);
  ASSERT_EQ(skipped.status, 200) << skipped.body;
  EXPECT_EQ(skipped.json()["encrypt"], true);
  EXPECT_EQ(setting("setup_backup"), "skip");
}

}  // namespace
}  // namespace brimvex::server
