// A signing library for the tests: keeps one till, numbers the documents it
// signs, counts the day and answers the documents the driver reads.
//
// Environment switches, read at every call:
//   ZN_TEST_SIGNER_FAIL=OPENTILL,SIGNRECEIPT,...  entry points that refuse
//   ZN_TEST_SIGNER_FAIL_CODE=n                    their result (default 1)
//   ZN_TEST_SIGNER_ANSWER_<ENTRY>=text            answer text used instead
//   ZN_TEST_SIGNER_LOG=file                       one line per call
//   ZN_TEST_SIGNER_RECEIPT=file                   the last receipt document
// Built once more with ZN_SIGNER_WITHOUT_XREPORT, which leaves XREPORT out.

#include <pugixml.hpp>

#include <cstdint>
#include <string>

#include "plugin_support.h"

namespace {

// Prefix of every environment variable this signer reads.
const std::string kPrefix = "ZN_TEST_SIGNER";
// Shared by the receipt info and the till report, so both name the same server.
const std::string kServerSerial = "96SRV000042";

// The one till: whether it is open, its id, documents signed since the last close, the closing
// number in progress (starting at 1), and the day's sales, refunds and voids in cents.
struct Till {
    bool open = false;
    std::string id;
    int documents = 0;
    int closing = 1;
    long long sales = 0;
    long long refunds = 0;
    long long voids = 0;
};

// A function-local static, shared by every entry point while the library stays loaded.
Till& TheTill() {
    static Till till;
    return till;
}

// The result comes from ZN_TEST_SIGNER_FAIL_CODE when that is set, else it is 1. A non-numeric
// code makes std::stoi throw, which the calling entry point turns into 99.
int16_t Refuse(const std::string& aEntry, BSTR* aErrorMessage) {
    *aErrorMessage = plugin::ToBstr(aEntry + " refused by the test server");
    const std::string code = plugin::Env(kPrefix + "_FAIL_CODE");
    return static_cast<int16_t>(code.empty() ? 1 : std::stoi(code));
}

// The receipt total in cents and the VAT of the items at 22%.
void Totals(const pugi::xml_node& aRoot, long long& aTotal, long long& aVat) {
    // Items and refunds count quantity times unitPrice, so a refund line adds as a positive
    // amount. Adjustments count their amount. Only vatID 1 is taxed.
    aTotal = 0;
    aVat = 0;
    for (const pugi::xml_node command : aRoot.children()) {
        const std::string name = command.name();
        long long amount = 0;
        bool taxed = std::string(command.attribute("vatID").value()) == "1";
        // Example: quantity 2 at 1.50 gives 300 cents; with vatID 1 its VAT is llround(300 * 22 /
        // 122) = 54.
        if (name == "printRecItem" || name == "printRecRefund") {
            amount = std::llround(command.attribute("quantity").as_double() *
                                  command.attribute("unitPrice").as_double() * 100.0);
        } else if (name == "printRecItemAdjustment" || name == "printRecSubtotalAdjustment") {
            const std::string type = command.attribute("adjustmentType").value();
            amount = plugin::Cents(command.attribute("amount").value());
            // Types 5 and 6 add to the total; every other adjustment type subtracts.
            if (type != "5" && type != "6") amount = -amount;
            // A subtotal adjustment never changes the VAT, whatever its vatID.
            if (name == "printRecSubtotalAdjustment") taxed = false;
        }
        aTotal += amount;
        // VAT is taken out of the gross amount and rounded per command, so the receipt's VAT is
        // the sum of rounded parts.
        if (taxed) aVat += std::llround(amount * 22.0 / 122.0);
    }
}

// Deterministic, longer than the 64 characters the receipt prints.
std::string Signature(const std::string& aText, int aDocument) {
    // Mixes the document number into the 64-bit FNV-1a offset basis. The whole text is then
    // rehashed once per 16 hex digits, mixing in the length so far, until 72 digits exist. The
    // same text and number give the same signature.
    uint64_t hash = 1469598103934665603ull ^ static_cast<uint64_t>(aDocument);
    std::string out;
    static const char kHex[] = "0123456789ABCDEF";
    while (out.size() < 72) {
        for (const char c : aText) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        hash ^= out.size();
        for (int i = 0; i < 16; ++i) out += kHex[(hash >> (i * 4)) & 0xF];
    }
    return out.substr(0, 72);
}

// DailyTotal is sales less refunds and voids. zRepNumber is the closing in progress, not the last
// one closed.
std::string TillReport() {
    const Till& till = TheTill();
    pugi::xml_document answer;
    pugi::xml_node root = answer.append_child("TillReport");
    root.append_child("TillSerialNumber").text() = till.id.c_str();
    root.append_child("ServerSerialNumber").text() = kServerSerial.c_str();
    root.append_child("nRecNumber").text() = till.documents;
    root.append_child("zRepNumber").text() = till.closing;
    root.append_child("zRepDateTime").text() = plugin::NowIso().c_str();
    root.append_child("DailyTotal").text() = plugin::Amount(till.sales - till.refunds - till.voids).c_str();
    root.append_child("DailySales").text() = plugin::Amount(till.sales).c_str();
    root.append_child("DailyVoids").text() = plugin::Amount(till.voids).c_str();
    root.append_child("DailyRefunds").text() = plugin::Amount(till.refunds).c_str();
    return plugin::Serialize(answer);
}

int16_t Answer(const std::string& aEntry, const std::string& aText, BSTR* aOut) {
    *aOut = plugin::ToBstr(plugin::AnswerOverride(kPrefix, aEntry).value_or(aText));
    return 0;
}

}  // namespace

