#include <string>

#include "documents/request_documents.h"
#include "documents/xml_document.h"
#include "fpmate/fiscal_printer_epsfpxml.h"

namespace zn {

bool kFiscalPrinter_EPSFPXML::ReprintReceipt(kReceiptReference& aReference) {
    const bool invoice =
        aReference.fReceiptType == rt_InvoiceSale || aReference.fReceiptType == rt_InvoiceSaleFromReceipt;
    const bool numbered = !aReference.fReceiptNumber.empty() && aReference.fReceiptNumber != "0";
    if (!invoice && numbered) {
        // The journal asks for the printer password first.
        DirectIO("4038", "02" + FixedText(fLocalPassword, 40), "ReadMemory - ReprintReceipt");
    }
    if (invoice || numbered) {
        const DateTimeParts date = DecodeDateTime(aReference.fReceiptDateTime);
        pugi::xml_node command = NewRequest(rr_Command, "printContentByNumbers");
        XmlSetAttribute(command, "operator", "01");
        XmlSetAttribute(command, "dataType", invoice ? "2" : "1");
        XmlSetAttribute(command, "day", std::to_string(date.day));
        XmlSetAttribute(command, "month", std::to_string(date.month));
        XmlSetAttribute(command, "year", std::to_string(date.year));
        XmlSetAttribute(command, "fromNumber", aReference.fReceiptNumber);
        XmlSetAttribute(command, "toNumber", aReference.fReceiptNumber);
    } else {
        pugi::xml_node command = NewRequest(rr_Command, "printDuplicateReceipt");
        XmlSetAttribute(command, "operator", "01");
    }
    return SendRequest();
}

}  // namespace zn
