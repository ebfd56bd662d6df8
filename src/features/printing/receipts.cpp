/*
 * Prints a customer receipt on the configured receipt printers and prepares what goes with it: QR
 * pixels, PNG bytes, payment labels and the shop logo. printReceipts tries each printer in turn,
 * collects the failures and then tells the watch once how the role did. LogoCache keeps its
 * picture under its own mutex and checks the file's modification time on each call.
 */
#include "features/printing/receipts.h"

#include <fstream>
#include <map>
#include <sstream>

#include "base/log.h"
#include "base/text.h"
#include "features/printing/errors.h"
#include "formats/image/codecs.h"
#include "formats/vietqr/vietqr.h"
#include "platform/printer.h"

namespace brimvex::printing {

receipt::Gray qrImage(const std::string& text) {
  vietqr::QRMatrix m;
  try {
    m = vietqr::QRModules(text);
  } catch (const std::exception& e) {
    base::Log("print: qr code of {} bytes: {}", text.size(), e.what());
    return {};
  }
  receipt::Gray g(m.width, m.width);
  // Dark modules become 0 (black) and light ones 255 (white), in the matrix's own order.
  for (size_t i = 0; i < m.dark.size(); ++i) g.px[i] = m.dark[i] ? 0 : 255;
  return g;
}

std::string pngOf(const receipt::Gray& image) { return vietqr::GreyPNG(image.w, image.h, image.px); }

std::string methodLabel(const std::string& method) {
  static const std::map<std::string, std::string> labels = {
      {"cash", "Tiền mặt"},   {"vietqr", "VietQR"},  {"transfer", "Chuyển khoản"},
      {"card", "Thẻ"},        {"deposit", "Tiền cọc"}, {"app", "App giao hàng (thu hộ)"},
      {"momo", "Ví MoMo"},    {"zalopay", "Ví ZaloPay"}, {"vnpay", "VNPay-QR"},
      {"shopeepay", "Ví ShopeePay"}};
  auto it = labels.find(method);
  return it == labels.end() ? "" : it->second;
}

receipt::Rgba LogoCache::get(const std::filesystem::path& file) {
  std::lock_guard lock(mu_);
  std::error_code ec;
  // The time is taken before the bytes, so a file replaced during the read shows a different time
  // on the next call and is decoded again.
  auto mtime = std::filesystem::last_write_time(file, ec);
  if (ec) return {};
  if (cached_ && mtime == mtime_) return image_;
  std::ifstream in(file, std::ios::binary);
  if (!in.is_open()) return {};
  std::stringstream bytes;
  bytes << in.rdbuf();
  try {
    std::string data = bytes.str();
    image::Raster r = image::Decode(image::Sniff(data), data);
    image_ = receipt::Rgba{r.width, r.height, std::move(r.rgba)};
  } catch (const std::exception& e) {
    // A receipt prints without a logo it cannot read.
    base::Log("print: logo {}: {}", file.string(), e.what());
    // cached_, mtime_ and image_ are untouched here, so the next call tries the file again, and
    // the earlier picture is served if its old modification time returns.
    return {};
  }
  cached_ = true;
  mtime_ = mtime;
  return image_;
}

ReceiptOutcome printReceipts(Printers& printers, PrinterWatch& watch, const settings::Settings& s,
                             const receipt::Receipt& paper, int64_t orderID, const std::string& code) {
  std::vector<settings::Printer> list = s.PrintersFor("receipt");
  if (list.empty()) throw base::Error(ErrNoReceiptPrinter);
  std::map<int, receipt::Gray> rendered;  // one rendering per paper width
  ReceiptOutcome out;
  std::vector<std::string> errors;
  for (const auto& p : list) {
    int dots = paperDots(p.width);
    if (!rendered.count(dots)) rendered[dots] = receipt::RenderReceipt(dots, paper);
    // Caught per printer so that one failure does not keep the others from printing. With two
    // printers and one failing, printed is 1, failed holds one name and error is set.
    try {
      printers.printTo(rendered[dots], p);
      ++out.printed;
    } catch (const std::exception& e) {
      auto* pe = dynamic_cast<const platform::PrintError*>(&e);
      base::Log("print receipt {} on {}: {} ({})", code, base::Quote(p.name), e.what(),
                pe && !pe->cause().empty() ? pe->cause() : "<nil>");
      errors.push_back(p.name + ": " + e.what());
      out.failed.push_back(p.name);
    }
  }
  if (errors.empty()) {
    watch.printerOK("receipt");
    return out;
  }
  std::string joined;
  for (const auto& e : errors) joined += (joined.empty() ? "" : "; ") + e;
  out.error = "Không in được hoá đơn (" + joined + ")";
  watch.printerFailed("receipt", list, orderID, code, out.error);
  return out;
}

}  // namespace brimvex::printing
