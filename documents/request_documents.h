#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "types/currency.h"
#include "types/datetime.h"
#include "documents/owned_list.h"
#include "documents/receipt_enums.h"
#include "documents/receipt_messages.h"

namespace zn {

// The request documents beside the fiscal receipt. Each Deserialize takes the
// parsed document (or its root element), finds its element among the root's
// children and fills a fresh object once; every problem is raised as
// zn::Error, and what was read before it stays.

class kNFReceipt {
public:
    kNFReceipt() = default;
    kNFReceipt(const kNFReceipt&) = delete;
    kNFReceipt& operator=(const kNFReceipt&) = delete;

    void Deserialize(const pugi::xml_node& aXmlDocument);

    bool fSupportSpecialChars = false;
    std::string fLayout;
    bool fDefaultLayout = false;
    std::string fReceiptNumber;
    TDateTime fReceiptDateTime = 0;
    std::string fCountryCode;
    std::string fCompanyCode;
    std::string fCompanyTaxCode;
    std::string fStoreCode;
    std::string fTillCode;
    std::string fOperatorCode;
    kReceiptMessageLines fHeaderLines;
    kReceiptMessageLines fLines;
    kReceiptMessageLines fFooterLines;
};

class kCustomerDisplay {
public:
    void Deserialize(const pugi::xml_node& aXmlDocument);

    bool fClear = false;
    kReceiptMessageLines fLines;
};

class kDrawer {
public:
    void Deserialize(const pugi::xml_node& aXmlDocument);

    int32_t fNumber = 0;
};

class kEJReport {
public:
    void Deserialize(const pugi::xml_node& aXmlDocument);

    znEJReportType fReportType = ejrt_ZReport;
    znEJReportDestination fDestination = rd_Printer;
    TDateTime fStartDate = 0;
    TDateTime fEndDate = 0;
    int32_t fStartNumber = 0;
    int32_t fEndNumber = 0;
};

class kVat {
public:
    int32_t fIndex = 0;
    std::string fCode;
    std::string fDescription;
    Currency fRate;
};

class kVatTable : public kOwnedList<kVat> {
public:
    void Deserialize(const pugi::xml_node& aXmlDocument);

    // The first entry with that code (case-sensitive) or index, or nullptr.
    kVat* Get(const std::string& aCode) const;
    kVat* GetByIndex(int32_t aIndex) const;
    // 1 + the highest index among the rates that are not zero; 1 when none.
    int32_t GetFirstAvailableIndex() const;
};

class kDepartment {
public:
    int32_t fIndex = 0;
    std::string fCode;
    std::string fDescription;
    std::string fVATCode;
    znDepartmentSalesType fSalesType = st_Product;
    std::string fEACode;
};

class kDeptTable : public kOwnedList<kDepartment> {
public:
    void Deserialize(const pugi::xml_node& aXmlDocument);

    kDepartment* Get(const std::string& aCode) const;
    kDepartment* GetByIndex(int32_t aIndex) const;
};

class kEconomicActivity {
public:
    int32_t fIndex = 0;
    std::string fCode;
    std::string fDescription;
    bool fVentilazione = false;
};

// Read from the departments: one activity per distinct EACode, numbered from 1.
class kEconomicActivityTable : public kOwnedList<kEconomicActivity> {
public:
    void Deserialize(const pugi::xml_node& aXmlDocument);

    kEconomicActivity* Get(const std::string& aCode) const;
    kEconomicActivity* GetByIndex(int32_t aIndex) const;
};

class kPaymentReceipt {
public:
    void Deserialize(const pugi::xml_node& aXmlDocument);

    std::string fStoreCode;
    std::string fTillCode;
    std::string fReference;
    Currency fAmount;
    std::string fCurrency;
    ZnPrintLocation fPrintLocation = pl_ECR;
    int32_t fCopies = 0;
    std::vector<std::string> fReceiptLines;  // filled by the device after the payment
    std::string fRawResponse;                // filled by the device after the payment
    bool fAuthorized = false;                // the terminal accepted it, whatever its copies did
    std::string fReceiptId;
};

class kReceiptReference {
public:
    void Deserialize(const pugi::xml_node& aXmlDocument);

    znReceiptType fReceiptType = rt_Sale;
    std::string fEJNumber;
    std::string fEJClosingNumber;
    TDateTime fReceiptDateTime = 0;
    std::string fReceiptNumber;
    std::string fDeviceSerialNumber;
};

class kEJFilesRequest {
public:
    void Deserialize(const pugi::xml_node& aXmlDocument);

    znEJFilesRequestType fReqType = ej_xml;
    TDateTime fStartDate = 0;
    TDateTime fEndDate = 0;
    std::string fOutputDir;
};

// Optional element: when it is missing nothing is read.
class kXReport {
public:
    void Deserialize(const pugi::xml_node& aXmlDocument);

    std::string fStoreCode;
    std::string fTillCode;
};

class kZReport {
public:
    void Deserialize(const pugi::xml_node& aXmlDocument);

    std::string fStoreCode;
    std::string fTillCode;
};

}  // namespace zn
