#pragma once
// Test helpers: the shared workbook builders, reading zips back, and an allocation probe.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "testkit/workbooks.h"

namespace brimvex::menuio::kit {

using Entry = testkit::ZipEntry;
using Row = testkit::SheetRow;
using testkit::SheetXML;
using testkit::Workbook;
using testkit::Zip;

// The named entry of a zip; throws when it is missing.
std::string Unzip(const std::string& zip, const std::string& name);
// Rewrites the uncompressed size that the zip's headers declare for one entry.
void SetDeclaredSize(std::string& zip, const std::string& name, uint32_t size);

// The largest single operator-new request made between Start and Stop.
void StartProbe();
size_t StopProbe();

}  // namespace brimvex::menuio::kit
