/*
 * Records print results in three maps behind one mutex: failures and backup counts by station, and
 * the printer identities that printed each batch. The station reports change their maps in a
 * locked scope and call publish_ once that scope has ended; the batch record publishes nothing.
 * Readers get copies, so they can walk them without the lock.
 */
#include "features/printing/watch.h"

#include "features/printing/printers.h"

namespace brimvex::printing {

PrinterWatch::PrinterWatch(std::function<void(const std::string&)> publish, const base::Clock& clock)
    : publish_(std::move(publish)), clock_(clock) {}

void PrinterWatch::printerFailed(const std::string& station, const std::vector<settings::Printer>& printers,
                                 int64_t orderID, const std::string& code, const std::string& message) {
  // Built before the lock is taken, so mu_ covers just the map assignment. The time is floored to
  // whole seconds.
  StationFailure f{station, printerRoleLabel(station), {}, {}, message, std::chrono::floor<std::chrono::seconds>(clock_.Now()), orderID, code};
  for (const auto& p : printers) {
    f.printers.push_back(p.name);
    f.addresses.push_back(p.address);
  }
  {
    std::lock_guard lock(mu_);
    failures_[station] = std::move(f);
  }
  // Outside the lock because mu_ is not recursive: a callback that read failures() on this thread
  // would otherwise deadlock.
  publish_("printer_alert");
}

void PrinterWatch::printerOK(const std::string& station) {
  bool cleared = false;
  {
    std::lock_guard lock(mu_);
    cleared = failures_.erase(station) > 0;
    backups_.erase(station);
  }
  if (cleared) publish_("alerts");
}

void PrinterWatch::noteBackup(const std::string& station) {
  {
    std::lock_guard lock(mu_);
    ++backups_[station];
  }
  publish_("printer_alert");
}

bool PrinterWatch::printed(const std::string& batch, const std::string& identity) {
  std::lock_guard lock(mu_);
  // find() rather than operator[], so asking about an unknown batch leaves no empty entry behind.
  auto it = printedOK_.find(batch);
  return it != printedOK_.end() && it->second.count(identity);
}

void PrinterWatch::addPrinted(const std::string& batch, const std::string& identity) {
  std::lock_guard lock(mu_);
  printedOK_[batch].insert(identity);
}

void PrinterWatch::dropPrinted(const std::string& batch) {
  std::lock_guard lock(mu_);
  printedOK_.erase(batch);
}

std::map<std::string, StationFailure> PrinterWatch::failures() {
  std::lock_guard lock(mu_);
  return failures_;
}

std::map<std::string, int> PrinterWatch::backups() {
  std::lock_guard lock(mu_);
  return backups_;
}

}  // namespace brimvex::printing
