#include "platform/service_manager.h"

namespace brimvex::platform {

std::string stateName(int state) {
  switch (state) {
    case 1: return "stopped";
    case 2: return "starting";
    case 3: return "stopping";
    case 4: return "running";
    default: return "state " + std::to_string(state);
  }
}

}  // namespace brimvex::platform
