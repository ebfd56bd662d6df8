#pragma once
// What every request gets while the database reads as damaged, from the recovery page at start or
// from the till once damage turns up while it sells: 503 with the recovery page, or its JSON under
// /api/, so no device goes on selling into the file.
#include <string>

#include "http/http.h"

namespace brimvex::server {

// The answer to the request; problem is the damage text as shortProblem gives it.
http::Response damagedAnswer(const http::Request& request, const std::string& problem);

// The damage text as the page shows it: one line, at most 200 characters.
std::string shortProblem(const std::string& text);

// The page around a title and body, as the recovery and disk-full pages show it.
std::string recoveryPage(const std::string& title, const std::string& body);

// 503 with the page, or the JSON under /api/; never cached, asked again in 30 s.
http::Response unavailable(const http::Request& request, const std::string& page, const std::string& json);

}  // namespace brimvex::server
