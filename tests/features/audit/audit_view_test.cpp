/*
 * Checks how stored audit rows turn into what a reader sees: the entries and per-member counts of
 * a period, the approvals after a given id, and the one-line Vietnamese summary of an action. The
 * fixture tests write rows straight into a test store with chosen times and detail text, then read
 * them back through AuditLog or ApprovalsSince. The AuditSummary tests need no store: they hand
 * auditSummary a parsed detail, or look at the list of filter actions. Expected ids in the fixture
 * tests follow the order of the row calls, so a row added in the middle of a test shifts the
 * numbers after it.
 */
#include "features/audit/audit_view.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "db/audit.h"
#include "testkit/testkit.h"

using namespace brimvex;
using nlohmann::json;
using audit::AuditFilter;
using db::Store;

namespace {

// A store with an owner (1), a cashier (2), a waiter (3) and one bill (id 1, code "20250301-0007").
struct AuditViewTest : ::testing::Test {
  // googletest builds a new fixture object for each test, so each starts with its own TestStore
  // and audit ids begin at 1 again.
  testkit::TestStore s;

  // Staff and the bill must be there before the first row call, so that ids have something to
  // resolve to: staff 2 reads back as Lan, order 1 as its code.
  void SetUp() override {
    s->Write([](db::Tx& tx) {
      tx.Exec(
          "INSERT INTO staff(id, name, role, pin_hash) VALUES(1,'Chủ quán','owner','x'),"
          "(2,'Lan','cashier','x'),(3,'Minh','waiter','x')");
      tx.Exec("INSERT INTO orders(id, code, kind, opened_by) VALUES(1,'20250301-0007','takeaway',2)");
    });
  }

  // An audit row with a chosen time, written as stored text (0 ids are NULL).
  void row(const std::string& at, int64_t staff, int64_t approver, const std::string& action, int64_t order,
           const std::string& detail) {
    // The id is left to the database and the tests count on it: the first call in a test makes id
    // 1, the fifth id 5. The detail goes in unchecked, so a test can store text that is not JSON.
    s->Write([&](db::Tx& tx) {
      tx.Exec("INSERT INTO audit_log(at, staff_id, approved_by, action, order_id, detail) VALUES(?,?,?,?,?,?)", at,
              staff > 0 ? std::optional(staff) : std::nullopt, approver > 0 ? std::optional(approver) : std::nullopt,
              action, order > 0 ? std::optional(order) : std::nullopt, detail);
    });
  }

  // The filter holds the action, then the staff id; an empty action and id 0 leave the period
  // unfiltered.
  audit::AuditLogView log(const std::string& from, const std::string& to, AuditFilter f = {}, int limit = 1000) {
    return audit::AuditLog(*s, from, to, f, limit);
  }
};

// Keeps the order of the entries, so one comparison with a list of ids checks selection and
// sorting together.
std::vector<int64_t> ids(const std::vector<audit::AuditEntry>& entries) {
  std::vector<int64_t> out;
  for (const auto& e : entries) out.push_back(e.id);
  return out;
}

}  // namespace

// Shop time is seven hours ahead of UTC, so 1 March runs from 17:00:00Z on 28 February through
// 16:59:59Z on 1 March. Row 1 falls one second before that span and row 4 one second after its
// last.
TEST_F(AuditViewTest, PeriodIsTheShopDaysNewestFirst) {
  row("2025-02-28T16:59:59Z", 2, 0, "menu", 0, "{}");  // 23:59:59 on 28/02 in shop time
  row("2025-02-28T17:00:00Z", 2, 0, "menu", 0, "{}");  // 00:00 on 01/03
  row("2025-03-01T16:59:59Z", 3, 0, "menu", 0, "{}");
  row("2025-03-01T17:00:00Z", 2, 0, "menu", 0, "{}");  // 02/03
  // Written last but timed between rows 2 and 3: sorting by id instead of time would give 5, 3, 2
  // and fail.
  row("2025-03-01T10:00:00Z", 3, 0, "menu", 0, "{}");
  EXPECT_EQ(ids(log("2025-03-01", "2025-03-01").entries), (std::vector<int64_t>{3, 5, 2}));
  // Both end days count in full, which brings in row 1 (28 February) and row 4 (2 March).
  EXPECT_EQ(ids(log("2025-02-28", "2025-03-02").entries), (std::vector<int64_t>{4, 3, 5, 2, 1}));
  // The limit cuts after the newest-first sort, so the oldest match, row 2, is the one dropped.
  EXPECT_EQ(ids(log("2025-03-01", "2025-03-01", {}, 2).entries), (std::vector<int64_t>{3, 5}));
  EXPECT_TRUE(log("2025-04-01", "2025-04-30").entries.empty());
}

