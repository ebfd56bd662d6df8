/*
 * Checks the exact Vietnamese texts about e-invoices that go on receipts, into the shop's warning
 * and into the daily summary. Rows are queued through the fixture, moved on with the outbox
 * functions, and the text functions then read the store again, so each expectation reflects the
 * row's latest state. The setting einv_mode silences receipt lines and warnings when it is off.
 */
#include "features/einvoice/lines.h"

#include <gtest/gtest.h>

#include "shop_fixture.h"

namespace brimvex::einvoice {
namespace {

// In a query component a space becomes "+" and a slash "%2F". An address without the placeholder
// comes back unchanged, so the code is not appended to it.
TEST(LookupURLFor, PutsTheCodeInEveryPlaceAsAQueryComponent) {
  EXPECT_EQ(lookupURLFor("https://tra.cuu/?ma={code}&lai={code}", "AB 1/2"), "https://tra.cuu/?ma=AB+1%2F2&lai=AB+1%2F2");
  EXPECT_EQ(lookupURLFor("https://tra.cuu/", "AB 1"), "https://tra.cuu/");
}

// The same row is printed while queued, once issued, and after its tax code arrives.
TEST(ReceiptLines, SayWhereToLookTheInvoiceUpByItsState) {
  EInvoiceShop s;
  EInvoice row = s.Queued({{s.coffee, 1}});
  settings::setSetting(*s.store, "einv_lookup_url", "https://tra.cuu/?ma={code}");
  // A queued row has no lookup code yet, so the address is printed with its placeholder unfilled
  // and the customer gets the reference instead. The lookup field stays empty for the same reason.
  bills::EInvoiceLines queued = ReceiptLines(s.worker, *s.store, row.order_id);
  EXPECT_EQ(queued.lines, (std::vector<std::string>{"HĐĐT sẽ được phát hành, tra cứu tại:", "https://tra.cuu/?ma={code}",
                                                     "Mã tham chiếu: " + row.ref_id}));
  EXPECT_EQ(queued.lookup, "");

  // The row is issued with the lookup code "AB 1" but without a tax code, which is set separately
  // below.
  EInvoiceIssued(*s.store, row.id, "misa", {"0000042", "", "AB 1", "", "T"});
  bills::EInvoiceLines issued = ReceiptLines(s.worker, *s.store, row.order_id);
  EXPECT_EQ(issued.lines, (std::vector<std::string>{"HOÁ ĐƠN ĐIỆN TỬ (có mã của CQT)", "Số: 0000042", "Mã tra cứu: AB 1",
                                                     "Tra cứu tại: https://tra.cuu/?ma=AB+1"}));
  EXPECT_EQ(issued.lookup, "https://tra.cuu/?ma=AB+1");
  EInvoiceSetTaxCode(*s.store, row.id, "M1-XYZ");
  // The third line held the lookup code before; once the tax code is known, it takes that place.
  EXPECT_EQ(ReceiptLines(s.worker, *s.store, row.order_id).lines[2], "Mã CQT: M1-XYZ");

  settings::setSetting(*s.store, "einv_mode", "off");
  EXPECT_TRUE(ReceiptLines(s.worker, *s.store, row.order_id).lines.empty());
  // Masked values show only that a secret is set, whereas the user name stays readable.
  EXPECT_EQ(MaskedSettings(*s.store).at("password"), "••• (đã đặt)") << "the support bundle still gets them";
  EXPECT_EQ(MaskedSettings(*s.store).at("client_id"), "••• (đã đặt)");
  EXPECT_EQ(MaskedSettings(*s.store).at("username"), "shop");
}

// The first case also has refused rows, so it proves that the late text wins over the refused one.
TEST(Warning, LateBeforeWaitingBeforeRefused) {
  EInvoiceShop s;  // the clock stands at 10:00 shop time
  base::Time now = s.clock.get();
  auto at = [&](int minutesAgo) { return std::optional<base::Time>(now - std::chrono::minutes(minutesAgo)); };
  struct Case {
    EInvoiceStats st;
    std::string level, message;
  } cases[] = {
      {{.queued = 2, .oldest_queued = at(12 * 60 + 30), .failed_all = 3}, "late",
       "2 hoá đơn điện tử chưa gửi được từ 21:30 17/12 — dữ liệu hoá đơn máy tính tiền phải gửi cơ quan thuế trong "
       "ngày. Kiểm tra internet / tài khoản nhà cung cấp ngay."},
      {{.queued = 1, .oldest_queued = at(121)}, "warn",
       "1 hoá đơn điện tử đang chờ gửi (cũ nhất 07:59). Cần gửi trước cuối ngày."},
      {{.queued = 1, .oldest_queued = at(120), .failed_all = 3}, "", ""},
      {{.failed_all = 3}, "warn", "3 hoá đơn điện tử bị từ chối — mở Quản lý → Hoá đơn điện tử để sửa và thử lại."},
      {{}, "", ""},
  };
  // From 10:00, 12 h 30 min back is 21:30 of the previous day, hence late. 121 minutes back is
  // 07:59 and warns, but exactly 120 does not. That third case also has 3 refused rows and still
  // gives no text: they are reported only when nothing is queued.
  for (const auto& c : cases) {
    Warning w = einvWarning(s.worker, *s.store, c.st);
    EXPECT_EQ(w.level, c.level) << c.message;
    EXPECT_EQ(w.message, c.message);
  }
  settings::setSetting(*s.store, "einv_mode", "off");
  EXPECT_EQ(einvWarning(s.worker, *s.store, cases[0].st).level, "");
}

TEST(DailyLine, CountsTheDayAndAddsCancellationsOnlyWhenThereAreAny) {
  EInvoiceShop s;
  EInvoice a = s.Queued({{s.coffee, 1}});
  s.Queued({{s.rice, 1}});
  EInvoiceIssued(*s.store, a.id, "misa", {"1", "S", "L", "", "T"});
  std::string today = base::ShopDate(s.clock.get());
  EXPECT_EQ(DailyLine(s.worker, *s.store, today), "🧾 Hoá đơn điện tử: 1 đã phát hành · 0 lỗi · 1 đang chờ gửi");
  // The third row is queued and cancelled in one statement, with its current state read back
  // through s.Row. It never stays in the waiting count, which remains 1, and only the cancelled
  // part is added to the line.
  EInvoiceCancelled(*s.store, "cancelled", "khách đổi ý", s.owner, s.Row(s.Queued({{s.coffee, 2}}).order_id));
  EXPECT_EQ(DailyLine(s.worker, *s.store, today),
            "🧾 Hoá đơn điện tử: 1 đã phát hành · 0 lỗi · 1 đang chờ gửi · 1 huỷ");
}

}  // namespace
}  // namespace brimvex::einvoice
