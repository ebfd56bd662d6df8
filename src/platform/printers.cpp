// The spooler's printers for the printer search of the setup wizard.

#include <chrono>

#include "platform/cups_spooler.h"
#include "platform/netscan.h"

namespace brimvex::platform {
namespace {

std::string details(const PrinterInfo& p) {
  std::string out = p.status;
  for (const std::string* part : {&p.driver, &p.port})
    if (!part->empty()) out += " · " + *part;
  return out;
}

}  // namespace

PrinterList ListPrinters(std::shared_ptr<Spooler> spooler, std::chrono::steady_clock::time_point deadline) {
  PrinterList list;
  try {
    for (const PrinterInfo& p : InstalledPrinters(std::move(spooler), deadline)) list.printers.push_back({p.name, details(p)});
  } catch (const SpoolerError& e) {
    list.note = e.kind() == SpoolerError::Kind::Unreachable ? "CUPS is not running" : std::string("CUPS: ") + e.what();
  }
  return list;
}

PrinterList ListPrinters() { return ListPrinters(NewCupsSpooler(), std::chrono::steady_clock::now() + std::chrono::seconds(10)); }

}  // namespace brimvex::platform
