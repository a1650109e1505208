// A receipt processor for the tests: marks the description of every receipt
// line, counts the receipts it saw for its X and Z reports and answers a
// status.
//
// Environment switches, read at every call:
//   ZN_TEST_PROCESSOR_FAIL=OPEN,PROCESSRECEIPT,...  entry points that fail
//   ZN_TEST_PROCESSOR_ANSWER_<ENTRY>=text           answer text used instead
//   ZN_TEST_PROCESSOR_LOG=file                      one line per call
// Built once more with ZN_PROCESSOR_RECEIPT_ONLY, which exports
// PROCESSRECEIPT alone.

#include <pugixml.hpp>

#include <cstdint>
#include <string>

#include "plugin_support.h"

namespace {

// Prefix of every environment variable this plugin reads through plugin::Fails, AnswerOverride and
// Log.
const std::string kPrefix = "ZN_TEST_PROCESSOR";

// The running day: receipts processed, their TotalAmount summed in cents, and how many Z reports
// have closed a day.
struct Day {
    int receipts = 0;
    long long total = 0;
    int reports = 0;
};

// A function-local static, so one Day lasts while the library stays loaded and is shared by every
// entry point.
Day& TheDay() {
    static Day day;
    return day;
}

// Every failure here, switched on or caused by unreadable input, gives result 1 with this text.
int16_t Fail(const std::string& aEntry, BSTR* aErrorMessage) {
    *aErrorMessage = plugin::ToBstr(aEntry + " failed in the test processor");
    return 1;
}

// A set ANSWER_ variable replaces the built document even when its value is empty; the result is 0
// either way.
int16_t Answer(const std::string& aEntry, const std::string& aText, BSTR* aOut) {
    *aOut = plugin::ToBstr(plugin::AnswerOverride(kPrefix, aEntry).value_or(aText));
    return 0;
}

#ifndef ZN_PROCESSOR_RECEIPT_ONLY
// Builds an X report (aClosing false) or a Z report from the day.
int16_t Report(const std::string& aEntry, bool aClosing, BSTR* aXmlOut, BSTR* aErrorMessage) {
    plugin::Log(kPrefix, aEntry);
    if (plugin::Fails(kPrefix, aEntry)) return Fail(aEntry, aErrorMessage);
    Day& day = TheDay();
    // An X report does not advance the count, so repeated X reports all carry the number the next
    // Z report will have.
    const int number = day.reports + 1;
    pugi::xml_document answer;
    pugi::xml_node root = answer.append_child("Report");
    // The grand total is the day's total plus a fixed 100000 cents: with 2550 cents taken it reads
    // 1025.50 and the day reads 25.50.
    root.append_child("GrandTotalAmount").text() = plugin::Amount(day.total + 100000).c_str();
    root.append_child("DayTotalAmount").text() = plugin::Amount(day.total).c_str();
    root.append_child("DayReceiptsNumber").text() = day.receipts;
    root.append_child("ReportNumber").text() = number;
    root.append_child("ReportDateTime").text() = plugin::NowIso().c_str();
    root.append_child("Text").text() =
        ((aClosing ? "CHIUSURA " : "LETTURA ") + std::to_string(number) + "\nScontrini: " +
         std::to_string(day.receipts) + "\nTotale: " + plugin::Amount(day.total))
            .c_str();
    // A Z report zeroes receipts and total and keeps its own number as the count of closed
    // reports.
    if (aClosing) day = Day{0, 0, number};
    // The day has already been reset when an ANSWER_ override replaces the document.
    return Answer(aEntry, plugin::Serialize(answer), aXmlOut);
}
#endif

}  // namespace

// Prefixes each line's Description with "PROC ", counts the receipt, adds its TotalAmount, and
// answers the edited request. A missing Receipt or TotalAmount gives empty nodes, so an empty
// total adds 0.
ZN_PLUGIN_EXPORT int16_t ZN_STDCALL PROCESSRECEIPT(BSTR aXmlIn, BSTR* aXmlOut, BSTR* aErrorMessage) {
    try {
        plugin::Log(kPrefix, "PROCESSRECEIPT");
        if (plugin::Fails(kPrefix, "PROCESSRECEIPT")) return Fail("PROCESSRECEIPT", aErrorMessage);
        pugi::xml_document request;
        // Unparseable input fails like a switched failure, with result 1.
        if (!request.load_string(plugin::FromBstr(aXmlIn).c_str())) return Fail("PROCESSRECEIPT", aErrorMessage);
        pugi::xml_node receipt = request.document_element().child("Receipt");
        for (pugi::xml_node line : receipt.child("Lines").children()) {
            pugi::xml_node description = line.child("Description");
            if (description) description.text() = ("PROC " + std::string(description.text().get())).c_str();
        }
        Day& day = TheDay();
        ++day.receipts;
        day.total += plugin::Cents(receipt.child("TotalAmount").text().get());
        return Answer("PROCESSRECEIPT", plugin::Serialize(request), aXmlOut);
    } catch (...) {
        // Any exception ends in result 99, so none crosses the exported C boundary.
        return 99;
    }
}

#ifndef ZN_PROCESSOR_RECEIPT_ONLY
ZN_PLUGIN_EXPORT int16_t ZN_STDCALL OPEN(BSTR aXmlIn, int32_t* aHandle, BSTR* aErrorMessage) {
    try {
        // Logs 1 or 0 for whether any input text was given, not the text itself.
        plugin::Log(kPrefix, "OPEN " + std::to_string(plugin::FromBstr(aXmlIn).size() > 0));
        if (plugin::Fails(kPrefix, "OPEN")) return Fail("OPEN", aErrorMessage);
        *aHandle = 7;
        return 0;
    } catch (...) {
        return 99;
    }
}

// Ignores its input text; the report depends only on the day.
ZN_PLUGIN_EXPORT int16_t ZN_STDCALL PROCESSXREPORT(BSTR, BSTR* aXmlOut, BSTR* aErrorMessage) {
    try {
        return Report("PROCESSXREPORT", false, aXmlOut, aErrorMessage);
    } catch (...) {
        return 99;
    }
}

ZN_PLUGIN_EXPORT int16_t ZN_STDCALL PROCESSZREPORT(BSTR, BSTR* aXmlOut, BSTR* aErrorMessage) {
    try {
        return Report("PROCESSZREPORT", true, aXmlOut, aErrorMessage);
    } catch (...) {
        return 99;
    }
}

// Answers a fixed status in which only DateTime changes between calls.
ZN_PLUGIN_EXPORT int16_t ZN_STDCALL PROCESSGETSTATUS(BSTR, BSTR* aXmlOut, BSTR* aErrorMessage) {
    try {
        plugin::Log(kPrefix, "PROCESSGETSTATUS");
        if (plugin::Fails(kPrefix, "PROCESSGETSTATUS")) return Fail("PROCESSGETSTATUS", aErrorMessage);
        pugi::xml_document answer;
        pugi::xml_node root = answer.append_child("Status");
        root.append_child("DayOpened").text() = "true";
        root.append_child("DateTime").text() = plugin::NowIso().c_str();
        root.append_child("TrainingMode").text() = "false";
        root.append_child("FirmwareVersion").text() = "PROC 1.0";
        root.append_child("SerialNumber").text() = "99PRC000001";
        root.append_child("FiscalMode").text() = "RT";
        return Answer("PROCESSGETSTATUS", plugin::Serialize(answer), aXmlOut);
    } catch (...) {
        return 99;
    }
}
#endif
