/*
 * Opens the cash drawer through the first receipt printer. kickDrawer throws when it cannot;
 * kickForPayment wraps it for the payment path, where a failed kick becomes a logged warning.
 */
#include "features/printing/drawer.h"

#include <fmt/format.h>

#include "base/errors.h"
#include "base/log.h"
#include "db/store.h"
#include "features/printing/errors.h"
#include "platform/printer.h"

namespace brimvex::printing {

bool hasDrawer(const settings::Settings& s) {
  // An unset drawer_enabled counts as on.
  return s.drawer_enabled.value_or(true) && !s.PrintersFor("receipt").empty();
}

void kickDrawer(Printers& printers, const settings::Settings& s) {
  if (!hasDrawer(s)) throw base::Error(ErrNoDrawer);
  settings::Printer first = s.PrintersFor("receipt").front();
  try {
    // The length is passed because the pulse contains a zero byte: built from the bare pointer,
    // the string would end after its first two bytes.
    printers.sendRaw(std::string(kDrawerPulse, kDrawerPulseSize), first);
  } catch (const platform::PrintError& e) {
    throw platform::PrintError(fmt::format("Không mở được két ({}: {})", first.name, e.what()), e.cause());
  }
}

DrawerKick kickForPayment(db::Store& store, Printers& printers, bool cash) {
  if (!cash) return {};
  settings::Settings s;
  try {
    s = settings::GetSettings(store);
  } catch (const std::exception& e) {
    base::Log("drawer kick: settings: {}", e.what());
    return {};
  }
  try {
    kickDrawer(printers, s);
    return {true, ""};
  } catch (const base::Error& e) {
    // Caught before the general clause, so that a shop without a drawer gets no warning at each
    // cash payment.
    if (e.Is(ErrNoDrawer)) return {};
    base::Log("drawer kick: {}", e.what());
    return {false, e.what()};
  } catch (const std::exception& e) {
    base::Log("drawer kick: {}", e.what());
    return {false, e.what()};
  }
}

}  // namespace brimvex::printing
