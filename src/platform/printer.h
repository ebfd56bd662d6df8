#pragma once
// Printer transports: the bytes of one job to one printer, over raw TCP (port 9100 printers of the
// shop network) or through the system's print spooler. A transport is made for each print.
#include <chrono>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace brimvex::platform {

class Spooler;

using Deadline = std::chrono::steady_clock::time_point;
inline constexpr Deadline kNoDeadline = Deadline::max();

// A failed print: what() is the Vietnamese text staff see, cause() the underlying error for the log.
class PrintError : public std::runtime_error {
 public:
  explicit PrintError(const std::string& message, std::string cause = {})
      : std::runtime_error(message), cause_(std::move(cause)) {}
  const std::string& cause() const { return cause_; }

 private:
  std::string cause_;
};

class Transport {
 public:
  virtual ~Transport() = default;
  // Delivers the bytes, giving up at the deadline; throws PrintError.
  virtual void Send(std::string_view data, Deadline deadline) = 0;
};

// A raw TCP printer. The connect is limited by the timeout (0: 3 seconds) and the deadline; the
// write by writeDeadline.
class NetworkPrinter final : public Transport {
 public:
  explicit NetworkPrinter(std::string addr, std::chrono::milliseconds timeout = {})
      : addr_(std::move(addr)), timeout_(timeout) {}
  void Send(std::string_view data, Deadline deadline) override;

 private:
  std::string addr_;  // "host:port" ("[v6]:port"), used as it is
  std::chrono::milliseconds timeout_;
};

// A printer of the system's spooler, by its name there. The spooler's calls block, so the send
// runs on a worker thread of its own and the caller gets a PrintError at the deadline.
class SpoolerPrinter final : public Transport {
 public:
  SpoolerPrinter(std::shared_ptr<Spooler> spooler, std::string printer)
      : spooler_(std::move(spooler)), printer_(std::move(printer)) {}
  void Send(std::string_view data, Deadline deadline) override;

 private:
  std::shared_ptr<Spooler> spooler_;
  std::string printer_;
};

// The transport of a configured printer: type "network" with its address unchanged, "windows"
// (a printer of the system's spooler) with its name. Any other type throws PrintError
// "loại máy in không hỗ trợ: %q" before anything is sent.
std::unique_ptr<Transport> OpenPrinter(std::string_view type, const std::string& address, std::shared_ptr<Spooler> spooler);

// When a network write must be done: `from` + timeout (0: 3 seconds) + one second for every whole
// 20,000 bytes, or the deadline when that is earlier.
Deadline writeDeadline(Deadline from, std::chrono::milliseconds timeout, size_t bytes, Deadline deadline);

}  // namespace brimvex::platform
