#pragma once
// Single-dash command-line flags ("-port 8080", "-port=8080", "-demo"), parsed up to the first
// word that is not a flag; "--" ends the flags. Errors are thrown, never printed.
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace brimvex::app {

// A bad command line; what() is the one-line message.
class FlagError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// -h or -help was given.
class HelpRequested : public std::runtime_error {
 public:
  HelpRequested() : std::runtime_error("flag: help requested") {}
};

class FlagSet {
 public:
  explicit FlagSet(std::string name) : name_(std::move(name)) {}

  void String(const std::string& name, std::string* target, std::string def, std::string help);
  void Int(const std::string& name, int* target, int def, std::string help);
  void Bool(const std::string& name, bool* target, bool def, std::string help);

  // Parses the arguments into the targets and returns the words left after the flags.
  std::vector<std::string> Parse(const std::vector<std::string>& args);
  // The usage text: "Usage of <name>:" then each flag (sorted by name) with its help and default.
  std::string Usage() const;

 private:
  struct Flag {
    std::string help;
    std::string def;
    bool is_bool = false;
    bool is_int = false;
    std::function<void(const std::string&)> set;
  };
  std::string name_;
  std::map<std::string, Flag> flags_;
};

}  // namespace brimvex::app
