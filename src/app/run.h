#pragma once
// The serving mode: the whole run from the data folder to the last log line.
#include <functional>
#include <string_view>

#include "app/config.h"
#include "base/clock.h"
#include "app/stop_signal.h"

namespace brimvex::app {

// Where log lines also go besides the file (the console); empty under the service manager.
using ConsoleWriter = std::function<void(std::string_view)>;

// Serves the shop until the stop signal fires. Throws a std::exception whose text is the
// start-up error ("database: …", "port 8080: …").
// clock is the one clock of the run: the store and the server read time from it.
void run(StopSignal& stop, ConsoleWriter console, const Config& config, const base::Clock& clock);

}  // namespace brimvex::app