TEST_F(AuditViewTest, ActionAndStaffFiltersLeaveTheStaffCountsWhole) {
  row("2025-03-01T02:00:00Z", 2, 0, "cancel_item", 1, R"({"qty":1,"item":"Trà","amount":15000})");
  row("2025-03-01T03:00:00Z", 3, 0, "cancel_item", 1, R"({"qty":2,"item":"Bạc xỉu","amount":50000})");
  row("2025-03-01T04:00:00Z", 3, 0, "discount", 1, R"({"type":"amount","value":10000,"amount":10000})");
  row("2025-03-01T05:00:00Z", 2, 0, "menu", 0, "{}");

  // Filters narrow the entries only. The counts still cover everyone in the period, so a reader
  // who picks one member keeps the others to compare with.
  auto byAction = log("2025-03-01", "2025-03-01", {"cancel_item", 0});
  EXPECT_EQ(ids(byAction.entries), (std::vector<int64_t>{2, 1}));
  auto byStaff = log("2025-03-01", "2025-03-01", {"", 3});
  EXPECT_EQ(ids(byStaff.entries), (std::vector<int64_t>{3, 2}));
  auto both = log("2025-03-01", "2025-03-01", {"cancel_item", 2});
  EXPECT_EQ(ids(both.entries), (std::vector<int64_t>{1}));
  auto all = log("2025-03-01", "2025-03-01");
  // Lan and Minh both stay in the counts, even where the entries hold rows of just one of them.
  // Comparing as JSON checks all the serialized fields at once.
  for (const auto* v : {&byAction, &byStaff, &both}) {
    ASSERT_EQ(v->staff_counts.size(), 2u);
    EXPECT_EQ(json(v->staff_counts), json(all.staff_counts));
  }
  // A staff id of 0 or less is no filter.
  EXPECT_EQ(log("2025-03-01", "2025-03-01", {"", -4}).entries.size(), 4u);
}

