#pragma once
// The two row sources of an upload: CSV text and workbook sheets. Internal to menuio.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brimvex::menuio {

// Bytes kept of one cell while reading: enough for the cell's first 500 code points.
inline constexpr size_t kCellByteCap = 500 * 4;

// Receives one row: its number and its cells (at most 50, each at most kCellByteCap bytes).
using RowSink = std::function<void(int number, std::vector<std::string>& cells)>;

// The field separator of a CSV text: tab, ";" or "," by their counts on the first line.
char SniffSeparator(std::string_view text);

// Reads CSV records with lax quotes and varying field counts; blank lines are skipped and get no
// number. A UTF-8 byte-order mark is dropped; UTF-16 text with a byte-order mark is converted.
void ReadCSV(std::string_view text, const RowSink& sink);

// The text a cell of a number shows under its number format ("#,##0" shows 25000 as "25,000").
std::string DisplayNumber(std::string_view raw, std::string_view format);
// The format code of a built-in number format id; empty for General and unknown ids.
std::string_view BuiltinFormat(int id);

// A workbook opened from bytes that outlive it. Errors are std::runtime_error with a Vietnamese text.
class Workbook {
 public:
  // Refuses a file whose parts unpack to more than `total` bytes together or `part` bytes alone.
  static std::unique_ptr<Workbook> Open(std::string_view bytes, uint64_t total, uint64_t part);
  ~Workbook();
  const std::vector<std::string>& SheetNames() const;
  // Calls sink for each row element of the sheet in document order, with its sheet row number and
  // its cells' displayed texts up to the last non-empty one. Rows the sheet does not list are not
  // reported (they are empty).
  void Rows(size_t sheet, const RowSink& sink);

 private:
  struct Impl;
  explicit Workbook(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace brimvex::menuio
