#pragma once
// CUPS as the system's print spooler.
#include <memory>
#include <string>

#include "platform/spooler.h"

namespace brimvex::platform {

// The CUPS scheduler at server ("host:port" or a socket path); empty means the system's default
// (CUPS_SERVER, client.conf or the local socket).
std::shared_ptr<Spooler> NewCupsSpooler(std::string server = {});

}  // namespace brimvex::platform