// The seven rows mix well-formed details with wrong types and unreadable text. A bad detail must
// cost only the field it spoils, never the entry, which is why all seven are expected back.
TEST_F(AuditViewTest, EntryFieldsFromTheRowAndItsDetail) {
  // The fraction of the amount is dropped, not rounded: 15000.9 reads back as 15000.
  row("2025-03-01T02:00:00Z", 2, 1, "cancel_item", 1,
      R"({"qty":1,"item":"Trà","was":"new","amount":15000.9,"reason":"khách đổi ý"})");
  // The amount is text here, and text is not converted to a number, so the entry ends up with no
  // amount at all.
  row("2025-03-01T02:00:01Z", 0, 0, "promotion", 0, R"({"summary":"không dùng","flagged":true,"amount":"5000"})");
  row("2025-03-01T02:00:02Z", 2, 0, "drawer_open", 0, R"({"reason":42})");
  row("2025-03-01T02:00:03Z", 2, 0, "void_order", 1, "not json");
  row("2025-03-01T02:00:04Z", 2, 0, "wallet", 0, R"([1,2])");
  row("2025-03-01T02:00:05Z", 2, 0, "transfer_pending", 1, R"({"outcome":"written_off","amount":300000})");
  // Only a JSON true raises the flag; the text "yes" does not.
  row("2025-03-01T02:00:06Z", 2, 0, "menu", 0, R"({"summary":"Sửa giá","flagged":"yes"})");
  auto v = log("2025-03-01", "2025-03-01");
  ASSERT_EQ(v.entries.size(), 7u);
  // Entries come newest first; keyed by id they can be looked up in the order the rows were
  // written.
  std::map<int64_t, audit::AuditEntry> e;
  for (auto& x : v.entries) e[x.id] = x;

  json cancel = json(e[1]);
  EXPECT_EQ(cancel["at"], "2025-03-01T02:00:00Z");
  EXPECT_EQ(cancel["label"], "Huỷ món");
  EXPECT_EQ(cancel["staff_id"], 2);
  EXPECT_EQ(cancel["staff"], "Lan");
  EXPECT_EQ(cancel["approved_by"], "Chủ quán");
  EXPECT_EQ(cancel["order_id"], 1);
  EXPECT_EQ(cancel["code"], "20250301-0007");
  EXPECT_EQ(cancel["amount"], 15000);
  EXPECT_EQ(cancel["reason"], "khách đổi ý");
  // The bracket comes from "was": "new" in the detail, which marks an item cancelled before it was
  // sent.
  EXPECT_EQ(cancel["summary"], "1 × Trà (chưa gửi)");
  EXPECT_EQ(cancel["detail"]["item"], "Trà");
  // A false flag is left out of the JSON rather than written as false, so readers must take a
  // missing key as not flagged.
  EXPECT_FALSE(cancel.contains("flagged"));

  // Unlabelled action: its own name as label, no summary rule, the detail's flag counts.
  json promo = json(e[2]);
  EXPECT_EQ(promo["label"], "promotion");
  EXPECT_EQ(promo["summary"], "");
  // A row without a doer still has both staff keys, as 0 and an empty name, while the optional
  // fields below are left out altogether.
  EXPECT_EQ(promo["staff_id"], 0);
  EXPECT_EQ(promo["staff"], "");
  EXPECT_EQ(promo["flagged"], true);
  for (const char* key : {"amount", "approved_by", "order_id", "code", "reason"})
    EXPECT_FALSE(promo.contains(key)) << key;

  // The detail of this row says nothing of a flag, so it comes from the action. Its reason is a
  // number and reads as empty.
  EXPECT_TRUE(e[3].flagged);  // always flagged
  EXPECT_EQ(e[3].reason, "");
  EXPECT_EQ(e[4].summary, "Huỷ hoá đơn không còn món");  // unreadable detail: fixed summary still shown
  EXPECT_EQ(json(e[4])["detail"], json::object());
  // An array parses as JSON but is no object, so it is replaced by an empty object just like text
  // that does not parse. Readers can then look up keys in the detail without checking its type.
  EXPECT_EQ(json(e[5])["detail"], json::object());
  EXPECT_TRUE(e[5].flagged);
  EXPECT_TRUE(e[6].flagged);  // written off although neither the action nor the detail says so
  EXPECT_FALSE(e[7].flagged);
}

TEST_F(AuditViewTest, UnreadableTimeShowsTheZeroTime) {
  // Sorts inside the period but is no RFC 3339 text.
  row("2025-03-01T02:00:00 junk", 2, 0, "menu", 0, "{}");
  // One damaged time must neither fail the whole view nor hide the row. The entry is still listed,
  // with a fixed time in place of the stored text.
  auto v = log("2025-03-01", "2025-03-01");
  ASSERT_EQ(v.entries.size(), 1u);
  EXPECT_EQ(json(v.entries[0])["at"], "0001-01-01T00:00:00Z");
}

