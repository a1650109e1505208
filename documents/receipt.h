#pragma once

#include <string>
#include <vector>

#include <pugixml.hpp>

#include "types/currency.h"
#include "types/datetime.h"
#include "documents/receipt_enums.h"
#include "documents/receipt_lines.h"
#include "documents/receipt_messages.h"

namespace zn {

// The receipt a refund, void or invoice refers to.
struct znOriginalReceipt {
    TDateTime ReceiptDateTime = 0;
    std::string ReceiptNumber;
    std::string DeviceSerialNumber;
    std::string ServerSerialNumber;
    std::string EJNumber;
    std::string EJClosingNumber;
    bool ExcludeFPCheck = false;
    znReceiptReferenceType ReferenceType = rrt_OriginalReceipt;
    std::string ExternalReference;
    std::string InvoiceNumber;
    TDateTime InvoiceDateTime = 0;
};

// A fiscal receipt request. Lines keep a plain reference to the receipt, so
// it is neither copied nor moved.
class kReceipt {
public:
    kReceipt() = default;
    kReceipt(const kReceipt&) = delete;
    kReceipt& operator=(const kReceipt&) = delete;

    // Reads the Receipt element under the request's root element. aXmlDocument
    // is the parsed document or its root element. Appends to the lists, so it
    // is called once per object; every problem is raised as zn::Error.
    void Deserialize(const pugi::xml_node& aXmlDocument);

    // The sum of GetAmount over all lines.
    Currency GetCalculatedAmount() const;

    bool fSupportSpecialChars = false;
    std::string fLayout;
    bool fDefaultLayout = false;
    TDate fBusinessDate = 0;
    std::string fReceiptNumber;
    TDateTime fReceiptDateTime = 0;
    std::string fReceiptZReportNumber;
    std::string fDeviceSerialNumber;
    znReceiptType fReceiptType = rt_Sale;
    std::string fReceiptTypeDescription;
    std::string fReceiptSubType;
    std::string fInvoiceNumber;
    TDateTime fInvoiceDateTime = 0;
    std::string fExternalReference;
    znOriginalReceipt fOriginalReceipt;
    std::string fCountryCode;
    std::string fFiscalAreaCode;
    std::string fCompanyCode;
    std::string fCompanyTaxCode;
    std::string fStoreCode;
    std::string fStoreAddress;
    std::string fStoreZipCode;
    std::string fStoreCity;
    std::string fTillCode;
    std::string fOperatorCode;
    std::string fReceiptBarcode;
    std::string fCurrencyCode;
    Currency fTotalAmount;
    Currency fTipAmount;
    std::string fCustomerCode;
    std::string fCustomerCard;
    std::string fCustomerBusinessName;
    std::string fCustomerName;
    std::string fCustomerSurname;
    std::string fCustomerAddress;
    std::string fCustomerZipCode;
    std::string fCustomerCity;
    std::string fCustomerProvince;
    std::string fCustomerCountry;
    TDate fCustomerDateOfBirth = 0;
    std::string fCustomerTaxCode;
    std::string fCustomerIdNumber;
    std::string fLotteryIdCode;
    kReceiptMessageLines fLeaderLines;
    kReceiptLines fLines;
    kReceiptPaymentLines fPayments;
    kReceiptTaxLines fTaxes;
    kReceiptMessageLines fTrailerMessages;
    bool fToBeInvoiced = false;
    std::vector<std::string> fHeaders;
};

// The root element of a parsed request (aNode itself when it is an element).
pugi::xml_node RequestRootElement(const pugi::xml_node& aNode);

}  // namespace zn
