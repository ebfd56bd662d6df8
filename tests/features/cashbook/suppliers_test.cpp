// Supplier debts from stock-ins and payments, paying them through the cash book, and the register.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "cash_shop.h"
#include "features/cashbook/suppliers.h"

namespace brimvex::cashbook {
namespace {

using cashtest::CashShop;
using cashtest::refusal;

// Covers what the shop owes its suppliers and the register that names them. A debt is never
// entered by hand: it is stock-ins less the valid cash entries linked to the supplier, so voiding
// a payment raises it again. Paying checks that balance and writes a cash entry, and the tests
// confirm the limit holds one call at a time and with several threads at once. The register tests
// cover saving and renaming, and the lookup that ties the name typed on a stock-in to a stored
// supplier.
TEST(SupplierDebts, ComeFromStockInsAndValidPaymentsWhateverTheirCategory) {
  CashShop s;
  int64_t a = s.Supplier("Sữa Long Thành"), idle = s.Supplier("Bánh mì Hoà"), gone = s.Supplier("Đá Viên", false);
  s.StockIn(a, 1000000, "2026-03-01T03:00:00Z");
  s.StockIn(a, 500000, "2026-03-04T03:00:00Z");
  s.StockIn(gone, 9000000);
  // Paid on the spot with the stock-in (ingredients), then part of the debt.
  AddCashEntry(*s, s.kOwner, {.kind = "expense", .category_id = s.kIngredients, .amount = 300000,
                              .method = "cash", .supplier_id = a, .stock_in_id = 1});
  int64_t pay = PaySupplier(*s, a, 200000, "transfer", false, "trả bớt", s.kOwner);

  auto list = stock::Suppliers(*s);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].id, a) << "active and owed the most first";
  EXPECT_EQ(list[0].purchased, 1500000);
  // 300,000 paid with the stock-in plus 200,000 through PaySupplier. The first is filed under
  // ingredients and counts because of its supplier link, leaving 1,500,000 - 500,000 owed.
  EXPECT_EQ(list[0].paid, 500000);
  EXPECT_EQ(list[0].balance, 1000000);
  // The date of the later stock-in; the payments do not move it.
  EXPECT_EQ(base::ts(*list[0].last_at), "2026-03-04T03:00:00Z");
  EXPECT_EQ(list[1].id, idle);
  EXPECT_EQ(list[1].balance, 0);
  EXPECT_FALSE(list[1].last_at);
  EXPECT_EQ(list[2].id, gone) << "inactive last whatever it is owed";

  VoidCashEntry(*s, pay, "chuyển nhầm", s.kOwner);
  stock::Supplier one = GetSupplier(*s, a);
  // The voided 200,000 no longer counts as paid: 1,500,000 - 300,000.
  EXPECT_EQ(one.balance, 1200000);
  // Two stock-ins and two payments. A voided payment stays in the history, marked as such, so the
  // list explains the balance without hiding the mistake.
  ASSERT_EQ(one.history.size(), 4u);
  EXPECT_EQ(one.history[0].kind, "payment");
  EXPECT_TRUE(one.history[0].voided);
  EXPECT_EQ(one.history[0].method, "transfer");
  EXPECT_EQ(one.history.back().kind, "stock_in");
  EXPECT_THROW(GetSupplier(*s, 99), base::Error);
}

TEST(PayingASupplier, StopsAtTheDebtWithTheBalanceInTheMessage) {
  CashShop s;
  int64_t a = s.Supplier("Rau Đà Lạt");
  s.StockIn(a, 450000);
  EXPECT_EQ(refusal([&] { PaySupplier(*s, a, 450001, "transfer", false, "", s.kOwner); }),
            "Số tiền lớn hơn số nợ (450.000đ)");
  // The amount is well under the debt, so what stops it is the missing open shift: this shop has
  // not opened one.
  EXPECT_EQ(refusal([&] { PaySupplier(*s, a, 100, "cash", true, "", s.kOwner); }),
            "Chưa mở ca: tiền lấy từ két phải thuộc một ca đang mở");
  EXPECT_EQ(refusal([&] { PaySupplier(*s, a, 0, "cash", false, "", s.kOwner); }), "Số tiền phải lớn hơn 0");
  EXPECT_THROW(PaySupplier(*s, 42, 1, "cash", false, "", s.kOwner), base::Error);

  // Paying exactly the full debt is allowed, and it also proves that the refused attempts above
  // took nothing off it.
  int64_t id = PaySupplier(*s, a, 450000, "transfer", false, "", s.kOwner);
  CashEntry e = GetCashEntry(*s, id);
  EXPECT_EQ(e.system, "supplier");
  EXPECT_EQ(e.supplier, "Rau Đà Lạt");
  EXPECT_EQ(s.Text("SELECT json_extract(detail, '$.summary') FROM audit_log WHERE action = 'supplier'"),
            "Trả nợ Rau Đà Lạt 450.000đ (chuyển khoản), còn nợ 0đ");
  // With nothing owed, even one đồng is too much, so a supplier cannot be paid in advance this
  // way.
  EXPECT_EQ(refusal([&] { PaySupplier(*s, a, 1, "transfer", false, "", s.kOwner); }), "Số tiền lớn hơn số nợ (0đ)");
}

