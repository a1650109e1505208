/*
 * Reads and sets the printer's state: daily receipt count, clock, paper and document status,
 * training and fiscal mode, serial number and drawer. Most of this goes through DirectIO commands,
 * whose answers land in fDirectIOResponseData and are cut into fixed fields. GetStatus chains
 * these reads, with each later read depending on an earlier one, and passes every step to a
 * tFirstFailure before answering. fKnownReceiptCount is shared: GetStatus and IsDayOpen set it
 * from the same command, and SendZReport zeroes it after a closing.
 */
#include <string>

#include "types/error.h"
#include "types/format_number.h"
#include "documents/krpt_util.h"
#include "documents/xml_document.h"
#include "fpmate/answer_fields.h"
#include "fpmate/fiscal_printer_epsfpxml.h"
#include "device/first_failure.h"
#include "io/io_handler.h"
#include "platform/clock.h"

namespace zn {

namespace {

// fpStatus character 4: the kinds of document the printer has open.
bool IsFiscalDocumentState(const std::string& aState) {
    // Document states 2 and 6 are left out here; GetStatus reports those as a non-fiscal receipt
    // instead.
    return aState == "0" || aState == "3" || aState == "4" || aState == "5" || aState == "7" || aState == "8" ||
           aState == "9";
}

}  // namespace

pugi::xml_node kFiscalPrinter_EPSFPXML::QueryPrinterStatus() {
    kFpmateRequest& command = NewRequest(rr_Command, "queryPrinterStatus");
    command.Set("operator", "01");
    if (!SendRequest()) {
        // An empty node means failure to every caller, and each caller tests it before reading any
        // field.
        return {};
    }
    const pugi::xml_node addInfo = ResponseAddInfo();
    if (!addInfo) {
        fIOHandler->SetCustomError(-1, "Printer answer to queryPrinterStatus without addInfo");
    }
    return addInfo;
}

bool kFiscalPrinter_EPSFPXML::ReadFiscalReceiptOpen(bool& aOpen) {
    const pugi::xml_node addInfo = QueryPrinterStatus();
    if (!addInfo) return false;
    aOpen = IsFiscalDocumentState(AnswerField(XmlNodeText(FindXmlChild(addInfo, "fpStatus")), 4, 1));
    return true;
}

bool kFiscalPrinter_EPSFPXML::GetStatus(bool& aDayOpened, TDateTime& aDateTime, bool& aPaperEnd,
                                        bool& aPaperNearEnd, bool& aCoverOpen, bool& aFiscalReceiptOpen,
                                        bool& aReceiptOpen, bool& aTrainingMode, std::string& aFirmwareVersion,
                                        std::string& aSerialNumber, std::string& aFiscalMode) {
    tFirstFailure firstFailure(*fIOHandler);
    const bool dailyDataRead = DirectIO("2050", "2400", "GetStatus-GetDailyData[Receipts]");
    if (dailyDataRead) fKnownReceiptCount = AnswerInteger(fDirectIOResponseData, 16, 9);
    // The day counts as open once the 9-character receipt count at position 16 is non-zero. It is
    // always false when the command fails.
    aDayOpened = dailyDataRead && fKnownReceiptCount != 0;
    firstFailure.Note();

    // The clock read, and through it the status and serial reads, run only after the daily data
    // arrived. Outputs of skipped reads keep the caller's values.
    const bool clockRead = dailyDataRead && GetDateTime(aDateTime);
    firstFailure.Note();

    bool statusRead = false;
    if (clockRead) {
        if (const pugi::xml_node addInfo = QueryPrinterStatus()) {
            statusRead = true;
            const std::string fpStatus = XmlNodeText(FindXmlChild(addInfo, "fpStatus"));
            const std::string paper = AnswerField(fpStatus, 1, 1);
            const std::string document = AnswerField(fpStatus, 4, 1);
            // Paper code 3 sets both cover open and paper end.
            aCoverOpen = paper == "3";
            aPaperEnd = paper == "3";
            aPaperNearEnd = paper == "2";
            aFiscalReceiptOpen = IsFiscalDocumentState(document);
            aReceiptOpen = document == "2" || document == "6";
            aFirmwareVersion = XmlNodeText(FindXmlChild(addInfo, "cpuRel"));
        }
    }

    firstFailure.Note();

    // Training mode and fiscal mode are read even when earlier steps failed.
    aTrainingMode = GetS14Value(1) == "1";
    firstFailure.Note();

    std::string rtStatus;
    if (DirectIO("1138", "01", "GetStatus-RTStatus")) {
        // The answer is copied because the serial command below overwrites fDirectIOResponseData,
        // and the serial number needs character 3 of this answer.
        rtStatus = fDirectIOResponseData;
        const std::string mode = AnswerField(rtStatus, 4, 2);
        if (mode == "02") {
            aFiscalMode = "RT";
        } else if (mode == "01") {
            aFiscalMode = "MF";
        } else {
            // An unknown mode escapes GetStatus as an Error, whereas a failed 1138 command falls
            // back to MF.
            throw Error("Unknown RTMain Value:" + mode);
        }
        aTrainingMode = aTrainingMode || AnswerField(rtStatus, 39, 1) == "1";
    } else {
        aFiscalMode = "MF";
    }
    firstFailure.Note();

    bool serialRead = false;
    if (statusRead) {
        serialRead = DirectIO("3217", "01", "GetStatus-GetSerial");
        if (serialRead) {
            const std::string& answer = fDirectIOResponseData;
            aSerialNumber = AnswerField(answer, 11, 2) + AnswerField(rtStatus, 3, 1) + AnswerField(answer, 9, 2) +
                            AnswerField(answer, 3, 6);
        }
    }
    // The boolean requires the four chained reads to succeed; training and fiscal mode do not
    // enter it.
    return firstFailure.Finish(dailyDataRead && clockRead && statusRead && serialRead);
}

// The drawer index is ignored. Any character 3 other than "0" counts as open.
bool kFiscalPrinter_EPSFPXML::GetDrawerStatus(int32_t, bool& aIsOpen) {
    const pugi::xml_node addInfo = QueryPrinterStatus();
    if (!addInfo) {
        return false;
    }
    aIsOpen = AnswerField(XmlNodeText(FindXmlChild(addInfo, "fpStatus")), 3, 1) != "0";
    return true;
}

bool kFiscalPrinter_EPSFPXML::GetDateTime(TDateTime& aDateTime) {
    if (!DirectIO("4201", "", "GetStatus-GetDateTime")) {
        return false;
    }
    const std::string& answer = fDirectIOResponseData;
    int32_t day = 0, month = 0, year = 0, hour = 0, minute = 0;
    const bool numbers = krptUtil::TryStrToInteger(AnswerField(answer, 1, 2), day) &&
                         krptUtil::TryStrToInteger(AnswerField(answer, 3, 2), month) &&
                         krptUtil::TryStrToInteger(AnswerField(answer, 5, 2), year) &&
                         krptUtil::TryStrToInteger(AnswerField(answer, 7, 2), hour) &&
                         krptUtil::TryStrToInteger(AnswerField(answer, 9, 2), minute);
    // The two-digit year is read as 20yy. An unparsable or impossible date falls back to the host
    // clock, and the read still reports success.
    if (numbers && year >= 0 && IsValidDate(2000 + year, month, day) && IsValidTime(hour, minute, 0, 0)) {
        aDateTime = EncodeDate(2000 + year, month, day) + EncodeTime(hour, minute, 0);
    } else {
        aDateTime = Now();
    }
    return true;
}

bool kFiscalPrinter_EPSFPXML::SetDateTime(TDateTime aDateTime) {
    const std::string data = FormatDateField("DateTime", aDateTime, 2, true) + "00";
    return DirectIO("4001", data, "SetDateTime");
}

bool kFiscalPrinter_EPSFPXML::SetTrainingMode(bool aActive) {
    return SetS14Value(1, aActive ? "1" : "0");
}

bool kFiscalPrinter_EPSFPXML::IsReady() {
    return true;
}

bool kFiscalPrinter_EPSFPXML::IsDayOpen() {
    // Uses the same daily-data command as GetStatus. An unreadable count answers false and leaves
    // fKnownReceiptCount unchanged.
    if (!DirectIO("2050", "2400", "IsDayOpen")) {
        return false;
    }
    int32_t receipts = 0;
    if (!krptUtil::TryStrToInteger(AnswerField(fDirectIOResponseData, 16, 9), receipts)) return false;
    fKnownReceiptCount = receipts;
    return receipts != 0;
}

bool kFiscalPrinter_EPSFPXML::ResetPrinter() {
    return DirectIO("1088", "01", "Reset");
}

bool kFiscalPrinter_EPSFPXML::GetLastDocumentInfo(TDateTime& aDateTime, std::string& aNumber,
                                                  std::string& aEJNumber, std::string& aEJClosingNumber,
                                                  std::string& aSerialNumber) {
    aDateTime = fLastReceiptDateTime;
    aNumber = std::to_string(fLastReceiptNumber);
    aSerialNumber = fSerialNumber;
    aEJClosingNumber = std::to_string(fLastReceiptEJClosingNumber);
    aEJNumber = std::to_string(fLastReceiptEJNumber);
    return true;
}

// Always returns false, and the argument is not written.
bool kFiscalPrinter_EPSFPXML::GetRemainingFiscalMemory(int32_t&) {
    return false;
}

bool kFiscalPrinter_EPSFPXML::SendZReport() {
    kFpmateRequest& command = NewRequest(rr_FiscalReport, "printZReport");
    command.Set("operator", "01");
    if (!SendRequest(9000)) return false;
    // The known receipt count and the in-doubt receipt are cleared only after a successful send.
    fKnownReceiptCount = 0;
    fReceiptInDoubt.reset();
    return true;
}

}  // namespace zn
