#pragma once
// The system's print spooler as printing sees it: raw jobs to a named printer and the list of
// installed printers. On Linux it is CUPS (cups_spooler.h); tests pass fakes or a CUPS of their own.
// Every call may block on the spooler; the deadline bounds the spooler's own waits where it can,
// and the callers (SpoolerPrinter, InstalledPrinters) never wait past it.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/printer.h"

namespace brimvex::platform {

// A spooler call that failed; what() is the spooler's text, shown to staff inside the print error.
class SpoolerError : public std::runtime_error {
 public:
  enum class Kind {
    Unreachable,  // the spooler is not running or cannot be reached
    NotFound,     // no printer of that name
    Stopped,      // the printer's queue is stopped
    TimedOut,     // no answer by the deadline
    Failed,       // anything else
  };
  SpoolerError(Kind kind, const std::string& text) : std::runtime_error(text), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// One installed printer.
struct PrinterInfo {
  std::string name;
  std::string port;    // where the spooler sends its jobs (the device)
  std::string driver;
  std::string status;  // "ready", "offline", "paper_out" or "error"
};
void to_json(nlohmann::json& j, const PrinterInfo& p);

// One opened printer; closed when destroyed, which also withdraws a document that was started and
// not ended. Every call throws SpoolerError.
class SpoolHandle {
 public:
  virtual ~SpoolHandle() = default;
  // Starts a raw document (bytes passed to the printer as they are).
  virtual void StartDoc(const std::string& name) = 0;
  virtual void StartPage() = 0;
  // Bytes taken from the front of data; 0 means nothing was taken.
  virtual size_t Write(std::string_view data) = 0;
  virtual void EndPage() = 0;
  // Ends the document: from here on the spooler owns the job.
  virtual void EndDoc() = 0;
};

class Spooler {
 public:
  virtual ~Spooler() = default;
  virtual std::unique_ptr<SpoolHandle> Open(const std::string& printer, Deadline deadline) = 0;
  // In the spooler's order.
  virtual std::vector<PrinterInfo> List(Deadline deadline) = 0;
};

// The spooler's printers, on a worker thread; SpoolerError of kind TimedOut at the deadline.
std::vector<PrinterInfo> InstalledPrinters(std::shared_ptr<Spooler> spooler, Deadline deadline);

// Runs fn on a thread of its own and waits for it until the deadline. True when fn ended in time
// (an exception of fn is thrown again here); false at the deadline, when fn goes on to its end on
// its thread: it must own everything it touches.
bool RunBounded(std::function<void()> fn, Deadline deadline);

}  // namespace brimvex::platform
