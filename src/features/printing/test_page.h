#pragma once
// The owner's test print of one printer: a sample receipt with the Vietnamese letters the fonts
// must show, or a sample cup label on a label printer.
#include <string>

#include "base/time.h"
#include "features/printing/printers.h"
#include "features/settings/settings.h"

namespace brimvex::printing {

// Prints the test page for the printer (a normalised one); throws platform::PrintError.
void testPrint(Printers& printers, const settings::Printer& p, const std::string& shop, const std::string& staff,
               base::Time now);

}  // namespace brimvex::printing
