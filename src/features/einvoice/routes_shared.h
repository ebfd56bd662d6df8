#pragma once
// What the settings routes and the bill routes share.
#include <chrono>

#include <nlohmann/json_fwd.hpp>

#include "features/einvoice/routes.h"

namespace brimvex::einvoice {

// The provider of the current settings, or null when none can be built.
std::shared_ptr<Provider> providerOrNone(Worker& w);

http::Response settingsGet(const RouteDeps& d, http::Request& r);
http::Response settingsPut(const RouteDeps& d, http::Request& r);
http::Response testConnection(const RouteDeps& d, http::Request& r);
http::Response runNow(const RouteDeps& d, http::Request& r);
http::Response listInvoices(const RouteDeps& d, http::Request& r);
http::Response exportInvoices(const RouteDeps& d, http::Request& r);

http::Response orderGet(const RouteDeps& d, http::Request& r);
http::Response orderRequest(const RouteDeps& d, http::Request& r);
http::Response orderRetry(const RouteDeps& d, http::Request& r);
http::Response orderCancel(const RouteDeps& d, http::Request& r);

}  // namespace brimvex::einvoice
