#include "base/scrub.h"

#include <re2/re2.h>

namespace brimvex::base {

namespace {

// Log text may hold bytes that are not valid UTF-8 (outside input); matching byte-wise keeps such
// bytes inside a masked value instead of ending the value early. The key words are ASCII.
RE2::Options bytewise() {
  RE2::Options o;
  o.set_encoding(RE2::Options::EncodingLatin1);
  return o;
}

// Compiled once and shared read-only: RE2 matching is thread-safe and linear in the text.
const RE2& botToken() {
  static const RE2 re(R"re([0-9]{3,25}:[A-Za-z0-9_.~+=\-]{10,200})re", bytewise());
  return re;
}

const RE2& secretPair() {
  static const RE2 re(R"re((?i)((?:passphrase|password|token|secret|pin)"?\s*[:=]\s*"?)[^\s",}]+)re", bytewise());
  return re;
}

}  // namespace

std::string Scrub(std::string_view text) {
  std::string out(text);
  RE2::GlobalReplace(&out, botToken(), "[token]");
  RE2::GlobalReplace(&out, secretPair(), "\\1•••");
  return out;
}

size_t scrubWriter::Write(std::string_view bytes) const {
  w_(Scrub(bytes));
  return bytes.size();
}

}  // namespace brimvex::base
