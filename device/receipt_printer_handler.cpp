/*
 * Keeps one document object per request kind and fills the ones a call selects from a single XML
 * request. Deserialize lets the base handler parse the text, then passes the same root node to
 * each selected document in a fixed order. Documents that are not selected keep what they held
 * before, since nothing resets them. ClearReceipt drops only the receipt and puts a new one in its
 * place.
 */
#include "device/receipt_printer_handler.h"

#include "documents/receipt.h"
#include "documents/request_documents.h"

namespace zn {

kReceiptPrinterHandler::kReceiptPrinterHandler()
    : fReceipt(std::make_unique<kReceipt>()),
      fNFReceipt(std::make_unique<kNFReceipt>()),
      fCustomerDisplay(std::make_unique<kCustomerDisplay>()),
      fDrawer(std::make_unique<kDrawer>()),
      fEJReport(std::make_unique<kEJReport>()),
      fVATTable(std::make_unique<kVatTable>()),
      fDeptTable(std::make_unique<kDeptTable>()),
      fEATable(std::make_unique<kEconomicActivityTable>()),
      fPaymentReceipt(std::make_unique<kPaymentReceipt>()),
      fReceiptReference(std::make_unique<kReceiptReference>()),
      fEJFilesRequest(std::make_unique<kEJFilesRequest>()),
      fXReport(std::make_unique<kXReport>()),
      fZReport(std::make_unique<kZReport>()) {}

// The destructor is defaulted here, where the document classes are complete types, because
// destroying the unique_ptr members needs their full definitions and the header only
// forward-declares them.
kReceiptPrinterHandler::~kReceiptPrinterHandler() = default;

void kReceiptPrinterHandler::Deserialize(const std::string& aXml, znReceiptHandlerDocumentTypes aTypes) {
    // A request without ConnectTimeout uses 1000, also on a second reading.
    fConnection.SetConnectTimeOut(1000);
    const auto document = kDeviceHandler::Deserialize(aXml);
    const pugi::xml_node root = *document;
    if (aTypes.Contains(dt_Receipt)) {
        fReceipt->Deserialize(root);
    }
    if (aTypes.Contains(dt_NFReceipt)) {
        fNFReceipt->Deserialize(root);
    }
    if (aTypes.Contains(dt_Display)) {
        fCustomerDisplay->Deserialize(root);
    }
    if (aTypes.Contains(dt_Drawer)) {
        fDrawer->Deserialize(root);
    }
    if (aTypes.Contains(dt_EJReport)) {
        fEJReport->Deserialize(root);
    }
    if (aTypes.Contains(dt_VatTable)) {
        fVATTable->Deserialize(root);
    }
    if (aTypes.Contains(dt_XReport)) {
        fXReport->Deserialize(root);
    }
    if (aTypes.Contains(dt_ZReport)) {
        fZReport->Deserialize(root);
    }
    // One flag fills two documents, and the economic activity table is read before the department
    // table.
    if (aTypes.Contains(dt_DeptTable)) {
        fEATable->Deserialize(root);
        fDeptTable->Deserialize(root);
    }
    if (aTypes.Contains(dt_Pay)) {
        fPaymentReceipt->Deserialize(root);
    }
    if (aTypes.Contains(dt_ReceiptReference)) {
        fReceiptReference->Deserialize(root);
    }
    if (aTypes.Contains(dt_EJFilesRequest)) {
        fEJFilesRequest->Deserialize(root);
    }
}

void kReceiptPrinterHandler::ClearReceipt() {
    // This assignment destroys the previous receipt, so references to it taken earlier must not be
    // used afterwards.
    fReceipt = std::make_unique<kReceipt>();
}

}  // namespace zn
