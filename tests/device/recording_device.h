/*
 * Test double for kFiscalPrinterDevice that overrides every printer primitive, so tests can drive
 * the device's real operations and then read back which primitives were called, and in what order.
 * Every override passes a call string to Step, which records it and decides success from the
 * string's first word. Several primitives also write fixed answers into their output parameters
 * before calling Step, so those answers reach the caller even when the call is made to fail. Tests
 * set fFailing and fReady before an operation and then inspect fCalls and the error held by
 * fIOHandler.
 */
#pragma once

#include <set>
#include <string>
#include <vector>

#include "device/fiscal_printer_device.h"
#include "device/receipt_printer_handler.h"
#include "documents/receipt.h"
#include "documents/request_documents.h"

namespace zn::testing {

// A device whose primitives only record that they were asked for (with the
// values that tell the request documents apart) and succeed, except those
// named in fFailing, which record a channel error and fail.
class kRecordingDevice : public kFiscalPrinterDevice {
public:
    // The handler is passed by reference to the base, which receives the same object the tests
    // deserialize into.
    explicit kRecordingDevice(kReceiptPrinterHandler& aHandler) : kFiscalPrinterDevice(aHandler) {}

    // One entry per primitive call, in call order. Each entry is the call name, optionally
    // followed by a space and the values that tell requests apart.
    std::vector<std::string> fCalls;
    // Matched against the first word of a call only, so "PrintXReport" fails a call whatever store
    // code follows it.
    std::set<std::string> fFailing;
    // What IsReady returns. The result of IsReady's Step is discarded, so listing "IsReady" in
    // fFailing sets the error text but still returns this value.
    bool fReady = true;
    // Answers of the reading primitives.
    TDateTime fClock = 45000.5;
    // Text that every EJ report primitive hands back.
    std::string fText = "journal text";

