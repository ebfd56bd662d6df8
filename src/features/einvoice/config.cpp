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

bool SafeBaseURL(const std::string& url) {
  std::string u = base::LowerASCII(url);
  if (u.starts_with("https://")) return true;
  if (!u.starts_with("http://")) return false;
  std::string host = u.substr(7, u.find_first_of("/?#", 7) - 7);
  if (host.starts_with("[::1]")) return true;
  host = host.substr(0, host.find(':'));
  // A numeric 127.x.y.z only: "127.example.com" is a name anyone can point anywhere.
  bool numeric = !host.empty() && host.find_first_not_of("0123456789.") == std::string::npos;
  return host == "localhost" || (numeric && host.starts_with("127."));
}

std::string ReadMode(db::Store& s) {
  std::string m = settings::setting(s, kModeKey);
  return m == "auto" || m == "request" ? m : "off";
}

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
  c.sign_type = base::AllDigits(sign) && sign.size() <= 3 ? std::stoi(sign) : 0;
  c.lookup_url = settings::setting(s, "einv_lookup_url");
  return c;
}

}  // namespace brimvex::einvoice
