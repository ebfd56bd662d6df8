#pragma once
// The catch-all routes of the web client: its files under "/" and the API's not-found answer.
#include "http/route.h"

namespace brimvex::webapp {

// GET / (the embedded files, index.html for a folder) and GET /api/ (404 for an unknown API path).
http::Routes staticRoutes();

}  // namespace brimvex::webapp
