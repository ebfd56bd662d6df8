#pragma once
// While the database cannot be opened the shop port answers a page instead of the till: the
// recovery page for a damaged file, or the disk-full page, which says how to free space and never
// advises a restore (the file is sound; a restore would throw away everything since the backup).
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/stop_signal.h"

namespace brimvex::app {

struct RecoveryOptions {
  std::string dataDir;
  std::string problem;  // the damage text, shortened for the page
  bool allowPublic = false;
  std::vector<std::string> allowHosts;
  std::string address;  // listening address as for the till
  int port = 0;
  bool diskFull = false;  // the disk-full page in place of the recovery page
};

// How often the disk-full page tries to open the database again.
inline constexpr std::chrono::seconds kDiskFullRetry{5};

// Serves the page until the stop signal fires, a restore finishes, or ready (asked every
// kDiskFullRetry when given) returns true; throws "port %d: …" when the port cannot be opened.
void runRecovery(StopSignal& stop, const RecoveryOptions& options, const std::function<bool()>& ready = {});

}  // namespace brimvex::app
