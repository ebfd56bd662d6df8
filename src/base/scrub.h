#pragma once
// Masks bot tokens and secret key/value pairs in log text before it leaves the process.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace brimvex::base {

// A destination for text pieces; reports failure by throwing.
using Sink = std::function<void(std::string_view)>;

// The text with bot tokens replaced by "[token]" and secret values by "•••"; never fails.
std::string Scrub(std::string_view text);

// A writer that scrubs every piece and passes it to its destination in one write.
class scrubWriter {
 public:
  // Wraps the destination w (must not be empty).
  explicit scrubWriter(Sink w) : w_(std::move(w)) {}
  // Scrubs the bytes and writes them to w; returns bytes.size() (not the masked length);
  // an exception of w propagates.
  size_t Write(std::string_view bytes) const;
  // Same as Write, so the writer can itself serve as a Sink (e.g. the log output).
  void operator()(std::string_view bytes) const { Write(bytes); }

 private:
  Sink w_;
};

// A scrubWriter over w.
inline scrubWriter ScrubWriter(Sink w) { return scrubWriter(std::move(w)); }

}  // namespace brimvex::base
