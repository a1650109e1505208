/*
 * Settles receipts and daily closings whose printer answer was lost. The code asks the printer
 * repeatedly, reading the day's receipt count, whether a fiscal receipt is open, and the journal
 * text of one receipt, until the outcome is printed, not printed or still in doubt. A receipt left
 * in doubt is kept in fReceiptInDoubt. The next receipt request passes through
 * ReceiptPrintedEarlier, which asks once more and answers without printing when the earlier
 * receipt was printed and has the same fingerprint. fKnownReceiptCount caches the day's count,
 * with -1 meaning unknown; that value is the before-count SettleLostReceipt compares against.
 */
#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "types/error.h"
#include "types/text_lines.h"
#include "types/unicode.h"
#include "documents/krpt_util.h"
#include "documents/receipt.h"
#include "documents/request_documents.h"
#include "documents/xml_document.h"
#include "fpmate/answer_fields.h"
#include "fpmate/fiscal_printer_epsfpxml.h"
#include "types/ascii_case.h"
#include "io/http_client.h"
#include "platform/clock.h"

namespace zn {

namespace {

// How long the printer is asked about a document whose answer was lost,
// while it comes back; the exchange under way at the end may add its own
// connect and read timeouts.
constexpr int32_t kSettleTimeMs = 15000;
// Pause between two questions to the printer while settling.
constexpr int32_t kSettlePauseMs = 1000;
// Printers cut descriptions to their paper width: the start of it is compared.
constexpr size_t kComparedDescriptionLength = 20;

// The four texts below become the custom error, each keeping the code of the lost exchange.
const char* const kReceiptNotPrinted =
    "Receipt not printed: its answer was lost, and the receipt count of the printer shows no new receipt; "
    "the receipt may be printed again.";
const char* const kReceiptInDoubt =
    "Receipt outcome unknown: its answer was lost, and the records of the printer could not tell whether the "
    "receipt was printed; check the last receipt of the printer on paper or in its journal before printing it again.";
const char* const kClosingNotRun =
    "Daily closing not run: its answer was lost, and the fiscal day is still open; "
    "the closing may be run again.";
const char* const kClosingInDoubt =
    "Daily closing outcome unknown: its answer was lost, and the day state of the printer could not tell whether "
    "the closing ran; check the last closing of the printer before running it again.";

// Line types outside this list contribute an empty description to the fingerprint.
std::string LineDescription(const kReceiptLine& aLine) {
    if (const auto* line = dynamic_cast<const kReceiptLineProductSale*>(&aLine)) return line->Description();
    if (const auto* line = dynamic_cast<const kReceiptLineVoucherSale*>(&aLine)) return line->Description();
    if (const auto* line = dynamic_cast<const kReceiptLineGiftCardSale*>(&aLine)) return line->Description();
    if (const auto* line = dynamic_cast<const kReceiptLineCollectAmount*>(&aLine)) return line->Description();
    if (const auto* line = dynamic_cast<const kReceiptLineText*>(&aLine)) return line->Description();
    if (const auto* line = dynamic_cast<const kReceiptLineDiscountAmount*>(&aLine)) return line->Description();
    if (const auto* line = dynamic_cast<const kReceiptLineDiscountPercentage*>(&aLine)) return line->Description();
    return "";
}

// What makes two requests the same receipt: its kind, lines, payments and total.
std::string ReceiptFingerprint(const kReceipt& aReceipt) {
    // Two identical receipts give the same fingerprint. A request for the same receipt after an
    // in-doubt one that was printed is therefore answered from the journal instead of being
    // printed.
    std::string fingerprint = std::to_string(aReceipt.fReceiptType) + "|" + aReceipt.fTotalAmount.ToGeneral() + "\n";
    for (const auto& line : aReceipt.fLines) {
        fingerprint += "L" + std::to_string(line->fLineType) + "|" + LineDescription(*line) + "|" +
                       line->GetAmount().ToGeneral() + "\n";
    }
    for (const auto& payment : aReceipt.fPayments) {
        fingerprint += "P" + std::to_string(payment->fPaymentType) + "|" + payment->fDescription + "|" +
                       payment->fAmount.ToGeneral() + "\n";
    }
    return fingerprint;
}

// The last word of a printed line as an amount ("." thousands, "," decimals).
bool PrintedAmount(const std::string& aLine, Currency& aAmount) {
    const std::string line = TrimBlanks(aLine);
    const size_t blank = line.find_last_of(' ');
    std::string word;
    for (const char c : line.substr(blank == std::string::npos ? 0 : blank + 1)) {
        if (c != '.') word += c == ',' ? '.' : c;
    }
    if (word.empty() || word.find_first_not_of("-0123456789.") != std::string::npos) return false;
    try {
        aAmount = Currency::Parse(word);
        return true;
    } catch (const Error&) {
        return false;
    }
}

// Printers word and place the total their own way (before or after
// deductions): any line ending in the amount will do.
bool CarriesTotal(const std::vector<std::string>& aLines, Currency aTotal) {
    // Both signs are accepted, so a refund total matches whether or not its minus sign was
    // printed.
    const Currency magnitude = aTotal < Currency() ? -aTotal : aTotal;
    for (const std::string& line : aLines) {
        Currency amount;
        if (PrintedAmount(line, amount) && (amount == magnitude || amount == -magnitude)) return true;
    }
    return false;
}

bool CarriesDescription(const std::string& aText, const std::string& aDescription) {
    // The first 20 UTF-16 units of the trimmed description are trimmed again and searched for
    // case-insensitively. An empty description always counts as found.
    const std::string start = TrimBlanks(Utf16Left(TrimBlanks(aDescription), kComparedDescriptionLength));
    return start.empty() || AsciiLowerCase(aText).find(AsciiLowerCase(start)) != std::string::npos;
}

// The first "dd-mm-yyyy hh:nn" of a printed document.
bool PrintedDateTime(const std::vector<std::string>& aLines, TDateTime& aDateTime) {
    // Day comes first, and '-' or '/' may separate the parts. Matches that are not real dates,
    // such as 31-02-2024, or times past 23:59 are skipped in favour of the next stamp.
    static const std::regex stamp("([0-9]{2})[-/]([0-9]{2})[-/]([0-9]{4}) +([0-9]{2}):([0-9]{2})");
    for (const std::string& line : aLines) {
        std::smatch match;
        if (!std::regex_search(line, match, stamp)) continue;
        const int day = std::stoi(match[1]);
        const int month = std::stoi(match[2]);
        const int year = std::stoi(match[3]);
        const int hour = std::stoi(match[4]);
        const int minute = std::stoi(match[5]);
        if (!IsValidDate(year, month, day) || hour > 23 || minute > 59) continue;
        // Seconds are set to zero because the stamp carries only hours and minutes.
        aDateTime = EncodeDate(year, month, day) + EncodeTime(hour, minute, 0);
        return true;
    }
    return false;
}

std::chrono::steady_clock::time_point DeadlineIn(int32_t aMilliseconds) {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(aMilliseconds);
}

// Invoice types are left out of the in-doubt check in ReceiptPrintedEarlier.
bool IsInvoice(znReceiptType aType) { return aType == rt_InvoiceSale || aType == rt_InvoiceSaleFromReceipt; }

}  // namespace

bool kFiscalPrinter_EPSFPXML::ReadReceiptCount(int32_t& aCount) {
    // The count is nine units from position 16 of the DirectIO answer. Returns false when DirectIO
    // fails or the field is not an integer.
    return DirectIO("2050", "2400", "GetDailyData[Receipts]") &&
           krptUtil::TryStrToInteger(AnswerField(fDirectIOResponseData, 16, 9), aCount);
}

int32_t kFiscalPrinter_EPSFPXML::KnownReceiptCount() {
    int32_t count = 0;
    // The printer is read only while the cache is unknown; a failed read leaves -1.
    if (fKnownReceiptCount < 0 && ReadReceiptCount(count)) fKnownReceiptCount = count;
    return fKnownReceiptCount;
}

// An Error thrown by a question is logged and treated like a question with no answer. Asking stops
// before a pause that would reach the deadline, so 15000 ms allows at most about 15 questions and
// 0 ms allows exactly one.
bool kFiscalPrinter_EPSFPXML::AskUntilAnswered(int32_t aTimeMs, const std::function<bool()>& aQuestion) {
    const auto deadline = DeadlineIn(aTimeMs);
    while (true) {
        try {
            if (aQuestion()) return true;
        } catch (const Error& e) {
            fIOHandler->Debug("Unreadable answer: " + std::string(e.what()), let_error);
        }
        if (DeadlineIn(kSettlePauseMs) >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(kSettlePauseMs));
    }
}

kFiscalPrinter_EPSFPXML::znSettled kFiscalPrinter_EPSFPXML::SettleReceipt(const znReceiptInDoubt& aReceipt,
                                                                           int32_t aTimeMs) {
    // Verdict kept when the printer never answers: in doubt, with count -1.
    znSettled settled{st_InDoubt, -1, 0, "the printer did not answer in time"};
    // AskAboutReceipt returns false to keep asking, leaving its latest verdict in settled. A
    // receipt still open at the deadline thus ends in doubt.
    AskUntilAnswered(aTimeMs, [&] { return AskAboutReceipt(aReceipt, settled); });
    return settled;
}

bool kFiscalPrinter_EPSFPXML::AskAboutReceipt(const znReceiptInDoubt& aReceipt, znSettled& aSettled) {
    int32_t count = 0;
    if (!ReadReceiptCount(count)) return false;
    aSettled.count = count;
    const std::string counts = std::to_string(aReceipt.countBefore) + " to " + std::to_string(count);
    // The count is unchanged, so a still-open receipt means keep asking, and no open receipt means
    // not printed.
    if (aReceipt.countBefore >= 0 && count == aReceipt.countBefore) {
        bool open = false;
        if (!ReadFiscalReceiptOpen(open)) return false;
        if (open) {
            // Still under way on the printer: it may yet end printed.
            aSettled = {st_InDoubt, count, 0, "a fiscal receipt is still open on the printer"};
            return false;
        }
        aSettled = {st_NotPrinted, count, 0,
                    "the day's receipt count stayed at " + std::to_string(count) + " and no receipt is open"};
        return true;
    }
    // The earlier count is unknown, or the count moved by something other than one (41 to 43, for
    // example); asking stops with the receipt in doubt.
    if (aReceipt.countBefore < 0 || count != aReceipt.countBefore + 1) {
        aSettled = {st_InDoubt, count, 0, "the day's receipt count went from " + counts};
        return true;
    }
    // The count rose by exactly one: the journal receipt with the new number, on the day captured
    // at loss time, must match the lost one.
    kReceiptReference reference;
    reference.fReceiptDateTime = aReceipt.day;
    reference.fReceiptNumber = std::to_string(count);
    std::string text;
    if (!GetReceiptContent(reference, text)) return false;
    const std::vector<std::string> lines = SplitTextLines(text);
    // Both the total and the first description must appear, or the journal receipt is taken as a
    // different one.
    if (!CarriesTotal(lines, aReceipt.total) || !CarriesDescription(text, aReceipt.firstDescription)) {
        aSettled = {st_InDoubt, count, 0,
                    "receipt " + std::to_string(count) + " of the journal is another one (count " + counts + ")"};
        return true;
    }
    // The time of the check stands in when no valid stamp is printed on the receipt.
    TDateTime printed = Now();
    PrintedDateTime(lines, printed);
    aSettled = {st_Printed, count, printed,
                "the day's receipt count went from " + counts + " and receipt " + std::to_string(count) +
                    " of the journal carries its total and first line"};
    return true;
}

bool kFiscalPrinter_EPSFPXML::SettleLostReceipt(const kReceipt& aReceipt) {
    // The code is captured before any question, so the custom error set below keeps the code of
    // the lost exchange.
    const int32_t lostCode = fIOHandler->ErrorCode();
    fIOHandler->Debug("Receipt in doubt: no answer (" + std::to_string(lostCode) + "); asking the printer", let_error);
    znReceiptInDoubt receipt{fKnownReceiptCount, Now(), aReceipt.fTotalAmount, fRequest.FirstDescription(),
                             ReceiptFingerprint(aReceipt)};
    const znSettled settled = SettleReceipt(receipt, kSettleTimeMs);
    // An in-doubt outcome makes the cached count unknown; otherwise the settled count becomes the
    // baseline for the next receipt.
    fKnownReceiptCount = settled.outcome == st_InDoubt ? -1 : settled.count;
    switch (settled.outcome) {
        case st_Printed:
            fIOHandler->Debug("Receipt settled as printed: " + settled.reason, let_info);
            TakePrintedReceipt(settled);
            return true;
        case st_NotPrinted:
            fIOHandler->Debug("Receipt settled as not printed: " + settled.reason, let_info);
            fIOHandler->SetCustomError(lostCode, kReceiptNotPrinted);
            return false;
        case st_InDoubt:
            break;
    }
    fIOHandler->Debug("Receipt still in doubt: " + settled.reason, let_error);
    fIOHandler->SetCustomError(lostCode, kReceiptInDoubt);
    // Kept so the next receipt request can ask again through ReceiptPrintedEarlier.
    fReceiptInDoubt = receipt;
    return false;
}

void kFiscalPrinter_EPSFPXML::TakePrintedReceipt(const znSettled& aSettled) {
    fLastReceiptNumber = aSettled.count;
    fLastReceiptDateTime = aSettled.dateTime;
    // Clearing the custom error lets the call answer as a success with the receipt's number and
    // time.
    fIOHandler->ResetCustomError();
}

bool kFiscalPrinter_EPSFPXML::ReceiptPrintedEarlier(kReceipt& aReceipt) {
    // With the RT server active, or for invoices, nothing is checked and the receipt count is not
    // read.
    if (fRTServerActive || IsInvoice(aReceipt.fReceiptType)) return false;
    if (!fReceiptInDoubt) {
        KnownReceiptCount();
        return false;
    }
    const znReceiptInDoubt earlier = *fReceiptInDoubt;
    // Cleared before asking, so an earlier receipt is asked about only once, whatever the answer.
    fReceiptInDoubt.reset();
    // One question only: a printer that does not answer now cannot print either.
    const znSettled settled = SettleReceipt(earlier, 0);
    // -1 when the single question got no answer, which forces a fresh read next time.
    fKnownReceiptCount = settled.count;
    if (settled.outcome != st_Printed) {
        fIOHandler->Debug("Earlier receipt in doubt " +
                              std::string(settled.outcome == st_NotPrinted ? "not printed: " : "still unknown: ") +
                              settled.reason,
                          let_info);
        return false;
    }
    // The earlier receipt was printed but differs from this request, so this one is printed
    // normally.
    if (earlier.fingerprint != ReceiptFingerprint(aReceipt)) {
        fIOHandler->Debug("Earlier receipt in doubt was printed: " + settled.reason + "; this is another receipt",
                          let_info);
        return false;
    }
    fIOHandler->Debug("Receipt already printed as number " + std::to_string(settled.count) + ": " + settled.reason +
                          "; answered without printing it again",
                      let_info);
    TakePrintedReceipt(settled);
    return true;
}

bool kFiscalPrinter_EPSFPXML::RunDailyClosing() {
    // The count before the closing comes from the cache or from one read of the printer.
    const int32_t countBefore = KnownReceiptCount();
    if (SendZReport()) return true;
    // Only a lost answer is settled; any other failure returns false with the error the failure
    // left.
    return LastAnswerLost() && SettleLostClosing(countBefore);
}

bool kFiscalPrinter_EPSFPXML::SettleLostClosing(int32_t aCountBefore) {
    const int32_t lostCode = fIOHandler->ErrorCode();
    fIOHandler->Debug("Daily closing in doubt: no answer (" + std::to_string(lostCode) + "); asking the printer",
                      let_error);
    int32_t count = -1;
    AskUntilAnswered(kSettleTimeMs, [&] { return ReadReceiptCount(count); });
    fKnownReceiptCount = count;
    const std::string counts = std::to_string(aCountBefore) + " to " + std::to_string(count);
    // A positive count that drops to 0 is taken as a closing that ran, for example 12 to 0.
    if (aCountBefore > 0 && count == 0) {
        fIOHandler->Debug("Daily closing settled as run: the day's receipt count went from " + counts, let_info);
        fIOHandler->ResetCustomError();
        // The receipt in doubt belonged to the day just closed, so its count no longer applies.
        fReceiptInDoubt.reset();
        return true;
    }
    // A positive count that stays the same means the day is still open and the closing did not
    // run.
    if (aCountBefore > 0 && count == aCountBefore) {
        fIOHandler->Debug("Daily closing settled as not run: the day's receipt count stayed at " + std::to_string(count),
                          let_info);
        fIOHandler->SetCustomError(lostCode, kClosingNotRun);
        return false;
    }
    // A before-count of 0 or unknown cannot tell the two outcomes apart, and neither can a printer
    // that gave no answer (count -1).
    fIOHandler->Debug("Daily closing still in doubt: " + (count < 0 ? std::string("the printer did not answer in time")
                                                                    : "the day's receipt count went from " + counts),
                      let_error);
    fIOHandler->SetCustomError(lostCode, kClosingInDoubt);
    return false;
}

}  // namespace zn
