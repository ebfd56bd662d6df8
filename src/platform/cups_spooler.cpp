// The print spooler on Linux: the CUPS scheduler over IPP, through libcups.
#include "platform/cups_spooler.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <cups/cups.h>
#include <fmt/format.h>

#include "base/log.h"
#include "base/text.h"

namespace brimvex::platform {
namespace {

using std::chrono::steady_clock;
using Kind = SpoolerError::Kind;

constexpr auto kWithdrawLimit = std::chrono::seconds(2);
constexpr const char* kTimedOut = "dịch vụ in không trả lời kịp (quá thời gian chờ)";

// libcups asks this whenever a wait has been silent for a while: keep waiting until the deadline.
int keepWaiting(http_t*, void* deadline) { return steady_clock::now() < *static_cast<Deadline*>(deadline) ? 1 : 0; }

// The error of the libcups call that just failed: the scheduler's answer, or the connection's
// error when the call never got one.
SpoolerError cupsFailure(Deadline deadline, http_t* http = nullptr) {
  if (steady_clock::now() >= deadline) return SpoolerError(Kind::TimedOut, kTimedOut);
  if (http && httpError(http))
    return SpoolerError(Kind::Failed, std::strerror(httpError(http)));
  const char* text = cupsLastErrorString();
  return SpoolerError(Kind::Failed, text && *text ? text : "dịch vụ in báo lỗi không rõ");
}

std::string option(const cups_dest_t* d, const char* name) {
  const char* v = cupsGetOption(name, d->num_options, d->options);
  return v ? v : "";
}

// The status word from the CUPS printer state and its reasons.
std::string statusOf(const cups_dest_t* d) {
  std::string reasons = option(d, "printer-state-reasons");
  if (reasons.find("offline") != std::string::npos) return "offline";
  if (reasons.find("media-empty") != std::string::npos || reasons.find("media-needed") != std::string::npos)
    return "paper_out";
  if (option(d, "printer-state") == "5" || option(d, "printer-is-accepting-jobs") == "false" ||
      reasons.find("-error") != std::string::npos)
    return "error";
  return "ready";
}

// One connection to the scheduler, its waits bounded by the deadline. Not movable: libcups keeps
// a pointer to the deadline.
class Connection {
 public:
  Connection(const std::string& server, Deadline deadline) : deadline_(deadline) {
    // The server setting of libcups belongs to the calling thread; every call runs on its own.
    if (!server.empty()) cupsSetServer(server.c_str());
    std::string where = cupsServer()[0] == '/' ? cupsServer() : fmt::format("{}:{}", cupsServer(), ippPort());
    long long ms = 30000;
    if (deadline != kNoDeadline) {
      ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now()).count();
      if (ms <= 0) throw SpoolerError(Kind::TimedOut, kTimedOut);
    }
    http_ = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, int(std::min(ms, 30000LL)),
                         nullptr);
    if (!http_) {
      int err = errno;
      if (steady_clock::now() >= deadline) throw SpoolerError(Kind::TimedOut, kTimedOut);
      const char* why = cupsLastErrorString();
      throw SpoolerError(Kind::Unreachable, fmt::format("không kết nối được dịch vụ in CUPS ({}: {})", where,
                                                        why && *why ? why : std::strerror(err)));
    }
    httpSetTimeout(http_, 0.25, keepWaiting, &deadline_);
  }
  ~Connection() { httpClose(http_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  http_t* get() const { return http_; }
  Deadline deadline() const { return deadline_; }

 private:
  Deadline deadline_;
  http_t* http_ = nullptr;
};

class CupsHandle final : public SpoolHandle {
 public:
  CupsHandle(std::string server, std::string printer, Deadline deadline)
      : server_(std::move(server)), printer_(std::move(printer)), conn_(std::make_unique<Connection>(server_, deadline)) {
    cups_dest_t* dest = cupsGetNamedDest(conn_->get(), printer_.c_str(), nullptr);
    if (!dest) {
      // libcups also says "not found" when the connection broke: the connection's error comes first.
      if (steady_clock::now() < deadline && !httpError(conn_->get()) && cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND)
        throw SpoolerError(Kind::NotFound, "không có máy in này trong dịch vụ in CUPS");
      throw cupsFailure(deadline, conn_->get());
    }
    stopped_ = option(dest, "printer-state") == "5";
    cupsFreeDests(1, dest);
  }

  ~CupsHandle() override {
    if (job_ == 0 || finished_) return;
    // A document left open (a failed write, or the worker given up on): close the connection,
    // which ends the transfer, and cancel the job so that half a ticket never prints.
    conn_.reset();
    try {
      Connection c(server_, steady_clock::now() + kWithdrawLimit);
      if (cupsCancelJob2(c.get(), printer_.c_str(), job_, 0) > IPP_STATUS_OK_EVENTS_COMPLETE)
        base::Log("print: cannot cancel CUPS job {} on {}: {}", job_, base::Quote(printer_), cupsLastErrorString());
    } catch (const SpoolerError& e) {
      base::Log("print: cannot cancel CUPS job {} on {}: {}", job_, base::Quote(printer_), e.what());
    }
  }

  void StartDoc(const std::string& name) override {
    // A stopped queue would take the job and hold it: the ticket would never print.
    if (stopped_) throw SpoolerError(Kind::Stopped, "hàng đợi in đang dừng");
    job_ = cupsCreateJob(conn_->get(), printer_.c_str(), name.c_str(), 0, nullptr);
    if (job_ == 0) throw cupsFailure(conn_->deadline(), conn_->get());
    if (cupsStartDocument(conn_->get(), printer_.c_str(), job_, name.c_str(), CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE)
      throw cupsFailure(conn_->deadline(), conn_->get());
  }

  // CUPS has no pages of its own: a raw document is one stream of bytes.
  void StartPage() override {}
  void EndPage() override {}

  size_t Write(std::string_view data) override {
    if (cupsWriteRequestData(conn_->get(), data.data(), data.size()) != HTTP_STATUS_CONTINUE)
      throw cupsFailure(conn_->deadline(), conn_->get());
    return data.size();
  }

  void EndDoc() override {
    if (cupsFinishDocument(conn_->get(), printer_.c_str()) > IPP_STATUS_OK_EVENTS_COMPLETE)
      throw cupsFailure(conn_->deadline(), conn_->get());
    finished_ = true;
  }

 private:
  std::string server_;
  std::string printer_;
  std::unique_ptr<Connection> conn_;
  bool stopped_ = false;
  int job_ = 0;
  bool finished_ = false;
};

class CupsSpooler final : public Spooler {
 public:
  explicit CupsSpooler(std::string server) : server_(std::move(server)) {}

  std::unique_ptr<SpoolHandle> Open(const std::string& printer, Deadline deadline) override {
    return std::make_unique<CupsHandle>(server_, printer, deadline);
  }

  std::vector<PrinterInfo> List(Deadline deadline) override {
    Connection c(server_, deadline);
    cups_dest_t* dests = nullptr;
    int n = cupsGetDests2(c.get(), &dests);
    // With no printers at all the scheduler answers "not found".
    if (n == 0 && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE && cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND)
      throw cupsFailure(deadline);
    std::vector<PrinterInfo> out;
    for (int i = 0; i < n; ++i) {
      const cups_dest_t* d = &dests[i];
      if (d->instance) continue;  // lpoptions instances repeat a printer
      out.push_back({d->name, option(d, "device-uri"), option(d, "printer-make-and-model"), statusOf(d)});
    }
    cupsFreeDests(n, dests);
    return out;
  }

 private:
  std::string server_;
};

}  // namespace

std::shared_ptr<Spooler> NewCupsSpooler(std::string server) { return std::make_shared<CupsSpooler>(std::move(server)); }

}  // namespace brimvex::platform