TEST(PayingASupplier, PaymentsAtTheSameMomentNeverExceedTheDebt) {
  CashShop s;
  int64_t a = s.Supplier("Gạo");
  s.StockIn(a, 1000000);
  // Atomic because all the payer threads increment it.
  std::atomic<int> paid{0};
  std::vector<std::thread> payers;
  for (int i = 0; i < 6; ++i)
    payers.emplace_back([&] {
      // An empty refusal means the payment went through.
      if (refusal([&] { PaySupplier(*s, a, 400000, "transfer", false, "", s.kOwner); }).empty()) ++paid;
    });
  for (auto& t : payers) t.join();
  // Of 1,000,000 owed, two payments of 400,000 fit and leave 200,000, too little for a third. If
  // the check and the insert were not one step, several threads could see the full debt and
  // overpay.
  EXPECT_EQ(paid, 2);
  EXPECT_EQ(GetSupplier(*s, a).balance, 200000);
}

TEST(SupplierRegister, NamesAreUniqueIgnoringCaseAndARenameReachesTheStockIns) {
  CashShop s;
  // Id 0 creates a supplier. The spaces around the name are trimmed, or the upper-case duplicate
  // below would not clash with it.
  int64_t a = SaveSupplier(*s, 0, s.kOwner, {.name = "  Đặng Gia  ", .phone = "0903 111 222", .active = false});
  EXPECT_TRUE(GetSupplier(*s, a).active) << "a new supplier is active";
  int64_t old = SaveSupplier(*s, 0, s.kOwner, {.name = "Cũ"});
  // Needs a second save, since a new supplier starts active whatever is sent.
  SaveSupplier(*s, old, s.kOwner, {.name = "Cũ", .active = false});
  s.StockIn(a, 10000);

  EXPECT_EQ(refusal([&] { SaveSupplier(*s, 0, s.kOwner, {.name = "ĐẶNG GIA"}); }), "Đã có nhà cung cấp “ĐẶNG GIA”");
  EXPECT_EQ(refusal([&] { SaveSupplier(*s, 0, s.kOwner, {.name = "cũ"}); }), "Đã có nhà cung cấp “cũ”")
      << "inactive suppliers count";
  const char* rule = "Tên nhà cung cấp 1–80 ký tự, SĐT tối đa 20, ghi chú 200";
  EXPECT_EQ(refusal([&] { SaveSupplier(*s, 0, s.kOwner, {.name = " "}); }), rule);
  // One over each limit: 21 characters of phone here, 201 of note on the next line. All three
  // faults share one message.
  EXPECT_EQ(refusal([&] { SaveSupplier(*s, 0, s.kOwner, {.name = "A", .phone = std::string(21, '1')}); }), rule);
  EXPECT_EQ(refusal([&] { SaveSupplier(*s, 0, s.kOwner, {.name = "A", .note = std::string(201, 'n')}); }), rule);
  EXPECT_THROW(SaveSupplier(*s, 99, s.kOwner, {.name = "Mới"}), base::Error);

  // The new name differs from the old only in case, and a supplier does not clash with itself.
  // Stock-ins keep a copy of the name, which must follow the rename.
  SaveSupplier(*s, a, s.kOwner, {.name = "đặng gia", .phone = "0903111222"});
  EXPECT_EQ(s.Text("SELECT supplier FROM stock_ins"), "đặng gia");
  EXPECT_TRUE(GetSupplier(*s, a).active) << "no `active` keeps the flag";
  SaveSupplier(*s, a, s.kOwner, {.name = "Đặng Gia", .active = false});
  EXPECT_FALSE(GetSupplier(*s, a).active);
}

TEST(SupplierOfAStockIn, FindsTheStoredSupplierOrReportsANewName) {
  CashShop s;
  int64_t a = s.Supplier("Nước Đá Sạch");
  struct Case {
    std::string name;
    int64_t id;
    bool isNew;
    std::string wantName;
    int64_t wantID;
  };
  // In order: a name matched ignoring case takes the stored spelling and id; a given id wins over
  // the name; an unknown name is reported as new with id 0; an empty name means no supplier and is
  // not new.
  const Case cases[] = {
      {"nước đá sạch", 0, false, "Nước Đá Sạch", a},
      {"whatever", a, false, "Nước Đá Sạch", a},
      {"Lò Bánh Mới", 0, true, "Lò Bánh Mới", 0},
      {"", 0, false, "", 0},
  };
  // Copied, not referenced, because supplierFor writes the name and id it settles on back into its
  // arguments.
  for (auto c : cases) {
    EXPECT_EQ(stock::supplierFor(*s, c.name, c.id), c.isNew) << c.wantName;
    EXPECT_EQ(c.name, c.wantName);
    EXPECT_EQ(c.id, c.wantID);
  }
  std::string name;
  int64_t missing = 77;
  // An id that matches no supplier is refused and not treated as a new one.
  EXPECT_EQ(refusal([&] { stock::supplierFor(*s, name, missing); }), "Nhà cung cấp không tồn tại");
}

}  // namespace
}  // namespace brimvex::cashbook
