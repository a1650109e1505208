/*
 * Drives an OPOS fiscal printer control behind the channel interface: each receipt, report, date
 * and query operation logs the call in readable form and forwards it to the control. Control calls
 * that return a result code pass through CheckResult, which records the code, builds a named error
 * text and sets the base error state, so operations answer a plain bool and callers read details
 * from ErrorCode and ErrorMessage. Connect opens, claims and enables the device; Disconnect
 * disables, releases and closes it. The base channel's byte-stream operations throw, and a factory
 * for the OPOS connection type is registered during static initialisation.
 */
#include "io/opos_channel.h"

#include <array>
#include <cstdio>
#include <exception>
#include <limits>
#include <utility>

#include "types/error.h"
#include "io/channel_kinds.h"
#include "io/connection.h"
#include "platform/clock.h"
#include "platform/opos_fiscal_printer.h"

namespace zn {

namespace {

// Names of the result codes 101 to 115.
constexpr std::array<const char*, 15> kResultNames = {
    " OPOS_E_CLOSED",   " OPOS_E_CLAIMED", " OPOS_E_NOTCLAIMED", " OPOS_E_NOSERVICE", " OPOS_E_DISABLED",
    " OPOS_E_ILLEGAL",  " OPOS_E_NOHARDWARE", " OPOS_E_OFFLINE", " OPOS_E_NOEXIST",   " OPOS_E_EXISTS",
    " OPOS_E_FAILURE",  " OPOS_E_TIMEOUT", " OPOS_E_BUSY",       " OPOS_E_EXTENDED",  " OPOS_E_DEPRECATED",
};

// Names of the fiscal printer's extended result codes 201 to 224.
constexpr std::array<const char*, 24> kExtendedResultNames = {
    " OPOS_EFPTR_COVER_OPEN",
    " OPOS_EFPTR_JRN_EMPTY",
    " OPOS_EFPTR_REC_EMPTY",
    " OPOS_EFPTR_SLP_EMPTY",
    " OPOS_EFPTR_SLP_FORM",
    " OPOS_EFPTR_MISSING_DEVICES",
    " OPOS_EFPTR_WRONG_STATE",
    " OPOS_EFPTR_TECHNICAL_ASSISTANCE",
    " OPOS_EFPTR_CLOCK_ERROR",
    " OPOS_EFPTR_FISCAL_MEMORY_FULL",
    " OPOS_EFPTR_FISCAL_MEMORY_DISCONNECTED",
    " OPOS_EFPTR_FISCAL_TOTALS_ERROR",
    " OPOS_EFPTR_BAD_ITEM_QUANTITY",
    " OPOS_EFPTR_BAD_ITEM_AMOUNT",
    " OPOS_EFPTR_BAD_ITEM_DESCRIPTION",
    " OPOS_EFPTR_RECEIPT_TOTAL_OVERFLOW",
    " OPOS_EFPTR_BAD_VAT",
    " OPOS_EFPTR_BAD_PRICE",
    " OPOS_EFPTR_BAD_DATE",
    " OPOS_EFPTR_NEGATIVE_TOTAL",
    " OPOS_EFPTR_WORD_NOT_ALLOWED",
    " OPOS_EFPTR_BAD_LENGTH",
    " OPOS_EFPTR_MISSING_SET_CURRENCY",
    " OPOS_EFPTR_DAY_END_REQUIRED",
};

// Looks a code up in a name table whose first entry belongs to aFirst: with kResultNames and 101,
// code 111 is index 10, " OPOS_E_FAILURE". A code outside the table gives " UNKNOWN". Every name
// starts with a blank so it can follow a bracketed number directly.
template <size_t N>
const char* NameOf(const std::array<const char*, N>& aNames, int32_t aFirst, int32_t aCode) {
    // Subtracting in 64 bits keeps a code near the int32 limits from overflowing before the range
    // check.
    const int64_t index = static_cast<int64_t>(aCode) - aFirst;
    return index >= 0 && index < static_cast<int64_t>(N) ? aNames[static_cast<size_t>(index)] : " UNKNOWN";
}

// The text in single quotes, inner single quotes doubled.
std::string Quoted(const std::string& aText) {
    // Only log lines use this: don't becomes 'don''t', and an empty text becomes ''.
    std::string quoted = "'";
    for (const char c : aText) {
        quoted += c;
        if (c == '\'') {
            quoted += '\'';
        }
    }
    return quoted + "'";
}

std::string BooleanText(bool aValue) { return aValue ? "True" : "False"; }

// The control counts quantities in thousandths, in 32 bits.
int32_t QuantityInThousandths(Currency aQuantity) {
    // Raw holds the value times Currency::kScale, so dividing by kScale/1000 keeps three decimals
    // and truncates any further digits toward zero; a quantity of 2.5 becomes 2500.
    const int64_t thousandths = aQuantity.Raw() / (Currency::kScale / 1000);
    // A quantity beyond about 2,147,483 units either way does not fit the control's 32-bit
    // argument and throws instead of wrapping.
    if (thousandths < std::numeric_limits<int32_t>::min() || thousandths > std::numeric_limits<int32_t>::max()) {
        throw Error("Quantity " + aQuantity.ToGeneral() + " is out of range");
    }
    return static_cast<int32_t>(thousandths);
}

// Integer division drops the fraction toward zero, so 2.5 gives 2 and -1.7 gives -1; only the
// PrintRecItem log line uses it, while the control gets thousandths.
std::string WholeUnits(Currency aQuantity) { return std::to_string(aQuantity.Raw() / Currency::kScale); }

// "ddmmyyyyhhnn"
std::string FormatOposDate(TDateTime aValue) {
    // Zero-padded day, month, four-digit year, hour and minute without separators; seconds are
    // dropped, so 14:07:59 on day 5 of month 3 gives 0503, then the year, then 1407.
    const DateTimeParts p = DecodeDateTime(aValue);
    char text[32];
    std::snprintf(text, sizeof text, "%02d%02d%04d%02d%02d", p.day, p.month, p.year, p.hour, p.minute);
    return text;
}

// Reads exactly aCount decimal digits starting at aFrom; a text too short, or any non-digit in
// that span, blanks and signs included, returns false with aValue holding the digits read so far.
bool ReadDigits(const std::string& aText, size_t aFrom, size_t aCount, int& aValue) {
    aValue = 0;
    for (size_t i = aFrom; i < aFrom + aCount; ++i) {
        if (i >= aText.size() || aText[i] < '0' || aText[i] > '9') {
            return false;
        }
        aValue = aValue * 10 + (aText[i] - '0');
    }
    return true;
}

// "ddmmyyyyhhnn"; anything after the twelfth character is ignored.
TDateTime ParseOposDate(const std::string& aText) {
    DateTimeParts p;
    // The chain stops at the first field that fails, so a text shorter than twelve characters
    // fails at the field it cuts into.
    const bool digits = ReadDigits(aText, 0, 2, p.day) && ReadDigits(aText, 2, 2, p.month) &&
                        ReadDigits(aText, 4, 4, p.year) && ReadDigits(aText, 8, 2, p.hour) &&
                        ReadDigits(aText, 10, 2, p.minute);
    // Digits alone are not enough: the parts must also pass IsValidDate and IsValidTime. Any
    // failure throws with the received text in brackets, so the message shows what the printer
    // sent.
    if (!digits || !IsValidDate(p.year, p.month, p.day) || !IsValidTime(p.hour, p.minute, 0, 0)) {
        throw Error("DateTime Format invalid: [" + aText + "]");
    }
    return EncodeDateTime(p);
}

// Runs once during static initialisation and ties the OPOS connection type to a factory that
// builds this channel; the flag itself is never read.
[[maybe_unused]] const bool kRegistered = [] {
    RegisterChannelKind(znConnectionType::OPOS,
                        [](const kConnection& aConnection, const std::string& aDirectory, const std::string& aFileName) {
                            // The constructors copy the timeouts and the device name out of the
                            // connection.
                            return std::make_unique<kIOHandler_OPOS>(&aConnection, aDirectory, aFileName);
                        });
    return true;
}();

}  // namespace

// Delegates with the platform's control; the other constructor takes any control object and is
// otherwise the same.
kIOHandler_OPOS::kIOHandler_OPOS(const kConnection* aConnection, const std::string& aDirectory,
                                 const std::string& aFileName)
    : kIOHandler_OPOS(CreateOposFiscalPrinter(), aConnection, aDirectory, aFileName) {}

// Without a connection the device name stays empty and both timeouts stay 0, so Connect opens an
// empty name and claims with a timeout of 0.
kIOHandler_OPOS::kIOHandler_OPOS(std::unique_ptr<tZN_OposFiscalPrinter> aControl, const kConnection* aConnection,
                                 const std::string& aDirectory, const std::string& aFileName)
    : kIOHandler(aConnection, aDirectory, aFileName),
      fOPOS(std::move(aControl)),
      fDeviceName(aConnection != nullptr ? aConnection->DeviceName() : std::string()) {}

// Disconnect catches std::exception itself; the catch-all keeps any other exception from leaving
// the destructor, which is implicitly noexcept and would end the program.
kIOHandler_OPOS::~kIOHandler_OPOS() {
    if (fConnected) {
        try {
            Disconnect();
        } catch (...) {
            // A destructor must not raise; Disconnect has logged what it could.
        }
    }
}

// fConnected is set once ConnectSteps returns, whatever it returns; the result says whether the
// device ended up enabled, and a failing step's code and text are in ErrorCode and ErrorMessage. A
// thrown exception is logged, returns false and leaves fConnected as it was.
bool kIOHandler_OPOS::Connect() {
    kIOHandler::Connect();
    Debug("DeviceName=" + fDeviceName);
    try {
        const bool enabled = ConnectSteps();
        fConnected = true;
        return enabled;
    } catch (const std::exception& e) {
        Debug(std::string("[Connect]:") + e.what(), let_error);
        return false;
    }
}

bool kIOHandler_OPOS::ConnectSteps() {
    // When Connected reports true, the device is first disabled, released and closed, so Connect
    // can be called again.
    if (Connected()) {
        Disconnect();
    }
    Debug("[Connect]->Open(" + fDeviceName + ")");
    // Claim needs an open device and enable a claimed one, so the order is fixed; a failing step
    // stops the sequence with its result already recorded by CheckResult.
    if (!CheckResult(fOPOS->Open(fDeviceName))) {
        return false;
    }
    Debug("[Connect]->ClaimDevice(" + std::to_string(fConnectTimeout) + ")");
    // The connect timeout is the time ClaimDevice may wait for the device.
    if (!CheckResult(fOPOS->ClaimDevice(fConnectTimeout))) {
        return false;
    }
    Debug("[Connect]->DeviceEnabled:=true");
    // Setting the property returns no result code, so success is judged by reading DeviceEnabled
    // back.
    fOPOS->SetDeviceEnabled(true);
    if (fOPOS->DeviceEnabled()) {
        return true;
    }
    // A refused enable shows only in the control's result code; recorded, it
    // keeps OPEN from answering success on a disabled printer.
    CheckResult(fOPOS->ResultCode());
    return false;
}

// fConnected is cleared whenever the steps return, even after a failed step; only a thrown
// exception leaves it set.
bool kIOHandler_OPOS::Disconnect() {
    try {
        const bool closed = DisconnectSteps();
        fConnected = false;
        return closed;
    } catch (const std::exception& e) {
        Debug(std::string("[Disconnect]:") + e.what(), let_error);
        return false;
    }
}

bool kIOHandler_OPOS::DisconnectSteps() {
    Debug("[Disconnect]->DeviceEnabled:=false");
    // Reverse of ConnectSteps. If the device stays enabled, the control's result code is recorded
    // and release and close are not tried, so the claim stays held.
    fOPOS->SetDeviceEnabled(false);
    if (fOPOS->DeviceEnabled()) {
        CheckResult(fOPOS->ResultCode());
        return false;
    }
    Debug("[Disconnect]->ReleaseDevice");
    // Close runs only after a successful release.
    if (!CheckResult(fOPOS->ReleaseDevice())) {
        return false;
    }
    Debug("[Disconnect]->Close");
    return CheckResult(fOPOS->Close());
}

// This channel drives the printer only through the control's methods below; each byte-stream
// operation of the base channel throws.
bool kIOHandler_OPOS::Write(const std::string&) { throw Error("Write Unsupported"); }

std::string kIOHandler_OPOS::ReadUpTo(const std::vector<uint8_t>&) { throw Error("ReadUpto Unsupported"); }

std::string kIOHandler_OPOS::ReadChars(int32_t) { throw Error("ReadChars Unsupported"); }

std::string kIOHandler_OPOS::ReadAll() { throw Error("ReadAll Unsupported"); }

bool kIOHandler_OPOS::InputBufferContainsData() { throw Error("InputBufferContainsData Unsupported"); }

// Clears the previous error and stores the raw code even on success. A failure becomes one text:
// "[code] NAME", an extended part when present, then " - " and the control's ErrorString; code 114
// with extended code 203 gives "[114] OPOS_E_EXTENDED [203] OPOS_EFPTR_REC_EMPTY - " followed by
// that string. The text is logged as an error and set as the base error state.
bool kIOHandler_OPOS::CheckResult(int32_t aResultCode) {
    ClearError();
    fErrorCode = aResultCode;
    if (aResultCode == OPOS_SUCCESS) {
        return true;
    }
    // Only OPOS_E_EXTENDED asks for the extended code; any other failure, or an extended code of
    // 0, adds no extended part.
    const int32_t extended = aResultCode == OPOS_E_EXTENDED ? fOPOS->ResultCodeExtended() : 0;
    std::string text = "[" + std::to_string(aResultCode) + "]" + NameOf(kResultNames, 101, aResultCode);
    if (extended != 0) {
        text += " [" + std::to_string(extended) + "]" + NameOf(kExtendedResultNames, 201, extended);
    }
    text += " - " + fOPOS->ErrorString();
    Debug(text, let_error);
    SetCustomError(aResultCode, text);
    return false;
}

// The argument true asks the control to print the receipt header at once.
bool kIOHandler_OPOS::BeginFiscalReceipt() {
    Debug("[BeginFiscalReceipt]->BeginFiscalReceipt(true)");
    return CheckResult(fOPOS->BeginFiscalReceipt(true));
}

// false: the next receipt's header is not printed at the end of this one.
bool kIOHandler_OPOS::EndFiscalReceipt() {
    Debug("[EndFiscalReceipt]->EndFiscalReceipt(false)");
    return CheckResult(fOPOS->EndFiscalReceipt(false));
}

// The first parameter is ignored. The control gets the quantity in thousandths while the log shows
// whole units, so 2.5 logs as 2 and reaches the printer as 2500. The control's argument order is
// description, amount, quantity, VAT code, unit price, unit name, unlike this method's.
bool kIOHandler_OPOS::PrintRecItem(const std::string&, const std::string& aDescription, Currency aQuantity,
                                   const std::string& aUOM, int32_t aVatCode, Currency aPrice, Currency aAmount) {
    // Converted before logging, so an out-of-range quantity throws before anything is logged or
    // sent.
    const int32_t quantity = QuantityInThousandths(aQuantity);
    Debug("[PrintRecItem]->PrintRecItem(" + Quoted(aDescription) + "," + aAmount.ToGeneral() + "," +
          WholeUnits(aQuantity) + "," + std::to_string(aVatCode) + "," + aPrice.ToGeneral() + "," + Quoted(aUOM) +
          ")");
    return CheckResult(fOPOS->PrintRecItem(aDescription, aAmount, quantity, aVatCode, aPrice, aUOM));
}

// Same quantity conversion as PrintRecItem, but the log line leaves the quantity out.
bool kIOHandler_OPOS::PrintRecItemVoid(const std::string&, const std::string& aDescription, Currency aQuantity,
                                       const std::string& aUOM, int32_t aVatCode, Currency aPrice,
                                       Currency aAmount) {
    const int32_t quantity = QuantityInThousandths(aQuantity);
    Debug("[PrintRecItemVoid]->PrintRecItemVoid(" + Quoted(aDescription) + "," + aAmount.ToGeneral() + "," +
          std::to_string(aVatCode) + "," + aPrice.ToGeneral() + "," + Quoted(aUOM) + ")");
    return CheckResult(fOPOS->PrintRecItemVoid(aDescription, aAmount, quantity, aVatCode, aPrice, aUOM));
}

// Only description, amount and VAT code reach the control; the first parameter, quantity, unit
// name and unit price are ignored.
bool kIOHandler_OPOS::PrintRecRefund(const std::string&, const std::string& aDescription, Currency,
                                     const std::string&, int32_t aVatCode, Currency, Currency aAmount) {
    Debug("[PrintRecRefund]->PrintRecRefund(" + Quoted(aDescription) + "," + aAmount.ToGeneral() + "," +
          std::to_string(aVatCode) + ")");
    return CheckResult(fOPOS->PrintRecRefund(aDescription, aAmount, aVatCode));
}

bool kIOHandler_OPOS::PrintRecItemAdjustment(int32_t aAdjType, const std::string& aDescription, Currency aAmount,
                                             int32_t aVatCode) {
    Debug("[PrintRecItemAdjustment]->PrintRecItemAdjustment(" + std::to_string(aAdjType) + "," +
          Quoted(aDescription) + "," + aAmount.ToGeneral() + "," + std::to_string(aVatCode) + ")");
    return CheckResult(fOPOS->PrintRecItemAdjustment(aAdjType, aDescription, aAmount, aVatCode));
}

bool kIOHandler_OPOS::PrintRecSubtotal(Currency aAmount) {
    Debug("[PrintRecSubtotal]->PrintRecSubTotal(" + aAmount.ToGeneral() + ")");
    return CheckResult(fOPOS->PrintRecSubtotal(aAmount));
}

bool kIOHandler_OPOS::PrintRecSubtotalAdjustment(int32_t aAdjType, const std::string& aDescription,
                                                 Currency aAmount) {
    Debug("[PrintRecSubtotalAdjustment]->PrintRecSubtotalAdjustment(" + std::to_string(aAdjType) + "," +
          Quoted(aDescription) + "," + aAmount.ToGeneral() + ")");
    return CheckResult(fOPOS->PrintRecSubtotalAdjustment(aAdjType, aDescription, aAmount));
}

bool kIOHandler_OPOS::PrintRecTotal(Currency aTotalAmount, Currency aPaymentAmount, const std::string& aDescription) {
    Debug("[PrintRecTotal]->PrintRecTotal(" + aTotalAmount.ToGeneral() + "," + aPaymentAmount.ToGeneral() + "," +
          Quoted(aDescription) + ")");
    return CheckResult(fOPOS->PrintRecTotal(aTotalAmount, aPaymentAmount, aDescription));
}

// The control takes the description first, then the amount.
bool kIOHandler_OPOS::PrintRecNotPaid(Currency aAmount, const std::string& aDescription) {
    Debug("[PrintRecNotPaid]->PrintRecNotPaid(" + Quoted(aDescription) + "," + aAmount.ToGeneral() + ")");
    return CheckResult(fOPOS->PrintRecNotPaid(aDescription, aAmount));
}

bool kIOHandler_OPOS::PrintRecMessage(const std::string& aText) {
    Debug("[PrintRecMessage]->PrintRecMessage(" + Quoted(aText) + ")");
    return CheckResult(fOPOS->PrintRecMessage(aText));
}

bool kIOHandler_OPOS::PrintRecTaxid(const std::string& aTaxId) {
    Debug("[PrintRecTaxid]->PrintRecTaxid(" + Quoted(aTaxId) + ")");
    return CheckResult(fOPOS->PrintRecTaxID(aTaxId));
}

bool kIOHandler_OPOS::BeginNonFiscal() {
    Debug("[BeginNonFiscal]->BeginNonFiscal");
    return CheckResult(fOPOS->BeginNonFiscal());
}

// Non-fiscal text always goes to the receipt station.
bool kIOHandler_OPOS::PrintNormal(const std::string& aText) {
    Debug("[PrintNormal]->PrintNormal(" + std::to_string(FPTR_S_RECEIPT) + "," + Quoted(aText) + ")");
    return CheckResult(fOPOS->PrintNormal(FPTR_S_RECEIPT, aText));
}

bool kIOHandler_OPOS::EndNonFiscal() {
    Debug("[EndNonFiscal]->EndNonFiscal");
    return CheckResult(fOPOS->EndNonFiscal());
}

bool kIOHandler_OPOS::ResetPrinter() {
    Debug("[ResetPrinter]->ResetPrinter");
    return CheckResult(fOPOS->ResetPrinter());
}

bool kIOHandler_OPOS::PrintXReport() {
    Debug("[PrintXReport]->PrintXReport");
    return CheckResult(fOPOS->PrintXReport());
}

bool kIOHandler_OPOS::PrintZReport() {
    Debug("[PrintZReport]->PrintZReport");
    return CheckResult(fOPOS->PrintZReport());
}

bool kIOHandler_OPOS::BeginTraining() {
    Debug("[BeginTraining]->BeginTraining");
    return CheckResult(fOPOS->BeginTraining());
}

bool kIOHandler_OPOS::EndTraining() {
    Debug("[EndTraining]->EndTraining");
    return CheckResult(fOPOS->EndTraining());
}

// A failed result clears aOutput; on success it receives the data, which is also logged whole.
bool kIOHandler_OPOS::GetData(int32_t aDataItem, int32_t aOptArgs, std::string& aOutput) {
    Debug("[GetData]->GetData(" + std::to_string(aDataItem) + "," + std::to_string(aOptArgs) + ",aOutput)");
    std::string data;
    if (!CheckResult(fOPOS->GetData(aDataItem, aOptArgs, data))) {
        aOutput.clear();
        return false;
    }
    Debug("[GetData]->aOutput=" + data);
    aOutput = data;
    return true;
}

// A failed result sets aDate to Now() and returns false; a successful answer that is not a valid
// ddmmyyyyhhnn text throws from ParseOposDate instead.
bool kIOHandler_OPOS::GetDate(TDateTime& aDate) {
    Debug("[GetDate]->GetDate");
    std::string text;
    if (!CheckResult(fOPOS->GetDate(text))) {
        aDate = Now();
        return false;
    }
    Debug("[GetDate]->aDate=" + text);
    aDate = ParseOposDate(text);
    return true;
}

// Sent in the same ddmmyyyyhhnn form GetDate parses, with seconds dropped.
bool kIOHandler_OPOS::SetDate(TDateTime aDateTime) {
    const std::string text = FormatOposDate(aDateTime);
    Debug("[SetDate]->SetDate(" + Quoted(text) + ")");
    return CheckResult(fOPOS->SetDate(text));
}

// aData and aString are in-out: they are logged before the call and again after the control has
// written them, and the result is checked only after that second line, so the output is logged
// even when the call fails.
bool kIOHandler_OPOS::DirectIO(int32_t aCommand, int32_t& aData, std::string& aString) {
    Debug("[DirectIO]->DirectIO(" + std::to_string(aCommand) + "," + std::to_string(aData) + "," + Quoted(aString) +
          ")");
    const int32_t result = fOPOS->DirectIO(aCommand, aData, aString);
    Debug("[DirectIO]->Output(Data:=" + std::to_string(aData) + ", Obj:=" + Quoted(aString) + ")");
    return CheckResult(result);
}

// Property reads return no result code, so this getter and the ones below answer true and leave
// the error state untouched.
bool kIOHandler_OPOS::GetCoverOpen(bool& aResult) {
    Debug("[GetCoverOpen]->CoverOpen(aResult)");
    aResult = fOPOS->CoverOpen();
    Debug("[GetCoverOpen]->CoverOpen=" + BooleanText(aResult));
    return true;
}

bool kIOHandler_OPOS::GetDayOpened(bool& aResult) {
    Debug("[GetDayOpened]->DayOpened(aResult)");
    aResult = fOPOS->DayOpened();
    Debug("[GetDayOpened]->aResult=" + BooleanText(aResult));
    return true;
}

bool kIOHandler_OPOS::GetRecEmpty(bool& aResult) {
    Debug("[GetRecEmpty]->RecEmpty(aResult)");
    aResult = fOPOS->RecEmpty();
    Debug("[GetRecEmpty]->aResult=" + BooleanText(aResult));
    return true;
}

// The log lines name this RecNearEmpty, while the control property read is RecNearEnd.
bool kIOHandler_OPOS::GetRecNearEnd(bool& aResult) {
    Debug("[GetRecNearEmpty]->RecNearEmpty(aResult)");
    aResult = fOPOS->RecNearEnd();
    Debug("[GetRecNearEmpty]->aResult=" + BooleanText(aResult));
    return true;
}

bool kIOHandler_OPOS::GetTrainingModeActive(bool& aResult) {
    Debug("[GetTrainingModeActive]->TrainingModeActive(aResult)");
    aResult = fOPOS->TrainingModeActive();
    Debug("[GetTrainingModeActive]->aResult=" + BooleanText(aResult));
    return true;
}

bool kIOHandler_OPOS::PrinterState(int32_t& aPrinterState) {
    Debug("[PrinterState]->PrinterState(aPrinterState)");
    aPrinterState = fOPOS->PrinterState();
    Debug("[PrinterState]->aPrinterState=" + std::to_string(aPrinterState));
    return true;
}

bool kIOHandler_OPOS::RemainingFiscalMemory(int32_t& aRemainingFiscalMemory) {
    Debug("[RemainingFiscalMemory]->RemainingFiscalMemory(aRemainingFiscalMemory)");
    aRemainingFiscalMemory = fOPOS->RemainingFiscalMemory();
    Debug("[RemainingFiscalMemory]->aRemainingFiscalMemory=" + std::to_string(aRemainingFiscalMemory));
    return true;
}

// With aClear the trailer is replaced by aDescription as given; otherwise aDescription is appended
// followed by CR LF. Replacing with "A" and then adding "B" leaves "AB\r\n", since the replacing
// text gets no line break of its own.
bool kIOHandler_OPOS::SetAdditionalTrailerLine(const std::string& aDescription, bool aClear) {
    if (aClear) {
        Debug("[SetAdditionalTrailerLine]->AdditionalTrailer=" + Quoted(aDescription));
        fOPOS->SetAdditionalTrailer(aDescription);
    } else {
        Debug("[SetAdditionalTrailerLine]->AdditionalTrailer=+" + Quoted(aDescription));
        fOPOS->SetAdditionalTrailer(fOPOS->AdditionalTrailer() + aDescription + "\r\n");
    }
    return true;
}

// Property setters return no result code, so this and SetFiscalReceiptType answer true without
// touching the error state.
bool kIOHandler_OPOS::SetPreLine(const std::string& aDescription) {
    Debug("[SetPreLine]->PreLine=" + Quoted(aDescription));
    fOPOS->SetPreLine(aDescription);
    return true;
}

bool kIOHandler_OPOS::SetFiscalReceiptType(int32_t aReceiptType) {
    Debug("[SetFiscalReceiptType]->FiscalReceiptType=" + std::to_string(aReceiptType));
    fOPOS->SetFiscalReceiptType(aReceiptType);
    return true;
}

}  // namespace zn
