#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "types/datetime.h"
#include "types/currency.h"
#include "device/fiscal_printer_device.h"
#include "documents/receipt_enums.h"
#include "fpmate/fpmate_request.h"

namespace zn {

class kIOHandler_HTTP;
class kFPRTData;
struct znOriginalReceipt;

// The fpmate printer: every primitive is an XML request in a SOAP envelope,
// posted over HTTP to the printer's web service.
class kFiscalPrinter_EPSFPXML : public kFiscalPrinterDevice {
public:
    // Raises when the request's channel is not HTTP.
    explicit kFiscalPrinter_EPSFPXML(kReceiptPrinterHandler& aHandler);
    ~kFiscalPrinter_EPSFPXML() override;

    bool Init() override;

    // Non-fiscal printing, display, drawer and payment.
    bool BeginNonFiscal(kNFReceipt& aReceipt) override;
    bool PrintNormal(kReceipt* aReceipt, kReceiptMessageTextLine& aLine) override;
    bool PrintBarcode(kReceipt& aReceipt, kReceiptMessageBarcodeLine& aLine) override;
    bool PrintImage(kReceipt& aReceipt, kReceiptMessageImageLine& aLine) override;
    bool EndNonFiscal(kNFReceipt& aReceipt) override;
    bool ReservedOperation() override;
    bool ClearDisplay() override;
    bool WriteDisplay(kReceiptMessageLines& aLines) override;
    bool OpenDrawer(int32_t aNumber) override;
    bool AuthorizePayment(kPaymentReceipt& aPayment) override;

    // Fiscal receipt commands.
    bool BeginFiscalReceipt(kReceipt& aReceipt) override;
    bool EndFiscalReceipt(kReceipt& aReceipt) override;
    bool PrintRecItem(kReceipt& aReceipt, kReceiptLineProductSale& aLine) override;
    bool PrintRecRefund(kReceipt& aReceipt, kReceiptLineProductReturn& aLine) override;
    bool PrintRecVoucherSale(kReceipt& aReceipt, kReceiptLineVoucherSale& aLine) override;
    bool PrintRecVoucherRedeem(kReceipt& aReceipt, kReceiptLineVoucherRedeem& aLine) override;
    bool PrintRecGiftCardSale(kReceipt& aReceipt, kReceiptLineGiftCardSale& aLine) override;
    bool PrintRecGiftCardRedeem(kReceipt& aReceipt, kReceiptLineGiftCardRedeem& aLine) override;
    bool PrintRecCollectAmount(kReceipt& aReceipt, kReceiptLineCollectAmount& aLine) override;
    bool PrintRecText(kReceipt& aReceipt, kReceiptLineText& aLine) override;
    bool PrintRecSubtotal(kReceipt& aReceipt, kReceiptLineSubtotal& aLine) override;
    bool PrintRecDiscountAmount(kReceipt& aReceipt, kReceiptLineDiscountAmount& aLine) override;
    bool PrintRecDiscountPercentage(kReceipt& aReceipt, kReceiptLineDiscountPercentage& aLine) override;
    bool PrintRecSubtotalDiscountAmount(kReceipt& aReceipt, kReceiptLineDiscountAmountOnSubTotal& aLine) override;
    bool PrintRecSubtotalDiscountPercentage(kReceipt& aReceipt,
                                            kReceiptLineDiscountPercentageOnSubTotal& aLine) override;
    bool PrintRecMarkupAmount(kReceipt& aReceipt, kReceiptLineMarkupAmount& aLine) override;
    bool PrintRecMarkupPercentage(kReceipt& aReceipt, kReceiptLineMarkupPercentage& aLine) override;
    bool PrintRecSubtotalMarkupAmount(kReceipt& aReceipt, kReceiptLineMarkupAmountOnSubTotal& aLine) override;
    bool PrintRecSubtotalMarkupPercentage(kReceipt& aReceipt,
                                          kReceiptLineMarkupPercentageOnSubTotal& aLine) override;
    bool PrintRecTotal(kReceipt& aReceipt, kReceiptPaymentLine& aPayment) override;
    bool PrintRecMessageText(kReceipt& aReceipt, kReceiptMessageTextLine& aLine) override;
    bool PrintRecMessageBarcode(kReceipt& aReceipt, kReceiptMessageBarcodeLine& aLine) override;

    // Status, clock and day state.
    bool ResetPrinter() override;
    bool GetLastDocumentInfo(TDateTime& aDateTime, std::string& aNumber, std::string& aEJNumber,
                             std::string& aEJClosingNumber, std::string& aSerialNumber) override;
    bool GetRemainingFiscalMemory(int32_t& aRemaining) override;
    bool GetStatus(bool& aDayOpened, TDateTime& aDateTime, bool& aPaperEnd, bool& aPaperNearEnd, bool& aCoverOpen,
                   bool& aFiscalReceiptOpen, bool& aReceiptOpen, bool& aTrainingMode, std::string& aFirmwareVersion,
                   std::string& aSerialNumber, std::string& aFiscalMode) override;
    bool GetDrawerStatus(int32_t aNumber, bool& aIsOpen) override;
    bool GetDateTime(TDateTime& aDateTime) override;
    bool SetDateTime(TDateTime aDateTime) override;
    bool SetTrainingMode(bool aActive) override;
    bool IsReady() override;
    bool IsDayOpen() override;

