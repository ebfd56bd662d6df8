// Moving, merging and splitting bills over real loopback HTTP: every refusal with its exact answer,
// totals that stay the sum of their lines, the merge and split mends, and the transfer notice on
// raw TCP printers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "testkit/fake_printer.h"
#include "testkit/signin_fixture.h"

namespace brimvex::bills {
namespace {

using nlohmann::json;
using testkit::FakePrinter;
using testkit::Reply;

// Staff creation in Shop and the accepted merge of a pre-billed bill both use this value, so the
// two must stay equal.
constexpr const char* kOwnerPIN = "482913";

// Each test builds its own Shop and so starts from the same staff, tables and menu. Opening bills
// and adding lines goes over HTTP as the waiter, while sent, prebilled and percentOff write the
// rows directly, so a test can reach those states without a printer or further routes.
struct Shop : testkit::SigninServer {
  std::string waiter;
  int64_t waiterID = 0;

  Shop() {
    addStaff("Chủ", "owner", kOwnerPIN);
    waiterID = addStaff("An", "waiter", "3857");
    waiter = login(waiterID, "3857").token();
    // The tests rely on these fixed ids and prices: item 1 costs 25,000 and belongs to the bar,
    // item 2 costs 45,000 and belongs to the kitchen. Table 4 is inactive on purpose, for the
    // not-found refusals.
    st.Sql(
        "INSERT INTO areas(id, name) VALUES(1, 'Trong nhà');"
        "INSERT INTO tables(id, area_id, name) VALUES(1, 1, 'Bàn 1'), (2, 1, 'Bàn 2'), (3, 1, 'Bàn 3');"
        "INSERT INTO tables(id, area_id, name, active) VALUES(4, 1, 'Bàn cũ', 0);"
        "INSERT INTO categories(id, name, station) VALUES(1, 'Đồ uống', 'bar'), (2, 'Món chính', 'kitchen');"
        "INSERT INTO items(id, category_id, name, price) VALUES(1, 1, 'Cà phê sữa', 25000), (2, 2, 'Cơm gà', 45000);");
    record();
  }
  Reply post(const std::string& path, const json& body) { return call("POST", path, body, waiter); }
  static std::string path(int64_t bill, const std::string& rest = "") {
    return "/api/orders/" + std::to_string(bill) + rest;
  }
  // Table 0 asks for a takeaway bill. An answer without a numeric id throws in the conversion, so
  // a failed setup ends the test here instead of running on with a bad id.
  int64_t open(int64_t table = 0) { return post("/api/orders", {{"table_id", table}}).json()["id"]; }
  // The new line's id.
  int64_t add(int64_t bill, int64_t item, int64_t qty) {
    json items = post(path(bill, "/items"), {{"item_id", item}, {"qty", qty}}).json()["items"];
    // Relies on the bill listing its newest line last.
    return items.back()["id"];
  }
  json bill(int64_t id) { return call("GET", path(id), nullptr, waiter).json(); }
  // The fixed time matters: the split test checks that the moved part carries exactly this
  // sent_at.
  void sent(int64_t line) {
    st->Write([&](db::Tx& tx) {
      tx.Exec("UPDATE order_items SET status='sent', sent_at='2026-03-02T03:00:00Z' WHERE id=?", line);
    });
  }
  // After this, merging the bill away or splitting it is refused with prebill_pin unless an owner
  // PIN comes along.
  void prebilled(int64_t id, int64_t total) {
    st->Write([&](db::Tx& tx) {
      tx.Exec("UPDATE orders SET prebill_printed_at='2026-03-02T03:00:00Z', prebill_total=? WHERE id=?", total, id);
    });
  }
  // Only the discount's type and value are written; the amount is left for the server to work out
  // when the bill is next handled.
  void percentOff(int64_t id, int64_t pct) {
    st->Write([&](db::Tx& tx) {
      tx.Exec("UPDATE orders SET discount_type='percent', discount_value=? WHERE id=?", pct, id);
    });
  }
  int64_t audits(const std::string& action) {
    return count("SELECT COUNT(*) FROM audit_log WHERE action='" + action + "'");
  }
};

// The total of a bill is the sum of its live lines when it carries no discount.
int64_t lineSum(const json& bill) {
  int64_t sum = 0;
  // A cancelled line adds nothing even when the answer still lists it. One coffee and one rice
  // give 25,000 + 45,000 = 70,000.
  for (const auto& l : bill["items"])
    if (l["status"] != "cancelled") sum += l["line_total"].get<int64_t>();
  return sum;
}

// One expected refusal; the label in what appears only in failure output, to tell the rows of a
// case table apart.
struct Refusal {
  const char* what;
  int status;
  const char* error;
  const char* message;  // "" where the code is the whole point
};

// The checks are EXPECT, not ASSERT, so one wrong answer is reported and the remaining cases still
// run.
void expectRefusal(const Reply& r, const Refusal& want) {
  EXPECT_EQ(r.status, want.status) << want.what << ": " << r.body;
  EXPECT_EQ(r.error(), want.error) << want.what;
  if (*want.message) {
    EXPECT_EQ(r.message(), want.message) << want.what;
  }
}

// One bill goes from table 1 to table 3 and then to takeaway, and the refusals that follow depend
// on where it ended up.
TEST(TransferRoutes, MovingABillChangesItsTableAndRefusesEveryWrongTarget) {
  Shop s;
  // The second bill holds table 2 for the whole test, which is what makes that table busy.
  int64_t here = s.open(1), busy = s.open(2), away = s.open(0);
  s.add(here, 1, 2);

  Reply moved = s.post(s.path(here, "/move"), {{"table_id", 3}});
  ASSERT_EQ(moved.status, 200) << moved.body;
  json a = moved.json();
  // A move keeps the bill and its id; only the table changes.
  EXPECT_EQ(a["order"]["id"], here);
  EXPECT_EQ(a["order"]["table_id"], 3);
  EXPECT_EQ(a["from"], "Bàn 1");
  EXPECT_EQ(a["to"], "Bàn 3");
  EXPECT_EQ(a["warnings"], json::array());
  EXPECT_EQ(a["notice_printed"], false);  // nothing had been sent
  EXPECT_FALSE(a.contains("notice_warning"));
  EXPECT_EQ(s.published("order_moved"), 1);
  EXPECT_EQ(s.audits("move_order"), 1);

  // Moving to table 0 takes the bill off its table and turns it into takeaway, which also leaves
  // table 3 free again.
  Reply out = s.post(s.path(here, "/move"), {{"table_id", 0}});
  ASSERT_EQ(out.status, 200) << out.body;
  EXPECT_EQ(out.json()["order"]["kind"], "takeaway");
  EXPECT_EQ(out.json()["to"], "Mang về");

  // The bill is already takeaway here, so table 0 would change nothing and is refused. An inactive
  // table answers just like a missing one, and a table number sent as text is refused as bad JSON,
  // not converted.
  const std::vector<std::pair<json, Refusal>> cases = {
      {{{"table_id", 0}}, {"takeaway to takeaway", 400, "invalid", "Dữ liệu không hợp lệ"}},
      {{{"table_id", -1}}, {"negative table", 400, "invalid", "Dữ liệu không hợp lệ"}},
      {{{"table_id", 2}}, {"busy table", 409, "table_busy", "Bàn này đang có hoá đơn"}},
      {{{"table_id", 4}}, {"inactive table", 404, "not_found", "Không tìm thấy"}},
      {{{"table_id", 99}}, {"missing table", 404, "not_found", "Không tìm thấy"}},
      {{{"table_id", "2"}}, {"table as text", 400, "bad_json", ""}},
  };
  for (const auto& [body, want] : cases) expectRefusal(s.post(s.path(here, "/move"), body), want);
  // Table 2 does hold an open bill, but it is this bill itself, so the answer must be invalid and
  // not table_busy.
  expectRefusal(s.post(s.path(busy, "/move"), {{"table_id", 2}}), {"own table", 400, "invalid", ""});
  s.post(s.path(away, "/void"), json::object());
  // Table 3 is free by now, so the closed bill is the only reason left for this refusal.
  expectRefusal(s.post(s.path(away, "/move"), {{"table_id", 3}}), {"voided bill", 409, "order_closed", ""});
  EXPECT_EQ(s.published("order_moved"), 2);  // refusals publish nothing
}

// The source holds 2 x 25,000 + 45,000 = 95,000 and the target 2 x 45,000 = 90,000 with 10% off.
// The discount is frozen at 9,000 before the lines join, so the merged bill is 185,000 - 9,000 =
// 176,000. Applying 10% to the merged subtotal would give 18,500 instead.
TEST(TransferRoutes, MergeKeepsThePercentDiscountAsItsAmountAndClosesTheSource) {
  Shop s;
  int64_t source = s.open(1), target = s.open(2);
  s.add(source, 1, 2);
  s.add(source, 2, 1);
  s.add(target, 2, 2);  // 90.000
  s.percentOff(target, 10);

  Reply r = s.post(s.path(source, "/merge"), {{"into_order_id", target}});
  ASSERT_EQ(r.status, 200) << r.body;
  json a = r.json();
  EXPECT_EQ(a["order"]["id"], target);
  EXPECT_EQ(a["from"], "Bàn 1");
  EXPECT_EQ(a["to"], "Bàn 2");
  EXPECT_EQ(a["warnings"],
            json::array({"Giảm giá 10% của Bàn 2 được giữ đúng 9.000đ, không tính thêm cho món gộp vào."}));
  json merged = a["order"];
  EXPECT_EQ(merged["subtotal"], 185000);
  EXPECT_EQ(merged["subtotal"], lineSum(merged));
  EXPECT_EQ(merged["discount"], 9000);
  EXPECT_EQ(merged["total"], 176000);

  // The source row is kept as cancelled, with a pointer to the bill that took its lines and a
  // closing time, so its history can still be followed.
  json gone = s.bill(source);
  EXPECT_EQ(gone["status"], "cancelled");
  EXPECT_EQ(gone["merged_into"], target);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM orders WHERE id=" + std::to_string(source) + " AND closed_at IS NOT NULL"), 1);
  EXPECT_EQ(s.published("order_merged"), 2);  // source and target
  EXPECT_EQ(s.audits("merge_order"), 1);
}

// The refusals must leave the first bill open and unchanged, because the last step merges that
// same bill successfully.
TEST(TransferRoutes, MergeRefusals) {
  Shop s;
  int64_t a = s.open(1), b = s.open(2), paid = s.open(3);
  s.add(a, 1, 1);
  s.add(b, 1, 1);
  s.add(paid, 1, 1);
  // The payment is only pending and far below the bill's total, yet it already blocks the bill
  // from being merged away.
  s.st->Write([&](db::Tx& tx) {
    tx.Exec("INSERT INTO payments(order_id, method, amount, created_by, created_at, status) VALUES(?, 'transfer', 1000, ?, "
            "'2026-03-02T03:00:00Z', 'pending')",
            paid, s.waiterID);
  });
  expectRefusal(s.post(s.path(a, "/merge"), {{"into_order_id", a}}), {"into itself", 400, "invalid", ""});
  expectRefusal(s.post(s.path(paid, "/merge"), {{"into_order_id", a}}),
                {"source with a pending payment", 409, "has_payments",
                 "Hoá đơn đã thanh toán một phần, không gộp/tách được"});
  expectRefusal(s.post(s.path(a, "/merge"), {{"into_order_id", 999}}), {"missing target", 404, "not_found", ""});

  // 25,000 is the total of the bill's single coffee, so the pre-bill matches what the bill holds.
  s.prebilled(a, 25000);
  expectRefusal(s.post(s.path(a, "/merge"), {{"into_order_id", b}}),
                {"pre-billed source", 403, "prebill_pin", "Hoá đơn đã in tạm tính — muốn giảm tiền cần PIN chủ quán"});
  // A missing PIN and a wrong one get different codes, prebill_pin and need_owner, so a client can
  // tell asking from asking again.
  expectRefusal(s.post(s.path(a, "/merge"), {{"into_order_id", b}, {"owner_pin", "000000"}}),
                {"wrong owner PIN", 403, "need_owner", ""});
  EXPECT_EQ(s.bill(a)["status"], "open");

  // A target with payments takes the lines.
  Reply ok = s.post(s.path(a, "/merge"), {{"into_order_id", paid}, {"owner_pin", kOwnerPIN}});
  ASSERT_EQ(ok.status, 200) << ok.body;
  EXPECT_EQ(ok.json()["order"]["subtotal"], 50000);
  // One row for the one merge that went through with the PIN; the refused attempts leave none of
  // this kind.
  EXPECT_EQ(s.audits("prebill_edit"), 1);
}

// Both bills carry instance 1 of the same combo. Without renumbering, the merged bill would show
// four lines under one instance, and the two sets could no longer be told apart.
TEST(TransferRoutes, MergedCombosKeepOneNumberPerInstance) {
  Shop s;
  int64_t a = s.open(1), b = s.open(2);
  int64_t l1 = s.add(a, 1, 1), l2 = s.add(a, 2, 1), l3 = s.add(b, 1, 1), l4 = s.add(b, 2, 1);
  s.st->Write([&](db::Tx& tx) {
    tx.Exec("UPDATE order_items SET combo_id=7, combo_seq=1 WHERE id IN (?,?,?,?)", l1, l2, l3, l4);
  });
  ASSERT_EQ(s.post(s.path(a, "/merge"), {{"into_order_id", b}}).status, 200);
  auto seq = [&](int64_t line) { return s.count("SELECT combo_seq FROM order_items WHERE id=" + std::to_string(line)); };
  EXPECT_EQ(seq(l3), 1);
  EXPECT_EQ(seq(l4), 1);
  EXPECT_EQ(seq(l1), 2);  // the source's instance comes after the target's
  EXPECT_EQ(seq(l2), 2);
}

// Two of three coffees leave for a new takeaway bill, then the rice joins the bill on another
// table. After each step the totals are checked against the lines.
TEST(TransferRoutes, SplitMovesPartOfALineWithItsMarksAndKeepsTotalsTheSumOfTheirLines) {
  Shop s;
  int64_t bill = s.open(1);
  int64_t coffee = s.add(bill, 1, 3), rice = s.add(bill, 2, 1);
  s.sent(coffee);
  s.st->Write([&](db::Tx& tx) {
    // Both marks are set on the source line so that the test can see whether the moved part
    // inherits them.
    tx.Exec("UPDATE order_items SET label_printed=1, buffet=1 WHERE id=?", coffee);
  });

  // The extra braces make nlohmann build an array holding one object with id and qty; with one
  // pair fewer, lines would be a plain object.
  Reply r = s.post(s.path(bill, "/split"), {{"lines", {{{"id", coffee}, {"qty", 2}}}}, {"table_id", 0}});
  ASSERT_EQ(r.status, 200) << r.body;
  json got = r.json()["order"];
  EXPECT_NE(got["id"], bill);
  EXPECT_EQ(got["kind"], "takeaway");
  ASSERT_EQ(got["items"].size(), 1u);
  EXPECT_EQ(got["items"][0]["qty"], 2);
  EXPECT_EQ(got["items"][0]["status"], "sent");
  EXPECT_EQ(got["subtotal"], lineSum(got));
  EXPECT_EQ(r.json()["from"], "Bàn 1");
  EXPECT_EQ(r.json()["to"], "Mang về");
  int64_t copy = got["items"][0]["id"];
  // Packs two flags into one number: 11 means both are set, 10 only label_printed, 1 only buffet.
  EXPECT_EQ(s.count("SELECT label_printed*10+buffet FROM order_items WHERE id=" + std::to_string(copy)), 11);
  // The comparison yields 1 only if the moved part kept the original sending time.
  EXPECT_EQ(s.count("SELECT sent_at='2026-03-02T03:00:00Z' FROM order_items WHERE id=" + std::to_string(copy)), 1);

  json left = s.bill(bill);
  EXPECT_EQ(left["items"][0]["qty"], 1);
  // One coffee and the rice remain: 25,000 + 45,000.
  EXPECT_EQ(left["subtotal"], 70000);
  EXPECT_EQ(left["subtotal"], lineSum(left));
  // One split counts as two events, like a merge.
  EXPECT_EQ(s.published("order_split"), 2);
  EXPECT_EQ(s.audits("split_order"), 1);

  // Onto a table with an open bill, the lines join it.
  int64_t other = s.open(2);
  s.add(other, 1, 1);
  // The rice line leaves whole, which is allowed because one coffee still stays behind on the
  // bill.
  Reply join = s.post(s.path(bill, "/split"), {{"lines", {{{"id", rice}, {"qty", 1}}}}, {"table_id", 2}});
  ASSERT_EQ(join.status, 200) << join.body;
  EXPECT_EQ(join.json()["order"]["id"], other);
  // The coffee already there plus the rice that joined: 25,000 + 45,000.
  EXPECT_EQ(join.json()["order"]["subtotal"], 70000);
}

TEST(TransferRoutes, SplitRefusals) {
  Shop s;
  int64_t bill = s.open(1);
  int64_t coffee = s.add(bill, 1, 2), rice = s.add(bill, 2, 1);
  // Without a table the split goes to takeaway, so a refusal in the case table cannot come from
  // the target.
  auto split = [&](const json& lines, int64_t table = 0) {
    return s.post(s.path(bill, "/split"), {{"lines", lines}, {"table_id", table}});
  };
  const char* keepOne = "Hoá đơn phải còn ít nhất 1 món — hãy dùng Chuyển bàn";
  // The bill has two coffees and one rice. The repeated line asks for 1 + 1 = 2 coffees, which the
  // line could cover, so it is the repetition itself that is refused.
  const std::vector<std::pair<json, Refusal>> cases = {
      {json::array(), {"no lines", 400, "invalid", "Dữ liệu không hợp lệ"}},
      {{{{"id", coffee}, {"qty", 2}}, {{"id", rice}, {"qty", 1}}}, {"every quantity", 400, "invalid", keepOne}},
      {{{{"id", coffee}, {"qty", 1}}, {{"id", coffee}, {"qty", 1}}}, {"the same line twice", 400, "invalid", ""}},
      {{{{"id", coffee}, {"qty", 0}}}, {"quantity 0", 400, "invalid", ""}},
      {{{{"id", coffee}, {"qty", 3}}}, {"more than the line", 400, "invalid", ""}},
      {{{{"id", 9999}, {"qty", 1}}}, {"a line of another bill", 400, "invalid", ""}},
      {{{{"id", coffee}, {"qty", 1.5}}}, {"a fraction", 400, "bad_json", ""}},
  };
  for (const auto& [lines, want] : cases) expectRefusal(split(lines), want);
  expectRefusal(split({{{"id", coffee}, {"qty", 1}}}, 1), {"its own table", 400, "invalid", ""});
  expectRefusal(split({{{"id", coffee}, {"qty", 1}}}, 4), {"inactive table", 404, "not_found", ""});
  // 95,000 is the bill's real total, 2 x 25,000 + 45,000.
  s.prebilled(bill, 95000);
  expectRefusal(split({{{"id", coffee}, {"qty", 1}}}), {"pre-billed", 403, "prebill_pin", ""});
  // The subtotal is still whole, so no refused split took a quantity off a line.
  EXPECT_EQ(s.bill(bill)["subtotal"], 95000);
  EXPECT_EQ(s.published("order_split"), 0);
}

// A split joins only an open bill on the target table. After the void, table 2 counts as free, and
// the coffee gets a bill of its own there.
TEST(TransferRoutes, SplitOntoATableWhoseBillClosedOpensANewBillThere) {
  Shop s;
  int64_t bill = s.open(1), closed = s.open(2);
  int64_t coffee = s.add(bill, 1, 2);
  s.post(s.path(closed, "/void"), json::object());
  Reply r = s.post(s.path(bill, "/split"), {{"lines", {{{"id", coffee}, {"qty", 1}}}}, {"table_id", 2}});
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_NE(r.json()["order"]["id"], closed);
  EXPECT_EQ(r.json()["order"]["table_id"], 2);
  EXPECT_EQ(r.json()["order"]["status"], "open");
}

// The same bill moves twice, first with both printers up and then with the kitchen's down, to show
// that a printing failure never undoes the move.
TEST(TransferRoutes, TheNoticeGoesToEachStationWithItsOwnSentLinesAndAFailureOnlyWarns) {
  Shop s;
  FakePrinter bar, kitchen;
  auto printer = [](const std::string& name, const std::string& role, const FakePrinter& p) {
    return json{{"name", name}, {"type", "network"}, {"address", p.address()}, {"width", 80}, {"role", role}};
  };
  s.st->Write([&](db::Tx& tx) {
    // The upsert works whether or not the settings table already has a printers row. The value is
    // a JSON array stored as text.
    tx.Exec("INSERT INTO settings(key, value) VALUES('printers', ?) ON CONFLICT(key) DO UPDATE SET value=excluded.value",
            json::array({printer("Quầy", "bar", bar), printer("Bếp sau", "kitchen", kitchen)}).dump());
  });
  int64_t bill = s.open(1);
  s.sent(s.add(bill, 1, 1));
  s.sent(s.add(bill, 2, 1));
  s.add(bill, 2, 1);  // never sent: not on the notice

  Reply r = s.post(s.path(bill, "/move"), {{"table_id", 2}});
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json()["notice_printed"], true);
  EXPECT_FALSE(r.json().contains("notice_warning"));
  // Each station gets a single job although the bill has three lines.
  EXPECT_EQ(bar.jobs().size(), 1u);
  EXPECT_EQ(kitchen.jobs().size(), 1u);

  kitchen.down();
  Reply warned = s.post(s.path(bill, "/move"), {{"table_id", 3}});
  ASSERT_EQ(warned.status, 200) << warned.body;
  EXPECT_EQ(warned.json()["notice_printed"], true);  // the bar printed
  // The empty default turns a missing warning into a failed comparison below instead of an
  // exception.
  std::string w = warned.json().value("notice_warning", "");
  // rfind from position 0 tests the prefix only: the station and printer name are fixed, while the
  // reason after the last colon is left unchecked.
  EXPECT_EQ(w.rfind("Không in được phiếu chuyển bàn: BẾP (Bếp sau): ", 0), 0u) << w;
  EXPECT_EQ(warned.json()["order"]["table_id"], 3);
}

}  // namespace
}  // namespace brimvex::bills