    // The layout is recorded so different non-fiscal receipts can be told apart in fCalls.
    bool BeginNonFiscal(kNFReceipt& aReceipt) override { return Step("BeginNonFiscal " + aReceipt.fLayout); }
    bool PrintNormal(kReceipt* aReceipt, kReceiptMessageTextLine& aLine) override {
        // A call made without a receipt is marked "(no receipt) ", which separates normal lines
        // printed outside any receipt.
        return Step(std::string("PrintNormal ") + (aReceipt != nullptr ? "" : "(no receipt) ") + aLine.Value());
    }
    bool PrintBarcode(kReceipt&, kReceiptMessageBarcodeLine& aLine) override {
        return Step("PrintBarcode " + aLine.Value());
    }
    bool PrintImage(kReceipt&, kReceiptMessageImageLine& aLine) override { return Step("PrintImage " + aLine.Value()); }
    bool EndNonFiscal(kNFReceipt&) override { return Step("EndNonFiscal"); }
    bool BeginFiscalReceipt(kReceipt&) override { return Step("BeginFiscalReceipt"); }
    bool EndFiscalReceipt(kReceipt&) override { return Step("EndFiscalReceipt"); }
    bool PrintRecItem(kReceipt&, kReceiptLineProductSale& aLine) override {
        // Records code, description, quantity, unit, price, amount, department and tax code,
        // separated by spaces, with " free" appended for free-of-charge lines.
        return Step("PrintRecItem " + aLine.fCode + " " + aLine.Description() + " " + aLine.fQuantity.ToGeneral() +
                    " " + aLine.fUOM + " " + aLine.fPrice.ToGeneral() + " " + aLine.fAmount.ToGeneral() + " " +
                    aLine.fDepartment + " " + aLine.fTaxCode + (aLine.fFreeOfCharge ? " free" : ""));
    }
    // The refund, voucher, gift card and subtotal line primitives record only their name.
    bool PrintRecRefund(kReceipt&, kReceiptLineProductReturn&) override { return Step("PrintRecRefund"); }
    bool PrintRecVoucherSale(kReceipt&, kReceiptLineVoucherSale&) override { return Step("PrintRecVoucherSale"); }
    bool PrintRecVoucherRedeem(kReceipt&, kReceiptLineVoucherRedeem&) override {
        return Step("PrintRecVoucherRedeem");
    }
    bool PrintRecGiftCardSale(kReceipt&, kReceiptLineGiftCardSale&) override { return Step("PrintRecGiftCardSale"); }
    bool PrintRecGiftCardRedeem(kReceipt&, kReceiptLineGiftCardRedeem&) override {
        return Step("PrintRecGiftCardRedeem");
    }
    bool PrintRecCollectAmount(kReceipt&, kReceiptLineCollectAmount&) override {
        return Step("PrintRecCollectAmount");
    }
    bool PrintRecText(kReceipt&, kReceiptLineText& aLine) override {
        return Step("PrintRecText [" + aLine.Description() + "]");
    }
    bool PrintRecSubtotal(kReceipt&, kReceiptLineSubtotal&) override { return Step("PrintRecSubtotal"); }
    bool PrintRecDiscountAmount(kReceipt&, kReceiptLineDiscountAmount&) override {
        return Step("PrintRecDiscountAmount");
    }
    bool PrintRecDiscountPercentage(kReceipt&, kReceiptLineDiscountPercentage&) override {
        return Step("PrintRecDiscountPercentage");
    }
    bool PrintRecSubtotalDiscountAmount(kReceipt&, kReceiptLineDiscountAmountOnSubTotal&) override {
        return Step("PrintRecSubtotalDiscountAmount");
    }
    bool PrintRecSubtotalDiscountPercentage(kReceipt&, kReceiptLineDiscountPercentageOnSubTotal&) override {
        return Step("PrintRecSubtotalDiscountPercentage");
    }
    bool PrintRecMarkupAmount(kReceipt&, kReceiptLineMarkupAmount&) override { return Step("PrintRecMarkupAmount"); }
    bool PrintRecMarkupPercentage(kReceipt&, kReceiptLineMarkupPercentage&) override {
        return Step("PrintRecMarkupPercentage");
    }
    bool PrintRecSubtotalMarkupAmount(kReceipt&, kReceiptLineMarkupAmountOnSubTotal&) override {
        return Step("PrintRecSubtotalMarkupAmount");
    }
    bool PrintRecSubtotalMarkupPercentage(kReceipt&, kReceiptLineMarkupPercentageOnSubTotal&) override {
        return Step("PrintRecSubtotalMarkupPercentage");
    }
    bool PrintRecTotal(kReceipt&, kReceiptPaymentLine&) override { return Step("PrintRecTotal"); }
    bool PrintRecMessageText(kReceipt&, kReceiptMessageTextLine&) override { return Step("PrintRecMessageText"); }
    bool PrintRecMessageBarcode(kReceipt&, kReceiptMessageBarcodeLine&) override {
        return Step("PrintRecMessageBarcode");
    }
    bool ResetPrinter() override { return Step("ResetPrinter"); }
    bool PrintXReport(kXReport& aReport) override { return Step("PrintXReport " + aReport.fStoreCode); }
    bool PrintZReport(kZReport* aReport) override {
        // A null report is recorded as "(none)" instead of a store code.
        return Step("PrintZReport " + (aReport != nullptr ? aReport->fStoreCode : std::string("(none)")));
    }
    bool GetLastDocumentInfo(TDateTime&, std::string&, std::string&, std::string&, std::string&) override {
        return Step("GetLastDocumentInfo");
    }
    bool GetRemainingFiscalMemory(int32_t&) override { return Step("GetRemainingFiscalMemory"); }
    // Only day-opened, date-time, training mode, firmware, serial number and fiscal mode are
    // written. The other five flags are left as the caller passed them.
    bool GetStatus(bool& aDayOpened, TDateTime& aDateTime, bool&, bool&, bool&, bool&, bool&, bool& aTrainingMode,
                   std::string& aFirmwareVersion, std::string& aSerialNumber, std::string& aFiscalMode) override {
        aDayOpened = true;
        aDateTime = fClock;
        aTrainingMode = true;
        aFirmwareVersion = "7.01";
        aSerialNumber = "99MEY000123";
        aFiscalMode = "RT";
        return Step("GetStatus");
    }
    bool GetDrawerStatus(int32_t aNumber, bool& aIsOpen) override {
        aIsOpen = true;
        return Step("GetDrawerStatus " + std::to_string(aNumber));
    }
    bool GetDateTime(TDateTime& aDateTime) override {
        aDateTime = fClock;
        return Step("GetDateTime");
    }
    // The date is recorded in ISO form so tests can compare it as text.
    bool SetDateTime(TDateTime aDateTime) override { return Step("SetDateTime " + FormatISODateTime(aDateTime)); }
    bool SetTrainingMode(bool aActive) override {
        return Step(std::string("SetTrainingMode ") + (aActive ? "on" : "off"));
    }
    bool GetVatTable() override { return Step("GetVatTable"); }
    // Tables are recorded by their entry count, never by content.
    bool SetVatTable(kVatTable& aTable) override { return Step("SetVatTable " + std::to_string(aTable.Count())); }
    bool GetEATable() override { return Step("GetEATable"); }
    bool SetEATable(kEconomicActivityTable& aTable) override {
        return Step("SetEATable " + std::to_string(aTable.Count()));
    }
    bool GetDeptTable() override { return Step("GetDeptTable"); }
    bool SetDeptTable(kDeptTable& aTable) override { return Step("SetDeptTable " + std::to_string(aTable.Count())); }
    bool ReservedOperation() override { return Step("ReservedOperation"); }
    bool ClearDisplay() override { return Step("ClearDisplay"); }
    bool WriteDisplay(kReceiptMessageLines& aLines) override { return Step("WriteDisplay " + FormatDisplayLines(aLines)); }
    bool OpenDrawer(int32_t aNumber) override { return Step("OpenDrawer " + std::to_string(aNumber)); }
    // The raw response and the two receipt lines are written before Step, so they are present even
    // when "AuthorizePayment" is made to fail.
    bool AuthorizePayment(kPaymentReceipt& aPayment) override {
        aPayment.fRawResponse = "raw";
        aPayment.fReceiptLines.push_back("CARTA");
        aPayment.fReceiptLines.push_back("OK");
        return Step("AuthorizePayment " + aPayment.fAmount.ToGeneral());
    }
    bool ReprintReceipt(kReceiptReference& aReference) override {
        return Step("ReprintReceipt " + aReference.fReceiptNumber);
    }
    // fText is written before Step, so a failing EJ report still hands back text.
    bool EJReportZReports(znEJReportDestination, std::string& aText, TDateTime, TDateTime) override {
        aText = fText;
        return Step("EJReportZReports");
    }
    bool EJReportFiscalReceipts(znEJReportDestination, int32_t aStartNumber, TDateTime, TDateTime, int32_t aEndNumber,
                                std::string& aText) override {
        aText = fText;
        // Only the fiscal receipt report records its number range, in the form start-end.
        return Step("EJReportFiscalReceipts " + std::to_string(aStartNumber) + "-" + std::to_string(aEndNumber));
    }
    bool EJReportNonFiscalReceipts(znEJReportDestination, int32_t, TDateTime, TDateTime, int32_t,
                                   std::string& aText) override {
        aText = fText;
        return Step("EJReportNonFiscalReceipts");
    }
    bool EJReportCreditNotes(znEJReportDestination, int32_t, TDateTime, TDateTime, int32_t, std::string& aText) override {
        aText = fText;
        return Step("EJReportCreditNotes");
    }
    bool EJReportInvoices(znEJReportDestination, int32_t, TDateTime, TDateTime, int32_t, std::string& aText) override {
        aText = fText;
        return Step("EJReportInvoices");
    }
    bool GetEJFiles(znEJFilesRequestType, const std::string& aOutputDir, TDateTime, TDateTime,
                    int32_t& aCount) override {
        // Always reports four files, whether or not the call is made to fail.
        aCount = 4;
        return Step("GetEJFiles " + aOutputDir);
    }
    bool IsReady() override {
        // Recorded for the call order only. Readiness comes from fReady alone.
        Step("IsReady");
        return fReady;
    }
    bool IsDayOpen() override { return Step("IsDayOpen"); }
    bool GetLotteryReceiptStatus(kReceiptReference& aReference) override {
        // Fills the inherited fLotteryReceiptStatus. The reference id is derived from the receipt
        // number, so "0001-0002" gives "ref-0001-0002".
        fLotteryReceiptStatus.CorrectlySent = true;
        fLotteryReceiptStatus.StatusCode = "2";
        fLotteryReceiptStatus.StatusDescription = "inviato";
        fLotteryReceiptStatus.ReferenceId = "ref-" + aReference.fReceiptNumber;
        return Step("GetLotteryReceiptStatus " + aReference.fReceiptNumber);
    }
    bool GetReceiptContent(kReceiptReference&, std::string&) override { return Step("GetReceiptContent"); }
    bool Init() override { return Step("Init"); }

    // Protected services, open to the tests.
    using kFiscalPrinterDevice::ReadinessTest;

private:
    // The name is the text before the first space, or the whole string when there is none, so
    // "PrintXReport S1" gives "PrintXReport". The call is recorded even when it fails. A failure
    // sets custom error 7 with the text "<name> failed", which is the ErrorText the report tests
    // expect.
    bool Step(const std::string& aCall) {
        fCalls.push_back(aCall);
        const std::string name = aCall.substr(0, aCall.find(' '));
        if (fFailing.count(name) != 0) {
            fIOHandler->SetCustomError(7, name + " failed");
            return false;
        }
        return true;
    }
};

}  // namespace zn::testing