// Minh has 2 cancels, Lan 1 and the row group without a doer 0, which gives the order of the three
// counts below.
TEST_F(AuditViewTest, StaffCountsPerMemberSortedByCancelsThenDiscounts) {
  const std::string at = "2025-03-01T03:00:00Z";
  row(at, 2, 1, "cancel_item", 1, R"({"amount":15000})");
  row(at, 2, 1, "discount", 1, R"({"amount":10000})");
  // Lan's discounts add up to 10000 + 5000.7, shown as 15000 because the fraction is dropped.
  row(at, 2, 1, "discount", 1, R"({"amount":5000.7})");
  // Differences keep their sign when added: -20000 and 5000 give -15000, so a surplus at one close
  // offsets a shortage at another.
  row(at, 2, 0, "shift_close", 0, R"({"amount":-20000})");
  row(at, 2, 0, "shift_close", 0, R"({"amount":5000})");
  // A cash count raises cash_counts by one, but its amount must stay out of cash_difference; the
  // large value would show at once if it leaked in.
  row(at, 2, 0, "shift_count", 0, R"({"amount":1000000})");
  row(at, 2, 0, "drawer_open", 0, "{}");
  row(at, 2, 1, "prebill_edit", 1, "{}");
  // An unreadable detail still counts as a void, because that count needs only the action.
  row(at, 2, 0, "void_order", 1, "not json");
  row(at, 3, 1, "cancel_item", 1, R"({"amount":30000})");
  row(at, 3, 1, "cancel_item", 1, R"({"amount":20000})");
  row(at, 0, 0, "discount", 0, R"({"amount":1})");
  row(at, 0, 0, "menu", 0, "{}");                             // not counted
  row("2025-03-02T03:00:00Z", 2, 1, "cancel_item", 1, "{}");  // outside the period

  auto counts = log("2025-03-01", "2025-03-01").staff_counts;
  ASSERT_EQ(counts.size(), 3u);
  EXPECT_EQ(json(counts[0]), (json{{"staff_id", 3},
                                   {"name", "Minh"},
                                   {"cancels", 2},
                                   {"cancel_amount", 50000},
                                   {"discounts", 0},
                                   {"discount_amount", 0},
                                   {"voids", 0},
                                   {"shift_closes", 0},
                                   {"cash_difference", 0},
                                   {"cash_counts", 0},
                                   {"drawer_opens", 0},
                                   {"prebill_edits", 0}}));
  EXPECT_EQ(json(counts[1]), (json{{"staff_id", 2},
                                   {"name", "Lan"},
                                   {"cancels", 1},
                                   {"cancel_amount", 15000},
                                   {"discounts", 2},
                                   {"discount_amount", 15000},
                                   {"voids", 1},
                                   {"shift_closes", 2},
                                   {"cash_difference", -15000},
                                   {"cash_counts", 1},
                                   {"drawer_opens", 1},
                                   {"prebill_edits", 1}}));
  // Rows with no staff id are gathered under id 0 with an empty name instead of being dropped, so
  // the discount made without a doer stays visible.
  EXPECT_EQ(counts[2].staff_id, 0);
  EXPECT_EQ(counts[2].name, "");
  EXPECT_EQ(counts[2].discounts, 1);
}

// Both keys must be present and hold [] rather than null, so a client can loop over them without a
// check. The exact text works because nlohmann::json writes object keys in sorted order.
TEST_F(AuditViewTest, EmptyPeriodGivesEmptyLists) {
  auto v = log("2025-03-01", "2025-03-01");
  json j = {{"entries", v.entries}, {"staff_counts", v.staff_counts}};
  EXPECT_EQ(j.dump(), R"({"entries":[],"staff_counts":[]})");
}

TEST_F(AuditViewTest, RefusesBadPeriodsAndUnknownActions) {
  struct Case {
    std::string from, to, action, what;
  };
  // Each case breaks one rule: the order of the days, the date format, the length of the period,
  // or the action. 2025 has 365 days, so 1 January 2025 to 3 January 2026 is 365 + 2 = 367 days,
  // one over the limit accepted below.
  for (const Case& c : std::vector<Case>{
           {"2025-03-02", "2025-03-01", "", "invalid input: period"},
           {"2025/03/01", "2025/03/01", "", "invalid input: period"},
           {"2025-01-01", "2026-01-03", "", "invalid input: period"},  // 367 days apart
           {"2025-03-01", "2025-03-01", "promotion", "invalid input"},
           {"2025-03-01", "2025-03-01", "nope", "invalid input"},
       }) {
    // The call has to throw; reaching the line after it is the failure. The text is compared as
    // well as the kind, because both refusals are ErrInvalid and only the ": period" ending tells
    // them apart.
    try {
      log(c.from, c.to, {c.action, 0});
      ADD_FAILURE() << c.from << " " << c.to << " " << c.action;
    } catch (const base::Error& e) {
      EXPECT_TRUE(e.Is(base::ErrInvalid));
      EXPECT_STREQ(e.what(), c.what.c_str());
    }
  }
  EXPECT_NO_THROW(log("2025-01-01", "2026-01-02"));  // 366 days apart
  // Labelled actions that the menu does not offer are still accepted.
  EXPECT_NO_THROW(log("2025-03-01", "2025-03-01", {"kiosk_exit", 0}));
  EXPECT_NO_THROW(log("2025-03-01", "2025-03-01", {"owner_approval", 0}));
}

