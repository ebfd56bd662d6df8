/*
 * Parses command-line flags straight into variables owned by the caller. Registering a flag stores
 * its default in the target at once and files a setter under the flag's name; Parse then looks up
 * each name and runs its setter in command-line order, so the last of a repeated flag wins. The
 * setters hold bare pointers, so the targets must outlive the parse. When Parse throws midway,
 * values set before the bad word stay set.
 */
#include "app/flags.h"

#include <charconv>

namespace brimvex::app {

void FlagSet::String(const std::string& name, std::string* target, std::string def, std::string help) {
  *target = def;
  flags_[name] = Flag{std::move(help), def, false, false, [target](const std::string& v) { *target = v; }};
}

void FlagSet::Int(const std::string& name, int* target, int def, std::string help) {
  *target = def;
  flags_[name] = Flag{std::move(help), std::to_string(def), false, true, [target, name](const std::string& v) {
                        long long n = 0;
                        auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
                        // The whole text must be a number, so "80x" and "" fail. Reading into a
                        // long long first lets 3000000000 be refused by the range test instead of
                        // being cut to fit an int.
                        if (ec != std::errc() || p != v.data() + v.size() || n < INT32_MIN || n > INT32_MAX)
                          throw FlagError("invalid value \"" + v + "\" for flag -" + name + ": parse error");
                        *target = int(n);
                      }};
}

void FlagSet::Bool(const std::string& name, bool* target, bool def, std::string help) {
  *target = def;
  flags_[name] = Flag{std::move(help), def ? "true" : "false", true, false, [target, name](const std::string& v) {
                        if (v == "1" || v == "t" || v == "T" || v == "true" || v == "TRUE" || v == "True")
                          *target = true;
                        else if (v == "0" || v == "f" || v == "F" || v == "false" || v == "FALSE" || v == "False")
                          *target = false;
                        else
                          throw FlagError("invalid boolean value \"" + v + "\" for -" + name + ": parse error");
                      }};
}

std::vector<std::string> FlagSet::Parse(const std::vector<std::string>& args) {
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-" or an empty word is not a flag and ends the parsing like any other plain word.
    if (a.size() < 2 || a[0] != '-') break;
    size_t dashes = a[1] == '-' ? 2 : 1;
    if (dashes == 2 && a.size() == 2) {
      // Steps past "--" so that it is not returned among the remaining words.
      ++i;
      break;
    }
    std::string body = a.substr(dashes);
    if (body.empty() || body[0] == '-' || body[0] == '=') throw FlagError("bad flag syntax: " + a);
    std::string name = body, value;
    bool has_value = false;
    // Only the first "=" splits, so "-data=a=b" sets data to "a=b".
    if (auto eq = body.find('='); eq != std::string::npos) {
      name = body.substr(0, eq);
      value = body.substr(eq + 1);
      has_value = true;
    }
    if (name == "h" || name == "help") {
      // A set that registers its own h or help flag gets it handled as a normal flag below.
      if (!flags_.count(name)) throw HelpRequested();
    }
    auto it = flags_.find(name);
    if (it == flags_.end()) throw FlagError("flag provided but not defined: -" + name);
    Flag& f = it->second;
    if (f.is_bool) {
      // A bool takes a value only through "=", because the next word may be an argument of its
      // own.
      f.set(has_value ? value : "true");
    } else {
      if (!has_value) {
        if (i + 1 >= args.size()) throw FlagError("flag needs an argument: -" + name);
        // Takes the next word whatever it looks like, which lets "-port -1" reach the number
        // parser. The extra step of i keeps that word from being read as a flag.
        value = args[++i];
      }
      f.set(value);
    }
  }
  return std::vector<std::string>(args.begin() + long(i), args.end());
}

std::string FlagSet::Usage() const {
  std::string out = "Usage of " + name_ + ":\n";
  for (const auto& [name, f] : flags_) {
    out += "  -" + name;
    if (!f.is_bool) out += f.is_int ? " int" : " string";
    out += "\n    \t" + f.help;
    // Empty, false and 0 defaults are left out of the text; a port default of 8080 shows as
    // "(default 8080)".
    bool zero = f.def.empty() || f.def == "false" || f.def == "0";
    if (!zero) out += f.is_int || f.is_bool ? " (default " + f.def + ")" : " (default \"" + f.def + "\")";
    out += "\n";
  }
  return out;
}

}  // namespace brimvex::app
