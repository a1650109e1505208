#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "types/currency.h"
#include "types/datetime.h"
#include "base/log_types.h"
#include "documents/receipt_enums.h"
#include "io/io_handler.h"
#include "rtserver/rt_server_info.h"

namespace zn {

class kReceiptPrinterHandler;
class kReceipt;
class kNFReceipt;
class kReceiptMessageLines;
class kReceiptMessageTextLine;
class kReceiptMessageBarcodeLine;
class kReceiptMessageImageLine;
class kReceiptLineProductSale;
class kReceiptLineProductReturn;
class kReceiptLineWeightedProductSale;
class kReceiptLineVoucherSale;
class kReceiptLineVoucherRedeem;
class kReceiptLineGiftCardSale;
class kReceiptLineGiftCardRedeem;
class kReceiptLineCollectAmount;
class kReceiptLineText;
class kReceiptLineSubtotal;
class kReceiptLineDiscountAmount;
class kReceiptLineDiscountPercentage;
class kReceiptLineDiscountAmountOnSubTotal;
class kReceiptLineDiscountPercentageOnSubTotal;
class kReceiptLineMarkupAmount;
class kReceiptLineMarkupPercentage;
class kReceiptLineMarkupAmountOnSubTotal;
class kReceiptLineMarkupPercentageOnSubTotal;
class kReceiptPaymentLine;
class kXReport;
class kZReport;
class kVat;
class kVatTable;
class kDeptTable;
class kEconomicActivityTable;
class kPaymentReceipt;
class kReceiptReference;
class kFiscalProcessorCaller;
class kRTServer_FP;

struct _int_PRINTFR_result;
struct _int_PRINTXR_result;
struct _int_PRINTZR_result;
struct _int_PRINTNFR_result;
struct _int_REPRINTFR_result;
struct _int_DISPLAY_result;
struct _int_OPENDR_result;
struct _int_GETDRSTATUS_result;
struct _int_GETSTATUS_result;
struct _int_SETDATETIME_result;
struct _int_OPEN_result;
struct _int_CLOSE_result;
struct _int_SET_result;
struct _int_EJREPORT_result;
struct _int_GETVATTABLE_result;
struct _int_SETVATTABLE_result;
struct _int_GETDEPTTABLE_result;
struct _int_SETDEPTTABLE_result;
struct _int_PAY_result;
struct _int_GETLOTTERYRCPTSTATUS_result;
struct _int_GETEJFILES_result;

enum znFiscalPrinterCapability : uint8_t {
    fpc_SetDate,
    fpc_SetHeader,
    fpc_ReturnPractice,
    fpc_NoFiscalReceipt,
    fpc_Payout,
    fpc_ReadMemory,
    fpc_PrintMemory,
    fpc_ZeroAmountLine,
    fpc_Invoice,
    fpc_VoidReceipt,
    fpc_NegativeAmountReceipt,
    fpc_NegativePartialAmountReceipt,
    fpc_SupportZeroLineAmount,
    fpc_PrintHeaderOnNonFiscalReceipt,
    fpc_SupportSpecialChars
};

// Set of capabilities, bit n for value n.
class znFiscalPrinterCapabilities {
public:
    void Include(znFiscalPrinterCapability aCapability) {
        fBits = static_cast<uint16_t>(fBits | (1u << aCapability));
    }
    bool Contains(znFiscalPrinterCapability aCapability) const { return (fBits >> aCapability) & 1u; }
    bool Empty() const { return fBits == 0; }

private:
    uint16_t fBits = 0;
};

enum znFiscalPrinterPrintSection : uint8_t { fpps_Lines, fpps_Payments, fpps_TrailerMessages };

// Totals and counters of the last X or Z report.
struct znFiscalCounters {
    Currency GrandTotalAmount;
    Currency GrandTotalRefundsAmount;
    Currency GrandTotalVoidsAmount;
    Currency DayTotalAmount;
    Currency DayDiscountsAmount;
    Currency DayReturnsAmount;
    Currency DayRefundsAmount;
    Currency DayVoidsAmount;
    int32_t DayReceiptsNumber = 0;
    int32_t DayRefundsNumber = 0;
    int32_t ZReportNumber = 0;
    TDateTime ZReportDateTime = 0;
    // The report text, each line preceded by a line break.
    std::string Text;
};

struct znLotteryReceiptStatus {
    bool CorrectlySent = false;
    std::string StatusCode;
    std::string StatusDescription;
    std::string ReferenceId;
};

// The abstract fiscal printer. Its upper face is one public operation per
// export; its lower face the 60 printer primitives a driver implements. A
// primitive that fails records the failure on fIOHandler before returning
// false: the public operations report the channel's error state and use the
// Boolean only to stop.
class kFiscalPrinterDevice {
public:
    // Creates the tables and the channel (log folder LogFiles/FiscalPrinter
    // beside the host executable) and the default print sequence. Does not
    // connect.
    explicit kFiscalPrinterDevice(kReceiptPrinterHandler& aHandler);
    virtual ~kFiscalPrinterDevice();