// An approval is listed when the approver is someone other than the doer, and a bank change is
// listed even without an approver. So row 2, approved by its own doer, and row 5, an unapproved
// cancel, stay out.
TEST_F(AuditViewTest, ApprovalsSinceListsApprovalsForOthersAndAccountChanges) {
  const std::string at = "2025-03-01T03:00:00Z";
  row(at, 2, 1, "discount", 1, R"({"type":"percent","value":10,"amount":5000,"reason":"khách quen"})");  // 1
  row(at, 1, 1, "discount", 1, R"({"type":"amount","value":1000})");                // 2: the owner's own
  row(at, 1, 0, "bank_change", 0, R"({"from":"A","to":"B"})");                      // 3
  row(at, 0, 1, "security", 0, R"({"summary":"Mở khoá"})");                         // 4: approved, no doer
  row(at, 2, 0, "cancel_item", 1, "{}");                                            // 5: no approval
  row(at, 2, 1, "transfer_pending", 1, R"({"outcome":"written_off","amount":9})");  // 6

  // Ids come oldest first here, the reverse of AuditLog.
  auto all = audit::ApprovalsSince(*s, 0, 10);
  EXPECT_EQ(ids(all), (std::vector<int64_t>{1, 3, 4, 6}));
  EXPECT_EQ(all[0].summary, "Giảm 10% = 5.000đ");
  EXPECT_EQ(all[0].reason, "khách quen");
  EXPECT_EQ(all[0].approved_by, "Chủ quán");
  EXPECT_EQ(all[0].staff, "Lan");
  // The 5000 in the detail reaches the summary, but the amount field is not filled in this list.
  EXPECT_FALSE(all[0].amount.has_value());
  EXPECT_EQ(all[1].summary, "A → B");
  // In this list flagged stays false even for actions that auditing flags elsewhere: a bank change
  // here, a written-off transfer below.
  EXPECT_FALSE(all[1].flagged);
  EXPECT_FALSE(all[3].flagged);
  // The given id itself is excluded. Together with the limit this lets a caller read on in steps:
  // a first call with limit 2 ends at id 3, and asking again from 3 gives 4 and 6.
  EXPECT_EQ(ids(audit::ApprovalsSince(*s, 3, 10)), (std::vector<int64_t>{4, 6}));
  EXPECT_EQ(ids(audit::ApprovalsSince(*s, 0, 2)), (std::vector<int64_t>{1, 3}));
}

