// Every request document reader behind the device handler: the first byte
// picks the document read beside the driver section, the rest is the
// request text.

#include <cstddef>
#include <cstdint>
#include <string>

#include "types/unicode.h"
#include "device/receipt_printer_handler.h"
#include "documents/receipt.h"
#include "fuzz_support.h"

namespace {

using namespace zn;

constexpr znReceiptHandlerDocumentType kDocuments[] = {
    dt_Receipt, dt_NFReceipt,         dt_Display,       dt_Drawer,  dt_EJReport, dt_VatTable,
    dt_DeptTable, dt_Pay, dt_ReceiptReference, dt_EJFilesRequest, dt_XReport, dt_ZReport};
constexpr size_t kChoices = std::size(kDocuments) + 1;  // the last: the driver section alone

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    if (aSize == 0) {
        return 0;
    }
    const size_t choice = aData[0] % kChoices;
    const znReceiptHandlerDocumentTypes types =
        choice < std::size(kDocuments) ? znReceiptHandlerDocumentTypes{kDocuments[choice]}
                                       : znReceiptHandlerDocumentTypes{};
    // A request arrives as UTF-16 from the host and is converted before any
    // reader sees it.
    const std::string xml = Utf16ToUtf8(Utf8ToUtf16(std::string(reinterpret_cast<const char*>(aData + 1), aSize - 1)));
    kReceiptPrinterHandler handler;
    fuzz::ExpectOnlyErrors([&] {
        handler.Deserialize(xml, types);
        handler.fReceipt->GetCalculatedAmount();
    });
    return 0;
}
