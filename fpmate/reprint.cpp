/*
 * Reprints a past document. Invoices and numbered receipts are printed again from the journal by
 * date and number, and anything else goes through the printer's duplicate-receipt command.
 */
#include <string>

#include "documents/request_documents.h"
#include "documents/xml_document.h"
#include "fpmate/fiscal_printer_epsfpxml.h"

namespace zn {

bool kFiscalPrinter_EPSFPXML::ReprintReceipt(kReceiptReference& aReference) {
    const bool invoice =
        aReference.fReceiptType == rt_InvoiceSale || aReference.fReceiptType == rt_InvoiceSaleFromReceipt;
    // A receipt number of "0" counts as having no number.
    const bool numbered = !aReference.fReceiptNumber.empty() && aReference.fReceiptNumber != "0";
    // Only numbered non-invoice receipts get the 4038 password exchange. The password is fixed to
    // 40 characters after the "02" prefix.
    if (!invoice && numbered) {
        // The journal asks for the printer password first.
        DirectIO("4038", "02" + FixedText(fLocalPassword, 40), "ReadMemory - ReprintReceipt");
    }
    if (invoice || numbered) {
        const DateTimeParts date = DecodeDateTime(aReference.fReceiptDateTime);
        kFpmateRequest& command = NewRequest(rr_Command, "printContentByNumbers");
        command.Set("operator", "01");
        // The printed range is a single document: fromNumber and toNumber are both set to the same
        // number.
        command.Set("dataType", invoice ? "2" : "1");
        command.Set("day", std::to_string(date.day));
        command.Set("month", std::to_string(date.month));
        command.Set("year", std::to_string(date.year));
        command.Set("fromNumber", aReference.fReceiptNumber);
        command.Set("toNumber", aReference.fReceiptNumber);
    } else {
        kFpmateRequest& command = NewRequest(rr_Command, "printDuplicateReceipt");
        command.Set("operator", "01");
    }
    return SendRequest();
}

}  // namespace zn
