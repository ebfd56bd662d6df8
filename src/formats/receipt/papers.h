#pragma once
// The papers of the till as plain records and their layouts: the customer receipt (also pre-bills,
// test and probe pages), the bar or kitchen ticket (also the transfer notice), the cash-shift
// report, the cup label and the backup cup list. Callers fill the records completely; the layouts
// only decide what is shown, in which face and in which order. Widths are in dots: 384 for 58 mm
// paper, 576 for 80 mm; labels at 8 dots per millimetre. Rendering never fails.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/time.h"
#include "formats/receipt/image.h"

namespace brimvex::receipt {

struct Line {
  std::string name;
  std::vector<std::string> options;  // chosen option names, possibly after "Trong gói buffet"
  std::string note;
  int64_t qty = 0;
  int64_t unit = 0;   // unit price
  int64_t total = 0;  // line total
  std::string qty_text;  // the printed quantity of weighed or timed lines; empty for counted ones
};

struct Promo {
  std::string label;
  int64_t amount = 0;
};

struct Payment {
  std::string method;  // printed label, such as "Tiền mặt"
  int64_t amount = 0;
  int64_t received = 0;  // cash handed over; 0 when not cash
};

struct Receipt {
  std::string shop, address, phone, footer;
  std::string title;     // empty: "HOÁ ĐƠN"
  std::string code;      // bill code
  std::string daily_no;  // "%03d" or empty
  bool takeaway = false;
  std::string table;     // table name or "Mang về"
  base::Time time{};     // printed in shop time
  std::string cashier;
  std::vector<Line> lines;
  int64_t subtotal = 0, discount = 0, total = 0;
  std::string discount_note;  // shown after "Giảm giá", such as "10%"
  std::vector<Promo> promos;
  std::vector<Payment> payments;
  int64_t change = 0;
  int64_t due = 0;
  Gray qr;  // VietQR code, one pixel per module, no quiet zone; empty for none
  std::vector<std::string> qr_lines;
  Rgba logo;  // empty for none
  std::string customer;      // name, masked phone and tier joined with " · "
  std::string redeem_label;  // empty: "Đổi điểm"
  int64_t redeem = 0;
  int64_t points_earned = 0;
  int64_t points = 0;
  bool loyalty = false;
  std::vector<std::string> einvoice;
  Gray einvoice_qr;
  Gray feedback_qr;
  std::string feedback_note;
};

struct TicketItem {
  int64_t qty = 0;
  std::string weight;  // weighed quantity; empty for counted lines
  std::string name;
  std::vector<std::string> options;  // possibly after "BUFFET"
  std::string note;
};

struct Ticket {
  std::string station;  // "BAR", "BẾP"
  std::string table;    // table name or "Mang về"
  std::string code;
  std::string daily_no;  // "%03d" or empty
  bool takeaway = false;
  std::string staff;
  base::Time time{};
  std::vector<TicketItem> items;
  std::string notice;  // heading of a transfer notice; empty on an ordinary ticket
  bool backup = false;  // printed on a receipt printer because the station's printer failed
  std::string backup_note;
};

struct ShiftLine {
  std::string label;
  std::string value;  // formatted by the caller
  bool bold = false;
};

struct ShiftReport {
  std::string shop;
  std::string title;  // empty: "BÁO CÁO CHỐT CA"
  std::string subtitle;
  std::string opened, closed;
  std::vector<ShiftLine> revenue, cash, count, drawer;
  std::string note;
  base::Time printed_at{};
};

// One cup.
struct Label {
  std::string shop;
  std::string order_no;  // "%03d" or empty
  int seq = 0;           // this cup among the send's labels, from 1
  int count = 0;         // labels of the send; 0: no counter
  std::string item;
  std::vector<std::string> options;
  std::string note;
  std::string where;  // table name or "Mang về"
  std::optional<base::Time> time;
};

Gray RenderReceipt(int width, const Receipt& r);
Gray RenderTicket(int width, const Ticket& t);
Gray RenderShiftReport(int width, const ShiftReport& s);

// One label of exactly w × h dots, its type shrunk from scale 1.00 in steps of 0.08 down to 0.44
// until the content fits.
Gray RenderLabel(int w, int h, const Label& l);
// One attempt at a scale, and whether the content fits the label.
struct LabelAttempt {
  Gray image;
  bool fits = false;
};
LabelAttempt drawLabel(int w, int h, double scale, const Label& l);
// The scales RenderLabel tries, in order.
std::vector<double> labelScales();

// The list of cups printed on receipt paper when the label printer failed.
Gray RenderCupList(int width, const std::string& table, const std::string& dailyNo, const std::string& code,
                   const std::string& staff, base::Time at, const std::string& note, const std::vector<Label>& labels);

}  // namespace brimvex::receipt
