// The cup label: fixed size, its type shrunk step by step until the content fits.
#include <algorithm>
#include <string>

#include "formats/receipt/canvas.h"
#include "formats/receipt/fonts.h"
#include "formats/receipt/papers.h"
#include "formats/receipt/text.h"

namespace brimvex::receipt {

// Eight scales from 1.00 down to 0.44, largest first, because RenderLabel stops at the first that
// fits.
std::vector<double> labelScales() {
  std::vector<double> out;
  double s = 1.00;
  for (int i = 0; i < 8; ++i, s -= 0.08) out.push_back(s);
  return out;
}

// Lays the whole label out on a canvas that may grow past h, and only then compares the final pen
// row with the height allowed.
LabelAttempt drawLabel(int w, int h, double scale, const Label& l) {
  Canvas c(w);
  c.margin = std::max(w / 40, 6);
  // Type sizes follow the label's height: at h = 320 and scale 1 they are 24, 33.6 and 64 dots.
  Face& small = face(false, 0.075 * h * scale);
  Face& smallBold = face(true, 0.075 * h * scale);
  Face& item = face(true, 0.105 * h * scale);
  Face& big = face(true, 0.2 * h * scale);
  const int a = small.lineHeight();
  auto lines = [](Face& f, const std::string& text, size_t max, int width) {
    return clip(f, wrap(f, clean(text), width), max, width);
  };

  c.space(c.margin / 2);
  std::string counter = l.count > 0 ? std::to_string(l.seq) + "/" + std::to_string(l.count) : "";
  int counterW = smallBold.width(counter);
  int shopW = c.inner() - counterW - w / 20;
  const int top = c.y;
  // front() relies on `lines` giving at least one line, even for an empty shop name.
  c.drawString(small, lines(small, l.shop, 1, shopW).front(), c.margin);
  c.drawString(smallBold, counter, w - c.margin - counterW);

  // drawString does not move the pen, so the next row is set from `top`.
  c.y = top + a + 2;
  const int numberTop = c.y;
  int numberW = 0;
  if (!l.order_no.empty()) {
    c.drawString(big, l.order_no, c.margin);
    numberW = big.width(l.order_no);
  }
  int rightW = w - w / 24 - 2 * c.margin - numberW;
  // -1 means that nothing has been drawn in the right column.
  int rightTop = numberTop + 2, lastRightTop = -1;
  auto right = [&](Face& f, const std::string& text) {
    c.y = rightTop;
    c.drawString(f, text, w - c.margin - f.width(text));
    lastRightTop = rightTop;
    rightTop += a + 2;
  };
  if (!l.where.empty())
    for (const std::string& line : lines(smallBold, l.where, 2, rightW)) right(smallBold, line);
  if (l.time) right(small, base::FmtTimeDay(*l.time));

  // The rule goes below whichever reaches lower, the big number or the right column. With top 4, a
  // = 30 and a big line of 80, the number ends at 116; three right lines start at 38, 70 and 102
  // and end at 134, so 134 is used.
  c.y = std::max(top + a + 2 + big.lineHeight(), lastRightTop >= 0 ? lastRightTop + a + 2 : top + a + 4);
  c.ensure(2);
  c.fill(c.margin, c.y, w - c.margin, c.y + 2, 0);
  c.y += 4;

  auto block = [&](Face& f, const std::string& text, int advance) {
    for (const std::string& line : lines(f, text, 2, c.inner())) {
      c.ensure(advance);
      c.drawString(f, line, c.margin);
      c.y += advance;
    }
  };
  block(item, l.item, item.lineHeight() + 2);
  if (!l.options.empty()) block(small, join(l.options, ", "), a + 2);
  if (!l.note.empty()) block(smallBold, "* " + l.note, a + 2);

  LabelAttempt out;
  // Half a margin stays free at the bottom: with h = 320 and a margin of 12 the pen may reach 314.
  out.fits = c.y <= h - c.margin / 2;
  out.image = Gray(w, h);
  // The canvas can be shorter or taller than the label. Missing rows stay white from the
  // constructor, and rows beyond h are cut off.
  int rows = std::min(h, c.img.h);
  std::copy(c.img.px.begin(), c.img.px.begin() + ptrdiff_t(size_t(w) * size_t(rows)), out.image.px.begin());
  return out;
}

Gray RenderLabel(int w, int h, const Label& l) {
  LabelAttempt last;
  // If no scale fits, the smallest attempt is kept, cut at the bottom edge.
  for (double scale : labelScales()) {
    last = drawLabel(w, h, scale, l);
    if (last.fits) break;
  }
  // A member of a local is not moved implicitly on return; without std::move the pixels would be
  // copied.
  return std::move(last.image);
}

}  // namespace brimvex::receipt
