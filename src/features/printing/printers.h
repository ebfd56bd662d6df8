#pragma once
// The one way anything is printed: a rendered paper or raw job bytes to one configured printer,
// through its transport, within 8 seconds.
#include <chrono>
#include <memory>
#include <string>

#include "base/clock.h"
#include "features/settings/settings.h"
#include "formats/receipt/image.h"

namespace brimvex::platform {
class Spooler;
}

namespace brimvex::printing {

// How long one print to one printer may take.
inline constexpr std::chrono::seconds kPrintLimit{8};

// "BAR" for bar, "BẾP" for kitchen, "" for any other station.
std::string stationTitle(const std::string& station);
// "Máy in hoá đơn", "Máy in BAR", "Máy in BẾP", "Máy in tem"; the role itself for another.
std::string printerRoleLabel(const std::string& role);
// The physical printer behind a configured one: type and address joined by "|".
std::string printerIdentity(const settings::Printer& p);
// Paper dots for a printer width: 384 for 58 mm, 576 for any other.
int paperDots(int width);

class Printers {
 public:
  // spooler serves the "windows" printers; null leaves them unreachable. The clock (which must
  // outlive the printers) times each print; its monotonic time bounds the transports' real sockets.
  Printers(std::shared_ptr<platform::Spooler> spooler, const base::Clock& clock)
      : spooler_(std::move(spooler)), clock_(clock) {}

  // The image as an ESC/POS job (default threshold, no dithering) on the printer; throws
  // platform::PrintError with the text staff see.
  void printTo(const receipt::Gray& image, const settings::Printer& p);
  // Job bytes as they are; throws platform::PrintError.
  void sendRaw(const std::string& bytes, const settings::Printer& p);
  const base::Clock& clock() const { return clock_; }

 private:
  std::shared_ptr<platform::Spooler> spooler_;
  const base::Clock& clock_;
};

// While it lives, every print made on this thread also ends within the limit from its making on
// the printers' clock (the whole-job limit of the printing after a payment); a print started after
// that fails at once.
class JobLimit {
 public:
  JobLimit(const Printers& printers, std::chrono::steady_clock::duration limit);
  ~JobLimit();
  JobLimit(const JobLimit&) = delete;
  JobLimit& operator=(const JobLimit&) = delete;

 private:
  base::Instant previous_;
};

}  // namespace brimvex::printing