    // Tables.
    bool GetVatTable() override;
    bool SetVatTable(kVatTable& aTable) override;
    bool GetEATable() override;
    bool SetEATable(kEconomicActivityTable& aTable) override;
    bool GetDeptTable() override;
    bool SetDeptTable(kDeptTable& aTable) override;

    // Reports and journal.
    bool PrintXReport(kXReport& aReport) override;
    bool PrintZReport(kZReport* aReport) override;
    bool ReprintReceipt(kReceiptReference& aReference) override;
    bool EJReportZReports(znEJReportDestination aDestination, std::string& aText, TDateTime aStartDate,
                          TDateTime aEndDate) override;
    bool EJReportFiscalReceipts(znEJReportDestination aDestination, int32_t aStartNumber, TDateTime aStartDate,
                                TDateTime aEndDate, int32_t aEndNumber, std::string& aText) override;
    bool EJReportNonFiscalReceipts(znEJReportDestination aDestination, int32_t aStartNumber, TDateTime aStartDate,
                                   TDateTime aEndDate, int32_t aEndNumber, std::string& aText) override;
    bool EJReportCreditNotes(znEJReportDestination aDestination, int32_t aStartNumber, TDateTime aStartDate,
                             TDateTime aEndDate, int32_t aEndNumber, std::string& aText) override;
    bool EJReportInvoices(znEJReportDestination aDestination, int32_t aStartNumber, TDateTime aStartDate,
                          TDateTime aEndDate, int32_t aEndNumber, std::string& aText) override;
    bool GetEJFiles(znEJFilesRequestType aReqType, const std::string& aOutputDir, TDateTime aStartDate,
                    TDateTime aEndDate, int32_t& aCount) override;
    bool GetReceiptContent(kReceiptReference& aReference, std::string& aText) override;

    // Lottery.
    bool GetLotteryReceiptStatus(kReceiptReference& aReference) override;

    // Printer status number to text.
    static std::string GetPrinterErrorText(int32_t aStatus);

    // Journal document kinds of the EJ report primitives, in their order.
    enum znJournalKind : int32_t {
        jk_ZReports = 0,
        jk_FiscalReceipts = 1,
        jk_NonFiscalReceipts = 2,
        jk_CreditNotes = 3,
        jk_Invoices = 4
    };
    // A journal read to memory gives up after this many lines without the
    // printer's end mark.
    static constexpr int32_t kJournalLineLimit = 100000;
    int32_t fJournalLineLimit = kJournalLineLimit;

    // The printed text of one or more Z reports into fCounters. Always true;
    // raises zn::Error when a count or sum is beyond what a counter holds.
    bool ParseDailyReport(const std::string& aText);

    const std::string& LocalPassword() const { return fLocalPassword; }

protected:
    // Root kinds of NewRequest.
    enum znRequestRoot : int32_t {
        rr_FiscalReport = 0,
        rr_NonFiscal = 1,
        rr_FiscalReceipt = 2,
        rr_Command = 3,
        rr_FiscalDocument = 4
    };

    // Starts fRequest afresh with its first command, whose attributes follow.
    kFpmateRequest& NewRequest(int32_t aRootKind, const std::string& aCommand);
    // The text posted for fRequest.
    std::string RequestText() const;
    // Posts fRequest; true when the printer accepted it.
    bool SendRequest();
    // The same under a temporary read timeout, restored afterwards.
    bool SendRequest(int32_t aReadTimeout);
    // The last request went out and no whole answer came back: the printer
    // may have run it.
    bool LastAnswerLost();
    // One stand-alone directIO exchange; its answer in fDirectIOResponseData.
    bool DirectIO(const std::string& aCommand, const std::string& aData, const std::string& aComment);
    // Appends a directIO element to the request being built.
    bool AddDirectIO(const std::string& aCommand, const std::string& aData, const std::string& aComment);
    // addInfo of the last answer, or an empty node.
    pugi::xml_node ResponseAddInfo() const;

    // queryPrinterStatus; its addInfo element on success, else an empty node.
    pugi::xml_node QueryPrinterStatus();
    // From queryPrinterStatus: a fiscal receipt or document is open.
    bool ReadFiscalReceiptOpen(bool& aOpen);

    // The copy of a receipt signed by the RT server: the document heading
    // before beginFiscalReceipt, and the signature block added before each
    // payment line.
    void AddDocumentHeading(const kReceipt& aReceipt);
    void AddRTSignature();

    // One- and two-character printer settings (compare-then-write).
    std::string GetS14Value(int32_t aSetting);
    std::string GetS15Value(int32_t aSetting);
    bool SetS14Value(int32_t aSetting, const std::string& aValue);
    bool SetS15Value(int32_t aSetting, const std::string& aValue);

