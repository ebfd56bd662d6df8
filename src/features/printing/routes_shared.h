#pragma once
// What the printing route files share.
#include <exception>

#include "features/printing/routes.h"
#include "http/http.h"

namespace brimvex::printing {

// A settings validation failure as 400 "invalid" with its Vietnamese message; any other error
// through the one mapper.
http::Response settingsError(const std::exception& e);

// routes_settings.cpp
http::Routes settingsRoutes(const RouteDeps& deps);

}  // namespace brimvex::printing
