/*
 * Sends a rendered image or ready job bytes to one configured printer under a time limit. Images
 * are turned into job bytes and then take the same path through sendRaw, where the deadline is
 * applied. JobLimit narrows a per-thread deadline that sendRaw reads, so several prints on one
 * thread can share one time budget.
 */
#include "features/printing/printers.h"

#include <algorithm>

#include "formats/escpos/escpos.h"
#include "platform/printer.h"
#include "platform/spooler.h"

namespace brimvex::printing {

std::string stationTitle(const std::string& station) {
  if (station == "bar") return "BAR";
  if (station == "kitchen") return "BẾP";
  return "";
}

std::string printerRoleLabel(const std::string& role) {
  if (role == "receipt") return "Máy in hoá đơn";
  if (role == "bar") return "Máy in BAR";
  if (role == "kitchen") return "Máy in BẾP";
  if (role == "label") return "Máy in tem";
  return role;
}

std::string printerIdentity(const settings::Printer& p) { return p.type + "|" + p.address; }

int paperDots(int width) { return width == 58 ? 384 : 576; }

void Printers::printTo(const receipt::Gray& image, const settings::Printer& p) { sendRaw(escpos::Job(image), p); }

namespace {
thread_local base::Instant jobDeadline = base::Instant::max();
}

JobLimit::JobLimit(const Printers& printers, std::chrono::steady_clock::duration limit) : previous_(jobDeadline) {
  // Taking the minimum lets a nested limit shorten the outer one but not extend it.
  jobDeadline = std::min(jobDeadline, printers.clock().Monotonic() + limit);
}
JobLimit::~JobLimit() { jobDeadline = previous_; }

void Printers::sendRaw(const std::string& bytes, const settings::Printer& p) {
  base::Instant now = clock_.Monotonic();
  if (now >= jobDeadline) throw platform::PrintError("hết thời gian in (quá giới hạn của lượt in)", "job limit reached");
  auto transport = platform::OpenPrinter(p.type, p.address, spooler_);
  // With 3 s of the job left, the transport gets 3 s instead of 8.
  transport->Send(bytes, std::min(now + kPrintLimit, jobDeadline));
}

}  // namespace brimvex::printing