    kFiscalPrinterDevice(const kFiscalPrinterDevice&) = delete;
    kFiscalPrinterDevice& operator=(const kFiscalPrinterDevice&) = delete;

    // Printer primitives, in table order.
    virtual bool BeginNonFiscal(kNFReceipt& aReceipt) = 0;
    // aReceipt may be absent.
    virtual bool PrintNormal(kReceipt* aReceipt, kReceiptMessageTextLine& aLine) = 0;
    virtual bool PrintBarcode(kReceipt& aReceipt, kReceiptMessageBarcodeLine& aLine) = 0;
    virtual bool PrintImage(kReceipt& aReceipt, kReceiptMessageImageLine& aLine) = 0;
    virtual bool EndNonFiscal(kNFReceipt& aReceipt) = 0;
    // May change fPrintSequence for this receipt.
    virtual bool BeginFiscalReceipt(kReceipt& aReceipt) = 0;
    // Afterwards GetLastDocumentInfo describes the printed document.
    virtual bool EndFiscalReceipt(kReceipt& aReceipt) = 0;
    virtual bool PrintRecItem(kReceipt& aReceipt, kReceiptLineProductSale& aLine) = 0;
    virtual bool PrintRecRefund(kReceipt& aReceipt, kReceiptLineProductReturn& aLine) = 0;
    // Base: a text line showing the weighing, then one item of quantity 1 at
    // the line amount.
    virtual bool PrintRecWeightedItem(kReceipt& aReceipt, kReceiptLineWeightedProductSale& aLine);
    virtual bool PrintRecVoucherSale(kReceipt& aReceipt, kReceiptLineVoucherSale& aLine) = 0;
    virtual bool PrintRecVoucherRedeem(kReceipt& aReceipt, kReceiptLineVoucherRedeem& aLine) = 0;
    virtual bool PrintRecGiftCardSale(kReceipt& aReceipt, kReceiptLineGiftCardSale& aLine) = 0;
    virtual bool PrintRecGiftCardRedeem(kReceipt& aReceipt, kReceiptLineGiftCardRedeem& aLine) = 0;
    virtual bool PrintRecCollectAmount(kReceipt& aReceipt, kReceiptLineCollectAmount& aLine) = 0;
    virtual bool PrintRecText(kReceipt& aReceipt, kReceiptLineText& aLine) = 0;
    virtual bool PrintRecSubtotal(kReceipt& aReceipt, kReceiptLineSubtotal& aLine) = 0;
    virtual bool PrintRecDiscountAmount(kReceipt& aReceipt, kReceiptLineDiscountAmount& aLine) = 0;
    virtual bool PrintRecDiscountPercentage(kReceipt& aReceipt, kReceiptLineDiscountPercentage& aLine) = 0;
    virtual bool PrintRecSubtotalDiscountAmount(kReceipt& aReceipt, kReceiptLineDiscountAmountOnSubTotal& aLine) = 0;
    virtual bool PrintRecSubtotalDiscountPercentage(kReceipt& aReceipt,
                                                    kReceiptLineDiscountPercentageOnSubTotal& aLine) = 0;
    virtual bool PrintRecMarkupAmount(kReceipt& aReceipt, kReceiptLineMarkupAmount& aLine) = 0;
    virtual bool PrintRecMarkupPercentage(kReceipt& aReceipt, kReceiptLineMarkupPercentage& aLine) = 0;
    virtual bool PrintRecSubtotalMarkupAmount(kReceipt& aReceipt, kReceiptLineMarkupAmountOnSubTotal& aLine) = 0;
    virtual bool PrintRecSubtotalMarkupPercentage(kReceipt& aReceipt,
                                                  kReceiptLineMarkupPercentageOnSubTotal& aLine) = 0;
    virtual bool PrintRecTotal(kReceipt& aReceipt, kReceiptPaymentLine& aPayment) = 0;
    virtual bool PrintRecMessageText(kReceipt& aReceipt, kReceiptMessageTextLine& aLine) = 0;
    virtual bool PrintRecMessageBarcode(kReceipt& aReceipt, kReceiptMessageBarcodeLine& aLine) = 0;
    // Out of any open document; true when ready afterwards.
    virtual bool ResetPrinter() = 0;
    virtual bool PrintXReport(kXReport& aReport) = 0;
    // aReport is absent when an implementation closes the day for itself.
    virtual bool PrintZReport(kZReport* aReport) = 0;
    virtual bool GetLastDocumentInfo(TDateTime& aDateTime, std::string& aNumber, std::string& aEJNumber,
                                     std::string& aEJClosingNumber, std::string& aSerialNumber) = 0;
    virtual bool GetRemainingFiscalMemory(int32_t& aRemaining) = 0;
    virtual bool GetStatus(bool& aDayOpened, TDateTime& aDateTime, bool& aPaperEnd, bool& aPaperNearEnd,
                           bool& aCoverOpen, bool& aFiscalReceiptOpen, bool& aReceiptOpen, bool& aTrainingMode,
                           std::string& aFirmwareVersion, std::string& aSerialNumber,
                           std::string& aFiscalMode) = 0;
    virtual bool GetDrawerStatus(int32_t aNumber, bool& aIsOpen) = 0;
    virtual bool GetDateTime(TDateTime& aDateTime) = 0;
    virtual bool SetDateTime(TDateTime aDateTime) = 0;
    virtual bool SetTrainingMode(bool aActive) = 0;
    // Refills fVatTable.
    virtual bool GetVatTable() = 0;
    virtual bool SetVatTable(kVatTable& aTable) = 0;
    // Refills fEATable.
    virtual bool GetEATable() = 0;
    virtual bool SetEATable(kEconomicActivityTable& aTable) = 0;
    // Refills fDeptTable.
    virtual bool GetDeptTable() = 0;
    virtual bool SetDeptTable(kDeptTable& aTable) = 0;
    // No public operation calls it.
    virtual bool ReservedOperation() = 0;
    virtual bool ClearDisplay() = 0;
    virtual bool WriteDisplay(kReceiptMessageLines& aLines) = 0;
    virtual bool OpenDrawer(int32_t aNumber) = 0;
    // Fills the document's raw response and receipt lines.
    virtual bool AuthorizePayment(kPaymentReceipt& aPayment) = 0;
    virtual bool ReprintReceipt(kReceiptReference& aReference) = 0;
    virtual bool EJReportZReports(znEJReportDestination aDestination, std::string& aText, TDateTime aStartDate,
                                  TDateTime aEndDate) = 0;
    virtual bool EJReportFiscalReceipts(znEJReportDestination aDestination, int32_t aStartNumber,
                                        TDateTime aStartDate, TDateTime aEndDate, int32_t aEndNumber,
                                        std::string& aText) = 0;
    virtual bool EJReportNonFiscalReceipts(znEJReportDestination aDestination, int32_t aStartNumber,
                                           TDateTime aStartDate, TDateTime aEndDate, int32_t aEndNumber,
                                           std::string& aText) = 0;
    virtual bool EJReportCreditNotes(znEJReportDestination aDestination, int32_t aStartNumber,
                                     TDateTime aStartDate, TDateTime aEndDate, int32_t aEndNumber,
                                     std::string& aText) = 0;
    virtual bool EJReportInvoices(znEJReportDestination aDestination, int32_t aStartNumber, TDateTime aStartDate,
                                  TDateTime aEndDate, int32_t aEndNumber, std::string& aText) = 0;
    virtual bool GetEJFiles(znEJFilesRequestType aReqType, const std::string& aOutputDir, TDateTime aStartDate,
                            TDateTime aEndDate, int32_t& aCount) = 0;
    virtual bool IsReady() = 0;
    virtual bool IsDayOpen() = 0;
    // Fills fLotteryReceiptStatus.
    virtual bool GetLotteryReceiptStatus(kReceiptReference& aReference) = 0;
    virtual bool GetReceiptContent(kReceiptReference& aReference, std::string& aText) = 0;