TEST(AuditSummary, EveryRule) {
  struct Case {
    std::string action, detail, summary;
    std::string label = "";  // empty: the action's usual label
    bool flagged = false;
  };
  // Near-identical cases pin down edges. A "count" of 1 adds nothing, while 2 adds the print
  // number. A dropped_discount of 0.5 becomes 0 and goes unmentioned. The text "x" among split
  // lines is skipped. A "matched" of 1 is not a JSON true, so it reads as unmatched. In the cash
  // count 2 × 500000 + 3 × 10000 makes the 1030000 shown, and the 200 notes are left out, as are
  // counts of zero or of text.
  const std::vector<Case> cases = {
      {"prebill", R"({"total":150000})", "Tạm tính 150.000đ"},
      {"prebill", R"({"total":150000,"count":1,"via":"till"})", "Tạm tính 150.000đ"},
      {"prebill", R"({"total":150000,"count":2,"via":"browser"})", "Tạm tính 150.000đ (in lần 2) · in qua trình duyệt"},
      {"settings", R"({"bank_bin":"970436","bank_account":"0123456","printers":2})",
       "Ngân hàng 970436 · TK 0123456 · 2 máy in"},
      {"settings", "{}", "Ngân hàng  · TK  · 0 máy in"},
      {"discount", R"({"type":"amount","value":20000})", "Giảm 20.000đ"},
      {"discount", R"({"type":"percent","value":10})", "Giảm 10%"},
      {"discount", R"({"type":"percent","value":10,"amount":15000})", "Giảm 10% = 15.000đ"},
      {"discount", R"({"type":"percent","value":10,"amount":null})", "Giảm 10% = 0đ"},
      {"discount", R"({"type":"","value":10})", "Bỏ giảm giá", "Bỏ giảm giá"},
      {"discount", "{}", "Bỏ giảm giá", "Bỏ giảm giá"},
      {"void_order", "{}", "Huỷ hoá đơn không còn món"},
      {"move_order", R"({"from":"Bàn 1","to":"Bàn 5","items":3})", "Bàn 1 → Bàn 5 (3 món)"},
      {"merge_order", R"({"from":"Bàn 2","from_code":"0012","items":4,"to":"Bàn 3"})",
       "Gộp Bàn 2 (#0012, 4 món) vào Bàn 3"},
      {"merge_order", R"({"from":"Bàn 2","from_code":"0012","items":4,"to":"Bàn 3","dropped_discount":10000})",
       "Gộp Bàn 2 (#0012, 4 món) vào Bàn 3, bỏ giảm giá 10.000đ"},
      {"merge_order", R"({"from":"A","from_code":"1","items":1,"to":"B","dropped_discount":0.5})",
       "Gộp A (#1, 1 món) vào B"},
      {"split_order",
       R"({"from":"Bàn 1","to":"Bàn 7","lines":[{"qty":2,"name":"Trà đá"},"x",{"qty":1,"name":"Bạc xỉu"}]})",
       "Bàn 1 → Bàn 7: 2 × Trà đá, 1 × Bạc xỉu"},
      {"split_order", R"({"from":"Bàn 1","to":"Bàn 7"})", "Bàn 1 → Bàn 7: "},
      {"cancel_item", R"({"qty":2,"item":"Cà phê sữa","was":"sent"})", "2 × Cà phê sữa (đã gửi bếp/bar)"},
      {"cancel_item", R"({"qty":1,"item":"Bánh","was":"done"})", "1 × Bánh (đã làm xong)"},
      {"cancel_item", R"({"qty":1.9,"item":"Bánh","was":"cancelled"})", "1 × Bánh"},
      {"bank_change", R"({"from":"970436/0123","to":"970422/999"})", "970436/0123 → 970422/999", "", true},
      {"drawer_open", "{}", "Mở két thủ công", "", true},
      {"drawer_open", R"({"shift_id":4})", "Mở két thủ công (ca #4)", "", true},
      {"drawer_open", R"({"shift_id":"4"})", "Mở két thủ công", "", true},
      {"shift_open", R"({"shift_id":3,"opening_cash":500000})", "Ca #3, tiền đầu ca 500.000đ"},
      {"shift_opening_cash", R"({"shift_id":3,"from":500000,"to":-45000})", "Ca #3: 500.000đ → -45.000đ"},
      {"shift_close", R"({"shift_id":3,"expected":1200000,"counted":1150000})",
       "Ca #3: phải có 1.200.000đ, đếm được 1.150.000đ"},
      {"shift_count",
       R"({"shift_id":3,"counted":1030000,"expected":1030000,"denominations":{"500000":2,"10000":3,"200":5}})",
       "Ca #3: đếm được 1.030.000đ (phải có 1.030.000đ) · 2×500k, 3×10k"},
      {"shift_count", R"({"shift_id":3,"counted":0,"expected":0,"denominations":{"1000":0,"2000":"4"}})",
       "Ca #3: đếm được 0đ (phải có 0đ)"},
      {"shift_count", R"({"shift_id":3,"counted":0,"expected":0,"denominations":[]})",
       "Ca #3: đếm được 0đ (phải có 0đ)"},
      {"shift_count_fix", R"({"shift_id":3,"from":1000000,"to":1050000})", "Ca #3: số đếm 1.000.000đ → 1.050.000đ", "",
       true},
      {"prebill_edit", R"({"what":"Huỷ món","before":200000,"after":150000,"prebill_total":200000})",
       "Huỷ món: 200.000đ → 150.000đ (tạm tính đã in 200.000đ)", "", true},
      {"prebill_short", R"({"total":180000,"prebill_total":200000})", "Thu 180.000đ, tạm tính đã in 200.000đ", "",
       true},
      {"backup_restore", R"({"file":"brimvex-20250301-233000.db.gz"})", "Khôi phục từ brimvex-20250301-233000.db.gz"},
      {"transfer_match", R"({"matched":true,"method":"vietqr","amount":250000})", "Khớp sao kê: VietQR 250.000đ"},
      {"transfer_match", R"({"matched":false,"method":"card","amount":250000})", "Bỏ khớp sao kê: Thẻ 250.000đ"},
      {"transfer_match", R"({"matched":1,"method":"momo","amount":250000})", "Bỏ khớp sao kê:  250.000đ"},
      {"transfer_pending", R"({"outcome":"pending","method":"transfer","amount":300000})",
       "Chờ tiền về: Chuyển khoản 300.000đ"},
      {"transfer_pending", R"({"outcome":"pending","method":"deposit","amount":1})",
       "Chờ tiền về: Tiền cọc đặt bàn 1đ"},
      {"transfer_pending", R"({"outcome":"pending","method":"app","amount":1})",
       "Chờ tiền về: App giao hàng (thu hộ) 1đ"},
      {"transfer_pending", R"({"outcome":"pending","method":"cash","amount":1})", "Chờ tiền về: Tiền mặt 1đ"},
      {"transfer_pending", R"({"outcome":"written_off","method":"transfer","amount":300000})",
       "Không nhận được tiền (xoá): 300.000đ", "", true},
      {"transfer_pending", R"({"outcome":"ok","amount":300000})", "Tiền đã về: 300.000đ"},
      {"transfer_pending", R"({"outcome":"other","amount":300000})", ""},
      {"time_start", R"({"resource":"Phòng VIP 1","via":"prebill"})", "Phòng VIP 1 · khi in tạm tính"},
      {"time_stop", R"({"table":"Bàn bida 2","via":"pay"})", "Bàn bida 2 · khi thanh toán"},
      {"time_pause", R"({"resource":"","table":"Bàn 3","via":"merge"})", "Bàn 3 · gộp bàn"},
      {"time_resume", R"({"resource":"Sân 1","table":"Bàn 9","via":"x"})", "Sân 1"},
      {"shift_open", "{}", "Ca #0, tiền đầu ca 0đ"},
      {"online", R"({"summary":"Bật kết nối"})", ""},
      {"promotion", R"({"summary":"x"})", "", "promotion"},
  };
  // Label and flag are set before the call because auditSummary can change them: a discount
  // without a type expects a label of its own, and a written-off transfer must come out flagged
  // though a pending one does not.
  for (const Case& c : cases) {
    audit::AuditEntry e;
    e.action = c.action;
    std::string label = db::AuditLabel(c.action);
    e.label = label.empty() ? c.action : label;
    e.flagged = db::AlwaysFlagged(c.action);
    audit::auditSummary(e, json::parse(c.detail));
    EXPECT_EQ(e.summary, c.summary) << c.action << " " << c.detail;
    // An empty label in the case means the usual one. "promotion" has to name its label, since
    // AuditLabel gives nothing for it and the action's own name is used.
    EXPECT_EQ(e.label, c.label.empty() ? label : c.label) << c.action << " " << c.detail;
    EXPECT_EQ(e.flagged, c.flagged) << c.action << " " << c.detail;
  }
}

