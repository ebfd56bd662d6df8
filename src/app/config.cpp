/*
 * Turns the serving mode's command line into a Config and keeps the small text helpers that go
 * with it. Registering the flags writes their defaults into the caller's Config, and parsing then
 * overwrites the fields that were given. parseFlags adds the port and address checks that the flag
 * parser does not make; code that uses newFlagSet directly has to do its own.
 */
#include "app/config.h"

#include <arpa/inet.h>

#include <cstdlib>

#include "app/version.h"
#include "base/text.h"

namespace brimvex::app {

using base::Quote;

namespace {
// The maker's feed; set BRIMVEX_UPDATE_URL or -update-url to use another one.
constexpr const char* kDefaultUpdateURL = "https://updates.brimvex.vn/manifest.json";

// Accepts bare numeric addresses only: "localhost" and "[::1]" both fail. The buffer has room for
// the longer IPv6 form, and its bytes are not used.
bool IsIP(const std::string& s) {
  unsigned char buf[16];
  return inet_pton(AF_INET, s.c_str(), buf) == 1 || inet_pton(AF_INET6, s.c_str(), buf) == 1;
}

}  // namespace

std::string defaultUpdateURL() { return kDefaultUpdateURL; }

std::string defaultDataDir() {
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) return std::string(x) + "/BrimVEX";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.config/BrimVEX";
  return "data";
}

// The returned set holds pointers into c, so c must stay in place until parsing is done.
FlagSet newFlagSet(const std::string& name, Config& c) {
  FlagSet fs(name);
  // An empty variable counts as unset. It only changes the default, so an explicit -update-url
  // still wins.
  const char* env = std::getenv("BRIMVEX_UPDATE_URL");
  fs.String("data", &c.dataDir, defaultDataDir(), "data folder (database, backups, logs)");
  fs.Int("port", &c.port, 8080, "port for the shop network");
  fs.Bool("demo", &c.demo, false,
          "fill an empty database with a sample café (PINs: owner 4058, cashier 5384, waiter 9713)");
  fs.String("update-url", &c.updateURL, env && *env ? env : kDefaultUpdateURL,
            "update manifest URL (env BRIMVEX_UPDATE_URL; \"off\" disables update checks)");
  fs.String("bind", &c.bind, "",
            "listen only on this IP address (default: all; requests from outside the LAN are refused anyway)");
  fs.String("allow-host", &c.allowHosts, "",
            "extra host names the server answers to, comma separated (LAN IPs, localhost, PC names and *.local "
            "always work)");
  fs.Bool("allow-public", &c.allowPublic, false,
          "also answer devices with public IP addresses (default: shop network only)");
  fs.Bool("version", &c.showVersion, false, "print the version and exit");
  return fs;
}

Config parseFlags(const std::vector<std::string>& args) {
  Config c;
  FlagSet fs = newFlagSet("brimvex", c);
  auto rest = fs.Parse(args);
  // Also catches "-demo false": a bool flag does not take the next word, so "false" is left over
  // and refused here.
  if (!rest.empty()) throw FlagError("unexpected argument " + Quote(rest[0]));
  if (c.port < 1 || c.port > 65535) throw FlagError("bad port " + std::to_string(c.port));
  if (!c.bind.empty() && !IsIP(c.bind)) throw FlagError("bad -bind " + Quote(c.bind) + " (an IP address)");
  return c;
}

std::vector<std::string> splitHosts(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  // With <=, text ending in a comma gets one more round with an empty piece, which is dropped: "a,
  // b," gives "a" and "b".
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    std::string_view piece = base::TrimASCII(std::string_view(text).substr(start, comma - start));
    if (!piece.empty()) out.emplace_back(piece);
    start = comma + 1;
  }
  return out;
}

std::string listenAddress(const std::string& bind, int port) {
  // A colon marks an IPv6 address, and the brackets keep its colons apart from the port: "::1" and
  // 8080 give "[::1]:8080".
  if (bind.find(':') != std::string::npos) return "[" + bind + "]:" + std::to_string(port);
  return bind + ":" + std::to_string(port);
}

}  // namespace brimvex::app