    // The driver's start-up work, run by OPEN once Pub_Open succeeded.
    virtual bool Init() = 0;

    // Public operations, one per export.
    void Pub_PrintReceipt(kReceiptPrinterHandler& aHandler, _int_PRINTFR_result& aResult);
    void Pub_PrintXReport(kReceiptPrinterHandler& aHandler, _int_PRINTXR_result& aResult);
    void Pub_PrintZReport(kReceiptPrinterHandler& aHandler, _int_PRINTZR_result& aResult);
    void Pub_Open(kReceiptPrinterHandler& aHandler, _int_OPEN_result& aResult);
    void Pub_Close(kReceiptPrinterHandler& aHandler, _int_CLOSE_result& aResult);
    void Pub_GetStatus(kReceiptPrinterHandler& aHandler, _int_GETSTATUS_result& aResult);
    void Pub_GetDrawerStatus(kReceiptPrinterHandler& aHandler, _int_GETDRSTATUS_result& aResult);
    void Pub_Set(kReceiptPrinterHandler& aHandler, _int_SET_result& aResult);
    void Pub_SetDateTime(kReceiptPrinterHandler& aHandler, _int_SETDATETIME_result& aResult);
    void Pub_GetVatTable(kReceiptPrinterHandler& aHandler, _int_GETVATTABLE_result& aResult);
    void Pub_SetVatTable(kReceiptPrinterHandler& aHandler, _int_SETVATTABLE_result& aResult);
    void Pub_GetDeptTable(kReceiptPrinterHandler& aHandler, _int_GETDEPTTABLE_result& aResult);
    void Pub_SetDeptTable(kReceiptPrinterHandler& aHandler, _int_SETDEPTTABLE_result& aResult);
    void Pub_WriteDisplay(kReceiptPrinterHandler& aHandler, _int_DISPLAY_result& aResult);
    void Pub_OpenDrawer(kReceiptPrinterHandler& aHandler, _int_OPENDR_result& aResult);
    void Pub_PrintNFReceipt(kReceiptPrinterHandler& aHandler, _int_PRINTNFR_result& aResult);
    void Pub_RePrintReceipt(kReceiptPrinterHandler& aHandler, _int_REPRINTFR_result& aResult);
    void Pub_EJReport(kReceiptPrinterHandler& aHandler, _int_EJREPORT_result& aResult);
    void Pub_Pay(kReceiptPrinterHandler& aHandler, _int_PAY_result& aResult);
    void Pub_GetLotteryReceiptStatus(kReceiptPrinterHandler& aHandler, _int_GETLOTTERYRCPTSTATUS_result& aResult);
    void Pub_GetEJFiles(kReceiptPrinterHandler& aHandler, _int_GETEJFILES_result& aResult);

