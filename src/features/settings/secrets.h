#pragma once
// Secret settings (provider passwords and API secrets): kept in the settings table sealed with the
// shop's own key. The key lives in the file secrets.key (mode 0600) of the data folder, outside the
// database, so copies and exports of the database carry no readable secret.
#include <string>

#include "db/store.h"

namespace brimvex::settings {

// The key file's name in the data folder; never exported.
inline constexpr const char* kSecretsKeyFile = "secrets.key";

// The secret's plain value; "" when not set. A value the key cannot open (the key file was replaced
// or lost) reads as "" and is logged without the value.
std::string SecretSetting(db::Store& s, const std::string& key);
// True when the secret holds a value (without opening it).
bool SecretIsSet(db::Store& s, const std::string& key);
// Seals and stores the value inside the caller's transaction; "" clears the secret. The key file is
// created on first use.
void setSecretSetting(db::Tx& tx, const std::string& key, const std::string& value);

}  // namespace brimvex::settings
