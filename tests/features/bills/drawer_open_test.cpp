// A drawer opened by hand: the reason and note are checked before anything is recorded, and the
// flagged row names the open shift.
#include <nlohmann/json.hpp>

#include "features/bills/drawer_open.h"
#include "testkit/bill_fixture.h"

using namespace brimvex;
using namespace brimvex::billtest;

namespace {

TEST(RecordDrawerOpen, RefusedReasonsRecordNothing) {
  BillShop shop;
  struct Case {
    std::string reason, note, error;
  };
  // Unknown reasons get the same message as a missing one. "other" needs a note, and blanks alone
  // don't count as one. The length limit holds for a listed reason too.
  for (const Case& c : std::vector<Case>{
           {"", "", "Chọn lý do mở két"},
           {"tip", "", "Chọn lý do mở két"},
           {"other", "   ", "Ghi lý do mở két"},
           {"change", std::string(201, 'x'), "Lý do quá dài"},
       })
    EXPECT_EQ(Thrown([&] { RecordDrawerOpen(*shop.store, shop.cashier, std::nullopt, c.reason, c.note); }), c.error)
        << c.reason << "/" << c.note.size();
  EXPECT_EQ(shop.Audits("drawer_open"), 0);
}

TEST(RecordDrawerOpen, TheRowCarriesTheReasonTextAndTheOpenShift) {
  BillShop shop;
  // With no shift open the row is still written, with a null shift_id; an empty note leaves just
  // the reason's own text.
  RecordDrawerOpen(*shop.store, shop.cashier, std::nullopt, "payout", "");
  auto d = shop.Detail("drawer_open");
  EXPECT_EQ(d["reason"], "Thối lại tiền");
  EXPECT_TRUE(d["shift_id"].is_null());
  EXPECT_EQ(d["flagged"], true);

  int64_t shift = shop.Insert("INSERT INTO shifts(opened_by) VALUES(" + std::to_string(shop.cashier) + ")");
  // The note is trimmed, then joined to the reason's text after a colon, and also kept by itself.
  // The third argument is the approver, which ends up in approved_by.
  RecordDrawerOpen(*shop.store, shop.cashier, shop.owner, "change", "  đổi 500k  ");
  d = shop.Detail("drawer_open");
  EXPECT_EQ(d["reason"], "Đổi tiền lẻ: đổi 500k");
  EXPECT_EQ(d["note"], "đổi 500k");
  EXPECT_EQ(d["reason_code"], "change");
  EXPECT_EQ(d["shift_id"], shift);
  EXPECT_EQ(shop.Int("SELECT approved_by FROM audit_log WHERE action='drawer_open' ORDER BY id DESC LIMIT 1"),
            shop.owner);
}

}  // namespace
