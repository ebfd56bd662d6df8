/*
 * Renders cup labels and prints them. printLabels sends the batch to each label printer as a job
 * in that printer's own size and language, then records success, falls back to a cup list on a
 * receipt printer when all of them failed, or throws. testLabel uses the same labelJob, so a test
 * takes the path of real labels.
 */
#include "features/printing/labels.h"

#include <fmt/format.h>

#include "base/errors.h"
#include "base/log.h"
#include "base/text.h"
#include "features/printing/errors.h"
#include "formats/escpos/escpos.h"
#include "platform/printer.h"

namespace brimvex::printing {

int cupsOf(int64_t qty, int64_t weightG) {
  if (weightG > 0 || qty < 1) return 1;
  // The cap is applied in 64 bits before narrowing, so a huge quantity cannot overflow the int: 3
  // gives 3, 120 gives 50.
  return int(std::min<int64_t>(qty, 50));
}

const tspl::Size& labelSize(const std::string& label) {
  if (const tspl::Size* size = tspl::FindSize(label)) return *size;
  // Dereferenced without a check: "40x30" must stay in the size table.
  return *tspl::FindSize("40x30");
}

std::string labelJob(const std::vector<receipt::Label>& labels, const settings::Printer& p) {
  const tspl::Size& size = labelSize(p.label);
  auto [w, h] = size.Dots();
  std::vector<receipt::Gray> images;
  for (const auto& l : labels) images.push_back(receipt::RenderLabel(w, h, l));
  return p.lang == "escpos" ? escpos::LabelJob(images) : tspl::Job(size, images);
}

void printLabels(Printers& printers, StationSender& stations, PrinterWatch& watch, const settings::Settings& s,
                 const LabelBatch& batch, bool forceBackup, const LabelMarks& marks) {
  if (batch.labels.empty()) return;
  std::vector<settings::Printer> list = s.PrintersFor("label");
  if (list.empty()) throw base::Error(ErrNoLabelPrinter);

  std::vector<settings::Printer> failed;
  std::string errors;
  for (const auto& p : list) {
    try {
      printers.sendRaw(labelJob(batch.labels, p), p);
    } catch (const std::exception& e) {
      base::Log("print labels {} on {}: {}", batch.code, base::Quote(p.name), e.what());
      failed.push_back(p);
      // Gathers one text for all failures, such as "A: timeout; B: offline".
      errors += (errors.empty() ? "" : "; ") + p.name + ": " + e.what();
    }
  }
  if (failed.empty()) {
    watch.printerOK("label");
    marks.printed();
    return;
  }
  std::string text = "Không in được tem (" + errors + ")";
  // The watch hears of the failure before the backup is tried, so it knows of it even when the cup
  // list stands in.
  watch.printerFailed("label", list, batch.order_id, batch.code, text);
  // With one of two printers failed, this is skipped and the error below names the failed one.
  // forceBackup overrides a backup_print that is switched off; unset counts as on.
  if (failed.size() == list.size() && (forceBackup || s.backup_print.value_or(true))) {
    try {
      auto render = [&](int dots) {
        return receipt::RenderCupList(dots, batch.where, batch.daily_no, batch.code, batch.sender,
                                      batch.at, "", batch.labels);
      };
      settings::Printer used = stations.backupPrint(failed, render, s);
      watch.noteBackup("label");
      // Marked only after backupPrint has returned, with the printer it actually used.
      marks.backup(used.name, int(batch.labels.size()));
      return;
    } catch (const std::exception& e) {
      text += std::string("; in dự phòng: ") + e.what();
    }
  }
  throw platform::PrintError(text);
}

void testLabel(Printers& printers, const settings::Printer& p, const std::string& shop, base::Time now) {
  receipt::Label l;
  l.shop = shop;
  l.order_no = "001";
  l.seq = 1;
  l.count = 1;
  l.item = "IN THỬ · Trà sữa trân châu";
  // Shows the size as configured, even where labelSize fell back to 40x30.
  l.options = {p.label + " mm", "Ít đường", "Ít đá"};
  l.note = "thấy rõ chữ có dấu là được";
  l.where = "Mang về";
  l.time = now;
  printers.sendRaw(labelJob({l}, p), p);
}

}  // namespace brimvex::printing
