#pragma once
// Every route pattern of the shop network with its access level: the complete list that the
// features' declarations must agree with, so that no route appears without a level.
#include <map>
#include <string>

#include "http/route.h"

namespace brimvex::server {

const std::map<std::string, http::Access>& allRouteLevels();

}  // namespace brimvex::server
