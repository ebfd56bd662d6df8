/*
 * Returns the version and build date compiled in as macros.
 */
#include "app/version.h"

namespace brimvex::app {
const char* Version() { return BRIMVEX_VERSION; }
const char* BuildDate() { return BRIMVEX_BUILD_DATE; }
}  // namespace brimvex::app
