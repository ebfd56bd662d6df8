#pragma once
// The date range every report and export reads from its query, and the Vietnamese date form.
#include <optional>
#include <string>

#include "base/time.h"
#include "server/http.h"

namespace brimvex::server {

// The period of the query keys `from` (default: today's shop date) and `to` (default: `from`);
// nullopt after answering 400 "bad_period" in w. `today` replaces the wall clock's shop date
// when not empty.
std::optional<base::Period> period(Response& w, const Request& r, const std::string& today = "");

// "2024-03-07" -> "07/03/2024"; any other text is returned unchanged.
std::string viDate(const std::string& date);

}  // namespace brimvex::server
