/*
 * Reads the printer's electronic journal and RT data. ReadJournal is the common path of the
 * EJReport methods. In RT mode it builds Z reports from the RT data files through LoadRTCounters.
 * Otherwise it logs in with the local password and drives direct-IO command 3103, either having
 * the range printed or paging lines until an answer starting with 3102 arrives. GetReceiptContent
 * fetches one receipt's lines by number through an XML request. SetUpRTData points a kFPRTData
 * reader at the HTTP channel for the counter and file downloads.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "types/error.h"
#include "types/text_lines.h"
#include "types/unicode.h"
#include "types/format_number.h"
#include "documents/krpt_util.h"
#include "documents/request_documents.h"
#include "documents/xml_document.h"
#include "fpmate/fiscal_printer_epsfpxml.h"
#include "io/http_channel.h"
#include "rtdata/fp_rt_data.h"

namespace zn {

namespace {

std::string JournalDay(std::string_view aElement, TDateTime aValue) {
    return FormatDateField(aElement, aValue, 2, false);
}

// The journal's document kind of each EJ report kind; non-fiscal receipts
// cannot be read.
const char* JournalDocumentKind(int32_t aKind) {
    // Gives the one-character kind code placed in the 3103 prefix; an unlisted kind gives an empty
    // string.
    switch (aKind) {
        case kFiscalPrinter_EPSFPXML::jk_ZReports: return "5";
        case kFiscalPrinter_EPSFPXML::jk_FiscalReceipts: return "1";
        case kFiscalPrinter_EPSFPXML::jk_CreditNotes: return "4";
        case kFiscalPrinter_EPSFPXML::jk_Invoices: return "2";
        default: return "";
    }
}

}  // namespace

bool kFiscalPrinter_EPSFPXML::JournalLogin(const std::string& aComment) {
    // Command 4038 takes "02" followed by the local password fixed to 40 characters; ReadJournal
    // ignores the result and goes on to the read.
    return DirectIO("4038", "02" + FixedText(fLocalPassword, 40), aComment);
}

bool kFiscalPrinter_EPSFPXML::ReadJournal(int32_t aKind, znEJReportDestination aDestination, std::string& aText,
                                          TDateTime aFirst, TDateTime aLast) {
    // In RT mode, Z reports come from the RT data files, and the day and grand totals land in
    // fCounters instead of being read from the journal.
    if (fFiscalMode == "RT" && aKind == jk_ZReports) {
        ResetCounters();
        std::vector<std::string> lines;
        const bool result = LoadRTCounters(lines, aFirst, aLast);
        aText = JoinTextLines(lines);
        return result;
    }
    // The login happens before the non-fiscal check, so even the unsupported kind logs in before
    // it throws.
    JournalLogin("ReadMemory - Login");
    if (aKind == jk_NonFiscalReceipts) {
        throw Error("Non Fiscal Receipt Read is not supported.");
    }
    // The prefix is "01", a destination flag ("1" for memory, "0" otherwise), the kind code, and
    // the start and end days; each request then adds a step flag and "00".
    const std::string prefix = std::string("01") + (aDestination == rd_Memory ? "1" : "0") +
                               JournalDocumentKind(aKind) + JournalDay("StartDate", aFirst) +
                               JournalDay("EndDate", aLast);
    // Printing needs one request and returns no text, so aText is cleared.
    if (aDestination == rd_Printer) {
        aText.clear();
        return DirectIO("3103", prefix + "0" + "00", "Memory Print");
    }
    std::vector<std::string> lines;
    // Step flag "0" asks for the first line, and "1" asks for each following line.
    bool result = DirectIO("3103", prefix + "0" + "00", "Memory Read - Start from first line");
    while (result) {
        // An answer whose command text starts with 3102 marks the end; the data of that answer is
        // not stored.
        if (XmlNodeText(fXmlResponseCommandNode).starts_with("3102")) {
            break;
        }
        // fJournalLineLimit bounds the loop; stopping there returns false with the lines read so
        // far.
        if (static_cast<int32_t>(lines.size()) >= fJournalLineLimit) {
            // A printer that never marks the end must not hold the host forever.
            fIOHandler->SetCustomError(-1, "Journal read stopped after " + std::to_string(fJournalLineLimit) +
                                               " lines without the end mark 3102");
            result = false;
            break;
        }
        // Each answer carries one journal line, taken as the 46 characters at position 16 of the
        // response data.
        lines.push_back(Utf16Mid(fDirectIOResponseData, 16, 46));
        result = DirectIO("3103", prefix + "1" + "00", "Memory Read - Next lines");
    }
    // A failed read still joins the partial lines into aText alongside the false result.
    aText = JoinTextLines(lines);
    return result;
}

bool kFiscalPrinter_EPSFPXML::EJReportZReports(znEJReportDestination aDestination, std::string& aText,
                                               TDateTime aStartDate, TDateTime aEndDate) {
    return ReadJournal(jk_ZReports, aDestination, aText, aStartDate, aEndDate);
}

// The unnamed integer parameters are ignored; only the kind, destination and date range reach
// ReadJournal.
bool kFiscalPrinter_EPSFPXML::EJReportFiscalReceipts(znEJReportDestination aDestination, int32_t,
                                                     TDateTime aStartDate, TDateTime aEndDate, int32_t,
                                                     std::string& aText) {
    return ReadJournal(jk_FiscalReceipts, aDestination, aText, aStartDate, aEndDate);
}

bool kFiscalPrinter_EPSFPXML::EJReportNonFiscalReceipts(znEJReportDestination aDestination, int32_t,
                                                        TDateTime aStartDate, TDateTime aEndDate, int32_t,
                                                        std::string& aText) {
    return ReadJournal(jk_NonFiscalReceipts, aDestination, aText, aStartDate, aEndDate);
}

bool kFiscalPrinter_EPSFPXML::EJReportCreditNotes(znEJReportDestination aDestination, int32_t, TDateTime aStartDate,
                                                  TDateTime aEndDate, int32_t, std::string& aText) {
    return ReadJournal(jk_CreditNotes, aDestination, aText, aStartDate, aEndDate);
}

bool kFiscalPrinter_EPSFPXML::EJReportInvoices(znEJReportDestination aDestination, int32_t, TDateTime aStartDate,
                                               TDateTime aEndDate, int32_t, std::string& aText) {
    return ReadJournal(jk_Invoices, aDestination, aText, aStartDate, aEndDate);
}

bool kFiscalPrinter_EPSFPXML::GetReceiptContent(kReceiptReference& aReference, std::string& aText) {
    // Both response nodes are cleared first so that nothing of an earlier answer remains while
    // this request runs.
    fXmlResponseNode = pugi::xml_node();
    fXmlResponseCommandNode = pugi::xml_node();
    JournalLogin("ReadMemory - Login");
    int32_t number = 0;
    // A receipt number that is not an integer throws instead of returning false.
    if (!krptUtil::TryStrToInteger(aReference.fReceiptNumber, number)) {
        throw Error("'" + aReference.fReceiptNumber + "' is not a valid integer value");
    }
    const DateTimeParts date = DecodeDateTime(aReference.fReceiptDateTime);
    // fromNumber and toNumber are the same, so the query covers a range of one receipt on the day
    // taken from its date.
    kFpmateRequest& command = NewRequest(rr_Command, "queryContentByNumbers");
    command.Set("operator", "01");
    command.Set("dataType", "1");
    command.Set("day", std::to_string(date.day));
    command.Set("month", std::to_string(date.month));
    command.Set("year", std::to_string(date.year));
    command.Set("fromNumber", std::to_string(number));
    command.Set("toNumber", std::to_string(number));
    if (!SendRequest(60000)) {
        return false;
    }
    // Without a lineCount element in addInfo, the call fails and leaves aText unchanged.
    const pugi::xml_node lineCount = FindXmlChild(ResponseAddInfo(), "lineCount");
    if (!lineCount) {
        return false;
    }
    std::vector<std::string> lines;
    for (const pugi::xml_node child : lineCount.children()) {
        // Only element children whose names start with lineNumber are lines, taken in document
        // order; each '?' in them becomes a space.
        if (child.type() != pugi::node_element || !XmlNodeName(child).starts_with("lineNumber")) continue;
        std::string line = XmlNodeText(child);
        for (char& c : line) {
            if (c == '?') c = ' ';
        }
        lines.push_back(line);
    }
    aText = JoinTextLines(lines);
    return true;
}

void kFiscalPrinter_EPSFPXML::SetUpRTData(kFPRTData& aReader) {
    const std::string& url = fIOHandlerHTTP->URL();
    aReader.SetIOHandler(fIOHandlerHTTP);
    // The reader's address is the channel URL up to "/cgi-bin"; if that part is absent, find gives
    // npos and the whole URL is kept.
    aReader.SetAddress(url.substr(0, url.find("/cgi-bin")));
    aReader.SetSerialNumber(fSerialNumber);
    kIOHandler* channel = fIOHandler.get();
    // The callback holds a raw pointer to the channel, so the reader must not be used after
    // fIOHandler releases it.
    aReader.SetOnWriteLog([channel](const std::string& aTitle, const std::string& aMessage, tZN_MessageType aType) {
        channel->WriteLog(aTitle, aMessage, aType);
    });
}

bool kFiscalPrinter_EPSFPXML::LoadRTCounters(std::vector<std::string>& aLines, TDateTime aFirst, TDateTime aLast) {
    ResetCounters();
    kFPRTData reader;
    SetUpRTData(reader);
    const bool read =
        reader.GetRTData(aFirst, aLast, aLines, fCounters.DayTotalAmount, fCounters.DayRefundsAmount,
                         fCounters.DayVoidsAmount, fCounters.GrandTotalAmount, fCounters.GrandTotalRefundsAmount,
                         fCounters.GrandTotalVoidsAmount, fCounters.DayReceiptsNumber);
    // GetRTData fills no refund count, so that count is set to zero after each read.
    fCounters.DayRefundsNumber = 0;
    if (!read) {
        // The reader logs the failed GET only; a partial list must not pass for the whole.
        fIOHandler->SetCustomError(-1, "Reading of the RT data files failed");
    }
    return read;
}

bool kFiscalPrinter_EPSFPXML::DownloadRTFiles(const std::string& aOutputPath, int32_t& aCount, TDateTime aFirst,
                                              TDateTime aLast) {
    kFPRTData reader;
    SetUpRTData(reader);
    return reader.GetRTFiles(aFirst, aLast, aOutputPath, aCount);
}

bool kFiscalPrinter_EPSFPXML::GetEJFiles(znEJFilesRequestType aReqType, const std::string& aOutputDir,
                                         TDateTime aStartDate, TDateTime aEndDate, int32_t& aCount) {
    aCount = 0;
    // Only the XML request type is served; any other type returns false with aCount at zero.
    if (aReqType != ej_xml) {
        return false;
    }
    if (!DownloadRTFiles(aOutputDir, aCount, aStartDate, aEndDate)) {
        // The reader logs the failed GET only; the call must not answer success.
        fIOHandler->SetCustomError(-1, "Download of the RT data files failed after " + std::to_string(aCount) +
                                           " file(s)");
        return false;
    }
    return true;
}

}  // namespace zn
