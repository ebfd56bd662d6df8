// Printing through the system's spooler, and the choice of transport for a configured printer.
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/log.h"
#include "base/text.h"
#include "platform/spooler.h"

namespace brimvex::platform {
namespace {

// The steps of one raw job, on the worker: the texts staff see name the step that failed.
void spoolJob(Spooler& spooler, const std::string& printer, std::string_view data, Deadline deadline) {
  std::string q = base::Quote(printer);
  if (printer.find('\0') != std::string::npos)
    throw PrintError(fmt::format("không mở được máy in {}: tên máy in chứa ký tự NUL", q));
  std::unique_ptr<SpoolHandle> h;
  try {
    h = spooler.Open(printer, deadline);
  } catch (const SpoolerError& e) {
    throw PrintError(fmt::format("không mở được máy in {}: {}", q, e.what()), e.what());
  }
  try {
    h->StartDoc("BrimVEX");
  } catch (const SpoolerError& e) {
    throw PrintError(fmt::format("máy in {} từ chối lệnh in: {}", q, e.what()), e.what());
  }
  try {
    h->StartPage();
  } catch (const SpoolerError& e) {
    throw PrintError(fmt::format("máy in {}: {}", q, e.what()), e.what());
  }
  // Ending the page and the document belongs to the write: the spooler takes the job only when
  // the document ends. A handle dropped on the way out withdraws the unfinished document.
  try {
    while (!data.empty()) {
      size_t n = h->Write(data);
      if (n == 0) throw SpoolerError(SpoolerError::Kind::Failed, "không gửi được byte nào");
      data.remove_prefix(std::min(n, data.size()));
    }
    h->EndPage();
    h->EndDoc();
  } catch (const SpoolerError& e) {
    throw PrintError(fmt::format("gửi dữ liệu tới máy in {} lỗi: {}", q, e.what()), e.what());
  }
}

}  // namespace

void to_json(nlohmann::json& j, const PrinterInfo& p) {
  j = {{"name", p.name}, {"port", p.port}, {"driver", p.driver}, {"status", p.status}};
}

bool RunBounded(std::function<void()> fn, Deadline deadline) {
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    std::exception_ptr error;
  };
  auto st = std::make_shared<State>();
  std::thread([st, fn = std::move(fn)] {
    std::exception_ptr error;
    try {
      fn();
    } catch (...) {
      error = std::current_exception();  // handed to the waiting caller, or dropped with its answer
    }
    std::lock_guard lock(st->mu);
    st->done = true;
    st->error = error;
    st->cv.notify_all();
  }).detach();
  std::unique_lock lock(st->mu);
  if (deadline == kNoDeadline)
    st->cv.wait(lock, [&] { return st->done; });
  else if (!st->cv.wait_until(lock, deadline, [&] { return st->done; }))
    return false;
  if (st->error) std::rethrow_exception(st->error);
  return true;
}

void SpoolerPrinter::Send(std::string_view data, Deadline deadline) {
  // The worker owns its copy of everything: it may outlive this call.
  auto bytes = std::make_shared<std::string>(data);
  auto done = RunBounded([spooler = spooler_, printer = printer_, bytes, deadline] {
    // Past the deadline the caller has had its answer already: only the log hears the end.
    auto late = [&] { return std::chrono::steady_clock::now() >= deadline; };
    try {
      spoolJob(*spooler, printer, *bytes, deadline);
    } catch (const std::exception& e) {
      if (late()) base::Log("print: spooler printer {} failed after its deadline: {}", base::Quote(printer), e.what());
      throw;
    }
    if (late()) base::Log("print: spooler printer {} took the job only after its deadline", base::Quote(printer));
  }, deadline);
  if (!done)
    throw PrintError(fmt::format("máy in {}: dịch vụ in không trả lời kịp (quá thời gian chờ)", base::Quote(printer_)),
                     "spooler did not answer by the deadline");
}

std::vector<PrinterInfo> InstalledPrinters(std::shared_ptr<Spooler> spooler, Deadline deadline) {
  auto out = std::make_shared<std::vector<PrinterInfo>>();
  if (!RunBounded([spooler, out, deadline] { *out = spooler->List(deadline); }, deadline))
    throw SpoolerError(SpoolerError::Kind::TimedOut, "dịch vụ in không trả lời kịp (quá thời gian chờ)");
  return std::move(*out);
}

std::unique_ptr<Transport> OpenPrinter(std::string_view type, const std::string& address, std::shared_ptr<Spooler> spooler) {
  if (type == "network") return std::make_unique<NetworkPrinter>(address);
  if (type == "windows") {
    if (!spooler)
      throw PrintError(fmt::format("máy in {}: máy tính này không có dịch vụ in", base::Quote(address)), "no spooler");
    return std::make_unique<SpoolerPrinter>(std::move(spooler), address);
  }
  throw PrintError(fmt::format("loại máy in không hỗ trợ: {}", base::Quote(type)));
}

}  // namespace brimvex::platform
