// The displayed text of a number cell: the workbook keeps the value and a format code, and the
// owner typed what the format shows.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "formats/menuio/rows.h"

namespace brimvex::menuio {

namespace {

bool parseDouble(std::string_view raw, double& d) {
  while (!raw.empty() && (raw.front() == ' ' || raw.front() == '+')) raw.remove_prefix(1);
  while (!raw.empty() && raw.back() == ' ') raw.remove_suffix(1);
  if (raw.empty()) return false;
  auto [p, ec] = std::from_chars(raw.data(), raw.data() + raw.size(), d);
  return ec == std::errc() && p == raw.data() + raw.size() && std::isfinite(d);
}

std::string general(std::string_view raw, double d) {
  if (std::fabs(d) < 1e15 && d == std::floor(d)) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", d);
    return std::string(buf) == "-0" ? "0" : buf;
  }
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15g", d);
  return buf;
}

// Sections of a format code split at ";" outside quotes and brackets.
std::vector<std::string_view> sections(std::string_view code) {
  std::vector<std::string_view> out;
  size_t start = 0;
  bool quoted = false, bracket = false;
  for (size_t i = 0; i < code.size(); ++i) {
    char c = code[i];
    if (quoted) {
      quoted = c != '"';
    } else if (bracket) {
      bracket = c != ']';
    } else if (c == '"') {
      quoted = true;
    } else if (c == '[') {
      bracket = true;
    } else if (c == '\\' || c == '_' || c == '*') {
      ++i;
    } else if (c == ';') {
      out.push_back(code.substr(start, i - start));
      start = i + 1;
    }
  }
  out.push_back(code.substr(start));
  return out;
}

// Formats |v| by one section; false when the section is not a plain number format (dates,
// fractions, scientific), which then shows as General.
bool formatSection(std::string_view sec, double v, std::string_view raw, std::string& out) {
  std::string before, after;
  std::string pattern;  // the digit placeholders with "." and ","
  bool inNumber = false, afterNumber = false, percent = false;
  auto lit = [&](std::string_view t) { (pattern.empty() ? before : after) += t; };
  for (size_t i = 0; i < sec.size(); ++i) {
    char c = sec[i];
    if (c == '"') {
      auto e = sec.find('"', i + 1);
      if (e == std::string_view::npos) e = sec.size();
      lit(sec.substr(i + 1, e - i - 1));
      i = e;
    } else if (c == '\\') {
      if (i + 1 < sec.size()) lit(sec.substr(++i, 1));
    } else if (c == '_') {
      ++i;
      lit(" ");
    } else if (c == '*') {
      ++i;
    } else if (c == '[') {
      auto e = sec.find(']', i);
      if (e == std::string_view::npos) e = sec.size();
      std::string_view in = sec.substr(i + 1, e - i - 1);
      if (in.starts_with("$")) lit(in.substr(1, in.find('-') == std::string_view::npos ? in.npos : in.find('-') - 1));
      i = e;
    } else if (c == '0' || c == '#' || c == '?' || ((c == '.' || c == ',') && inNumber)) {
      if (afterNumber) return false;  // a second number block: a fraction or the like
      inNumber = true;
      pattern += c;
    } else if (c == '.' && !inNumber && i + 1 < sec.size() && (sec[i + 1] == '0' || sec[i + 1] == '#')) {
      inNumber = true;
      pattern += c;
    } else if (c == 'E' || c == 'e' || c == '/') {
      return false;
    } else if (c == '@') {
      lit(raw);
    } else if (std::string_view("yYmMdDhHsS").find(c) != std::string_view::npos) {
      return false;  // dates and times show their serial value
    } else {
      if (inNumber) afterNumber = true;
      inNumber = false;
      if (c == '%') percent = true;
      lit(std::string_view(&c, 1));
    }
  }
  if (pattern.empty()) {
    out = before;  // text only ("@", or a literal such as "-" for zero)
    return true;
  }
  // Trailing commas after the last integer placeholder scale by a thousand each.
  auto dot = pattern.find('.');
  std::string ip = pattern.substr(0, dot);
  std::string fp = dot == std::string::npos ? "" : pattern.substr(dot + 1);
  int scale = 0;
  while (!ip.empty() && ip.back() == ',') {
    ip.pop_back();
    ++scale;
  }
  bool group = ip.find(',') != std::string::npos;
  int minInt = 0, decimals = 0, minDec = 0;
  for (char c : ip) minInt += c == '0';
  for (char c : fp) {
    if (c == '0' || c == '#' || c == '?') ++decimals;
    if (c == '0') minDec = decimals;
  }
  if (percent) v *= 100;
  for (int i = 0; i < scale; ++i) v /= 1000;
  if (std::fabs(v) > 1e300) return false;
  std::vector<char> buf(400);
  std::snprintf(buf.data(), buf.size(), "%.*f", decimals, v);
  std::string num = buf.data();
  auto p = num.find('.');
  std::string whole = num.substr(0, p);
  std::string frac = p == std::string::npos ? "" : num.substr(p + 1);
  while (int(frac.size()) > minDec && !frac.empty() && frac.back() == '0') frac.pop_back();
  if (whole == "0" && minInt == 0) whole.clear();
  while (int(whole.size()) < minInt) whole.insert(whole.begin(), '0');
  if (group) {
    std::string g;
    int n = int(whole.size());
    for (int i = 0; i < n; ++i) {
      g += whole[i];
      if ((n - i - 1) % 3 == 0 && i != n - 1) g += ',';
    }
    whole = g;
  }
  out = before + whole + (frac.empty() ? "" : "." + frac) + after;
  return true;
}

}  // namespace

std::string_view BuiltinFormat(int id) {
  switch (id) {
    case 1: return "0";
    case 2: return "0.00";
    case 3: return "#,##0";
    case 4: return "#,##0.00";
    case 9: return "0%";
    case 10: return "0.00%";
    case 11: return "0.00E+00";
    case 12: return "# ?/?";
    case 13: return "# ?" "?/?" "?";
    case 37: return "#,##0 ;(#,##0)";
    case 38: return "#,##0 ;[Red](#,##0)";
    case 39: return "#,##0.00;(#,##0.00)";
    case 40: return "#,##0.00;[Red](#,##0.00)";
    case 48: return "##0.0E+0";
    case 49: return "@";
    default:
      // 14-22 and 45-47 are dates and times: shown by their serial value.
      return "";
  }
}

std::string DisplayNumber(std::string_view raw, std::string_view format) {
  double d = 0;
  if (!parseDouble(raw, d)) return std::string(raw);
  if (format.empty() || format == "General" || format == "general") return general(raw, d);
  auto secs = sections(format);
  std::string_view sec = secs[0];
  bool sign = d < 0;
  if (d < 0 && secs.size() >= 2 && !secs[1].empty()) {
    sec = secs[1];
    sign = false;  // the negative section writes its own sign or brackets
  } else if (d == 0 && secs.size() >= 3 && !secs[2].empty()) {
    sec = secs[2];
  }
  std::string out;
  if (!formatSection(sec, std::fabs(d), raw, out)) return general(raw, d);
  return sign ? "-" + out : out;
}

}  // namespace brimvex::menuio
