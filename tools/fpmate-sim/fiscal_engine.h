#pragma once

#include <pugixml.hpp>
#include <string>

#include "types/datetime.h"
#include "tools/fpmate-sim/printer_core.h"
#include "tools/fpmate-sim/soap.h"

namespace fpmate {

// Answers of the refund and void check (directIO 9205), also applied to the
// refund and void documents themselves.
enum class ReferenceState {
    Allowed = 1,
    NotFound = 2,
    AlreadyRefunded = 3,
    AlreadyVoided = 4,
    IsRefund = 5,
    IsVoid = 6,
};

// Whether the document aNumber of closing aZNumber printed on aDay may be
// refunded or voided. Only the printer's own serial number is checked;
// documents of other devices ("POS", "ND", other serials) are allowed.
ReferenceState CheckReference(PrinterCore& aCore, const std::string& aSerial, int aZNumber, int aNumber,
                              zn::TDateTime aDay);

// A printerFiscalReceipt, or with aFiscalDocument a printerFiscalDocument
// (invoices). The whole document is checked before anything is printed:
// a refusal leaves the printer as it was.
Answer ProcessFiscalDocument(PrinterCore& aCore, const pugi::xml_node& aRoot, bool aFiscalDocument);

// The lottery code of a directIO 1135 record ("01" + code in 16 + blanks).
std::string LotteryCodeOf(const PrinterCore& aCore, const std::string& aData);

// The printed stand-in of a printBarCode element.
std::string BarcodeText(const pugi::xml_node& aNode);

// The text of a receipt's VAT label: "22%", or the nature ("N4").
std::string VatLabel(const PrinterState& aState, int aVatId);

}  // namespace fpmate
