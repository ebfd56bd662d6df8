// A paid 80 mm receipt of 30 lines with the shop logo and a VietQR code, rendered at 576 dots and
// encoded as an ESC/POS job, on one thread: the work every receipt print does before the transport.
#include <benchmark/benchmark.h>
#include <qrencode.h>

#include <string>

#include "formats/escpos/escpos.h"
#include "formats/receipt/papers.h"
#include "formats/vietqr/vietqr.h"

using namespace brimvex;

namespace {

// Builds an image with one pixel per QR module, 0 for dark and 255 for light, with no margin
// added. Version 0 lets libqrencode pick the smallest symbol that holds the text at level M.
receipt::Gray qrModules(const std::string& text) {
  QRcode* code = QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
  receipt::Gray g(code->width, code->width);
  // Only the lowest bit of each byte is the module's colour; libqrencode uses the higher bits for
  // flags, so they are masked off.
  for (int i = 0; i < code->width * code->width; ++i) g.px[size_t(i)] = (code->data[i] & 1) ? 0 : 255;
  QRcode_free(code);
  return g;
}

receipt::Receipt thirtyLines() {
  receipt::Receipt r;
  r.shop = "Cà phê Sữa Đá Sài Gòn";
  r.address = "12 Nguyễn Huệ, Phường Bến Nghé, Quận 1, TP. Hồ Chí Minh";
  r.phone = "0909 123 456";
  r.footer = "Cảm ơn quý khách!\nWi-Fi: cafesuada / 12345678";
  r.title = "HOÁ ĐƠN THANH TOÁN";
  r.code = "HD260305-0042";
  r.daily_no = "042";
  r.table = "Bàn 12";
  r.time = base::Time{std::chrono::seconds(1772712420)};
  r.cashier = "Thu ngân Lan";
  const char* dishes[] = {"Cà phê sữa đá", "Bạc xỉu", "Trà đào cam sả", "Bánh mì ốp la", "Nước ép ổi",
                          "Sinh tố bơ", "Cơm tấm sườn bì chả", "Phở bò tái nạm gầu", "Gỏi cuốn tôm thịt", "Chè ba màu"};
  for (int i = 0; i < 30; ++i) {
    receipt::Line l{dishes[i % 10], {}, "", 1 + i % 3, 25000 + 5000 * (i % 7), 0, ""};
    if (i % 4 == 0) l.options = {"Ít đường", "Nhiều đá"};
    if (i % 9 == 0) l.note = "Không hành, mang ra trước";
    l.total = l.qty * l.unit;
    r.subtotal += l.total;
    r.lines.push_back(l);
  }
  // The lines add up to 2345000, so the discount is 234500 and the total 2110500, which the single
  // payment covers exactly.
  r.discount = r.subtotal / 10;
  r.discount_note = "10%";
  r.total = r.subtotal - r.discount;
  r.payments = {{"Chuyển khoản", r.total, 0}};
  r.logo.w = 480, r.logo.h = 240;
  r.logo.px.resize(size_t(r.logo.w) * r.logo.h * 4);
  for (int y = 0; y < r.logo.h; ++y)
    for (int x = 0; x < r.logo.w; ++x) {
      uint8_t* p = &r.logo.px[(size_t(y) * r.logo.w + x) * 4];
      // The colour bytes wrap at 256, and the fourth byte alternates between 128 and 255 in
      // 40-pixel squares: (10, 10) gets 128, (45, 10) gets 255.
      p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t(x ^ y), p[3] = (x / 40 + y / 40) % 2 ? 255 : 128;
    }
  // Must follow the total, because the amount is encoded in the QR text.
  r.qr = qrModules(vietqr::Build("970436", "0123456789", r.total, "HD260305-0042"));
  r.qr_lines = {"Vietcombank · 0123456789", "NGUYEN VAN AN"};
  return r;
}

void BM_RenderReceipt(benchmark::State& state) {
  receipt::Receipt r = thirtyLines();
  receipt::RenderReceipt(576, r);  // faces and glyphs are made once per process
  for (auto _ : state) benchmark::DoNotOptimize(receipt::RenderReceipt(576, r));
}
BENCHMARK(BM_RenderReceipt)->Unit(benchmark::kMillisecond);

void BM_EncodeReceipt(benchmark::State& state) {
  // Rendered once before the loop, so only the encoding is timed.
  receipt::Gray img = receipt::RenderReceipt(576, thirtyLines());
  state.counters["rows"] = img.h;
  for (auto _ : state) benchmark::DoNotOptimize(escpos::Job(img));
}
BENCHMARK(BM_EncodeReceipt)->Unit(benchmark::kMillisecond);

void BM_RenderAndEncodeReceipt(benchmark::State& state) {
  receipt::Receipt r = thirtyLines();
  receipt::RenderReceipt(576, r);
  size_t bytes = 0;
  for (auto _ : state) {
    std::string job = escpos::Job(receipt::RenderReceipt(576, r));
    // Taken from the last pass and reported below in units of 1000 bytes, not 1024.
    bytes = job.size();
    benchmark::DoNotOptimize(job);
  }
  state.counters["job_kB"] = double(bytes) / 1000;
}
BENCHMARK(BM_RenderAndEncodeReceipt)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
