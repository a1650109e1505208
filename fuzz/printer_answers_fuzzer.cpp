// The printer's answers as the fpmate device reads them: the first byte picks
// the operation, the second the printer's fiscal mode, and the rest is the
// sequence of HTTP answer bodies the operation gets, separated by
// kAnswerSeparator.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "device/receipt_printer_handler.h"
#include "documents/request_documents.h"
#include "driver/result_format.h"
#include "device/results.h"
#include "fpmate/fiscal_printer_epsfpxml.h"
#include "fuzz_support.h"
#include "scripted_http_session.h"

namespace {

using namespace zn;

// The same serial as the ReceiptReference in kRequestHead and the refund's OriginalReceipt, so the
// refund quotes a receipt of this device.
constexpr const char* kSerialNumber = "99MEX012345";

// Every document an operation below reads; the receipt is a sale or a
// refund that quotes an earlier sale.
constexpr std::string_view kRequestHead =
    "<Request><Driver>ZNRP_EPSFPXML_20</Driver><LogId>fuzz</LogId>"
    "<Connection><Type>http</Type><URL>http://printer.invalid</URL></Connection>"
    "<Payment><Amount>12.50</Amount><Currency>EUR</Currency><Copies>1</Copies></Payment>"
    "<ReceiptReference><ReceiptType>sale</ReceiptType><DeviceSerialNumber>99MEX012345</DeviceSerialNumber>"
    "<EJClosingNumber>12</EJClosingNumber><ReceiptNumber>34</ReceiptNumber>"
    "<ReceiptDateTime>2024-01-30T10:15:00</ReceiptDateTime></ReceiptReference>"
    "<EJReport><ReportType>zreport</ReportType><ReportDestination>memory</ReportDestination>"
    "<StartDate>2024-01-30T00:00:00</StartDate><EndDate>2024-01-30T23:59:59</EndDate></EJReport>"
    "<VATTable><VAT><Code>0500</Code><Description>IVA 5%</Description><Rate>5</Rate></VAT></VATTable>";
// Closes the Request element opened in kRequestHead; each operation's receipt text is appended to
// that head.
constexpr std::string_view kSale =
    "<Receipt><Type>sale</Type><DateTime>2024-01-30T10:15:00</DateTime><CurrencyCode>EUR</CurrencyCode>"
    "<Lines><ProductSale><Description>PANE</Description><Quantity>2</Quantity><Department>1</Department>"
    "<TaxCode>2200</TaxCode><Price>1.50</Price><Amount>3.00</Amount></ProductSale></Lines>"
    "<Taxes/><Payments><Payment><Type>cash</Type><Description>CONTANTI</Description><Amount>3.00</Amount></Payment>"
    "</Payments></Receipt></Request>";
// Quotes the sale's receipt number, closing number and time, and refunds one of its two items.
constexpr std::string_view kRefund =
    "<Receipt><Type>refund</Type><DateTime>2024-01-30T11:00:00</DateTime>"
    "<References><OriginalReceipt><ReceiptDateTime>2024-01-30T10:15:00</ReceiptDateTime>"
    "<ReceiptNumber>34</ReceiptNumber><EJClosingNumber>12</EJClosingNumber>"
    "<DeviceSerialNumber>99MEX012345</DeviceSerialNumber></OriginalReceipt></References>"
    "<Lines><ProductSale><Description>PANE</Description><Quantity>1</Quantity><Department>1</Department>"
    "<TaxCode>2200</TaxCode><Price>1.50</Price><Amount>1.50</Amount></ProductSale></Lines>"
    "<Taxes/><Payments><Payment><Type>cash</Type><Description>CONTANTI</Description><Amount>1.50</Amount></Payment>"
    "</Payments></Receipt></Request>";

// Only these sections are read from the request, so operations that need other documents find
// none.
constexpr znReceiptHandlerDocumentTypes kDocuments{dt_Receipt, dt_Pay, dt_ReceiptReference, dt_EJReport,
                                                   dt_VatTable};

using Device = kFiscalPrinter_EPSFPXML;

// One export's operation and the result fragment the host would get.
template <class TResult>
void Export(Device& aDevice, kReceiptPrinterHandler& aHandler,
            void (kFiscalPrinterDevice::*aOperation)(kReceiptPrinterHandler&, TResult&)) {
    // The result is formatted as the host would receive it, so the formatting also meets whatever
    // the device took from the scripted answers.
    TResult result;
    (aDevice.*aOperation)(aHandler, result);
    FormatFragment(result);
}

void JournalOf(Device& aDevice, kReceiptPrinterHandler& aHandler, znEJReportType aType) {
    // Replaces the zreport type given in the request before the journal export reads it.
    aHandler.fEJReport->fReportType = aType;
    Export(aDevice, aHandler, &kFiscalPrinterDevice::Pub_EJReport);
}

struct Operation {
    std::string_view receipt;
    void (*run)(Device&, kReceiptPrinterHandler&);
};

// The first input byte picks an entry modulo its size. Every entry but the refund reads the sale.
constexpr Operation kOperations[] = {
    {kSale, [](Device& d, kReceiptPrinterHandler&) { d.Init(); }},
    {kSale, [](Device& d, kReceiptPrinterHandler& h) { Export(d, h, &kFiscalPrinterDevice::Pub_GetStatus); }},
    {kSale, [](Device& d, kReceiptPrinterHandler& h) { Export(d, h, &kFiscalPrinterDevice::Pub_GetDrawerStatus); }},
    {kSale, [](Device& d, kReceiptPrinterHandler& h) { Export(d, h, &kFiscalPrinterDevice::Pub_GetVatTable); }},
    {kSale, [](Device& d, kReceiptPrinterHandler& h) { Export(d, h, &kFiscalPrinterDevice::Pub_GetDeptTable); }},
    {kSale, [](Device& d, kReceiptPrinterHandler& h) { Export(d, h, &kFiscalPrinterDevice::Pub_SetVatTable); }},
    {kSale, [](Device& d, kReceiptPrinterHandler& h) { JournalOf(d, h, ejrt_ZReport); }},
    {kSale, [](Device& d, kReceiptPrinterHandler& h) { JournalOf(d, h, ejrt_FiscalReceipt); }},
    {kSale, [](Device& d, kReceiptPrinterHandler& h) { Export(d, h, &kFiscalPrinterDevice::Pub_PrintZReport); }},
    {kSale, [](Device& d, kReceiptPrinterHandler& h) { Export(d, h, &kFiscalPrinterDevice::Pub_Pay); }},
    {kSale,
     [](Device& d, kReceiptPrinterHandler& h) { Export(d, h, &kFiscalPrinterDevice::Pub_GetLotteryReceiptStatus); }},
    {kSale, [](Device& d, kReceiptPrinterHandler& h) { Export(d, h, &kFiscalPrinterDevice::Pub_PrintReceipt); }},
    {kRefund, [](Device& d, kReceiptPrinterHandler& h) { Export(d, h, &kFiscalPrinterDevice::Pub_PrintReceipt); }},
    {kSale,
     [](Device& d, kReceiptPrinterHandler& h) {
         // The text is discarded; only the reading of the answers matters.
         std::string text;
         d.GetReceiptContent(*h.fReceiptReference, text);
     }},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    // An input needs the operation byte and the mode byte; shorter inputs are skipped.
    if (aSize < 2) {
        return 0;
    }
    // With 14 entries, a first byte of 15 selects entry 1, the status export.
    const Operation& operation = kOperations[aData[0] % std::size(kOperations)];
    // Only the lowest bit counts: odd selects RT and even MF. The mode changes how many VAT slots
    // are read and whether nature codes are added.
    const bool rtMode = (aData[1] & 1) != 0;
    // Made before any device exists, so ZNRP_HOME already points at the scratch folder when the
    // device starts.
    fuzz::ScratchFolder();
    // Queued before the device is built; each HTTP request the operation makes takes the next
    // answer.
    fuzz::SetScriptedAnswers(std::string_view(reinterpret_cast<const char*>(aData + 2), aSize - 2));
    {
        // Handler and device live in this block, so both are gone before TidyScratchFolder runs,
        // as it requires.
        kReceiptPrinterHandler handler;
        handler.Deserialize(std::string(kRequestHead) + std::string(operation.receipt), kDocuments);
        Device device(handler);
        // Mode and serial are set directly after construction rather than asked from the printer.
        device.fFiscalMode = rtMode ? "RT" : "MF";
        device.fSerialNumber = kSerialNumber;
        fuzz::ExpectOnlyErrors([&] { operation.run(device, handler); });
    }
    fuzz::TidyScratchFolder();
    return 0;
}
