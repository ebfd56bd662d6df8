#pragma once
// The serving mode's command-line configuration.
#include <string>
#include <vector>

#include "app/flags.h"

namespace brimvex::app {

struct Config {
  std::string dataDir;
  int port = 8080;
  bool demo = false;
  std::string updateURL;
  std::string bind;
  std::string allowHosts;
  bool allowPublic = false;
  bool showVersion = false;
};

// The serving flags bound to the config (shared by the service command).
FlagSet newFlagSet(const std::string& name, Config& config);
// Parses the serving mode's arguments; throws FlagError (or HelpRequested).
Config parseFlags(const std::vector<std::string>& args);
// The built-in address of the maker's update feed (the -update-url default without BRIMVEX_UPDATE_URL).
std::string defaultUpdateURL();
// The BrimVEX folder in the user's configuration folder, or "data" when that is unknown.
std::string defaultDataDir();
// allow-host text split at commas, trimmed, empty pieces dropped.
std::vector<std::string> splitHosts(const std::string& text);
// "bind:port", "[bind]:port" for IPv6, ":port" for all addresses.
std::string listenAddress(const std::string& bind, int port);

}  // namespace brimvex::app
