// The paper layouts: widths, margins, wrapping, what each record field adds, and the cup label's
// shrink loop. Checked by structure (sizes, ink positions, reference lines), not by font pixels.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "formats/receipt/canvas.h"
#include "formats/receipt/fonts.h"
#include "formats/receipt/papers.h"
#include "formats/receipt/text.h"
#include "ink.h"

namespace brimvex::receipt {
namespace {

// The instant is 12:07 UTC, so the shop's clock runs seven hours ahead.
const base::Time kTime{std::chrono::seconds(1772712420)};  // 05/03/2026 19:07 shop time

// The baseline that the height tests change one field at a time. It has no daily number, payments,
// discount or loyalty, so adding one of them shows up as a pure difference in rows. One dish is
// counted (2 × 45000 = 90000), the other is sold by weight, with quantity and unit price left at
// 0.
Receipt sampleReceipt() {
  Receipt r;
  r.shop = "Cà phê Sữa Đá Sài Gòn";
  r.address = "12 Nguyễn Huệ, Quận 1";
  r.phone = "0909 123 456";
  r.code = "HD0042";
  r.table = "Bàn 5";
  r.time = kTime;
  r.cashier = "Thu ngân Lan";
  r.lines = {{"Trà đào cam sả", {"Ít đường"}, "Không đá", 2, 45000, 90000, ""},
             {"Thịt heo nướng", {}, "", 0, 0, 120000, "0,5 kg"}};
  // The two dish amounts add up to this: 90000 + 120000.
  r.subtotal = r.total = 210000;
  r.footer = "Cảm ơn quý khách!\nHẹn gặp lại";
  return r;
}

// The rows a one-line row or text of the face takes.
int rowOf(Face& f) { return f.lineHeight() + 2; }

// The paper's last text line, above the bottom space, equals the text drawn alone in the face.
void expectLastLine(const Gray& paper, Face& f, const std::string& text, Align align) {
  // A fresh canvas starts at row 0, so row y of the reference is compared with row top + y of the
  // paper. The whole width is compared, which checks the alignment as well as the glyphs.
  Canvas ref(paper.w);
  ref.text(f, text, align);
  int h = rowOf(f), top = paper.h - paper.w / 24 - h;
  // Keeps the pixel loop from reading above the image when the paper is too short. ASSERT leaves
  // this helper but not the test that called it.
  ASSERT_GE(top, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < paper.w; ++x)
      ASSERT_EQ(paper.at(x, top + y), ref.img.at(x, y)) << text << " at " << x << "," << y;
}

// Height of the black bar whose top is the first dark row at the left margin.
int firstBarHeight(const Gray& g, int margin) {
  // Scans a single column, so it needs a paper whose first ink in the margin column is the bar
  // itself. The result is 0 when that column is white all the way down.
  int y = 0;
  while (y < g.h && g.at(margin, y) >= 128) ++y;
  int top = y;
  while (y < g.h && g.at(margin, y) < 128) ++y;
  return y - top;
}

TEST(Receipt, FitsThePaperWidthWithinTheMargins) {
  Receipt r = sampleReceipt();
  r.logo.w = 800, r.logo.h = 300, r.logo.px.assign(800 * 300 * 4, 0);
  // One pixel is 4 bytes with alpha at offset 3, so a step of 8 makes every other pixel opaque
  // black and leaves the rest transparent. The 800-dot logo is wider than both papers and has to
  // shrink to stay inside the margins.
  for (size_t i = 3; i < r.logo.px.size(); i += 8) r.logo.px[i] = 255;
  r.qr = Gray(41, 41);
  for (int i = 0; i < 41; ++i) r.qr.at(i, i) = 0;
  r.qr_lines = {"Vietcombank · 0123456789 · NGUYỄN VĂN AN"};
  r.payments = {{"Tiền mặt", 210000, 500000}};
  r.change = 290000;
  r.loyalty = true, r.points = 12345, r.points_earned = 21;
  r.feedback_qr = Gray(25, 25);
  r.feedback_note = "Quét để góp ý về món và phục vụ của quán, cảm ơn bạn rất nhiều";
  for (int w : {384, 576}) {
    Gray g = RenderReceipt(w, r);
    EXPECT_EQ(g.w, w);
    auto [first, last] = inkColumns(g);
    EXPECT_GE(first, w / 48) << w;
    // The second value of inkColumns is one past the last dark column, so equality is allowed: on
    // 384 dots the ink may fill columns 8 to 375.
    EXPECT_LE(last, w - w / 48) << w;
    for (int x = 0; x < w; ++x) EXPECT_EQ(g.at(x, g.h - 1), 255);  // the bottom space is white
  }
}

// Faces are cached and shared between renders, so this runs six threads over the same ones and
// compares their pixels with a paper drawn beforehand on a single thread.
TEST(Receipt, RendersRunningAtOnceShareTheFacesSafely) {
  Receipt r = sampleReceipt();
  r.lines.resize(12, r.lines[0]);
  const Gray want = RenderReceipt(576, r);
  std::vector<std::thread> renders;
  // Ints rather than bools, because std::vector<bool> packs several elements into one byte and
  // threads writing neighbouring elements would then race. With ints each thread owns a separate
  // object and needs no lock.
  std::vector<int> same(6, 0);
  for (size_t i = 0; i < same.size(); ++i)
    renders.emplace_back([&, i] {
      for (int k = 0; k < 3; ++k) same[i] += RenderReceipt(576, r).px == want.px;
    });
  // The joins must come before the comparison: they make the threads' counts visible here, and
  // destroying a thread that is still joinable ends the program.
  for (auto& t : renders) t.join();
  EXPECT_EQ(same, std::vector<int>(6, 3));
}

// Renders two receipts that differ in the first dish's name and options, then checks that the
// extra height is exactly the extra wrapped lines. Everything else is equal in both and cancels
// out.
TEST(Receipt, LongVietnameseDishNamesWrapInsideThePaper) {
  const std::string longName = "Cà phê sữa đá, bánh mì ốp la, nước ép ổi, gỏi cuốn tôm thịt và chè ba màu";
  for (int w : {384, 576}) {
    Receipt shortOne = sampleReceipt(), longOne = sampleReceipt();
    shortOne.lines[0].name = "Cà phê";
    longOne.lines[0].name = longName;
    longOne.lines[0].options = {"Ít đường", "Nhiều đá", "Thêm sữa đặc", "Mang về bằng ly giấy có nắp"};
    Face& bold1 = face(true, fontSizes(w)[1]);
    Face& reg0 = face(false, fontSizes(w)[0]);
    // Nothing is drawn on this canvas; it supplies the printable width, 368 or 552 dots.
    Canvas c(w);
    size_t nameLines = wrap(bold1, longName, c.inner()).size();
    // Options wrap in a column narrower than the name's by w / 24, which is 16 dots on the small
    // paper and 24 on the large one.
    size_t optionLines = wrap(reg0, join(longOne.lines[0].options, ", "), c.inner() - w / 24).size();
    // With a one-line name the height check below would pass without any wrapping of the name.
    ASSERT_GE(nameLines, 2u) << w;
    Gray a = RenderReceipt(w, shortOne), b = RenderReceipt(w, longOne);
    // The short receipt already has one name line and one option line, hence the two subtractions.
    // A name of 3 lines with options of 2 would add two bold rows and one regular row.
    EXPECT_EQ(b.h - a.h, int(nameLines - 1) * rowOf(bold1) + int(optionLines - 1) * rowOf(reg0)) << w;
    auto [first, last] = inkColumns(b);
    EXPECT_GE(first, w / 48);
    EXPECT_LE(last, w - w / 48);
  }
}

TEST(Receipt, WhatEachFieldAdds) {
  const int w = 576;
  auto s = fontSizes(w);
  Face &reg0 = face(false, s[0]), &reg1 = face(false, s[1]), &bold1 = face(true, s[1]);
  // The height of a rule with its space above and below: 2 × 9 + 2 = 20 rows at this width.
  const int dashed = 2 * (w / 60) + 2;
  struct Case {
    const char* what;
    std::function<void(Receipt&)> change;
    // Negative when the change removes a row, as clearing the code does. Zero marks a field that
    // prints nothing by itself, such as change without payments or a due amount equal to the
    // total.
    int more;  // rows added to the sample receipt
  } cases[] = {
      {"change without payments prints nothing", [](Receipt& r) { r.change = 5000; }, 0},
      {"a payment row", [](Receipt& r) { r.payments = {{"Thẻ", 210000, 0}}; }, 4 + rowOf(reg1)},
      {"cash received equal to the amount: no Khách đưa", [](Receipt& r) { r.payments = {{"Tiền mặt", 210000, 210000}}; },
       4 + rowOf(reg1)},
      {"Khách đưa and Tiền thối", [](Receipt& r) { r.payments = {{"Tiền mặt", 210000, 300000}}, r.change = 90000; },
       4 + rowOf(reg1) + rowOf(reg0) + rowOf(bold1)},
      {"due below the total, without payments", [](Receipt& r) { r.due = 10000; }, rowOf(bold1)},
      {"due equal to the total", [](Receipt& r) { r.due = r.total; }, 0},
      {"loyalty without points earned", [](Receipt& r) { r.loyalty = true; }, dashed + rowOf(reg1)},
      {"loyalty with points earned", [](Receipt& r) { r.loyalty = true, r.points_earned = 5; },
       dashed + rowOf(reg1) + rowOf(bold1)},
      {"an e-invoice code without e-invoice lines", [](Receipt& r) { r.einvoice_qr = Gray(21, 21); }, 0},
      {"neither daily number nor code: no table row", [](Receipt& r) { r.code.clear(); }, -rowOf(reg1)},
      {"a discount with its note", [](Receipt& r) { r.discount = 21000, r.discount_note = "10%"; }, rowOf(reg1)},
      {"a promotion", [](Receipt& r) { r.promos = {{"Giờ vàng", 5000}}; }, rowOf(reg1)},
      {"points redeemed", [](Receipt& r) { r.redeem = 5000; }, rowOf(reg1)},
  };
  int base = RenderReceipt(w, sampleReceipt()).h;
  for (const auto& c : cases) {
    // A new sample for each case, so that one change never carries over into the next measurement.
    Receipt r = sampleReceipt();
    c.change(r);
    EXPECT_EQ(RenderReceipt(w, r).h - base, c.more) << c.what;
  }
}

TEST(Receipt, PickupNumberOnlyForTakeawayWithADailyNumber) {
  const int w = 384;
  auto s = fontSizes(w);
  Face &reg0 = face(false, s[0]), &bold1 = face(true, s[1]);
  Receipt table = sampleReceipt();
  table.daily_no = "007";
  Receipt takeaway = table;
  takeaway.takeaway = true;
  takeaway.table = "Mang về";
  // The box is drawn alone to learn its height. The canvas starts at 0, so y afterwards is the
  // full number of rows it takes, its outer spacing included.
  Canvas box(w);
  box.orderNo(face(true, s[4]), reg0, "007");
  int base = RenderReceipt(w, sampleReceipt()).h;
  // A table bill: "Số thứ tự" row in bold and "Mã HĐ" under it, instead of the "Số:" row.
  EXPECT_EQ(RenderReceipt(w, table).h - base, rowOf(bold1) + rowOf(reg0) - rowOf(face(false, s[1])));
  // Takeaway: the box above the title, then the ordinary "Số:" row.
  EXPECT_EQ(RenderReceipt(w, takeaway).h - base, box.y);
}

// The total adds up quantities, 2 + 3 + 1 = 6, and the weighed dish counts with its quantity of 3
// like the others. The banner checks then measure the black bar at the left margin, whose height
// reveals which face was chosen.
TEST(Ticket, TotalCountsEveryItemAndBannersFollowTheirRules) {
  for (int w : {384, 576}) {
    auto s = fontSizes(w);
    Ticket t;
    t.station = "BẾP";
    t.table = "Bàn 12";
    t.code = "HD7";
    t.staff = "Phục vụ Minh";
    t.time = kTime;
    t.items = {{2, "", "Phở bò tái nạm gầu gân sách đặc biệt cỡ lớn", {"Không hành", "Thêm chanh"}, "Nước riêng"},
               {3, "1,2 kg", "Cá lóc nướng trui", {}, ""},
               {1, "", "Rau muống xào tỏi", {}, "Ít dầu"}};
    Gray g = RenderTicket(w, t);
    EXPECT_EQ(g.w, w);
    auto [first, last] = inkColumns(g);
    EXPECT_GE(first, w / 48);
    EXPECT_LE(last, w - w / 48);
    expectLastLine(g, face(false, s[0]), "Tổng: 6 món", Align::Right);
    const int pad = w / 40;
    // The widest text a fitted banner accepts: the printable column less 16 dots, so 352 on the
    // small paper and 536 on the large one.
    const int room = w - 2 * (w / 48) - 16;
    Face &bold1 = face(true, s[1]), &bold2 = face(true, s[2]), &bold3 = face(true, s[3]);
    // A station title too wide for bold s2 but not for bold s1 (the white text then stays on its bar).
    const std::string longer = w == 384 ? "BẾP NƯỚNG" : "BẾP NƯỚNG HẢI SẢN";
    // These two conditions place the title between the faces. If a font change made it fit bold
    // s2, the backup check below would expect the wrong bar height.
    ASSERT_GT(bold2.width(longer + " — IN DỰ PHÒNG"), room);
    ASSERT_LE(bold1.width(longer + " — IN DỰ PHÒNG"), room);
    EXPECT_EQ(firstBarHeight(g, w / 48), bold1.lineHeight() + 10);
    t.station = longer;  // the ordinary banner keeps its face
    // The ordinary bar is 10 rows taller than its text line, while the backup bar adds 2 * pad +
    // 2, which is 20 or 30 rows. The two kinds therefore differ in height even when both use bold
    // s1.
    EXPECT_EQ(firstBarHeight(RenderTicket(w, t), w / 48), bold1.lineHeight() + 10);
    // The backup banner takes the first of bold s3, s2, s1 that fits, else s1.
    t.backup = true;
    EXPECT_EQ(firstBarHeight(RenderTicket(w, t), w / 48), bold1.lineHeight() + 2 * pad + 2);
    t.station = "BAR";
    // The short station name covers the middle choice: too wide for bold s3, but fitting bold s2,
    // so the search must stop there and not go on to s1.
    ASSERT_GT(bold3.width("BAR — IN DỰ PHÒNG"), room);
    ASSERT_LE(bold2.width("BAR — IN DỰ PHÒNG"), room);
    EXPECT_EQ(firstBarHeight(RenderTicket(w, t), w / 48), bold2.lineHeight() + 2 * pad + 2);
  }
}

TEST(ShiftReport, EmptySectionsPrintNothing) {
  const int w = 576;
  auto s = fontSizes(w);
  ShiftReport r;
  r.shop = "Quán Gió";
  r.subtitle = "Ca #12";
  r.opened = "05/03/2026 07:00 · Lan";
  r.closed = "05/03/2026 15:00 · Lan";
  r.printed_at = kTime;
  Gray empty = RenderShiftReport(w, r);
  EXPECT_EQ(empty.w, w);
  r.cash = {{"Tiền mặt đầu ca", "500.000", false}, {"Chênh lệch", "-20.000", true}};
  // One filled section costs a rule of 20 rows, a bold heading and its rows. The flag on a row
  // selects the bold face, so the first cash row is measured in regular and the second in bold.
  int section = 2 * (w / 60) + 2 + rowOf(face(true, s[1])) + rowOf(face(false, s[1])) + rowOf(face(true, s[1]));
  EXPECT_EQ(RenderShiftReport(w, r).h - empty.h, section);
}

TEST(CupList, TotalsTheLabelsNotTheQuantities) {
  Label l;
  l.item = "Trà sữa trân châu";
  l.options = {"50% đường"};
  std::vector<Label> labels;
  for (int i = 1; i <= 3; ++i) {
    // Each label stands for one cup and carries the count of its whole group. Adding up the counts
    // would give 9, while the list must say 3.
    l.seq = i, l.count = 3;
    labels.push_back(l);
  }
  for (int w : {384, 576}) {
    Gray g = RenderCupList(w, "Mang về", "007", "HD9", "Lan", kTime, "Máy in tem lỗi — ghi tên món lên ly", labels);
    EXPECT_EQ(g.w, w);
    expectLastLine(g, face(false, fontSizes(w)[0]), "Tổng: 3 ly — viết tên món lên ly bằng bút", Align::Right);
  }
}

Label longLabel() {
  Label l;
  l.shop = "Cà phê Sữa Đá Sài Gòn — chi nhánh Nguyễn Huệ";
  l.order_no = "128";
  l.seq = 2, l.count = 5;
  l.item = "Trà sữa trân châu đường đen kem cheese size L";
  l.options = {"Ít đường", "50% đá", "Thêm thạch dừa"};
  l.note = "Để riêng đá, ly giấy có nắp, ống hút giấy, giao cho khách ngồi ngoài hiên";
  l.where = "Mang về";
  l.time = kTime;
  return l;
}

TEST(Label, ShrinkLoopPicksTheFirstScaleThatFits) {
  std::vector<double> scales = labelScales();
  ASSERT_EQ(scales.size(), 8u);
  // The scales run 1.00, 0.92, 0.84 and so on down to 0.44. The tolerance absorbs the rounding of
  // repeated decimal steps.
  for (size_t i = 0; i < scales.size(); ++i) EXPECT_NEAR(scales[i], 1.00 - 0.08 * double(i), 1e-9);

  Label shortOne;
  shortOne.item = "Bạc xỉu";
  shortOne.where = "Bàn 3";
  for (auto [w, h] : {std::pair{320, 240}, {400, 240}, {400, 320}}) {
    Gray full = RenderLabel(w, h, shortOne);
    EXPECT_EQ(full.w, w);
    EXPECT_EQ(full.h, h);
    LabelAttempt first = drawLabel(w, h, 1.00, shortOne);
    EXPECT_TRUE(first.fits);
    // A label that fits at full size must come out as the very first attempt, pixel for pixel.
    EXPECT_EQ(full.px, first.image.px);

    Label l = longLabel();
    Gray got = RenderLabel(w, h, l);
    // Repeats the search independently of RenderLabel: the first scale whose attempt reports that
    // it fits. Its image must equal the rendered label.
    size_t chosen = 0;
    while (chosen < scales.size() && !drawLabel(w, h, scales[chosen], l).fits) ++chosen;
    ASSERT_GT(chosen, 0u) << w << "x" << h << ": the long label should need a smaller type";
    // Also guards the index below: when no scale fits, chosen equals the size of the list.
    ASSERT_LT(chosen, scales.size());
    EXPECT_EQ(got.px, drawLabel(w, h, scales[chosen], l).image.px) << w << "x" << h;
    auto [firstInk, lastInk] = inkColumns(got);
    // Gives 8 dots for the 320-dot label and 10 for the 400-dot ones; the minimum of 6 applies to
    // labels narrower than 240 dots.
    int margin = std::max(w / 40, 6);
    EXPECT_GE(firstInk, margin);
    EXPECT_LE(lastInk, w - margin);
  }
  // Content that fits at no scale (the fixed spacing alone fills a 4 mm strip) is drawn at 0.44
  // and cut at the bottom edge, never smaller.
  Label l = longLabel();
  for (double scale : scales) EXPECT_FALSE(drawLabel(320, 32, scale, l).fits) << scale;
  Gray cut = RenderLabel(320, 32, l);
  EXPECT_EQ(cut.h, 32);
  EXPECT_EQ(cut.px, drawLabel(320, 32, scales.back(), l).image.px);
}

// The row of the separator under the top part: the first full dark row across the column.
int separatorRow(const Gray& g, int margin) {
  for (int y = 0; y < g.h; ++y) {
    bool full = true;
    for (int x = margin; x < g.w - margin && full; ++x) full = g.at(x, y) < 128;
    if (full) return y;
  }
  return -1;
}

TEST(Label, TheBigNumberKeepsItsRowWhenThereIsNone) {
  Label with, without;
  with.order_no = "042";
  with.item = without.item = "Cacao";
  const int w = 320, h = 240, margin = 8;
  int sep = separatorRow(RenderLabel(w, h, with), margin);
  // The row of the big number is reserved even when the number is empty, so the item text starts
  // at the same height on both labels.
  EXPECT_EQ(separatorRow(RenderLabel(w, h, without), margin), sep);
  Face& small = face(false, 0.075 * h);
  // The top part adds up as half the margin (4), a line of the 18-dot face, 2 dots, and a line of
  // the 48-dot bold face.
  EXPECT_EQ(sep, margin / 2 + small.lineHeight() + 2 + face(true, 0.2 * h).lineHeight());
  // The counter appears only with a count.
  Label counted = without;
  counted.seq = 1, counted.count = 2;
  EXPECT_NE(RenderLabel(w, h, counted).px, RenderLabel(w, h, without).px);
  // An empty label is the separator alone.
  EXPECT_EQ(inkCount(RenderLabel(w, h, Label{})), 2 * (w - 2 * margin));
}

// Every paper filled with the texts the till's own code puts on it (notices, backup notes, weights,
// joined names, quoted printers) draws each character from the fonts or from a drawn stand-in.
TEST(Papers, TheTillsOwnTextsHaveNoMissingGlyph) {
  Receipt r = sampleReceipt();
  r.title = "IN THỬ · Quầy";
  r.lines.push_back({"Cà phê sữa đá – Trà đào cam sả", {"Trong gói buffet"}, "", 1, 0, 0, "0,5 kg × 250.000đ/kg"});
  r.discount = 10000;
  r.discount_note = "10%";
  r.promos = {{"Giờ vàng 10%", 5000}};
  r.payments = {{"Tiền mặt", 200000, 500000}, {"Chuyển khoản", 10000, 0}};
  r.change = 300000;
  r.customer = "Chị Lan · ***5678 · Vàng";
  r.loyalty = true;
  r.redeem = 10000;
  r.qr_lines = {"Vietcombank · 0123456789", "Chỉ chuyển vào TK: NGUYEN THI LAN"};
  r.einvoice = {"Mã tra cứu: ABC123", "Tra cứu tại https://hoadon.example"};
  r.feedback_note = "Góp ý cho quán";
  Ticket t;
  t.station = "BẾP";
  t.table = "Bàn 2 · Anh Tuấn";
  t.code = "HD0042";
  t.daily_no = "007";
  t.staff = "Minh";
  t.time = kTime;
  t.items = {{2, "", "Cơm gà", {"BUFFET", "Ít cơm"}, "không hành"}, {1, "1,2 kg", "Cua rang me", {}, ""}};
  t.notice = "CHUYỂN: Bàn 2 → Bàn 3";
  Ticket backup = t;
  backup.notice.clear();
  backup.backup = true;
  backup.backup_note = "Máy in BẾP lỗi — mang phiếu này vào BẾP";
  ShiftReport shift;
  shift.shop = "Cà phê Sữa Đá";
  shift.title = "BÁO CÁO CA (CHƯA CHỐT)";
  shift.opened = "05/03/2026 07:00 · Lan";
  shift.revenue = {{"Huỷ món (2)", "90.000"}, {"Tổng doanh thu", "1.250.000", true}};
  shift.cash = {{"Chênh lệch (thiếu)", "-5.000", true}};
  shift.count = {{"500.000 × 2", "1.000.000"}};
  shift.drawer = {{"Mở két: đổi tiền lẻ", "1"}};
  shift.note = "Không in được báo cáo ca (Quầy: lỗi)";
  shift.printed_at = kTime;
  Label label{"Cà phê Sữa Đá", "001", 1, 2, "IN THỬ · Trà sữa trân châu", {"40x30 mm", "Ít đường", "Ít đá"},
              "thấy rõ chữ có dấu là được", "Mang về", kTime};

  // The counter is a running total that is never reset here, so the check compares it before and
  // after the renders instead of expecting zero.
  size_t before = missingGlyphUses();
  for (int width : {384, 576}) {
    RenderReceipt(width, r);
    RenderTicket(width, t);
    RenderTicket(width, backup);
    RenderShiftReport(width, shift);
    RenderCupList(width, "Bàn 2", "007", "HD0042", "Minh", kTime, "Máy in tem lỗi", {label, label});
  }
  RenderLabel(320, 240, label);
  EXPECT_EQ(missingGlyphUses(), before);

  // The check sees a character the fonts lack; the arrow drawn in its place has ink and room.
  Face& f = face(false, 22);
  // Measuring a text is enough to count a missing glyph; nothing has to be drawn. This proves that
  // the unchanged counter above was not simply a counter that never moves.
  f.width("🍜");
  EXPECT_GT(missingGlyphUses(), before);
  EXPECT_EQ(f.glyphIndex(U'\u2192'), 0u);
  Canvas arrow(384);
  arrow.text(f, "→", Align::Left);
  EXPECT_GT(f.width("→"), f.width("-"));
  int inked = 0;
  for (uint8_t px : arrow.img.px) inked += px < 128;
  EXPECT_GT(inked, 10);
}

}  // namespace
}  // namespace brimvex::receipt
