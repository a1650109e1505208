#pragma once

#include <pugixml.hpp>

#include "tools/fpmate-sim/printer_core.h"
#include "tools/fpmate-sim/soap.h"

namespace fpmate {

// printerNonFiscal: beginNonFiscal, printNormal, printBarCode, the EFT-POS
// receipt (printRecMessage of type 8) and endNonFiscal, printed as one document.
Answer ProcessNonFiscal(PrinterCore& aCore, const pugi::xml_node& aRoot);

// printerCommand: directIO, queryPrinterStatus, openDrawer, authorizeSales,
// printDuplicateReceipt, printContentByNumbers, queryContentByNumbers; each
// command runs in turn.
Answer ProcessCommands(PrinterCore& aCore, const pugi::xml_node& aRoot);

}  // namespace fpmate