    // The daily closing itself, without reading the journal afterwards.
    bool SendZReport();

    // Journal reads: the login with the printer password, then one line per
    // exchange until the end mark; Z reports in RT mode come from the RT data
    // files instead.
    bool JournalLogin(const std::string& aComment);
    bool ReadJournal(int32_t aKind, znEJReportDestination aDestination, std::string& aText, TDateTime aFirst,
                     TDateTime aLast);
    // An RT data reader on this printer's web server and channel.
    void SetUpRTData(kFPRTData& aReader);
    bool LoadRTCounters(std::vector<std::string>& aLines, TDateTime aFirst, TDateTime aLast);
    bool DownloadRTFiles(const std::string& aOutputPath, int32_t& aCount, TDateTime aFirst, TDateTime aLast);
    // The RT server's clock and closing-date checks of the start-up work.
    void CheckRTServerDay();

    // Receipts and closings whose answer was lost, settled from the printer's
    // own records: the day's receipt count and the journal.
    enum znSettlement { st_Printed, st_NotPrinted, st_InDoubt };
    struct znReceiptInDoubt {
        int32_t countBefore = -1;
        TDateTime day = 0;
        Currency total;
        std::string firstDescription;
        std::string fingerprint;
    };
    struct znSettled {
        znSettlement outcome = st_InDoubt;
        int32_t count = -1;  // as the printer last answered it; -1 unknown
        TDateTime dateTime = 0;
        std::string reason;
    };
    bool ReceiptPrintedEarlier(kReceipt& aReceipt) override;
    bool ReadReceiptCount(int32_t& aCount);
    // Read from the printer only when the device does not know it.
    int32_t KnownReceiptCount();
    // Asks until aQuestion gets an answer (true) or aTimeMs are over.
    bool AskUntilAnswered(int32_t aTimeMs, const std::function<bool()>& aQuestion);
    znSettled SettleReceipt(const znReceiptInDoubt& aReceipt, int32_t aTimeMs);
    // One round of questions; false when the printer gave no answer.
    bool AskAboutReceipt(const znReceiptInDoubt& aReceipt, znSettled& aSettled);
    // After a receipt whose answer was lost: true when it was printed.
    bool SettleLostReceipt(const kReceipt& aReceipt);
    void TakePrintedReceipt(const znSettled& aSettled);
    // The daily closing, settled from the day state when its answer was lost.
    bool RunDailyClosing();
    bool SettleLostClosing(int32_t aCountBefore);

    // Fiscal receipt helpers: the default print sequence, an item description
    // with its VAT suffix under an RT server, the directIO 1090 redeem line,
    // and the item and adjustment elements of the open receipt.
    void ResetPrintSequence();
    // The printer's reference text of the receipt a refund or void refers
    // to, asking the printer first whether it may be refunded or voided.
    std::string ReadReferencedReceipt(znReceiptType aType, const znOriginalReceipt& aRef);
    void CheckReferencedReceipt(znReceiptType aType, const std::string& aData);
    void NewReceiptCommand(const kReceipt& aReceipt, bool aRTMode, const std::string& aReference);
    void NewInvoiceCommand(const kReceipt& aReceipt);
    std::string FormatItemDescription(const std::string& aDescription, const std::string& aTaxCode) const;
    bool AddRedeemLine(int32_t aLineType, const std::string& aDescription, Currency aAmount,
                       const std::string& aDepartment, const std::string& aTaxCode, const std::string& aComment);
    void AddItemElement(const char* aElement, const std::string& aDescription, const std::string& aQuantity,
                                  Currency aUnitPrice, const std::string& aDepartment, const std::string& aTaxCode);
    bool AddAdjustment(const char* aElement, const char* aAdjustmentType, const std::string& aDescription,
                       Currency aAmount);

    // Printer font of a message size, and a text aligned to the paper width.
    static std::string FontCode(int32_t aSize);
    std::string AlignText(const std::string& aText, znReceiptMessageLineAlignment aAlignment) const;

    kFpmateRequest fRequest;
    std::unique_ptr<pugi::xml_document> fXmlResponse;
    pugi::xml_node fXmlResponseCommandNode;
    pugi::xml_node fXmlResponseNode;
    kIOHandler_HTTP* fIOHandlerHTTP = nullptr;
    std::string fDirectIOResponseData;
    int32_t fTrailerLineNumber = 0;
    TDateTime fLastReceiptDateTime = 0;
    int32_t fLastReceiptNumber = 0;
    int32_t fLastReceiptEJNumber = 0;
    int32_t fLastReceiptEJClosingNumber = 0;
    znReceiptType fRTSReceiptType = rt_Sale;
    std::string fLastTaxCode;
    std::string fLocalPassword;
    // The day's receipt count as last read or answered; -1 unknown.
    int32_t fKnownReceiptCount = -1;
    std::optional<znReceiptInDoubt> fReceiptInDoubt;
};

}  // namespace zn
