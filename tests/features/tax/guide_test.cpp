// The eTax Mobile guide: which obligation it shows, the boxes of each form with who types them,
// the steps that depend on the profile, and the notes of an open or shifted period.
#include "features/tax/guide.h"

#include "tax_shop.h"

namespace brimvex::taxtest {
namespace {

// Dereferences the parse result unchecked, so pass well-formed RFC 3339 text.
base::Time at(const std::string& rfc) { return *base::ParseRFC3339(rfc); }

// Flattens a field to "code value", with " nhập" added for a box the user types. Money fields show
// their number, others their text. A field without a code therefore starts with a blank, and the
// row name is not included, so tests check it apart.
std::vector<std::string> boxes(const tax::EtaxView& v) {
  std::vector<std::string> out;
  for (const tax::EtaxField& f : v.fields)
    out.push_back(f.code + (f.money ? " " + std::to_string(f.value) : " " + f.text) + (f.input ? " nhập" : ""));
  return out;
}

// The year's 400.000 is below the threshold, so the guide offers the yearly notice and no tax.
TEST(EtaxGuide, YearlyNoticeListsEachGroupWithRevenueAndTheTotal) {
  TaxShop s;
  s.Bill("2026-06-10T05:00:00Z", {{1, 300'000}, {2, 100'000}});
  tax::EtaxView v = tax::EtaxViewFor(*s.st, "", at("2027-01-10T05:00:00Z"));
  EXPECT_EQ(v.item.key, "2026-Y") << "the due notice before the open one";
  EXPECT_TRUE(v.no_tax);
  EXPECT_FALSE(v.partial);
  EXPECT_EQ(v.app_choice, "Thông báo doanh thu (Doanh thu năm từ 1 tỷ trở xuống)/Tờ khai năm/Đề nghị hoàn");
  // The two typed [08] boxes share a code and differ by row: 300000 for fnb, then 100000 for
  // goods. [13.1] is their sum and is not typed. Fields 3 and 4, checked next, are these two
  // boxes.
  EXPECT_EQ(boxes(v), (std::vector<std::string>{"[01a] 2026", " Hộ kinh doanh, cá nhân kinh doanh có doanh thu năm từ 01 tỷ "
                                                 "đồng trở xuống", "[02] Có", "[08] (2) 300000 nhập",
                                                 "[08] (2) 100000 nhập", "[13.1] 400000"}));
  EXPECT_EQ(v.fields[3].row, "(4) Sản xuất, vận tải, dịch vụ có gắn với hàng hóa, xây dựng có bao thầu nguyên vật liệu");
  EXPECT_EQ(v.fields[4].row, "(1) Phân phối, cung cấp hàng hóa");
  EXPECT_EQ(v.steps.size(), 8u);
  EXPECT_EQ(v.bills, 1);
  // 31 January 2027 is a Sunday: the shift note comes last.
  EXPECT_EQ(v.notes.back(), "Hạn 31/01/2027 rơi vào ngày nghỉ nên được lùi sang 01/02/2027 (ngày làm việc tiếp theo). "
                            "BrimVEX vẫn nhắc theo hạn 31/01/2027. Tết âm lịch không được tính — cần kế toán xác nhận.");

  // A key overrides the automatic choice, so the open year is shown although 2026-Y is the one
  // due.
  tax::EtaxView open = tax::EtaxViewFor(*s.st, "2027-Y", at("2027-01-10T05:00:00Z"));
  EXPECT_TRUE(open.partial);
  EXPECT_EQ(open.notes.front(), "Kỳ Năm 2027 chưa kết thúc: số liệu tính đến hôm nay, sẽ còn tăng. Khai sau ngày 31/12/2027.");
  // The six boxes of the notice above, less the two [08] boxes.
  EXPECT_EQ(boxes(open).size(), 4u) << "a period without revenue gets no group boxes";
  // Caught by hand because the sentence matters as well as the type; ADD_FAILURE reports the case
  // where nothing is thrown. A quarter has no declaration here, as the year stayed below the
  // threshold.
  try {
    tax::EtaxViewFor(*s.st, "2026-Q1", at("2027-01-10T05:00:00Z"));
    ADD_FAILURE();
  } catch (const base::UserError& e) {
    EXPECT_STREQ(e.Msg(), "Kỳ này không có tờ khai cần nộp trên eTax Mobile");
  }
}

TEST(EtaxGuide, PeriodicDeclarationBoxesStepsAndTheMostUrgentPeriod) {
  TaxShop s;
  // This bill alone passes the threshold, so Q1 already owes tax and the 100.000.000 of Q2 falls
  // wholly above it.
  s.Bill("2026-02-10T05:00:00Z", {{1, 1'100'000'000}});
  s.Bill("2026-05-10T05:00:00Z", {{1, 100'000'000}});
  // At 2 August: Q1 overdue, Q2 due, Q3 open; the overdue one comes first.
  tax::EtaxView v = tax::EtaxViewFor(*s.st, "", at("2026-08-02T05:00:00Z"));
  EXPECT_EQ(v.item.key, "2026-Q1");
  EXPECT_EQ(v.item.status, "overdue");
  EXPECT_EQ(v.items.size(), 3u);
  EXPECT_EQ(boxes(v),
            (std::vector<std::string>{"[01b] Quý 1 năm 2026",
                                      " Hộ kinh doanh, cá nhân kinh doanh thuộc đối tượng nộp thuế TNCN trên doanh thu tính thuế",
                                      "[02] Có", "[11] 1100000000 nhập", "[15] 1100000000 nhập", "[14] 33000000",
                                      "[16] 1000000000", "[17] 1500000", "[18] 1100000000", "[18] 33000000",
                                      "[18] 1500000", "Mẫu 01 NĐ 398/2026 450000", "[20] 34050000"}));
  EXPECT_EQ(v.fields[0].help, "Màn hình \"Kỳ kê khai\": chọn Quý → Quý I → Tiếp tục.");
  EXPECT_EQ(v.fields[5].help, "App tự tính = [11] × 3%. Đối chiếu; lệch thì kiểm tra nhóm ngành nghề đã chọn.");
  EXPECT_EQ(v.tax_due, 34'050'000);
  ASSERT_EQ(v.steps.size(), 13u);
  EXPECT_EQ(v.steps[4].detail, "Quý → Quý I năm 2026 → Tiếp tục.");
  // No profile is stored yet, so the step speaks of the bank account in general words. Once the
  // profile below has an account, the same step names it.
  EXPECT_EQ(v.steps[10].detail,
            "Bắt buộc với tờ khai đầu tiên của năm: thêm tài khoản ngân hàng nhận tiền bán hàng, chọn ngân hàng, trạng thái "
            "khai lần đầu.");
  EXPECT_EQ(v.notes.front().rfind("Kỳ này doanh thu luỹ kế vượt 1 tỷ đồng", 0), 0u);

  // A profile with a single key is enough; the guide must cope with the others missing.
  s.st.Sql("INSERT INTO settings(key, value) VALUES('tax_profile', '{\"bank_account\":\"0123 VCB\"}')");
  EXPECT_EQ(tax::EtaxViewFor(*s.st, "2026-Q2", at("2026-08-02T05:00:00Z")).steps[10].detail,
            "Bắt buộc với tờ khai đầu tiên của năm: thêm tài khoản 0123 VCB, chọn ngân hàng, trạng thái khai lần đầu.");

  // Everything filed: the guide shows the last period.
  for (const char* key : {"2026-Q1", "2026-Q2", "2026-Q3"})
    tax::RecordEtaxSubmission(*s.st, key, "", "", 0, at("2026-08-02T05:00:00Z"));
  // Q3 is still open but was recorded too, so nothing is left to file. The single submission is
  // Q3's own, not the three recorded in the loop.
  tax::EtaxView filed = tax::EtaxViewFor(*s.st, "", at("2026-08-02T05:00:00Z"));
  EXPECT_EQ(filed.item.key, "2026-Q3");
  EXPECT_EQ(filed.item.status, "submitted");
  EXPECT_EQ(filed.submissions.size(), 1u);
}

// Same Q1 revenue as the 2026 case, but the tax stays at 34.500.000 instead of 34.050.000, because
// the 450.000 reduction does not apply in 2028.
TEST(EtaxGuide, NoReductionBoxOutsideTheReductionYears) {
  TaxShop s;
  s.Bill("2028-02-10T05:00:00Z", {{1, 1'100'000'000}});
  tax::EtaxView v = tax::EtaxViewFor(*s.st, "2028-Q1", at("2028-04-02T05:00:00Z"));
  for (const tax::EtaxField& f : v.fields) EXPECT_NE(f.code, "Mẫu 01 NĐ 398/2026");
  EXPECT_EQ(v.pit_cut, 0);
  EXPECT_EQ(v.tax_due, 33'000'000 + 1'500'000);
}

}  // namespace
}  // namespace brimvex::taxtest
