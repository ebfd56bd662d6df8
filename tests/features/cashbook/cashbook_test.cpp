// Entries, drawer entries and their shift, voids, posting keys, the book's totals and categories,
// on a real database file.
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>

#include "cash_shop.h"

namespace brimvex::cashbook {
namespace {

using cashtest::CashShop;
using cashtest::refusal;

// Repeats whole strings, so a letter of several bytes stays intact and the note limit can be
// tested in letters.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(CashInputRules, EachRuleRefusesWithItsSentence) {
  CashShop s;
  // Category 5 is switched off for the case that tries to use it.
  s.Sql("UPDATE cash_categories SET active = 0 WHERE id = 5");
  struct Case {
    const char* name;
    CashInput in;
    const char* message;  // "" = accepted
  };
  // Each refused row breaks one rule and is otherwise valid, so the sentence shows which check
  // fired. Limits are tested from both sides: 10,000,000,000 passes and one more fails; 300
  // accented letters pass and 301 fail, so the note is counted in letters, not bytes.
  const Case cases[] = {
      {"kind", {.kind = "out", .category_id = 3, .amount = 1, .method = "cash"}, "Chọn thu hoặc chi"},
      {"zero", {.kind = "expense", .category_id = 3, .amount = 0, .method = "cash"}, "Số tiền phải lớn hơn 0"},
      {"too much", {.kind = "expense", .category_id = 3, .amount = 10'000'000'001, .method = "cash"},
       "Số tiền phải lớn hơn 0"},
      {"largest", {.kind = "expense", .category_id = 3, .amount = 10'000'000'000, .method = "cash"}, ""},
      {"method", {.kind = "expense", .category_id = 3, .amount = 5, .method = "card"},
       "Chọn tiền mặt hoặc chuyển khoản"},
      {"drawer transfer", {.kind = "income", .category_id = 8, .amount = 5, .method = "transfer", .drawer = true},
       "Chỉ tiền mặt mới lấy từ két"},
      {"300 letters", {.kind = "expense", .category_id = 3, .amount = 5, .method = "cash", .note = repeat("ệ", 300)},
       ""},
      {"301 letters", {.kind = "expense", .category_id = 3, .amount = 5, .method = "cash", .note = repeat("ệ", 301)},
       "Ghi chú tối đa 300 ký tự"},
      {"no category", {.kind = "expense", .category_id = 99, .amount = 5, .method = "cash"}, "Chọn danh mục"},
      {"switched off", {.kind = "expense", .category_id = 5, .amount = 5, .method = "cash"}, "Chọn danh mục"},
      {"other kind", {.kind = "income", .category_id = 3, .amount = 5, .method = "cash"},
       "Danh mục không khớp loại thu/chi"},
      {"no shift", {.kind = "expense", .category_id = 3, .amount = 5, .method = "cash", .drawer = true},
       "Chưa mở ca: tiền lấy từ két phải thuộc một ca đang mở"},
  };
  for (const auto& c : cases) {
    int64_t before = s.Int("SELECT COUNT(*) FROM audit_log");
    EXPECT_EQ(refusal([&] { AddCashEntry(*s, s.kOwner, c.in); }), c.message) << c.name;
    // An accepted entry writes exactly one audit row and a refused one writes none.
    EXPECT_EQ(s.Int("SELECT COUNT(*) FROM audit_log") - before, *c.message ? 0 : 1) << c.name;
  }
  EXPECT_EQ(s.Int("SELECT COUNT(*) FROM cash_entries WHERE shift_id IS NOT NULL"), 0);
}

TEST(DrawerEntries, BelongToTheOpenShiftAndMoveItsExpectedCashUntilVoided) {
  CashShop s;
  int64_t shift = s.OpenShift(500000);
  int64_t out = s.Add("expense", s.kPower, 120000, "cash", true, "  tiền điện  ", s.kLan);
  s.Add("income", s.kIncome, 30000, "cash", true, "", s.kLan);
  s.Add("expense", s.kRent, 999000, "cash", false);  // paid in cash, not from the drawer

  // 500,000 - 120,000 + 30,000 = 410,000. The rent was paid in cash too, but outside the drawer,
  // so it does not count.
  EXPECT_EQ(shifts::GetShiftSummary(*s, shift).expected_cash, 500000 - 120000 + 30000);
  CashEntry e = GetCashEntry(*s, out);
  EXPECT_EQ(e.shift_id, shift);
  // The spaces around the note were trimmed before saving.
  EXPECT_EQ(e.note, "tiền điện");
  EXPECT_EQ(e.staff, "Lan");
  EXPECT_EQ(s.Text("SELECT json_extract(detail, '$.summary') FROM audit_log WHERE action = 'cashbook' ORDER BY id"
                   " LIMIT 1"),
            "Chi 120.000đ · Điện, nước, internet · tiền mặt (từ két)");

  // An empty period with a shift id lists that shift's drawer entries, which is why the rent is
  // missing and only two come back.
  CashBook drawer = CashEntries(*s, {}, shift);
  ASSERT_EQ(drawer.entries.size(), 2u);
  EXPECT_EQ(drawer.entries[0].kind, "income") << "newest first";
  EXPECT_EQ(drawer.drawer_out, 120000);
  EXPECT_EQ(drawer.drawer_in, 30000);
  EXPECT_EQ(drawer.period.from, "");

  VoidCashEntry(*s, out, "ghi nhầm", s.kOwner);
  // Voiding the expense gives its 120,000 back to the expected cash: 500,000 + 30,000.
  EXPECT_EQ(shifts::GetShiftSummary(*s, shift).expected_cash, 530000);
  drawer = CashEntries(*s, {}, shift);
  ASSERT_EQ(drawer.entries.size(), 2u) << "a voided entry stays listed";
  EXPECT_TRUE(drawer.entries[1].voided);
  EXPECT_EQ(drawer.entries[1].void_reason, "ghi nhầm");
  // The voided entry is still listed but no longer counts in the total.
  EXPECT_EQ(drawer.drawer_out, 0);
}

TEST(Voiding, NeedsAReasonHappensOnceAndIsAuditedFlagged) {
  CashShop s;
  int64_t id = s.Add("expense", s.kRent, 8000000);
  // A reason of spaces alone counts as empty, and one of 201 letters is too long; both get the
  // same sentence.
  EXPECT_EQ(refusal([&] { VoidCashEntry(*s, id, "   ", s.kOwner); }), "Nhập lý do huỷ");
  EXPECT_EQ(refusal([&] { VoidCashEntry(*s, id, std::string(201, 'x'), s.kOwner); }), "Nhập lý do huỷ");
  EXPECT_THROW(VoidCashEntry(*s, 999, "x", s.kOwner), base::Error);

  // Four threads void the same entry at once. Exactly one may win, and the other three must be
  // told that it is already voided.
  std::atomic<int> ok{0}, already{0};
  std::vector<std::thread> voids;
  for (int i = 0; i < 4; ++i)
    voids.emplace_back([&] {
      // No message adds 1 to ok, the expected refusal adds 1 to already, and any other message
      // adds 0 to already, so an unexpected error shows up as a count below three.
      std::string m = refusal([&] { VoidCashEntry(*s, id, "trùng", s.kOwner); });
      (m.empty() ? ok : already) += m.empty() || m == "Khoản này đã huỷ";
    });
  for (auto& t : voids) t.join();
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(already, 3);
  // The condition on the void flag picks out the void's own audit row, leaving aside the one
  // written when the entry was added.
  EXPECT_EQ(s.Text("SELECT json_extract(detail, '$.summary') FROM audit_log WHERE json_extract(detail, '$.void')"),
            "Huỷ khoản chi 8.000.000đ (Mặt bằng, 05/03 17:00)");
  EXPECT_EQ(s.Int("SELECT json_extract(detail, '$.flagged') FROM audit_log WHERE json_extract(detail, '$.void')"), 1);
}

TEST(PostingKeys, AKeyIsUsedOnceUntilItsEntryIsVoided) {
  CashShop s;
  // Posts the same wages key every time, inside a write transaction of its own.
  auto post = [&] {
    return s.store->Write([&](db::Tx& tx) {
      return addCashTx(tx, s.kOwner,
                       {.kind = "expense", .category_id = s.kWages, .amount = 100, .method = "transfer",
                        .ref = "wages:2026-03-01:2026-03-31"});
    });
  };
  int64_t first = post();
  EXPECT_EQ(refusal(post), "Khoản này đã được ghi vào sổ");
  VoidCashEntry(*s, first, "sai giờ công", s.kOwner);
  // Voiding frees the key by renaming it on the old entry. The entry's id at the end keeps renamed
  // keys distinct even if the same key is posted and voided again.
  EXPECT_EQ(GetCashEntry(*s, first).ref, "wages:2026-03-01:2026-03-31:void:" + std::to_string(first));
  EXPECT_GT(post(), first);
}

// Six entries go in, one of them voided, and a stock-in of 700,000 stands against a supplier
// payment of 400,000.
TEST(TheBook, TotalsLeaveVoidedEntriesOutAndGroupCategoriesByName) {
  CashShop s;
  int64_t sup = s.Supplier("Chợ Bến Thành");
  s.StockIn(sup, 700000);
  s.OpenShift();
  s.Add("expense", s.kRent, 5000000);
  s.Add("expense", s.kPower, 300000, "cash", true);
  int64_t gone = s.Add("expense", s.kPower, 90000, "cash");
  s.Add("income", s.kIncome, 200000, "cash");
  AddCashEntry(*s, s.kOwner, {.kind = "expense", .category_id = s.kSupplierCat, .amount = 400000,
                              .method = "transfer", .supplier_id = sup});
  VoidCashEntry(*s, gone, "trùng", s.kOwner);
  // A second category of the same name and kind shares the first one's total.
  s.Sql("INSERT INTO cash_categories(name, kind, sort) VALUES('Mặt bằng', 'expense', 20)");
  s.Add("expense", s.Int("SELECT MAX(id) FROM cash_categories"), 1000000);
  // The rename comes after the entries were written, to show that the book reads the name from the
  // category and not from a copy in the entry.
  s.Sql("UPDATE cash_categories SET name = 'Điện nước' WHERE id = 3");

  CashBook b = s.Day();
  // The list counts all six entries, the voided one included; the sums below leave it out.
  EXPECT_EQ(b.entries.size(), 6u);
  EXPECT_EQ(b.entry_count, 6);
  EXPECT_FALSE(b.truncated);
  EXPECT_EQ(b.expense, 5000000 + 300000 + 400000 + 1000000);
  EXPECT_EQ(b.income, 200000);
  EXPECT_EQ(b.supplier_paid, 400000);
  // Only the power bill from the drawer remains; the voided 90,000 was cash as well.
  EXPECT_EQ(b.cash_out, 300000);
  // Rent 5,000,000, supplier 400,000 and the second rent category 1,000,000.
  EXPECT_EQ(b.transfer_out, 6400000);
  EXPECT_EQ(b.drawer_out, 300000);
  // 700,000 received less 400,000 paid.
  EXPECT_EQ(b.supplier_due, 300000);
  ASSERT_EQ(b.by_category.size(), 4u);
  EXPECT_EQ(b.by_category[0].category, "Mặt bằng");
  // Two categories share this name, so 5,000,000 and 1,000,000 are added into one group. The first
  // three groups checked here run from the largest amount down.
  EXPECT_EQ(b.by_category[0].amount, 6000000);
  EXPECT_EQ(b.by_category[1].category, "Trả nợ nhà cung cấp");
  EXPECT_EQ(b.by_category[2].category, "Điện nước") << "the category's current name";
  // The newest entry comes first, so the last one is the rent added at the start.
  EXPECT_EQ(b.entries.back().category, "Mặt bằng");

  CashBook empty = s.Day("2026-03-06");
  EXPECT_TRUE(empty.entries.empty());
  EXPECT_TRUE(empty.by_category.empty());
  EXPECT_EQ(empty.expense, 0);
  EXPECT_EQ(empty.supplier_due, 300000) << "the debt does not depend on the period";
  // Empty lists must become [] in the JSON and not null, so a client can loop over them without a
  // check.
  nlohmann::json j = empty;
  EXPECT_TRUE(j["entries"].is_array());
  EXPECT_TRUE(j["by_category"].is_array());
  EXPECT_THROW(s.Day("2026-03-06", "2026-03-01"), base::Error);
}

TEST(TheBook, APeriodPastTheListLimitKeepsItsTotalsWhole) {
  CashShop s;
  // Generates 2,100 entries of 1,000 each. The % 17 keeps the hours from 00 to 16 UTC, which is
  // 07:00 to 23:59 in Vietnam, so every entry stays on 5 March. For example, i = 2100 gives 35 %
  // 17 = 1, that is 01:00.
  s.Sql(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2100)"
      " INSERT INTO cash_entries(at, kind, category_id, amount, method, staff_id)"
      " SELECT printf('2026-03-05T%02d:%02d:00Z', i / 60 % 17, i % 60), 'expense', 3, 1000, 'transfer', 3 FROM n");
  CashBook b = s.Day();
  // Only the list is cut at the limit; the count and the sums still cover all 2,100 entries.
  EXPECT_EQ(b.entries.size(), size_t(kMaxListed));
  EXPECT_TRUE(b.truncated);
  EXPECT_EQ(b.entry_count, 2100);
  EXPECT_EQ(b.expense, 2100 * 1000);
  EXPECT_EQ(b.by_category.at(0).amount, 2100 * 1000);
}

TEST(Categories, SavingKeepsSystemCategoriesOnAndOfTheirKind) {
  CashShop s;
  auto all = CashCategories(*s, false);
  ASSERT_EQ(all.size(), 8u);
  EXPECT_EQ(all.back().kind, "income");
  // The list asks for three things that must be ignored: a new kind and switching off for wages,
  // and starting switched off for the new category. Rent may be renamed and switched off. Id 0
  // means a new category.
  std::vector<CashCategory> edit = {
      {.id = s.kWages, .name = "  Lương  ", .kind = "income", .active = false},
      {.id = s.kRent, .name = "Thuê nhà", .kind = "expense", .active = false},
      {.id = 0, .name = "Quảng cáo", .kind = "expense", .active = false},
  };
  SaveCashCategories(*s, edit, s.kOwner);
  auto after = CashCategories(*s, false);
  // Looks a category up by id and returns a copy; the id must be in the list, since there is no
  // check for a miss.
  auto find = [&](int64_t id) { return *std::find_if(after.begin(), after.end(), [&](auto& c) { return c.id == id; }); };
  EXPECT_EQ(find(s.kWages).name, "Lương");
  EXPECT_EQ(find(s.kWages).kind, "expense");
  EXPECT_TRUE(find(s.kWages).active);
  EXPECT_FALSE(find(s.kRent).active);
  // The sort value follows the position in the saved list, counted from 0, and rent was second.
  EXPECT_EQ(find(s.kRent).sort, 1);
  EXPECT_TRUE(find(9).active) << "a new category starts on";
  EXPECT_EQ(find(s.kPower).name, "Điện, nước, internet") << "left out of the list, left alone";
  // Nine categories now exist, and only rent is switched off.
  EXPECT_EQ(CashCategories(*s, true).size(), 8u);

  struct Bad {
    std::vector<CashCategory> list;
    const char* message;
  };
  const char* name = "Tên danh mục 1–40 ký tự, loại thu hoặc chi";
  // The first list has 61 entries, one over the limit, each valid by itself. The others fail on a
  // blank name after trimming, a name of 41 letters, and an unknown kind.
  const Bad bad[] = {
      {std::vector<CashCategory>(61, CashCategory{.name = "A", .kind = "expense"}), "Tối đa 60 danh mục"},
      {{CashCategory{.name = " ", .kind = "expense"}}, name},
      {{CashCategory{.name = std::string(41, 'a'), .kind = "expense"}}, name},
      {{CashCategory{.name = "A", .kind = "other"}}, name},
  };
  for (const auto& b : bad) EXPECT_EQ(refusal([&] { SaveCashCategories(*s, b.list, s.kOwner); }), b.message);
  // An id that matches no category is an error; it is not taken as a new one.
  EXPECT_THROW(SaveCashCategories(*s, {{.id = 77, .name = "A", .kind = "expense"}}, s.kOwner), base::Error);
  // Still nine, so none of the refused lists saved a part of itself.
  EXPECT_EQ(CashCategories(*s, false).size(), 9u);
}

}  // namespace
}  // namespace brimvex::cashbook
