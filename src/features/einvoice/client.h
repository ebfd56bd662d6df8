#pragma once
// The request step both provider clients share: the call's deadline, the address check, the 1 MiB
// answer cap and send failures turned into Temporary.
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "features/einvoice/provider.h"
#include "platform/http_client.h"

namespace brimvex::einvoice {

// One POST. Throws platform::HttpError (BadURL) unchanged for an address that does not parse,
// Temporary for a passed deadline or a failed exchange; any status is returned.
platform::HttpResponse postTo(platform::HttpClient& hc, const base::Clock& clock, const Ctx& ctx, const std::string& url,
                              std::vector<std::pair<std::string, std::string>> headers, std::string body);

// A text member of a provider's JSON object: a string as it is, a number in plain decimal, anything
// else (absent, null, objects) "".
std::string textOf(const nlohmann::json& obj, const char* key);
// A JSON body as the providers take it (UTF-8 kept, invalid bytes replaced).
std::string dumpBody(const nlohmann::ordered_json& body);

// The address without its trailing slashes.
std::string trimSlashes(std::string url);

}  // namespace brimvex::einvoice