    // "Version " + version + " - " + release date (regional short date).
    static std::string GetDriverVersion();

    // Services for the implementations.
    void ResetCounters();
    // Appends the section unless it is already in the sequence.
    void AddPrintSection(znFiscalPrinterPrintSection aSection);
    void ClearPrintSequence();
    // Exactly aDecimals decimals, "." separator, no grouping: 1.5 and 3 give 1.500.
    static std::string FormatDecimal(int32_t aDecimals, Currency aValue);
    // Blank-padded on the right and cut to aLength characters.
    static std::string FixedText(const std::string& aText, int32_t aLength);
    // The text lines aligned to the display width, joined without separator.
    std::string FormatDisplayLines(kReceiptMessageLines& aLines) const;
    // First entry of fVatTable with that code (case-sensitive), or nullptr.
    kVat* FindVat(const std::string& aCode) const;
    // Its index, -1 when there is none.
    int32_t GetVatIndex(const std::string& aCode) const;
    // 0 for a blank code; otherwise the index in fEATable, -1 when absent.
    int32_t GetEAIndex(const std::string& aCode) const;
    // Prints the RT server's till report of aKind ("X" or "Z") as a
    // non-fiscal document; its text goes to fCounters.Text. Always true.
    bool PrintRTServerReport(const std::string& aKind);
    // The date of the last Z report, in LogFiles/FiscalPrinter below the
    // process's current directory. Saving raises when that folder is missing;
    // loading answers 0 when there is no file.
    bool SaveZReportDate(TDateTime aDate);
    // Makes the folder of the date file; raises when it cannot be made.
    void PrepareZReportDateFolder();
    TDateTime LoadZReportDate();

