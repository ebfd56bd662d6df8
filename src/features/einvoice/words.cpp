#include "features/einvoice/words.h"

#include <limits>
#include <vector>

namespace brimvex::einvoice {
namespace {

const char* const kDigits[] = {"không", "một", "hai", "ba", "bốn", "năm", "sáu", "bảy", "tám", "chín"};
// 10^18 and more (up to the 64-bit limit) read as "tỷ tỷ", past the six scales an invoice needs.
const char* const kScales[] = {"", "nghìn", "triệu", "tỷ", "nghìn tỷ", "triệu tỷ", "tỷ tỷ"};

void add(std::string& out, const char* word) {
  if (!out.empty()) out += ' ';
  out += word;
}

// One group of three digits without its scale word; `full` when a higher group stands before it.
std::string readTriple(int n, bool full) {
  int h = n / 100, t = n / 10 % 10, u = n % 10;
  std::string out;
  if (h > 0 || full) {
    add(out, kDigits[h]);
    add(out, "trăm");
  }
  if (t == 0) {
    if (u == 0) return out;
    if (h > 0 || full) add(out, "lẻ");
    add(out, kDigits[u]);
  } else if (t == 1) {
    add(out, "mười");
    if (u == 0) return out;
    add(out, u == 5 ? "lăm" : kDigits[u]);
  } else {
    add(out, kDigits[t]);
    add(out, "mươi");
    if (u == 1) {
      add(out, "mốt");
    } else if (u == 4) {
      add(out, "tư");
    } else if (u == 5) {
      add(out, "lăm");
    } else if (u != 0) {
      add(out, kDigits[u]);
    }
  }
  return out;
}

}  // namespace

std::string AmountInWords(int64_t amount) {
  if (amount == 0) return "Không đồng";
  uint64_t mag = amount < 0 ? (amount == std::numeric_limits<int64_t>::min() ? uint64_t(INT64_MAX) : uint64_t(-amount))
                            : uint64_t(amount);
  std::vector<int> groups;
  for (; mag > 0; mag /= 1000) groups.push_back(int(mag % 1000));
  std::string out;
  int top = int(groups.size()) - 1;
  for (int g = top; g >= 0; g--) {
    if (groups[g] == 0) continue;
    std::string part = readTriple(groups[g], g < top);
    if (g > 0) part += std::string(" ") + kScales[g];
    add(out, part.c_str());
  }
  out += " đồng";
  if (amount < 0) out = "âm " + out;
  // The first letter in capitals: an ASCII letter, or the "â" of "âm".
  if (out.starts_with("â")) {
    out.replace(0, 2, "Â");
  } else {
    out[0] = char(out[0] - 'a' + 'A');
  }
  return out;
}

}  // namespace brimvex::einvoice
