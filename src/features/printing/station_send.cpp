/*
 * Prints a bill's new lines as one ticket per station and marks them according to what reached
 * paper. sendLines reads the bill under the send lock, groups its new lines by station and prints
 * each group on the station's printers. The watch remembers which printers already have a batch,
 * so a repeated send prints on the remaining ones. If no station printer has the ticket and backup
 * is allowed, backupPrint tries the receipt printers. Marking comes after printing, and cup labels
 * come last, for the stations that did not fail.
 */
#include "features/printing/station_send.h"

#include <fmt/format.h>

#include <map>
#include <optional>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "base/text.h"
#include "db/store.h"
#include "formats/receipt/papers.h"
#include "platform/printer.h"

namespace brimvex::printing {
namespace {

std::string causeOf(const std::exception& e) {
  if (auto* p = dynamic_cast<const platform::PrintError*>(&e); p && !p->cause().empty()) return p->cause();
  return "<nil>";
}

std::string join(const std::vector<std::string>& parts, const char* sep) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : sep) + p;
  return out;
}

receipt::Ticket ticketOf(const SendBill& bill, const std::string& station, const std::vector<const SendLine*>& lines,
                         const std::string& sender, base::Time now) {
  receipt::Ticket t;
  t.station = stationTitle(station);
  t.table = bill.table_name.empty() ? "Mang về" : bill.table_name;
  t.code = bill.code;
  // Padded to three digits: 7 prints as 007, while 0 leaves the number off the ticket.
  if (bill.daily_no > 0) t.daily_no = fmt::format("{:03d}", bill.daily_no);
  t.takeaway = bill.kind == "takeaway";
  t.staff = sender;
  t.time = now;
  for (const SendLine* l : lines) {
    receipt::TicketItem item{l->qty, l->weight, l->name, {}, l->note};
    if (l->buffet == 1) item.options.push_back("BUFFET");
    item.options.insert(item.options.end(), l->options.begin(), l->options.end());
    t.items.push_back(std::move(item));
  }
  return t;
}

// The label lines of the stations that did not fail; the label printing reports its own failures
// to the watchdogs, and a station's send stands whatever happens to its labels.
void printNewLabels(const SendSource& source, const SendBill& bill, const SendResult& res,
                    const settings::Settings& set, const std::string& sender, bool forceBackup) {
  if (!source.printLabels || set.PrintersFor("label").empty()) return;
  std::set<std::string> failed(res.failed.begin(), res.failed.end());
  std::vector<int64_t> ids;
  // The bill was read before marking, so lines sent a moment ago still show "new" here. A station
  // served by a backup copy is not in res.failed, so its labels print too.
  for (const SendLine& l : bill.lines)
    if (l.status == "new" && l.labels && !failed.count(l.station)) ids.push_back(l.id);
  if (ids.empty()) return;
  try {
    source.printLabels(ids, sender, forceBackup);
  } catch (const std::exception& e) {
    base::Log("send {}: cup labels not printed: {}", bill.code, e.what());
  }
}

}  // namespace

void to_json(nlohmann::json& j, const BackupPrint& b) {
  j = nlohmann::json{{"station", b.station}, {"printer", b.printer}, {"lines", b.lines}, {"message", b.message}};
}

std::string sendKey(int64_t orderID, const std::string& station, const std::vector<int64_t>& lines) {
  std::string key = std::to_string(orderID) + "|" + station;
  for (int64_t id : lines) key += "|" + std::to_string(id);
  return key;
}

settings::Printer StationSender::backupPrint(const std::vector<settings::Printer>& failed,
                                             const std::function<receipt::Gray(int dots)>& render,
                                             const settings::Settings& s) {
  // Matched by type and address, not name: a receipt printer that is the same device as a failed
  // station printer would be tried again in vain.
  std::set<std::string> excluded;
  for (const auto& p : failed) excluded.insert(printerIdentity(p));
  std::vector<settings::Printer> candidates;
  for (const auto& p : s.PrintersFor("receipt"))
    if (!excluded.count(printerIdentity(p))) candidates.push_back(p);
  if (candidates.empty()) throw std::runtime_error("không có máy in thu ngân để in dự phòng");

  std::vector<std::string> errors;
  for (const auto& p : candidates) {
    try {
      printers_.printTo(render(paperDots(p.width)), p);
      return p;
    } catch (const std::exception& e) {
      base::Log("backup print on {}: {}", base::Quote(p.name), e.what());
      errors.push_back(p.name + ": " + e.what());
    }
  }
  std::string text = "máy in thu ngân cũng lỗi (" + join(errors, "; ") + ")";
  // Reported with order 0 and no code, as this method is not told which bill it prints for.
  watch_.printerFailed("receipt", candidates, 0, "", "Không in dự phòng được: " + text);
  throw std::runtime_error(text);
}