    int32_t fHandle = 0;
    std::unique_ptr<kIOHandler> fIOHandler;
    std::string fXmlString;
    std::string fFiscalMode;
    std::string fSerialNumber;
    std::unique_ptr<kVatTable> fVatTable;
    std::unique_ptr<kDeptTable> fDeptTable;
    std::unique_ptr<kEconomicActivityTable> fEATable;
    znFiscalPrinterCapabilities fCapabilities;
    int32_t fLineLength = 0;
    int32_t fDisplayLineCount = 0;
    int32_t fDisplayLineLength = 0;
    znFiscalCounters fCounters;
    znLotteryReceiptStatus fLotteryReceiptStatus;
    std::vector<znFiscalPrinterPrintSection> fPrintSequence;
    int32_t fEJFilesCount = 0;
    // The external receipt processor (parameter "Processor"); inactive
    // without a name.
    std::unique_ptr<kFiscalProcessorCaller> fProcessor;
    // An RT server signs receipts and keeps the till (parameter "RTServer").
    bool fRTServerActive = false;
    // Its client, present exactly when fRTServerActive.
    std::unique_ptr<kRTServer_FP> fRTServer;
    // The RT server's answers to the last signed receipt and the last till report.
    kRTServerReceiptInfo fRTServerReceiptInfo;
    kRTServerTillReportInfo fRTServerTillReportInfo;

protected:
    // Title line, Error true and the log file name.
    template <class TResult>
    void BeginOperation(const std::string& aName, TResult& aResult);
    // Error and ErrorText from the channel's error state; true on success.
    template <class TResult>
    bool EndOperation(TResult& aResult);
    // IsReady, else ResetPrinter.
    bool ReadinessTest();
    // Steps of Pub_PrintReceipt. SignRTServerReceipt is true when the RT
    // server signed; ProcessReceipt false when the processor refused (the
    // result then says so).
    bool SignRTServerReceipt(kReceiptPrinterHandler& aHandler);
    bool ProcessReceipt(kReceiptPrinterHandler& aHandler, _int_PRINTFR_result& aResult);
    bool PrintReceiptSections(kReceipt& aReceipt);
    // The printed receipt's text and picture when the request asks for them.
    void AddPrintedReceiptContent(const kReceiptPrinterHandler& aHandler, _int_PRINTFR_result& aResult);
    // Steps of Pub_PrintZReport: the result of the RT server's till
    // closing, of the processor's report, of the printer's.
    void RTServerZReportResult(_int_PRINTZR_result& aResult);
    void ProcessorZReport(_int_PRINTZR_result& aResult);
    void PrinterZReportResult(_int_PRINTZR_result& aResult);
    // The PRINTFR result of a receipt the RT server was asked to sign.
    void RTServerReceiptResult(bool aSigned, _int_PRINTFR_result& aResult);
    // Opens the RT server's till with the request's parameters unless it
    // is open.
    void OpenRTServerTill(kReceiptPrinterHandler& aHandler);
    // The RT server's X report (aCloseTill false) or till closing, the till
    // opened first when needed; on success the answer is in
    // fRTServerTillReportInfo.
    virtual bool RTServerTillReport(kReceiptPrinterHandler& aHandler, bool aCloseTill);
    // The external processor's X or Z report counters into fCounters and, on
    // success, its report printed; on failure aErrorMessage holds its text.
    virtual bool ProcessorReport(bool aZReport, std::string& aErrorMessage);

    // A receipt an earlier call left in doubt is settled before the next one;
    // true when aReceipt is that same receipt and the printer printed it, so
    // it is answered as printed without printing it again.
    virtual bool ReceiptPrintedEarlier(kReceipt&) { return false; }

    // Set by EndFiscalReceipt when the printer confirmed the receipt but part
    // of its answer could not be read; the receipt still counts as printed.
    std::string fReceiptReadBackWarning;
};

template <class TResult>
void kFiscalPrinterDevice::BeginOperation(const std::string& aName, TResult& aResult) {
    fIOHandler->Debug(std::string(60, '-') + " " + aName, let_info);
    aResult.Error = true;
    aResult.LogFileName = fIOHandler->GetLogFileName();
}

template <class TResult>
bool kFiscalPrinterDevice::EndOperation(TResult& aResult) {
    if (fIOHandler->ErrorFound()) {
        aResult.Error = true;
        aResult.ErrorText = fIOHandler->ErrorMessage();
        return false;
    }
    aResult.Error = false;
    aResult.ErrorText.clear();
    return true;
}

}  // namespace zn
