/*
 * Drives the printer's X and Z reports and turns the text of a Z report read back from the
 * electronic journal into fiscal counters. PrintZReport closes the day through RunDailyClosing,
 * then reads today's Z reports from memory. In MF mode, ParseDailyReport fills fCounters from that
 * text; in other modes only the text is kept. ParseDailyReport walks the text line by line,
 * recognises lines through kLabels, gathers each report's values in a DailyReport and commits them
 * at the seal line.
 */
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "types/error.h"
#include "types/text_lines.h"
#include "documents/xml_document.h"
#include "fpmate/fiscal_printer_epsfpxml.h"
#include "platform/clock.h"

namespace zn {

namespace {

// The last blank-separated word of a report line as a printed amount
// ("." thousands, "," decimals); 0 when it is not a number.
Currency ReportLineValue(const std::string& aLine) {
    // Trailing blanks and control characters are trimmed first. Then the word after the last blank
    // is taken, dropping '.' and turning ',' into '.'. For example, "TOTALE GIORNO  1.234,56"
    // yields 1234.56. A line with no blank is read whole.
    size_t end = aLine.size();
    while (end > 0 && static_cast<unsigned char>(aLine[end - 1]) <= ' ') --end;
    size_t start = aLine.find_last_of(' ', end == 0 ? 0 : end - 1);
    start = start == std::string::npos ? 0 : start + 1;
    std::string word;
    for (size_t i = start; i < end; ++i) {
        if (aLine[i] == '.') continue;
        word += aLine[i] == ',' ? '.' : aLine[i];
    }
    // Only signs, digits and points may remain, so a word such as CREDITO gives 0 without reaching
    // Parse.
    if (word.empty() || word.find_first_not_of("+-0123456789.") != std::string::npos) {
        return Currency();
    }
    try {
        return Currency::Parse(word);
    } catch (const Error&) {
        return Currency();
    }
}

// A printed count; one that no counter can hold is an unreadable report.
int32_t WholePart(Currency aValue) {
    // Integer division drops the fraction, so a printed 12,90 counts as 12.
    const int64_t whole = aValue.Raw() / Currency::kScale;
    if (whole < INT32_MIN || whole > INT32_MAX) {
        throw Error("Daily report count out of range: " + std::to_string(whole));
    }
    return static_cast<int32_t>(whole);
}

void AddCount(int32_t& aTotal, int32_t aCount) {
    if (__builtin_add_overflow(aTotal, aCount, &aTotal)) {
        throw Error("Daily report count out of range");
    }
}

bool InRange(std::string_view aText, std::string_view aLow, std::string_view aHigh) {
    // Both sides are two digits, so the string comparison orders them as numbers.
    return aText.size() == 2 && aText[0] >= '0' && aText[0] <= '9' && aText[1] >= '0' && aText[1] <= '9' &&
           aText >= aLow && aText <= aHigh;
}

// "dd-mm-yy  hh:nn" at the start of a line.
bool ReadReportDateLine(const std::string& aLine, TDateTime& aDateTime) {
    if (aLine.size() < 15) return false;
    const std::string_view line(aLine);
    // Fields are checked by position. Two blanks separate date and time, and the year is limited
    // to 01–66, which is read below as 2001–2066.
    if (!InRange(line.substr(0, 2), "01", "31") || line[2] != '-' || !InRange(line.substr(3, 2), "01", "12") ||
        line[5] != '-' || !InRange(line.substr(6, 2), "01", "66") || line.substr(8, 2) != "  " ||
        !InRange(line.substr(10, 2), "00", "23") || line[12] != ':' || !InRange(line.substr(13, 2), "00", "59")) {
        return false;
    }
    const auto number = [&](size_t aAt) { return (line[aAt] - '0') * 10 + (line[aAt + 1] - '0'); };
    const int year = 2000 + number(6);
    // The field checks still let day 31 pass with month 02. IsValidDate rejects such a line, so it
    // never sets the time.
    if (!IsValidDate(year, number(3), number(0))) return false;
    aDateTime = EncodeDate(year, number(3), number(0)) + EncodeTime(number(10), number(13), 0);
    return true;
}

// Holds the values of the report being read. Begin and each seal line reset it, so a seal without
// a Begin commits whatever was gathered since the previous seal.
struct DailyReport {
    Currency grandTotal;
    Currency grandTotalRefunds;
    Currency grandTotalVoids;
    Currency dayTotal;
    Currency discounts;
    Currency returns;
    Currency refunds;
    Currency voids;
    int32_t receipts = 0;
    int32_t refundsCount = 0;
    int32_t zNumber = 0;
    TDateTime dateTime = 0;
};

// The first match wins, so the two trailing blanks in "TOTALE GIORNO  " keep it from matching
// "TOTALE GIORNO NOTE di CREDITO", which has one blank after GIORNO and therefore reaches Refunds.
// "GRAN TOTALE  " works the same way.
enum class Label {
    Begin, Seal, DayTotal, GrandTotal, Discounts, Returns, RefundsCount, Refunds, Voids, GrandRefunds, GrandVoids,
    Receipts, ZNumber
};

struct LabelText {
    std::string_view text;
    Label label;
};

// Tested in this order; the first contained in the line decides. The blanks
// are part of the labels.
constexpr LabelText kLabels[] = {
    {"RAPPORTO   FISCALE", Label::Begin},
    {"Chiusura Giornaliera", Label::Begin},
    {"SIGILLO FISCALE: ", Label::Seal},
    {"TOTALE GIORNO  ", Label::DayTotal},
    {"GRAN TOTALE  ", Label::GrandTotal},
    {"TOTALE SCONTI", Label::Discounts},
    {"TOTALE RESI", Label::Returns},
    {"NUMERO SCONTRINI NOTE di CREDITO", Label::RefundsCount},
    {"TOTALE GIORNO NOTE di CREDITO", Label::Refunds},
    {"TOTALE GIORNO RESO MERCE", Label::Refunds},
    {"TOTALE GIORNO ANNULLAMENTI", Label::Voids},
    {"GRAN TOTALE NOTE di CREDITO", Label::GrandRefunds},
    {"GRAN TOTALE RESO MERCE", Label::GrandRefunds},
    {"GRAN TOTALE ANNULLAMENTI", Label::GrandVoids},
    {"SCONTRINI FISCALI", Label::Receipts},
    {"NUMERO DOCUMENTI COMMERCIALI", Label::Receipts},
    {"NUMERO AZZERAMENTI", Label::ZNumber},
};

}  // namespace

bool kFiscalPrinter_EPSFPXML::PrintXReport(kXReport&) {
    kFpmateRequest& command = NewRequest(rr_FiscalReport, "printXReport");
    command.Set("operator", "01");
    const bool result = SendRequest();
    // Whatever SendRequest returns, the last-document fields now describe this report: its time
    // and zero numbers. GetLastDocumentInfo hands these back.
    fLastReceiptDateTime = Now();
    fLastReceiptNumber = 0;
    fLastReceiptEJNumber = 0;
    fLastReceiptEJClosingNumber = 0;
    return result;
}

bool kFiscalPrinter_EPSFPXML::PrintZReport(kZReport*) {
    if (!RunDailyClosing()) {
        // Nothing was closed: a later journal exchange must not clear the error.
        return false;
    }
    // The integer part of a TDateTime is the day, so truncating gives midnight. The range below
    // ends one millisecond before the next day.
    const TDateTime today = static_cast<double>(static_cast<int64_t>(Now()));
    std::string text;
    bool read = false;
    std::string reason;
    try {
        read = EJReportZReports(rd_Memory, text, today, today + EncodeTime(23, 59, 59, 999));
        // An exception from the read, or from ParseDailyReport such as a count out of range, lands
        // in the catch with its message kept as the reason.
        if (read && fFiscalMode == "MF") {
            ParseDailyReport(text);
        }
    } catch (const std::exception& e) {
        reason = e.what();
        read = false;
    }
    if (read) {
        if (fFiscalMode != "MF") {
            // Outside MF mode only the text is stored, and the other counters are left as they
            // were.
            fCounters.Text = text;
        }
        return true;
    }
    if (reason.empty()) {
        // Without an exception, the I/O handler's pending error explains the failure when one
        // exists.
        reason = fIOHandler->ErrorFound() ? fIOHandler->ErrorMessage() : "the journal could not be read";
    }
    fIOHandler->WriteLog("PrintZReport", "Counters not read: " + reason, let_error);
    // The pending error is cleared before the counters are zeroed. Zeroing also drops any values a
    // parse filled in before it threw.
    fIOHandler->ResetCustomError();
    fCounters = znFiscalCounters();
    if (fFiscalMode == "RT") {
        // Zero takings answered as success would be booked: the host must
        // learn that the day is closed and that its counters are unknown.
        fIOHandler->SetCustomError(-1, "Z report printed, but its counters could not be read from the RT data "
                                       "files: " + reason);
        return false;
    }
    // The day is closed whatever the journal says: answer the closing without
    // counters rather than a failure or the counters of an earlier report.
    return true;
}

bool kFiscalPrinter_EPSFPXML::ParseDailyReport(const std::string& aText) {
    // All counters start from zero: the voids are not part of ResetCounters
    // and would otherwise carry the previous closing's amounts.
    fCounters = znFiscalCounters();
    fCounters.Text = aText;
    DailyReport report;
    std::string previous;
    bool first = true;
    // Consecutive identical lines count once, so a repeated line is not added twice.
    for (std::string line : SplitTextLines(aText)) {
        if (!first && line == previous) continue;
        first = false;
        previous = line;
        // Each '?' is treated as a blank, both for label matching and for taking the value.
        for (char& c : line) {
            if (c == '?') c = ' ';
        }
        const Currency value = ReportLineValue(line);
        const LabelText* found = nullptr;
        for (const LabelText& label : kLabels) {
            if (line.find(label.text) != std::string::npos) {
                found = &label;
                break;
            }
        }
        if (found == nullptr) {
            // An unlabelled line may carry the date and time, and a later valid one replaces an
            // earlier one.
            ReadReportDateLine(line, report.dateTime);
            continue;
        }
        switch (found->label) {
            case Label::Begin: report = DailyReport(); break;
            case Label::Seal:
                // Grand totals are overwritten, so the last sealed report wins. Day amounts and
                // counts are summed across all sealed reports in the text.
                fCounters.GrandTotalAmount = report.grandTotal;
                fCounters.GrandTotalRefundsAmount = report.grandTotalRefunds;
                fCounters.GrandTotalVoidsAmount = report.grandTotalVoids;
                fCounters.DayTotalAmount += report.dayTotal;
                fCounters.DayDiscountsAmount += report.discounts;
                fCounters.DayReturnsAmount += report.returns;
                fCounters.DayRefundsAmount += report.refunds;
                fCounters.DayVoidsAmount += report.voids;
                AddCount(fCounters.DayReceiptsNumber, report.receipts);
                AddCount(fCounters.DayRefundsNumber, report.refundsCount);
                fCounters.ZReportNumber = report.zNumber;
                fCounters.ZReportDateTime = report.dateTime;
                report = DailyReport();
                break;
            case Label::DayTotal: report.dayTotal = value; break;
            case Label::GrandTotal: report.grandTotal = value; break;
            case Label::Discounts: report.discounts = value; break;
            case Label::Returns: report.returns = value; break;
            case Label::RefundsCount: report.refundsCount = WholePart(value); break;
            case Label::Refunds: report.refunds = value; break;
            case Label::Voids: report.voids = value; break;
            case Label::GrandRefunds: report.grandTotalRefunds = value; break;
            case Label::GrandVoids: report.grandTotalVoids = value; break;
            case Label::Receipts: report.receipts = WholePart(value); break;
            case Label::ZNumber: report.zNumber = WholePart(value); break;
        }
    }
    // Returns true for any text. A text with no seal line leaves only Text set.
    return true;
}

}  // namespace zn
