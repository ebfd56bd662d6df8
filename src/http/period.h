#pragma once
// The date range every report and export reads from its query, and the Vietnamese date form.
#include <optional>
#include <string>

#include "base/time.h"
#include "http/http.h"

namespace brimvex::http {

// The period of the query keys `from` (default: the shop date of now) and `to` (default: `from`);
// nullopt after answering 400 "bad_period" in w.
std::optional<base::Period> period(Response& w, const Request& r, base::Time now);

// "2024-03-07" -> "07/03/2024"; any other text is returned unchanged.
std::string viDate(const std::string& date);

}  // namespace brimvex::http
