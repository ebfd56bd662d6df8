/*
 * Lays out a paper from top to bottom as rows of grey dots, with `y` as the pen shared by the
 * operations. Text is cleaned and wrapped where needed, then drawn by a Face into img. Rows must
 * exist before they are drawn on: Face::draw and fill leave out rows beyond the image, and rule
 * writes pixels with no bounds check. The image is usually taller than its content until result
 * cuts it at the pen.
 */
#include "formats/receipt/canvas.h"

#include <algorithm>
#include <string>

#include "formats/receipt/fonts.h"
#include "formats/receipt/text.h"

namespace brimvex::receipt {

Canvas::Canvas(int width) : img(width, 1024), w(width), margin(width / 48) {}

void Canvas::ensure(int n) {
  if (img.h >= y + n) return;
  // Starting from at least 1 keeps the doubling from looping forever on a height of 0. With y =
  // 1000 and n = 100, 1024 rows become 2048.
  int h = std::max(img.h, 1);
  while (h < y + n) h *= 2;
  // Rows have no padding and the width is fixed, so growing the vector adds white rows at the
  // bottom and leaves the drawn ones in place.
  img.px.resize(size_t(w) * size_t(h), 255);
  img.h = h;
}

void Canvas::space(int n) {
  ensure(n);
  y += n;
}

Gray Canvas::result() {
  space(w / 24);
  Gray out;
  out.w = w;
  out.h = y;
  out.px.assign(img.px.begin(), img.px.begin() + ptrdiff_t(size_t(w) * size_t(y)));
  return out;
}

void Canvas::fill(int x0, int y0, int x1, int y1, uint8_t value) {
  x0 = std::max(x0, 0), y0 = std::max(y0, 0);
  x1 = std::min(x1, img.w), y1 = std::min(y1, img.h);
  for (int r = y0; r < y1; ++r)
    for (int x = x0; x < x1; ++x) img.at(x, r) = value;
}

void Canvas::drawString(Face& face, std::string_view text, int x, bool white) {
  face.draw(img, text, x, y + face.ascent(), white);
}

void Canvas::textIn(Face& face, std::string_view text, Align align, int x, int width) {
  int lh = face.lineHeight();
  for (const std::string& line : wrap(face, clean(text), width)) {
    ensure(lh + 2);
    int left = x;
    if (align != Align::Left) {
      int lw = face.width(line);
      left = align == Align::Centre ? x + (width - lw) / 2 : x + width - lw;
    }
    drawString(face, line, left);
    y += lh + 2;
  }
}

void Canvas::row(Face& face, std::string_view left, std::string_view right) {
  std::string l = clean(left), r = clean(right);
  int rw = face.width(r);
  int lh = face.lineHeight();
  bool first = true;
  // The left column gives up the right text's width and a gap of w/30: at width 384 with a right
  // text of 100 dots, 256 remain.
  for (const std::string& line : wrap(face, l, w - 2 * margin - rw - w / 30)) {
    ensure(lh + 2);
    drawString(face, line, margin);
    if (first) drawString(face, r, w - margin - rw);
    first = false;
    y += lh + 2;
  }
}

void Canvas::rule(bool dashed) {
  space(w / 60);
  ensure(2);
  for (int r = y; r < y + 2; ++r)
    for (int x = margin; x < w - margin; ++x)
      if (!dashed || (x / 8) % 2 == 0) img.at(x, r) = 0;
  y += 2;
  space(w / 60);
}

void Canvas::banner(Face& face, std::string_view text) {
  // Ten extra rows: 4 above the text line and 6 below it.
  int h = face.lineHeight() + 10;
  ensure(h);
  fill(margin, y, w - margin, y + h, 0);
  face.draw(img, text, (w - face.width(text)) / 2, y + 4 + face.ascent(), true);
  y += h;
}

void Canvas::fitBanner(std::string_view text, std::initializer_list<Face*> faces) {
  std::string t = clean(text);
  // The list must not be empty, and its order matters: the first face that fits wins, so callers
  // put the largest first.
  Face* chosen = *(faces.end() - 1);
  for (Face* f : faces)
    if (f->width(t) <= w - 2 * margin - 16) {
      chosen = f;
      break;
    }
  int pad = w / 40;
  int h = chosen->lineHeight() + 2 * pad + 2;
  ensure(h);
  fill(margin, y, w - margin, y + h, 0);
  chosen->draw(img, t, (w - chosen->width(t)) / 2, y + pad + chosen->ascent(), true);
  y += h;
}

void Canvas::orderNo(Face& big, Face& small, std::string_view number) {
  space(4);
  int top = y;
  space(w / 40);
  text(small, "Vui lòng chờ gọi số", Align::Centre);
  text(big, "SỐ " + std::string(number), Align::Centre);
  space(w / 40);
  int bottom = y;
  // The frame is drawn last because its height is known only once the texts have been wrapped. The
  // calls before it have already made every row down to `bottom`.
  fill(margin, top, margin + 4, bottom, 0);
  fill(w - margin - 4, top, w - margin, bottom, 0);
  fill(margin, top, w - margin, top + 4, 0);
  fill(margin, bottom - 4, w - margin, bottom, 0);
  space(w / 40);
}

}  // namespace brimvex::receipt
