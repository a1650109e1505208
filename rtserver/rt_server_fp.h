#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <pugixml.hpp>

#include "rtserver/rt_server_info.h"
#include "znrp/znrp_plugins.h"

namespace zn {

class kReceipt;
class kReceiptLine;
class kReceiptLineProductSale;
class kReceiptPaymentLine;
class tZN_DynamicLibrary;

// Client of the RT server signing library: opens the till, turns a receipt
// into the library's receipt document, has it signed, and asks for the X
// report and the till closing.
class kRTServer_FP {
public:
    // Loads aDLLName ("ZNRS_EPSRT90_20.dll" when empty) and binds its entry
    // points; raises when the library or a required entry point is missing.
    explicit kRTServer_FP(const std::string& aDLLName);
    ~kRTServer_FP();
    kRTServer_FP(const kRTServer_FP&) = delete;
    kRTServer_FP& operator=(const kRTServer_FP&) = delete;

    // True, and the till counts as open, when the library opened it.
    bool OpenTill(const std::string& aBaseAddress, int32_t aPort, const std::string& aUserName,
                  const std::string& aPassword, const std::string& aTillId);
    // Builds the receipt document; a reference number that is not a number raises.
    void BuildXMLReceipt(kReceipt& aReceipt);
    // Has the last built receipt signed; on success its answer is in
    // ReceiptInfo (a malformed answer raises).
    bool SignReceipt();
    // The till closing (Z) and the X report; on success the till counts as
    // closed and the answer is in TillReportInfo.
    bool CloseTill();
    bool XReport();

    // The receipt document without XML declaration.
    std::string XmlReceipt() const;
    const kRTServerReceiptInfo& ReceiptInfo() const { return fReceiptInfo; }
    const kRTServerTillReportInfo& TillReportInfo() const { return fTillReportInfo; }
    bool TillOpened() const { return fTillOpened; }

private:
    pugi::xml_node AddCommand(const char* aName);
    void AddBeginFiscalReceipt(const kReceipt& aReceipt);
    void AddLine(kReceipt& aReceipt, kReceiptLine& aLine);
    // aType nullptr: no "type" attribute.
    void AddItem(const char* aElement, const std::string& aDescription, const std::string& aQuantity,
                 Currency aPrice, const std::string& aTaxCode, const char* aType);
    void AddFreeOfCharge(Currency aAmount, const std::string& aTaxCode);
    void AddProduct(const char* aElement, const kReceiptLineProductSale& aProduct, Currency aQuantity,
                    Currency aPrice, const char* aType);
    void AddAdjustment(const char* aElement, const char* aType, const std::string& aDescription, Currency aAmount,
                       const std::string* aTaxCode);
    void AddItemAdjustment(const char* aType, Currency aAmount, const std::string& aTaxCode);
    void AddMessage(const std::string& aText);
    struct LineCommands;
    void AddTotal(const kReceipt& aReceipt, const kReceiptPaymentLine& aPayment);
    // A till report entry point: the answer into fTillReportInfo on success.
    bool TillReport(int16_t aResult, BSTR aAnswer);

    std::unique_ptr<tZN_DynamicLibrary> fDLLHandle;
    tRTServer_OPENTILL fOpenTill = nullptr;
    tRTServer_SIGNRECEIPT fSignReceipt = nullptr;
    tRTServer_CLOSETILL fCloseTill = nullptr;
    tRTServer_XREPORT fXReport = nullptr;
    int32_t fTrailerLineNumber = 0;
    std::unique_ptr<pugi::xml_document> fXmlReceipt;
    pugi::xml_node fCommandNode;
    std::string fLastTaxCode;
    kRTServerReceiptInfo fReceiptInfo;
    kRTServerTillReportInfo fTillReportInfo;
    bool fTillOpened = false;
};

// The signing library's vatID of a tax code.
std::string RTServerVatId(const std::string& aTaxCode);

}  // namespace zn
