#pragma once
// While the database reads as damaged the shop port answers a recovery page instead of the till.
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
};

// Serves the recovery answer until the stop signal fires or a restore finishes; throws
// "port %d: …" when the port cannot be opened.
void runRecovery(StopSignal& stop, const RecoveryOptions& options);

// The damage text as the page shows it: one line, at most 200 characters.
std::string shortProblem(const std::string& text);

}  // namespace brimvex::app