// Logs every argument, the password included, so tests can check what the driver passed. Opening
// again replaces only the id and keeps the counters. An empty id becomes TILL0001.
ZN_PLUGIN_EXPORT int16_t ZN_STDCALL OPENTILL(BSTR aBaseAddress, int32_t aPort, BSTR aUserName, BSTR aPassword,
                                             BSTR aTillId, BSTR* aErrorMessage) {
    try {
        plugin::Log(kPrefix, "OPENTILL " + plugin::FromBstr(aBaseAddress) + " " + std::to_string(aPort) + " " +
                                 plugin::FromBstr(aUserName) + " " + plugin::FromBstr(aPassword) + " " +
                                 plugin::FromBstr(aTillId));
        if (plugin::Fails(kPrefix, "OPENTILL")) return Refuse("OPENTILL", aErrorMessage);
        Till& till = TheTill();
        till.open = true;
        till.id = plugin::FromBstr(aTillId);
        if (till.id.empty()) till.id = "TILL0001";
        return 0;
    } catch (...) {
        return 99;
    }
}

// The receipt is logged and dumped before any check, so the RECEIPT file holds even a refused or
// unreadable document.
ZN_PLUGIN_EXPORT int16_t ZN_STDCALL SIGNRECEIPT(BSTR aXmlReceipt, BSTR* aXmlReceiptInfo, BSTR* aErrorMessage) {
    try {
        const std::string receipt = plugin::FromBstr(aXmlReceipt);
        plugin::Log(kPrefix, "SIGNRECEIPT");
        plugin::Dump(kPrefix, "RECEIPT", receipt);
        if (plugin::Fails(kPrefix, "SIGNRECEIPT")) return Refuse("SIGNRECEIPT", aErrorMessage);
        Till& till = TheTill();
        // Results 2 (till not open) and 3 (unreadable XML) keep these failures apart from switched
        // refusals.
        if (!till.open) {
            *aErrorMessage = plugin::ToBstr("till not open");
            return 2;
        }
        pugi::xml_document document;
        if (!document.load_string(receipt.c_str())) {
            *aErrorMessage = plugin::ToBstr("receipt not readable");
            return 3;
        }
        const pugi::xml_node root = document.document_element();
        long long total = 0;
        long long vat = 0;
        Totals(root, total, vat);
        const std::string docType = root.child("beginFiscalReceipt").attribute("docType").value();
        // docType 1 counts as a refund and 3 as a void, both by magnitude. Any other docType adds
        // its signed total to sales.
        if (docType == "1") {
            till.refunds += total < 0 ? -total : total;
        } else if (docType == "3") {
            till.voids += total < 0 ? -total : total;
        } else {
            till.sales += total;
        }
        // Incremented before the signature and nDoc are made, so the first document after opening
        // or closing is number 1.
        ++till.documents;

        pugi::xml_document answer;
        pugi::xml_node info = answer.append_child("ReceiptInfo");
        info.append_child("VATTotal").text() = plugin::Amount(vat).c_str();
        info.append_child("ServerSerialNumber").text() = kServerSerial.c_str();
        info.append_child("TillId").text() = till.id.c_str();
        info.append_child("Signature").text() = Signature(receipt, till.documents).c_str();
        info.append_child("nDoc").text() = till.documents;
        info.append_child("zRep").text() = till.closing;
        pugi::xml_node headers = info.append_child("Headers");
        headers.append_child("Line").text() = "NEGOZIO DI PROVA SRL";
        headers.append_child("Line").text() = "Via Roma 1 - 20100 Milano";
        headers.append_child("Line").text() = "P.IVA 01234567890";
        return Answer("SIGNRECEIPT", plugin::Serialize(answer), aXmlReceiptInfo);
    } catch (...) {
        return 99;
    }
}

// Reports the day as it stands. The till is then left closed with the same id, zero documents and
// totals, and the next closing number. SIGNRECEIPT answers 2 until OPENTILL runs again.
ZN_PLUGIN_EXPORT int16_t ZN_STDCALL CLOSETILL(BSTR* aXmlReceiptInfo, BSTR* aErrorMessage) {
    try {
        plugin::Log(kPrefix, "CLOSETILL");
        if (plugin::Fails(kPrefix, "CLOSETILL")) return Refuse("CLOSETILL", aErrorMessage);
        Till& till = TheTill();
        const std::string report = TillReport();
        const Till next{false, till.id, 0, till.closing + 1, 0, 0, 0};
        till = next;
        return Answer("CLOSETILL", report, aXmlReceiptInfo);
    } catch (...) {
        return 99;
    }
}

#ifndef ZN_SIGNER_WITHOUT_XREPORT
// The same report as CLOSETILL but leaves the till unchanged.
ZN_PLUGIN_EXPORT int16_t ZN_STDCALL XREPORT(BSTR* aXReportInfo, BSTR* aErrorMessage) {
    try {
        plugin::Log(kPrefix, "XREPORT");
        if (plugin::Fails(kPrefix, "XREPORT")) return Refuse("XREPORT", aErrorMessage);
        return Answer("XREPORT", TillReport(), aXReportInfo);
    } catch (...) {
        return 99;
    }
}
#endif
