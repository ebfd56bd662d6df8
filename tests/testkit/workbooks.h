#pragma once
// Workbook files built in memory for tests that upload or read them: zips and small hand-written
// sheets.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace brimvex::testkit {

struct ZipEntry {
  std::string name;
  std::string data;
  uint64_t zeros = 0;  // when above 0: this many zero bytes, produced lazily
};

// A zip holding the entries (deflated).
std::string Zip(const std::vector<ZipEntry>& entries);

// One sheet row: its number and its cells from column A, as inline strings.
struct SheetRow {
  int r;
  std::vector<std::string> cells;
};
std::string SheetXML(const std::vector<SheetRow>& rows);

// A workbook with the named sheets (XML of each given whole) and extra parts.
std::string Workbook(const std::vector<std::pair<std::string, std::string>>& sheets,
                     const std::vector<ZipEntry>& extra = {}, const std::string& workbookRels = "");

}  // namespace brimvex::testkit
