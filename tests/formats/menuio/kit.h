#pragma once
// Test helpers: zips built in memory, small hand-written workbooks and an allocation probe.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace brimvex::menuio::kit {

struct Entry {
  std::string name;
  std::string data;
  uint64_t zeros = 0;  // when above 0: this many zero bytes, produced lazily
};

// A zip holding the entries (deflated).
std::string Zip(const std::vector<Entry>& entries);
// The named entry of a zip; throws when it is missing.
std::string Unzip(const std::string& zip, const std::string& name);
// Rewrites the uncompressed size that the zip's headers declare for one entry.
void SetDeclaredSize(std::string& zip, const std::string& name, uint32_t size);

// One sheet row: its number and its cells from column A, as inline strings.
struct Row {
  int r;
  std::vector<std::string> cells;
};
std::string SheetXML(const std::vector<Row>& rows);

// A workbook with the named sheets (XML of each given whole) and extra parts.
std::string Workbook(const std::vector<std::pair<std::string, std::string>>& sheets,
                     const std::vector<Entry>& extra = {}, const std::string& workbookRels = "");

// The largest single operator-new request made between Start and Stop.
void StartProbe();
size_t StopProbe();

}  // namespace brimvex::menuio::kit
