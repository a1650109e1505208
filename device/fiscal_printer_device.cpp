/*
 * Carries out the request-level operations of a fiscal printer device on top of its lower-level
 * device primitives. The constructor creates the I/O channel from the handler's connection,
 * optionally sets up an external processor and an RT server, and seeds the print order with lines,
 * payments and trailer messages. Each Pub_ method places its primitive calls between
 * BeginOperation and EndOperation, and fills data fields from device state only when EndOperation
 * returns true. Multi-step operations use tFirstFailure so that a later successful exchange cannot
 * hide an earlier failure. Helpers format numbers, fixed-width text and display lines, and map VAT
 * and activity codes to printer indexes.
 */
#include "device/fiscal_printer_device.h"

#include <algorithm>

#include "base/application.h"
#include "types/unicode.h"
#include "device/fiscal_processor_caller.h"
#include "device/receipt_printer_handler.h"
#include "documents/krpt_util.h"
#include "documents/receipt.h"
#include "documents/request_documents.h"
#include "device/results.h"
#include "types/ascii_case.h"
#include "device/first_failure.h"
#include "platform/host_paths.h"
#include "platform/regional_settings.h"
#include "rtserver/rt_server_fp.h"

namespace zn {

namespace {

// Builds <executable folder>/LogFiles/FiscalPrinter and adds a slash when the folder is empty or
// lacks one: "/opt/app" becomes "/opt/app/LogFiles/FiscalPrinter", and an empty folder gives
// "/LogFiles/FiscalPrinter".
std::string DeviceLogFolder() {
    std::string folder = HostExecutableFolder();
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder + "LogFiles/FiscalPrinter";
}

// The unsigned comparison makes bytes from 0x80 upward, which belong to multibyte UTF-8 sequences,
// count as neither blank nor control. Space and every code below it do count.
bool IsBlankOrControl(char aChar) {
    return static_cast<unsigned char>(aChar) <= ' ';
}

}  // namespace

// The three tables start empty. fIOHandler is created first in the body because the final
// SetVersion call uses it.
kFiscalPrinterDevice::kFiscalPrinterDevice(kReceiptPrinterHandler& aHandler)
    : fVatTable(std::make_unique<kVatTable>()),
      fDeptTable(std::make_unique<kDeptTable>()),
      fEATable(std::make_unique<kEconomicActivityTable>()) {
    fIOHandler = aHandler.CreateIOHandler(DeviceLogFolder());
    // Only the text true, in any letter case, turns the RT server on.
    fRTServerActive = AsciiLowerCase(aHandler.GetParameter("RTServer")) == "true";
    fProcessor = std::make_unique<kFiscalProcessorCaller>(aHandler.GetParameter("Processor"));
    // Init runs only when the caller built from the Processor parameter reports itself active.
    if (fProcessor->fActive) {
        fProcessor->Init();
    }
    if (fRTServerActive) {
        const std::string driver = aHandler.GetParameter("RTServerDriver");
        // An empty RTServerDriver passes an empty library name; any other value gets .dll
        // appended, so "rtdrv" becomes "rtdrv.dll".
        fRTServer = std::make_unique<kRTServer_FP>(driver.empty() ? std::string() : driver + ".dll");
    }
    // AddPrintSection ignores duplicates, so these three calls set the default order: lines, then
    // payments, then trailer messages.
    AddPrintSection(fpps_Lines);
    AddPrintSection(fpps_Payments);
    AddPrintSection(fpps_TrailerMessages);
    fIOHandler->SetVersion(GetDriverVersion());
}

kFiscalPrinterDevice::~kFiscalPrinterDevice() {
    fVatTable.reset();
    fDeptTable.reset();
    fEATable.reset();
    fIOHandler.reset();
    fProcessor.reset();
    fRTServer.reset();
}

// Prints a weighed item as two lines: a text line showing quantity, unit and unit price, then an
// item of quantity 1 priced at the line amount. This keeps the printed item total equal to
// fAmount. For example, 0.750 kg at 4.00 gives roughly " 0.750 kg x EUR 4.00/kg" in regional
// number format, then an item of 3.00.
bool kFiscalPrinterDevice::PrintRecWeightedItem(kReceipt& aReceipt, kReceiptLineWeightedProductSale& aLine) {
    const std::string uom = LocaleLowerCase(aLine.fUOM);
    kReceiptLineText weighing(&aReceipt);
    weighing.fDescription = " " + FormatRegionalNumber(aLine.fQuantity, 3) + " " + uom + " x " +
                            aReceipt.fCurrencyCode + " " + FormatRegionalNumber(aLine.fPrice, 2) + "/" + uom;
    // If the text line fails, the item line is not printed.
    if (!PrintRecText(aReceipt, weighing)) {
        return false;
    }
    kReceiptLineWeightedProductSale item(&aReceipt);
    item.fCode = aLine.fCode;
    item.fDescription = aLine.Description();
    item.fQuantity = Currency::FromUnits(1);
    item.fDepartment = aLine.fDepartment;
    item.fTaxCode = aLine.fTaxCode;
    item.fPrice = aLine.fAmount;
    item.fAmount = aLine.fAmount;
    item.fFreeOfCharge = aLine.fFreeOfCharge;
    return PrintRecItem(aReceipt, item);
}

bool kFiscalPrinterDevice::ReadinessTest() {
    // ResetPrinter is tried only when IsReady returns false.
    return IsReady() || ResetPrinter();
}

void kFiscalPrinterDevice::Pub_Open(kReceiptPrinterHandler& aHandler, _int_OPEN_result& aResult) {
    BeginOperation("Open", aResult);
    fIOHandler->Connect();
    // The RT server till is opened only after the channel has connected.
    if (fRTServerActive) {
        OpenRTServerTill(aHandler);
    }
    // The processor's own failure is only kept in its error text.
    if (fProcessor->fActive) {
        fIOHandler->Debug("Processor:Open", let_info);
        fProcessor->OpenProcessor(fXmlString);
    }
    EndOperation(aResult);
}

void kFiscalPrinterDevice::Pub_Close(kReceiptPrinterHandler&, _int_CLOSE_result& aResult) {
    BeginOperation("Close", aResult);
    fIOHandler->Disconnect();
    EndOperation(aResult);
}

void kFiscalPrinterDevice::Pub_GetStatus(kReceiptPrinterHandler&, _int_GETSTATUS_result& aResult) {
    BeginOperation("GetStatus", aResult);
    GetStatus(aResult.DayOpened, aResult.DateTime, aResult.PaperEnd, aResult.PaperNearEnd, aResult.CoverOpen,
              aResult.FiscalReceiptOpen, aResult.ReceiptOpen, aResult.TrainingMode, aResult.FirmwareVersion,
              aResult.SerialNumber, aResult.FiscalMode);
    if (fProcessor->fActive) {
        fProcessor->ProcessGetStatus(fXmlString, aResult.DayOpened, aResult.DateTime, aResult.TrainingMode,
                                     aResult.FirmwareVersion, aResult.SerialNumber, aResult.FiscalMode);
    }
    // Fiscal mode and serial number are cached only from a successful answer, after the processor
    // may have overwritten them.
    if (EndOperation(aResult)) {
        fFiscalMode = aResult.FiscalMode;
        fSerialNumber = aResult.SerialNumber;
    }
}

void kFiscalPrinterDevice::Pub_GetDrawerStatus(kReceiptPrinterHandler& aHandler,
                                               _int_GETDRSTATUS_result& aResult) {
    BeginOperation("GetDrawerStatus", aResult);
    GetDrawerStatus(aHandler.fDrawer->fNumber, aResult.IsOpen);
    EndOperation(aResult);
}

void kFiscalPrinterDevice::Pub_Set(kReceiptPrinterHandler& aHandler, _int_SET_result& aResult) {
    BeginOperation("Set", aResult);
    // The training mode changes only when the parameter is present; a present but empty value
    // still goes to StrToBoolean.
    if (aHandler.ParameterExists("TrainingMode")) {
        SetTrainingMode(krptUtil::StrToBoolean(aHandler.GetParameter("TrainingMode")));
    }
    EndOperation(aResult);
}

void kFiscalPrinterDevice::Pub_SetDateTime(kReceiptPrinterHandler& aHandler, _int_SETDATETIME_result& aResult) {
    BeginOperation("SetDateTime", aResult);
    const TDateTime value = ParseISODateTime(aHandler.GetParameter("DateTime"));
    // Only 0 means no date: an early one goes to the printer's field check.
    if (value != 0) {
        SetDateTime(value);
    }
    // The printer clock is answered in both outcomes; an earlier failure keeps
    // its message, a failing read after success is reported too.
    if (fIOHandler->ErrorFound()) {
        EndOperation(aResult);
        GetDateTime(aResult.DateTime);
    } else {
        GetDateTime(aResult.DateTime);
        EndOperation(aResult);
    }
}

void kFiscalPrinterDevice::Pub_GetVatTable(kReceiptPrinterHandler&, _int_GETVATTABLE_result& aResult) {
    BeginOperation("GetVATTable", aResult);
    // The table is cleared before reading, so a failure answers an empty table.
    aResult.VATTable.clear();
    GetVatTable();
    if (!EndOperation(aResult)) {
        return;
    }
    // The copy happens only on success, from the table that GetVatTable read.
    for (const auto& vat : *fVatTable) {
        aResult.VATTable.push_back(_int_Vat{vat->fIndex, vat->fCode, vat->fDescription, vat->fRate});
    }
}

void kFiscalPrinterDevice::Pub_SetVatTable(kReceiptPrinterHandler& aHandler, _int_SETVATTABLE_result& aResult) {
    BeginOperation("SetVATTable", aResult);
    SetVatTable(*aHandler.fVATTable);
    EndOperation(aResult);
}

void kFiscalPrinterDevice::Pub_GetDeptTable(kReceiptPrinterHandler&, _int_GETDEPTTABLE_result& aResult) {
    BeginOperation("GetDeptTable", aResult);
    aResult.DeptTable.clear();
    // A failed activity read leaves the departments without their activities.
    tFirstFailure firstFailure(*fIOHandler);
    // Activities are read first because each department's activity description is looked up in
    // fEATable further down.
    const bool activitiesRead = GetEATable();
    // Note records a failed activity read before the department exchange clears the channel's
    // error state.
    firstFailure.Note();
    const bool departmentsRead = GetDeptTable();
    // Finish restores the first failure only when the combined result is false and the channel
    // currently shows no error.
    firstFailure.Finish(activitiesRead && departmentsRead);
    if (!EndOperation(aResult)) {
        return;
    }
    for (const auto& department : *fDeptTable) {
        _int_Dept entry;
        entry.Index = department->fIndex;
        entry.Code = department->fCode;
        entry.Description = department->fDescription;
        entry.VatCode = department->fVATCode;
        // Any sales type other than st_Service is answered as Product.
        entry.SalesType = department->fSalesType == st_Service ? "Service" : "Product";
        if (!department->fEACode.empty()) {
            entry.EACode = department->fEACode;
            // A code the printer's activity table does not hold has no
            // description or mode to answer.
            if (const kEconomicActivity* activity = fEATable->Get(department->fEACode)) {
                entry.EADescription = activity->fDescription;
                entry.EAVATMode = activity->fVentilazione ? "1" : "0";
            }
        }
        aResult.DeptTable.push_back(std::move(entry));
    }
}

void kFiscalPrinterDevice::Pub_SetDeptTable(kReceiptPrinterHandler& aHandler, _int_SETDEPTTABLE_result& aResult) {
    BeginOperation("SetDeptTable", aResult);
    tFirstFailure firstFailure(*fIOHandler);
    // Activities are written before departments, since each department carries an activity code.
    const bool activitiesWritten = SetEATable(*aHandler.fEATable);
    firstFailure.Note();
    const bool departmentsWritten = SetDeptTable(*aHandler.fDeptTable);
    firstFailure.Finish(activitiesWritten && departmentsWritten);
    EndOperation(aResult);
}

void kFiscalPrinterDevice::Pub_WriteDisplay(kReceiptPrinterHandler& aHandler, _int_DISPLAY_result& aResult) {
    BeginOperation("WriteDisplay", aResult);
    // Without the clear flag, the lines are written over the current display; a failed clear skips
    // the write.
    const bool ok = aHandler.fCustomerDisplay->fClear ? ClearDisplay() : true;
    if (ok) {
        WriteDisplay(aHandler.fCustomerDisplay->fLines);
    }
    EndOperation(aResult);
}

void kFiscalPrinterDevice::Pub_OpenDrawer(kReceiptPrinterHandler& aHandler, _int_OPENDR_result& aResult) {
    BeginOperation("OpenDrawer", aResult);
    OpenDrawer(aHandler.fDrawer->fNumber);
    EndOperation(aResult);
}

void kFiscalPrinterDevice::Pub_PrintNFReceipt(kReceiptPrinterHandler& aHandler, _int_PRINTNFR_result& aResult) {
    BeginOperation("PrintNFReceipt", aResult);
    kNFReceipt& document = *aHandler.fNFReceipt;
    kReceipt& receipt = *aHandler.fReceipt;
    // Each line is printed only while every earlier step has succeeded, so the first failure stops
    // the loop and skips EndNonFiscal. Lines of any other kind are passed over without printing.
    bool ok = ReadinessTest() && BeginNonFiscal(document);
    for (const auto& line : document.fLines) {
        if (!ok) {
            break;
        }
        if (auto* text = dynamic_cast<kReceiptMessageTextLine*>(line.get())) {
            ok = PrintNormal(&receipt, *text);
        } else if (auto* barcode = dynamic_cast<kReceiptMessageBarcodeLine*>(line.get())) {
            ok = PrintBarcode(receipt, *barcode);
        } else if (auto* image = dynamic_cast<kReceiptMessageImageLine*>(line.get())) {
            ok = PrintImage(receipt, *image);
        }
    }
    if (ok) {
        EndNonFiscal(document);
    }
    // The receipt number is always answered empty. The date is the printer clock read after
    // closing, or 0 after any error.
    aResult.NFReceiptNumber.clear();
    if (fIOHandler->ErrorFound()) {
        aResult.NFReceiptDateTime = 0;
        EndOperation(aResult);
        return;
    }
    GetDateTime(aResult.NFReceiptDateTime);
    EndOperation(aResult);
}

void kFiscalPrinterDevice::Pub_RePrintReceipt(kReceiptPrinterHandler& aHandler, _int_REPRINTFR_result& aResult) {
    BeginOperation("ReprintReceipt", aResult);
    if (ReadinessTest()) {
        // The reprint is skipped when the printer cannot be made ready.
        ReprintReceipt(*aHandler.fReceiptReference);
    }
    EndOperation(aResult);
}

void kFiscalPrinterDevice::Pub_EJReport(kReceiptPrinterHandler& aHandler, _int_EJREPORT_result& aResult) {
    BeginOperation("EJReport", aResult);
    const kEJReport& report = *aHandler.fEJReport;
    // A report type outside these five cases sends nothing to the printer, and EndOperation still
    // runs.
    switch (report.fReportType) {
        case ejrt_ZReport:
            EJReportZReports(report.fDestination, aResult.Text, report.fStartDate, report.fEndDate);
            break;
        case ejrt_FiscalReceipt:
            EJReportFiscalReceipts(report.fDestination, report.fStartNumber, report.fStartDate, report.fEndDate,
                                   report.fEndNumber, aResult.Text);
            break;
        case ejrt_NonFiscalReceipt:
            EJReportNonFiscalReceipts(report.fDestination, report.fStartNumber, report.fStartDate,
                                      report.fEndDate, report.fEndNumber, aResult.Text);
            break;
        case ejrt_CreditNote:
            EJReportCreditNotes(report.fDestination, report.fStartNumber, report.fStartDate, report.fEndDate,
                                report.fEndNumber, aResult.Text);
            break;
        case ejrt_Invoice:
            EJReportInvoices(report.fDestination, report.fStartNumber, report.fStartDate, report.fEndDate,
                             report.fEndNumber, aResult.Text);
            break;
    }
    EndOperation(aResult);
}

void kFiscalPrinterDevice::Pub_Pay(kReceiptPrinterHandler& aHandler, _int_PAY_result& aResult) {
    // Pay has no BeginOperation call; it writes its own separator of 60 dashes and sets the log
    // file name itself.
    fIOHandler->Debug(std::string(60, '-') + " Pay", let_info);
    aResult.LogFileName = fIOHandler->GetLogFileName();
    kPaymentReceipt& payment = *aHandler.fPaymentReceipt;
    AuthorizePayment(payment);
    // Every payment detail field is reset to empty or zero and is not filled from payment below;
    // only RawResponse and ReceiptText are.
    aResult.DeviceId.clear();
    aResult.PaymentNumber.clear();
    aResult.PaymentCurrency.clear();
    aResult.MaskedPAN.clear();
    aResult.AuthCode.clear();
    aResult.TraceAuditId.clear();
    aResult.PaymentDateTime = 0;
    aResult.PaymentAmount = Currency();
    aResult.ExchangeRate = Currency();
    aResult.PaymentAmountCurrency = Currency();
    aResult.TransactionType = ptt_Manual;
    aResult.PaymentNetwork = znPaymentNetwork::Other;
    if (!EndOperation(aResult)) {
        // An unauthorized payment answers the error with no receipt text.
        if (!payment.fAuthorized) {
            aResult.ReceiptText.clear();
            return;
        }
        // The customer was charged; only a copy on paper is missing, and the
        // print failure stays in ErrorText.
        aResult.Error = false;
    }
    aResult.RawResponse = payment.fRawResponse;
    aResult.ReceiptText.clear();
    for (const std::string& line : payment.fReceiptLines) {
        // Each receipt line ends with CR LF, so the lines "A" and "B" give "A\r\nB\r\n".
        aResult.ReceiptText += line + "\r\n";
    }
}

void kFiscalPrinterDevice::Pub_GetLotteryReceiptStatus(kReceiptPrinterHandler& aHandler,
                                                       _int_GETLOTTERYRCPTSTATUS_result& aResult) {
    BeginOperation("GetLotteryRcptStatus", aResult);
    if (ReadinessTest()) {
        GetLotteryReceiptStatus(*aHandler.fReceiptReference);
    }
    if (EndOperation(aResult)) {
        // Status fields are copied only after a successful operation, from the state that
        // GetLotteryReceiptStatus filled.
        aResult.CorrectlySent = fLotteryReceiptStatus.CorrectlySent;
        aResult.StatusCode = fLotteryReceiptStatus.StatusCode;
        aResult.StatusDescription = fLotteryReceiptStatus.StatusDescription;
        aResult.ReferenceId = fLotteryReceiptStatus.ReferenceId;
    }
}

void kFiscalPrinterDevice::Pub_GetEJFiles(kReceiptPrinterHandler& aHandler, _int_GETEJFILES_result& aResult) {
    BeginOperation("GetEJFiles", aResult);
    const kEJFilesRequest& request = *aHandler.fEJFilesRequest;
    // The file count goes through the member fEJFilesCount and is answered only when the operation
    // succeeds.
    GetEJFiles(request.fReqType, request.fOutputDir, request.fStartDate, request.fEndDate, fEJFilesCount);
    if (EndOperation(aResult)) {
        aResult.FilesCount = fEJFilesCount;
    }
}

std::string kFiscalPrinterDevice::GetDriverVersion() {
    return DriverVersionText();
}

// Zeroes every money total and every count in fCounters.
void kFiscalPrinterDevice::ResetCounters() {
    fCounters.GrandTotalAmount = Currency();
    fCounters.GrandTotalRefundsAmount = Currency();
    fCounters.DayTotalAmount = Currency();
    fCounters.DayDiscountsAmount = Currency();
    fCounters.DayReturnsAmount = Currency();
    fCounters.DayRefundsAmount = Currency();
    fCounters.DayReceiptsNumber = 0;
    fCounters.DayRefundsNumber = 0;
    fCounters.ZReportNumber = 0;
}

void kFiscalPrinterDevice::AddPrintSection(znFiscalPrinterPrintSection aSection) {
    // A linear search keeps each section at most once, in the order it was first added.
    if (std::find(fPrintSequence.begin(), fPrintSequence.end(), aSection) == fPrintSequence.end()) {
        fPrintSequence.push_back(aSection);
    }
}

// Empties the order so AddPrintSection can rebuild it from scratch.
void kFiscalPrinterDevice::ClearPrintSequence() {
    fPrintSequence.clear();
}

std::string kFiscalPrinterDevice::FormatDecimal(int32_t aDecimals, Currency aValue) {
    // A negative number of decimals is treated as 0, so -2 formats the value with no decimals.
    return aValue.ToFixed(std::max(aDecimals, 0));
}

std::string kFiscalPrinterDevice::FixedText(const std::string& aText, int32_t aLength) {
    // A negative length is clamped to 0 before the size_t cast, which would otherwise wrap it to a
    // huge width.
    return Utf16PadRight(aText, static_cast<size_t>(std::max(aLength, 0)));
}

std::string kFiscalPrinterDevice::FormatDisplayLines(kReceiptMessageLines& aLines) const {
    // The width is clamped the same way as in FixedText, so a negative display length cannot wrap
    // around in size_t.
    const size_t width = static_cast<size_t>(std::max(fDisplayLineLength, 0));
    std::string result;
    for (const auto& line : aLines) {
        // Only text lines reach the display; barcode and image lines are skipped.
        const auto* text = dynamic_cast<const kReceiptMessageTextLine*>(line.get());
        if (text == nullptr) {
            continue;
        }
        // Each value is first cut to the display width, which keeps the centering subtraction
        // below from going under zero.
        const std::string value = Utf16Left(text->Value(), width);
        switch (text->fAlignment) {
            case la_right:
                result += Utf16PadLeft(value, width);
                break;
            case la_center:
                // Centering puts the smaller half of the spare width on the left: width 20 and a
                // 7-unit value give 6 spaces before the value and 7 after it.
                result += Utf16PadRight(std::string((width - Utf16Length(value)) / 2, ' ') + value, width);
                break;
            case la_left:
                result += Utf16PadRight(value, width);
                break;
            case la_none:
                // la_none appends the value without padding, so the lines after it no longer start
                // on width boundaries.
                result += value;
                break;
        }
    }
    return result;
}

kVat* kFiscalPrinterDevice::FindVat(const std::string& aCode) const {
    return fVatTable->Get(aCode);
}

int32_t kFiscalPrinterDevice::GetVatIndex(const std::string& aCode) const {
    const kVat* vat = FindVat(aCode);
    // -1 marks a code that the VAT table does not hold.
    return vat != nullptr ? vat->fIndex : -1;
}

int32_t kFiscalPrinterDevice::GetEAIndex(const std::string& aCode) const {
    // A code made only of blanks or control characters, including an empty code, means no activity
    // and maps to 0. An unknown code gives -1.
    if (std::all_of(aCode.begin(), aCode.end(), IsBlankOrControl)) {
        return 0;
    }
    const kEconomicActivity* activity = fEATable->Get(aCode);
    return activity != nullptr ? activity->fIndex : -1;
}

}  // namespace zn
