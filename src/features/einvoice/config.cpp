/*
 * Reads the e-invoice settings out of the settings table. ReadMode folds an unknown mode to off,
 * and ReadConfig gathers the provider's values, with the two secrets going through SecretSetting
 * instead of the plain read. ReadConfig names its settings keys itself and does not walk
 * kPlainKeys, so a new key has to be added in both places.
 */
#include "features/einvoice/config.h"

#include "base/text.h"
#include "features/settings/secrets.h"
#include "features/settings/settings.h"

namespace brimvex::einvoice {

const std::vector<std::pair<std::string, std::string>> kPlainKeys = {
    {"provider", "einv_provider"},   {"base_url", "einv_base_url"},       {"username", "einv_user"},
    {"client_id", "einv_client_id"}, {"tax_code", "einv_tax_code"},       {"template", "einv_template"},
    {"series", "einv_series"},       {"sign_type", "einv_sign_type"},     {"lookup_url", "einv_lookup_url"},
    {"seller_name", "einv_seller_name"}, {"seller_address", "einv_seller_address"},
};

const std::vector<std::pair<std::string, std::string>> kSecretKeys = {
    {"password", "einv_password"},
    {"client_secret", "einv_client_secret"},
};

namespace {

std::string knownMode(const std::string& m) { return m == "auto" || m == "request" ? m : "off"; }

}  // namespace

std::string ReadMode(db::Store& s) { return knownMode(settings::setting(s, kModeKey)); }

// The same reading on a connection the caller already holds.
std::string ReadMode(db::Conn& c) { return knownMode(settings::setting(c, kModeKey)); }

Config ReadConfig(db::Store& s, const std::string& envBase) {
  Config c;
  c.provider = settings::setting(s, "einv_provider");
  c.base_url = settings::setting(s, "einv_base_url");
  if (c.base_url.empty()) c.base_url = envBase;
  c.username = settings::setting(s, "einv_user");
  c.password = settings::SecretSetting(s, "einv_password");
  c.client_id = settings::setting(s, "einv_client_id");
  c.client_secret = settings::SecretSetting(s, "einv_client_secret");
  c.tax_code = settings::setting(s, "einv_tax_code");
  c.template_code = settings::setting(s, "einv_template");
  c.series = settings::setting(s, "einv_series");
  std::string sign = settings::setting(s, "einv_sign_type");
  // The three-digit limit keeps stoi within int: 5 is taken as 5, while 1000 or text with letters
  // becomes 0, which the MISA client replaces with its default of 5.
  c.sign_type = base::AllDigits(sign) && sign.size() <= 3 ? std::stoi(sign) : 0;
  c.lookup_url = settings::setting(s, "einv_lookup_url");
  return c;
}

}  // namespace brimvex::einvoice