SendResult StationSender::sendLines(const SendSource& source, const std::string& sender, bool forceBackup) {
  // Held from reading the bill to the labels, so two sends cannot both see a line as new and print
  // it twice.
  std::lock_guard sendLock(sendMu_);
  SendBill bill = source.read();
  settings::Settings set = settings::GetSettings(store_);
  // An unset backup_print counts as allowed; forceBackup overrides a setting that is off.
  bool backupAllowed = forceBackup || set.backup_print.value_or(true);

  SendResult res;
  // The batches point into bill.lines, so that vector must not change while they are in use. The
  // map sorts by name, which is why res.stations separately keeps the order of first appearance.
  std::map<std::string, std::vector<const SendLine*>> batches;
  for (const SendLine& l : bill.lines) {
    if (l.status != "new") continue;
    if (!batches.count(l.station)) res.stations.push_back(l.station);
    batches[l.station].push_back(&l);
  }

  base::Time now = store_.now();
  bool anyMarked = false;
  for (const std::string& station : res.stations) {
    const auto& lines = batches[station];
    std::vector<int64_t> ids;
    for (const SendLine* l : lines) ids.push_back(l->id);
    std::string key = sendKey(bill.id, station, ids);
    std::vector<settings::Printer> printers = set.PrintersFor(station);

    // Stays true for a station without printers, whose lines are then marked sent with nothing
    // printed.
    bool good = true;
    if (!printers.empty()) {
      receipt::Ticket ticket = ticketOf(bill, station, lines, sender, now);
      std::map<int, receipt::Gray> rendered;  // one rendering per paper width
      std::vector<settings::Printer> failedPrinters;
      std::vector<std::string> messages;
      bool someHave = false;
      for (const auto& p : printers) {
        std::string id = printerIdentity(p);
        // Suppose printer A prints and B fails: the lines stay new, and the next send of the same
        // lines skips A and prints on B alone. Once B succeeds the batch is marked sent.
        if (watch_.printed(key, id)) {
          someHave = true;
          continue;
        }
        int dots = paperDots(p.width);
        if (!rendered.count(dots)) rendered[dots] = receipt::RenderTicket(dots, ticket);
        try {
          printers_.printTo(rendered[dots], p);
          // Recorded after printTo returns, so a printer that threw is tried again on the next
          // send.
          watch_.addPrinted(key, id);
          someHave = true;
        } catch (const std::exception& e) {
          base::Log("print {} ticket {} on {}: {} ({})", station, bill.code, base::Quote(p.name), e.what(), causeOf(e));
          failedPrinters.push_back(p);
          messages.push_back(fmt::format("{} ({}): {}", stationTitle(station), p.name, e.what()));
        }
      }

      if (failedPrinters.empty()) {
        // Every printer has the batch and its lines are about to be marked, so the record for
        // retries has done its work.
        watch_.dropPrinted(key);
        watch_.printerOK(station);
      } else {
        watch_.printerFailed(station, failedPrinters, bill.id, bill.code, join(messages, "; "));
        good = false;
        // A ticket that printed somewhere gets no backup copy: a later send prints on the failed
        // printers only.
        if (!someHave && backupAllowed) {
          // The backup is a copy of the ticket with a note saying which station to carry it to;
          // the original stays unchanged.
          receipt::Ticket copy = ticket;
          copy.backup = true;
          copy.backup_note = printerRoleLabel(station) + " lỗi — mang phiếu này vào " + stationTitle(station);
          std::optional<settings::Printer> used;
          try {
            used = backupPrint(failedPrinters, [&](int dots) { return receipt::RenderTicket(dots, copy); }, set);
          } catch (const std::exception& e) {
            messages.push_back(std::string("in dự phòng: ") + e.what());
          }
          if (used) {
            // The paper exists now, so the lines are marked and the retry record is dropped. The
            // continue below skips markSent, the failed list and the collected messages: the
            // station counts as served, with its text in res.backup.
            source.markBackup(ids, station, used->name);
            anyMarked = true;
            watch_.dropPrinted(key);
            watch_.noteBackup(station);
            res.backup.push_back(BackupPrint{
                station, used->name, int(ids.size()),
                fmt::format("{} lỗi: phiếu {} đã in dự phòng ở “{}” — mang phiếu vào {}.", printerRoleLabel(station),
                            stationTitle(station), used->name, stationTitle(station))});
            continue;
          }
        } else if (!someHave) {
          std::set<std::string> failedIDs;
          for (const auto& p : failedPrinters) failedIDs.insert(printerIdentity(p));
          // Applies the same identity rule as backupPrint, so a backup is offered only if a
          // receipt printer other than the failed devices exists.
          for (const auto& p : set.PrintersFor("receipt"))
            if (!failedIDs.count(printerIdentity(p))) res.backup_available = true;
        }
        res.messages.insert(res.messages.end(), messages.begin(), messages.end());
      }
    }

    if (good) {
      source.markSent(ids);
      anyMarked = true;
    } else {
      res.failed.push_back(station);
    }
  }

  // Called once after all stations, however many were marked, and not at all when each of them
  // failed.
  if (anyMarked && source.sent) source.sent();
  printNewLabels(source, bill, res, set, sender, forceBackup);
  return res;
}

}  // namespace brimvex::printing
