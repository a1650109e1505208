#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "device/device_handler.h"

namespace zn {

class kReceipt;
class kNFReceipt;
class kCustomerDisplay;
class kDrawer;
class kEJReport;
class kVatTable;
class kDeptTable;
class kEconomicActivityTable;
class kPaymentReceipt;
class kReceiptReference;
class kEJFilesRequest;
class kXReport;
class kZReport;

enum znReceiptHandlerDocumentType : uint8_t {
    dt_Receipt,
    dt_NFReceipt,
    dt_Display,
    dt_Drawer,
    dt_EJReport,
    dt_VatTable,
    dt_DeptTable,
    dt_Pay,
    dt_ReceiptReference,
    dt_EJFilesRequest,
    dt_XReport,
    dt_ZReport
};

// Set of document types, bit n for value n.
class znReceiptHandlerDocumentTypes {
public:
    constexpr znReceiptHandlerDocumentTypes() = default;
    constexpr znReceiptHandlerDocumentTypes(std::initializer_list<znReceiptHandlerDocumentType> aTypes) {
        for (const auto type : aTypes) {
            fBits = static_cast<uint16_t>(fBits | (1u << type));
        }
    }
    constexpr bool Contains(znReceiptHandlerDocumentType aType) const { return (fBits >> aType) & 1u; }
    constexpr uint16_t Bits() const { return fBits; }

private:
    uint16_t fBits = 0;
};

// The driver section and the request documents of one export call. Every
// document exists, empty, from construction on; Deserialize fills those the
// call names.
class kReceiptPrinterHandler : public kDeviceHandler {
public:
    kReceiptPrinterHandler();
    ~kReceiptPrinterHandler() override;

    // Reads the driver section (connect timeout back at 1000 first) and then
    // the documents of aTypes. Parser and reader errors propagate.
    void Deserialize(const std::string& aXml, znReceiptHandlerDocumentTypes aTypes);
    // A fresh, empty receipt in place of the current one.
    void ClearReceipt();

    std::unique_ptr<kReceipt> fReceipt;
    std::unique_ptr<kNFReceipt> fNFReceipt;
    std::unique_ptr<kCustomerDisplay> fCustomerDisplay;
    std::unique_ptr<kDrawer> fDrawer;
    std::unique_ptr<kEJReport> fEJReport;
    std::unique_ptr<kVatTable> fVATTable;
    std::unique_ptr<kDeptTable> fDeptTable;
    std::unique_ptr<kEconomicActivityTable> fEATable;
    std::unique_ptr<kPaymentReceipt> fPaymentReceipt;
    std::unique_ptr<kReceiptReference> fReceiptReference;
    std::unique_ptr<kEJFilesRequest> fEJFilesRequest;
    std::unique_ptr<kXReport> fXReport;
    std::unique_ptr<kZReport> fZReport;
};

}  // namespace zn