TEST(AuditSummary, WritersOwnSummaryActions) {
  // For these actions the summary is copied from the detail as the writer put it. That is opt-in
  // by action: "online" in the cases above also carries a summary, yet its entry stays empty.
  for (const char* action : {"ai",       "assistant",   "buffet",       "cashbook",  "clock",          "customer",
                             "einvoice", "floor",       "fraud_review", "loyalty",   "loyalty_points", "loyalty_redeem",
                             "menu",     "menu_import", "notify",       "rate_plan", "security",       "setup",
                             "staff",    "stock",       "stock_adjust", "stock_in",  "stock_waste",    "stocktake",
                             "supplier", "tax",         "telegram",     "time_edit", "timesheet",      "update",
                             "wallet"}) {
    audit::AuditEntry e;
    e.action = action;
    audit::auditSummary(e, json{{"summary", "Câu tóm tắt"}});
    EXPECT_EQ(e.summary, "Câu tóm tắt") << action;
    audit::AuditEntry none;
    none.action = action;
    // A summary that is not text gives an empty string instead of an exception.
    audit::auditSummary(none, json{{"summary", 5}});
    EXPECT_EQ(none.summary, "") << action;
  }
}

// The order matters as well as the number: the first and last actions are checked here and again
// by position in the route's answer. A new menu action means changing the 60 in both tests.
TEST(AuditSummary, FilterMenuHasSixtyLabelledActions) {
  const auto& actions = audit::AuditFilterActions();
  ASSERT_EQ(actions.size(), 60u);
  EXPECT_EQ(actions.front(), "cancel_item");
  EXPECT_EQ(actions.back(), "wallet");
  // A menu action without a label would have no text to show, and AuditLog refuses unlabelled
  // actions as filters.
  for (const auto& a : actions) EXPECT_FALSE(db::AuditLabel(a).empty()) << a;
  for (const char* hidden : {"owner_approval", "kiosk_exit", "feedback_reply"})
    EXPECT_EQ(std::count(actions.begin(), actions.end(), hidden), 0) << hidden;
}
