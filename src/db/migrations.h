#pragma once
// The numbered SQL scripts built into the program (0001_init.sql …), sorted by name.
#include <vector>

#include "base/embedded.h"

namespace brimvex::db::migrations {
const std::vector<base::EmbeddedFile>& files();
}
