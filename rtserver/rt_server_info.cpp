/*
 * Reads the XML answers of the RT server signing library into the receipt and till report records.
 * Each DeSerialize parses the text and reads named children of the root element into a local copy.
 * It assigns the copy only at the end, so an error raised part way leaves the object as it was.
 * Amounts go through ReadAmount, which also accepts the machine's regional decimal separator.
 */
#include "rtserver/rt_server_info.h"

#include <exception>

#include "types/error.h"
#include "documents/krpt_util.h"
#include "documents/xml_document.h"
#include "platform/regional_settings.h"

namespace zn {

namespace {

// The signing library writes amounts with the machine's decimal separator;
// "." is read as well.
Currency ReadAmount(const pugi::xml_node& aParent, const char* aName) {
    std::string text = krptUtil::GetNodeValueAsString(aParent, aName);
    // A missing or empty node counts as a zero amount, not as an error.
    if (text.empty()) return Currency();
    const std::string separator = GetRegionalSettings().decimalSeparator;
    // Currency::Parse takes only "." as the decimal point, so a regional separator is swapped
    // first: with "," the text "12,50" becomes "12.50". Searching on from at + 1 moves past each
    // replaced character.
    if (!separator.empty() && separator != ".") {
        for (size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, at + 1)) {
            text.replace(at, separator.size(), ".");
        }
    }
    try {
        return Currency::Parse(text);
    } catch (const std::exception& e) {
        throw Error("Error in processing node " + std::string(aName) + " as currency.\r\n" + e.what());
    }
}

}  // namespace

void kRTServerReceiptInfo::DeSerialize(const std::string& aXml) {
    const auto document = ParseXmlDocument(aXml);
    const pugi::xml_node root = XmlDocumentElement(*document);
    // All or nothing: an answer that fails half way changes no field.
    kRTServerReceiptInfo next = *this;
    next.fVATTotal = ReadAmount(root, "VATTotal");
    next.fRTServerSerialNumber = krptUtil::GetNodeValueAsString(root, "ServerSerialNumber");
    next.fRTTillId = krptUtil::GetNodeValueAsString(root, "TillId");
    next.fRTSignature = krptUtil::GetNodeValueAsString(root, "Signature");
    next.fRTnDoc = krptUtil::GetNodeValueAsInteger(root, "nDoc");
    next.fRTzRep = krptUtil::GetNodeValueAsInteger(root, "zRep");
    // Headers is optional. Only when it is present do its lines replace the ones kept from the
    // previous answer.
    const pugi::xml_node headers = FindXmlChild(root, "Headers");
    if (headers) {
        std::vector<std::string> lines;
        // Only element children become heading lines; text or comment nodes between them are
        // skipped.
        for (const pugi::xml_node line : headers.children()) {
            if (line.type() == pugi::node_element) lines.push_back(XmlNodeText(line));
        }
        next.fHeaders = std::move(lines);
    }
    *this = std::move(next);
}

void kRTServerTillReportInfo::DeSerialize(const std::string& aXml) {
    const auto document = ParseXmlDocument(aXml);
    const pugi::xml_node root = XmlDocumentElement(*document);
    // Unlike the receipt answer, a report starts from defaults, so nothing from an earlier report
    // survives.
    kRTServerTillReportInfo next;
    next.fDailyAmount = ReadAmount(root, "DailyTotal");
    next.fSalesAmount = ReadAmount(root, "DailySales");
    next.fVoidsAmount = ReadAmount(root, "DailyVoids");
    next.fRefundsAmount = ReadAmount(root, "DailyRefunds");
    next.fTillSerialNumber = krptUtil::GetNodeValueAsString(root, "TillSerialNumber");
    next.fServerSerialNumber = krptUtil::GetNodeValueAsString(root, "ServerSerialNumber");
    next.fnRecNumber = krptUtil::GetNodeValueAsInteger(root, "nRecNumber");
    next.fzRepNumber = krptUtil::GetNodeValueAsInteger(root, "zRepNumber");
    next.fzRepDateTime = ParseISODateTime(krptUtil::GetNodeValueAsString(root, "zRepDateTime"));
    *this = std::move(next);
}

}  // namespace zn
