#pragma once
// The one way anything is printed: a rendered paper or raw job bytes to one configured printer,
// through its transport, within 8 seconds.
#include <chrono>
#include <memory>
#include <string>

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

// While it lives, every print made on this thread also ends by the deadline (the whole-job limit
// of the printing after a payment); a print started after it fails at once.
class JobLimit {
 public:
  explicit JobLimit(std::chrono::steady_clock::time_point deadline);
  ~JobLimit();
  JobLimit(const JobLimit&) = delete;
  JobLimit& operator=(const JobLimit&) = delete;

 private:
  std::chrono::steady_clock::time_point previous_;
};

class Printers {
 public:
  // spooler serves the "windows" printers; null leaves them unreachable.
  explicit Printers(std::shared_ptr<platform::Spooler> spooler) : spooler_(std::move(spooler)) {}

  // The image as an ESC/POS job (default threshold, no dithering) on the printer; throws
  // platform::PrintError with the text staff see.
  void printTo(const receipt::Gray& image, const settings::Printer& p);
  // Job bytes as they are; throws platform::PrintError.
  void sendRaw(const std::string& bytes, const settings::Printer& p);

 private:
  std::shared_ptr<platform::Spooler> spooler_;
};

}  // namespace brimvex::printing
