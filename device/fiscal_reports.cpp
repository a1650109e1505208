/*
 * Fills the results of the X and Z report operations, trying three sources in turn: an active RT
 * server, then an active external processor, then the printer itself. The RT server path prints
 * the server's till report as a non-fiscal document built here, and that document's text also
 * becomes the Z result's Text. The processor path takes its numbers from fCounters, filled by
 * ProcessorReport. The printer path reads the channel's error state, then asks the printer for the
 * last document's data. The file also saves and loads the last Z report date, one small text file
 * per printer serial number.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "types/error.h"
#include "types/unicode.h"
#include "device/fiscal_printer_device.h"
#include "device/fiscal_processor_caller.h"
#include "device/receipt_printer_handler.h"
#include "documents/receipt.h"
#include "documents/request_documents.h"
#include "device/results.h"
#include "platform/clock.h"
#include "platform/regional_settings.h"

namespace zn {

namespace {

// dd-mm-yyyy hh:nn, with ":ss" when asked for.
std::string ReportDateTimeText(TDateTime aValue, bool aWithSeconds) {
    const DateTimeParts p = DecodeDateTime(aValue);
    char buffer[48];
    if (aWithSeconds) {
        // The fields are zero-padded: day and month to two digits, year to four, and each time
        // part to two.
        std::snprintf(buffer, sizeof buffer, "%02d-%02d-%04d %02d:%02d:%02d", p.day, p.month, p.year, p.hour,
                      p.minute, p.second);
    } else {
        std::snprintf(buffer, sizeof buffer, "%02d-%02d-%04d %02d:%02d", p.day, p.month, p.year, p.hour, p.minute);
    }
    return buffer;
}

// Pattern "0.00" with the user's decimal separator, no grouping.
std::string LocaleAmountText(Currency aValue) {
    // The decimal part comes from ToFixed's '.' and is rejoined with the regional separator. For
    // example, 12.5 gives "12.50", which becomes "12,50" under a comma separator.
    std::string text = aValue.ToFixed(2);
    const size_t point = text.find('.');
    return text.substr(0, point) + GetRegionalSettings().decimalSeparator + text.substr(point + 1);
}

std::filesystem::path ZReportDateFile(const std::string& aSerialNumber) {
    // The file lives below the process's current directory at call time, so changing the working
    // directory moves it.
    return std::filesystem::current_path() / "LogFiles" / "FiscalPrinter" / (aSerialNumber + "_ZrepDate.stv");
}

}  // namespace

void kFiscalPrinterDevice::Pub_PrintXReport(kReceiptPrinterHandler& aHandler, _int_PRINTXR_result& aResult) {
    BeginOperation("PrintXReport", aResult);
    if (fRTServerActive) {
        // If the till report fails, the result keeps the Error true that BeginOperation set.
        if (RTServerTillReport(aHandler, false)) {
            PrintRTServerReport("X");
            // The RT server supplies no X report number, so the result carries the fixed "1" and
            // EJNumber "0". EJClosingNumber is the till's Z report number.
            aResult.XReportNumber = "1";
            aResult.XReportDateTime = Now();
            aResult.EJNumber = "0";
            aResult.EJClosingNumber = std::to_string(fRTServerTillReportInfo.fzRepNumber);
            aResult.DeviceSerialNumber = fRTServerTillReportInfo.fTillSerialNumber;
            aResult.ServerSerialNumber = fRTServerTillReportInfo.fServerSerialNumber;
            aResult.Error = false;
            aResult.ErrorText.clear();
        }
        return;
    }
    if (fProcessor->fActive) {
        std::string message;
        if (!ProcessorReport(false, message)) {
            aResult.Error = true;
            aResult.ErrorText = message;
            return;
        }
        // Both the X report number and the EJ closing number are the processor's ReportNumber,
        // stored in fCounters.ZReportNumber.
        aResult.XReportNumber = std::to_string(fCounters.ZReportNumber);
        aResult.XReportDateTime = fCounters.ZReportDateTime;
        aResult.EJNumber = "0";
        aResult.EJClosingNumber = std::to_string(fCounters.ZReportNumber);
        aResult.DeviceSerialNumber = fSerialNumber;
        aResult.ServerSerialNumber.clear();
        aResult.Error = false;
        aResult.ErrorText.clear();
        return;
    }
    // A failed readiness test skips printing; its error is already on the channel, which the next
    // check reports.
    if (ReadinessTest()) {
        PrintXReport(*aHandler.fXReport);
    }
    if (fIOHandler->ErrorFound()) {
        aResult.XReportNumber.clear();
        aResult.XReportDateTime = 0;
        aResult.Error = true;
        aResult.ErrorText = fIOHandler->ErrorMessage();
        return;
    }
    // The Boolean of GetLastDocumentInfo is ignored; the outputs hold whatever the driver wrote.
    GetLastDocumentInfo(aResult.XReportDateTime, aResult.XReportNumber, aResult.EJNumber, aResult.EJClosingNumber,
                        aResult.DeviceSerialNumber);
    aResult.Error = false;
    aResult.ErrorText.clear();
}

void kFiscalPrinterDevice::Pub_PrintZReport(kReceiptPrinterHandler& aHandler, _int_PRINTZR_result& aResult) {
    BeginOperation("PrintZReport", aResult);
    if (fRTServerActive) {
        if (RTServerTillReport(aHandler, true)) {
            // The printed report must come before RTServerZReportResult, since that step copies
            // the Text which PrintRTServerReport just rebuilt.
            PrintRTServerReport("Z");
            RTServerZReportResult(aResult);
        }
        return;
    }
    if (fProcessor->fActive) {
        ProcessorZReport(aResult);
        return;
    }
    if (ReadinessTest()) {
        PrintZReport(aHandler.fZReport.get());
    }
    // This runs even when the readiness test failed, so a channel error is still reported.
    PrinterZReportResult(aResult);
}

namespace {

// Copies the ten day and grand-total counters; the number, date and Text are left to each caller.
void CopyDayCounters(const znFiscalCounters& aCounters, _int_PRINTZR_result& aResult) {
    aResult.GrandTotalAmount = aCounters.GrandTotalAmount;
    aResult.GrandTotalRefundsAmount = aCounters.GrandTotalRefundsAmount;
    aResult.GrandTotalVoidsAmount = aCounters.GrandTotalVoidsAmount;
    aResult.DayTotalAmount = aCounters.DayTotalAmount;
    aResult.DayDiscountsAmount = aCounters.DayDiscountsAmount;
    aResult.DayReturnsAmount = aCounters.DayReturnsAmount;
    aResult.DayRefundsAmount = aCounters.DayRefundsAmount;
    aResult.DayVoidsAmount = aCounters.DayVoidsAmount;
    aResult.DayReceiptsNumber = aCounters.DayReceiptsNumber;
    aResult.DayRefundsNumber = aCounters.DayRefundsNumber;
}

}  // namespace

void kFiscalPrinterDevice::RTServerZReportResult(_int_PRINTZR_result& aResult) {
    const kRTServerTillReportInfo& till = fRTServerTillReportInfo;
    aResult.ZReportNumber = std::to_string(till.fzRepNumber);
    aResult.ZReportDateTime = till.fzRepDateTime;
    aResult.EJNumber = "0";
    aResult.EJClosingNumber = std::to_string(till.fzRepNumber);
    aResult.DeviceSerialNumber = till.fTillSerialNumber;
    aResult.ServerSerialNumber = till.fServerSerialNumber;
    // The till report has no grand totals, discounts or refund count, so these are zero.
    aResult.GrandTotalAmount = Currency();
    aResult.GrandTotalRefundsAmount = Currency();
    aResult.GrandTotalVoidsAmount = Currency();
    aResult.DayTotalAmount = till.fDailyAmount;
    aResult.DayDiscountsAmount = Currency();
    aResult.DayRefundsAmount = till.fRefundsAmount;
    aResult.DayVoidsAmount = till.fVoidsAmount;
    aResult.DayReceiptsNumber = till.fnRecNumber;
    aResult.DayRefundsNumber = 0;
    aResult.Text = fCounters.Text;
    aResult.Error = false;
    aResult.ErrorText.clear();
}

void kFiscalPrinterDevice::ProcessorZReport(_int_PRINTZR_result& aResult) {
    std::string message;
    if (!ProcessorReport(true, message)) {
        aResult.Error = true;
        aResult.ErrorText = message;
        return;
    }
    // On success the EJ closing number equals the Z number, and EJNumber is fixed at "0".
    aResult.ZReportNumber = std::to_string(fCounters.ZReportNumber);
    aResult.EJClosingNumber = aResult.ZReportNumber;
    aResult.ZReportDateTime = fCounters.ZReportDateTime;
    aResult.EJNumber = "0";
    aResult.DeviceSerialNumber = fSerialNumber;
    aResult.ServerSerialNumber.clear();
    CopyDayCounters(fCounters, aResult);
    aResult.Text = fCounters.Text;
    aResult.Error = false;
    aResult.ErrorText.clear();
}

void kFiscalPrinterDevice::PrinterZReportResult(_int_PRINTZR_result& aResult) {
    if (fIOHandler->ErrorFound()) {
        aResult.ZReportNumber.clear();
        aResult.ZReportDateTime = 0;
        aResult.RemainingFiscalMemory = 0;
        aResult.Error = true;
        aResult.ErrorText = fIOHandler->ErrorMessage();
        return;
    }
    std::string lastNumber;
    // The printer's last document number goes into lastNumber and is discarded. The Z number comes
    // from fCounters instead.
    GetLastDocumentInfo(aResult.ZReportDateTime, lastNumber, aResult.EJNumber, aResult.EJClosingNumber,
                        aResult.DeviceSerialNumber);
    GetRemainingFiscalMemory(aResult.RemainingFiscalMemory);
    CopyDayCounters(fCounters, aResult);
    aResult.ZReportNumber = std::to_string(fCounters.ZReportNumber);
    // If the printer reported no date (0), the date kept in fCounters is used.
    if (aResult.ZReportDateTime == 0) {
        aResult.ZReportDateTime = fCounters.ZReportDateTime;
    }
    aResult.Text = fCounters.Text;
    aResult.Error = false;
    aResult.ErrorText.clear();
}

bool kFiscalPrinterDevice::PrintRTServerReport(const std::string& aKind) {
    // Clearing the text first makes fCounters.Text hold only this report.
    fCounters.Text.clear();
    kNFReceipt document;
    document.fLayout = "DocumentLayout";
    const auto addHeader = [&](const std::string& aText, int32_t aSize) {
        auto line = std::make_unique<kReceiptMessageTextLine>(&document);
        line->fSection = rs_lead;
        line->fSize = aSize;
        line->fValue = aText;
        document.fHeaderLines.Add(std::move(line));
    };
    // The RT server's receipt headers lead the document: the first at double size, the rest at
    // normal size, then one blank line. All of them are added before BeginNonFiscal opens the
    // document.
    for (size_t i = 0; i < fRTServerReceiptInfo.fHeaders.size(); ++i) {
        addHeader(fRTServerReceiptInfo.fHeaders[i], i == 0 ? 2 : 1);
    }
    addHeader("", 1);
    BeginNonFiscal(document);

    const auto print = [&](const std::string& aText, znReceiptMessageLineAlignment aAlignment = la_left,
                           znReceiptMessageLineEffectSet aEffects = 0) {
        kReceiptMessageTextLine line(&document);
        line.fSection = rs_body;
        line.fSize = 1;
        line.fEffects = aEffects;
        line.fAlignment = aAlignment;
        line.fValue = aText;
        PrintNormal(nullptr, line);
        fCounters.Text += "\r\n" + aText;
    };
    // The label is padded to the line length and then cut to the room the amount leaves, so the
    // amount ends at the right margin. For example, with fLineLength 20 and amount "150,00" (6
    // units), the room is 14. "Totale Giorno" (13) is padded and cut to 14, and the line totals
    // 20. An amount longer than the line clamps the room to 0 and prints alone.
    const auto printAmount = [&](const std::string& aLabel, Currency aAmount) {
        const std::string amount = LocaleAmountText(aAmount);
        const auto room = static_cast<long>(fLineLength) - static_cast<long>(Utf16Length(amount));
        print(Utf16Left(Utf16PadRight(aLabel, static_cast<size_t>(std::max<long>(fLineLength, 0))),
                        static_cast<size_t>(std::max<long>(room, 0))) +
              amount);
    };
    const kRTServerTillReportInfo& till = fRTServerTillReportInfo;
    print(aKind + "-REPORT", la_center, EffectBit(le_bold));
    // Only a Z report shows the closing date and number.
    if (aKind == "Z") {
        print("");
        print("Data Chiusura:    " + ReportDateTimeText(till.fzRepDateTime, false));
        print("Numero Chiusura:  " + std::to_string(till.fzRepNumber));
    }
    print("");
    print("Server:           " + till.fServerSerialNumber);
    print("Cassa:            " + till.fTillSerialNumber);
    print("");
    print("Documenti Emessi: " + std::to_string(till.fnRecNumber));
    print("");
    print("EURO", la_right);
    printAmount("Totale Giorno", till.fDailyAmount);
    print("");
    printAmount("Totale Vendite", till.fSalesAmount);
    printAmount("Totale Resi", till.fRefundsAmount);
    printAmount("Totale Annulli", till.fVoidsAmount);
    print("");
    // The footer is the moment of printing, with seconds.
    print(ReportDateTimeText(Now(), true), la_center);
    print("");

    EndNonFiscal(document);
    return true;
}

bool kFiscalPrinterDevice::SaveZReportDate(TDateTime aDate) {
    const std::filesystem::path path = ZReportDateFile(fSerialNumber);
    const DateTimeParts p = DecodeDateTime(aDate);
    char text[32];
    // Only the date is stored, as yyyy-mm-dd plus a line break; the time of day is dropped.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d\r\n", p.year, p.month, p.day);
    // The folder is not created: a missing one is the caller's to report.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) {
        throw Error("Cannot create file \"" + path.string() + "\". " + std::strerror(errno));
    }
    file << text;
    file.close();
    // The check after close catches write errors that appear only when the buffer is flushed.
    if (!file) {
        throw Error("Cannot write file \"" + path.string() + "\". " + std::strerror(errno));
    }
    return true;
}

void kFiscalPrinterDevice::PrepareZReportDateFolder() {
    const std::filesystem::path folder = ZReportDateFile(fSerialNumber).parent_path();
    std::error_code error;
    // With an error_code this does not throw, and an existing folder is not an error. The
    // is_directory check catches a path that exists but is a file.
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder)) {
        throw Error("Cannot create the folder \"" + folder.string() + "\" of the Z report date. " +
                    (error ? error.message() : std::string("Not a folder")));
    }
}

TDateTime kFiscalPrinterDevice::LoadZReportDate() {
    const std::filesystem::path path = ZReportDateFile(fSerialNumber);
    std::error_code error;
    // A missing file, or one whose status cannot be read, gives 0 instead of an error.
    if (!std::filesystem::is_regular_file(path, error)) {
        return 0;
    }
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    std::string text;
    for (const char c : content.str()) {
        // Line breaks are stripped, so the first ten characters are the stored yyyy-mm-dd. These
        // are read as that day at midnight.
        if (c != '\r' && c != '\n') text += c;
    }
    try {
        return ParseISODateTime(text.substr(0, std::min<size_t>(text.size(), 10)) + "T00:00:00");
    } catch (const Error&) {
        // Anything that does not parse raises, quoting the stripped file text.
        throw Error("DateTime Format invalid: [" + text + "]");
    }
}

}  // namespace zn
