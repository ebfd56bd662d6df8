#pragma once
// The cash drawer on the first receipt printer: the pulse that opens it, the kick after a cash
// payment, and the record of an opening on demand.
#include <cstdint>
#include <string>

#include "features/printing/printers.h"
#include "features/settings/settings.h"

namespace brimvex::db {
class Store;
}

namespace brimvex::printing {

// ESC p, pin 0, on 25 × 2 ms, off 250 × 2 ms; sent raw, without job framing.
inline constexpr char kDrawerPulse[] = "\x1b\x70\x00\x19\xfa";
inline constexpr size_t kDrawerPulseSize = 5;

// The drawer is on and a receipt printer exists.
bool hasDrawer(const settings::Settings& s);
// Sends the pulse to the first receipt printer. Throws ErrNoDrawer without a drawer, and
// PrintError "Không mở được két (<printer>: <error>)" when the send fails.
void kickDrawer(Printers& printers, const settings::Settings& s);

struct DrawerKick {
  bool opened = false;
  std::string warning;  // the failure of a kick other than "no cash drawer"
};
// Kicks the drawer when a payment was in cash; no cash drawer, or settings that cannot be read,
// give neither a kick nor a warning (the latter is logged).
DrawerKick kickForPayment(db::Store& store, Printers& printers, bool cash);

}  // namespace brimvex::printing
