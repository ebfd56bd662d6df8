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
thread_local std::chrono::steady_clock::time_point jobDeadline = std::chrono::steady_clock::time_point::max();
}

JobLimit::JobLimit(std::chrono::steady_clock::time_point deadline) : previous_(jobDeadline) {
  jobDeadline = std::min(jobDeadline, deadline);
}
JobLimit::~JobLimit() { jobDeadline = previous_; }

void Printers::sendRaw(const std::string& bytes, const settings::Printer& p) {
  auto now = std::chrono::steady_clock::now();
  if (now >= jobDeadline) throw platform::PrintError("hết thời gian in (quá giới hạn của lượt in)", "job limit reached");
  auto transport = platform::OpenPrinter(p.type, p.address, spooler_);
  transport->Send(bytes, std::min(now + kPrintLimit, jobDeadline));
}

}  // namespace brimvex::printing
