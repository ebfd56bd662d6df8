#pragma once
// The drawing surface of every paper: a white grey image of a fixed width that grows downward as
// content is added. Each operation draws from the pen row `y` down and leaves `y` below what it
// drew; nothing is drawn above `y` again.
#include <initializer_list>
#include <string_view>

#include "formats/receipt/image.h"

namespace brimvex::receipt {

class Face;

enum class Align { Left = 0, Centre = 1, Right = 2 };

class Canvas {
 public:
  // Width w, margin w/48, pen at row 0, 1024 white rows.
  explicit Canvas(int w);

  Gray img;    // rows grow, the width never changes
  int w;       // width in dots
  int margin;  // left and right margin in dots
  int y = 0;   // pen row

  // Makes rows y … y+n−1 exist, doubling the height as often as needed.
  void ensure(int n);
  // ensure(n), then y += n.
  void space(int n);
  // The printable column: w − 2·margin.
  int inner() const { return w - 2 * margin; }
  // space(w/24), then the image of rows 0 … y−1.
  Gray result();

  // One line of text as it is: left edge at x, baseline at y + ascent; y does not move.
  void drawString(Face& face, std::string_view text, int x, bool white = false);
  // Cleaned, wrapped to width and drawn line by line from x, each line advancing line height + 2.
  void textIn(Face& face, std::string_view text, Align align, int x, int width);
  // textIn over the printable column.
  void text(Face& face, std::string_view text, Align align) { textIn(face, text, align, margin, inner()); }
  // textIn aligned left in the printable column less `indent` dots on the left.
  void indented(Face& face, std::string_view text, int indent) {
    textIn(face, text, Align::Left, margin + indent, inner() - indent);
  }
  // Two columns: the left text wrapped beside the right one, which stands on the first line only.
  void row(Face& face, std::string_view left, std::string_view right);
  // A 2-dot rule across the printable column with w/60 above and below; dashed: runs of 8 dots
  // counted from the image's left edge, the odd ones left white.
  void rule(bool dashed);
  // A black bar with the text in white centred on the width; the text is neither cleaned nor wrapped.
  void banner(Face& face, std::string_view text);
  // A black bar with the cleaned text in white in the first face that fits (else the last one).
  void fitBanner(std::string_view text, std::initializer_list<Face*> faces);
  // The logo centred, scaled down (Catmull-Rom) into maxW × maxH and dithered to black and white.
  void drawLogo(const Rgba& logo, int maxW, int maxH);
  // A small picture (a QR code of one pixel per module) enlarged without smoothing toward target dots.
  void picture(const Gray& pic, int target);
  // The boxed pickup number "SỐ " + number of counter service.
  void orderNo(Face& big, Face& small, std::string_view number);
  // Sets the rectangle [x0, x1) × [y0, y1) to the value, clipped to the image.
  void fill(int x0, int y0, int x1, int y1, uint8_t value);
};

}  // namespace brimvex::receipt
