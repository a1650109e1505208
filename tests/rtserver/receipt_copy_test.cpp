// The heading and signature lines of a receipt signed by the RT server, as
// the fpmate device writes them into the open receipt document.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "device/device_fixture.h"
#include "documents/receipt.h"
#include "documents/xml_document.h"
#include "fpmate/fiscal_printer_epsfpxml.h"
#include "plugin_test_util.h"

namespace zn {
namespace {

using ::testing::ElementsAre;

// The device with the receipt copy helpers open to the test.
class kCopyDevice : public kFiscalPrinter_EPSFPXML {
public:
    using kFiscalPrinter_EPSFPXML::kFiscalPrinter_EPSFPXML;
    using kFiscalPrinter_EPSFPXML::AddDocumentHeading;
    using kFiscalPrinter_EPSFPXML::AddRTSignature;
    using kFiscalPrinter_EPSFPXML::fRTSReceiptType;

    // Starts a fresh fiscal-receipt request whose only element is beginFiscalReceipt. SetUp calls
    // it once, and a test that runs several cases calls it again so each case reads only its own
    // lines.
    void BeginDocument() { NewRequest(rr_FiscalReceipt, "beginFiscalReceipt"); }

    // "index font message" of every printRecMessage of a message type, and
    // the element names in document order.
    std::vector<std::string> Lines(const char* aMessageType) const {
        std::vector<std::string> lines;
        // Each call parses the request text anew, so the result shows every element added up to
        // this moment.
        const auto document = ParseXmlDocument(RequestText());
        for (const pugi::xml_node node : Commands(*document).children("printRecMessage")) {
            // Messages of other types are skipped, so heading lines (type 1) and signature lines
            // (type 2) can be read separately from one request.
            if (std::string(node.attribute("messageType").value()) != aMessageType) continue;
            // Every matched message must carry operator as its first attribute with the value 01;
            // a mismatch fails the test, but the line is still collected.
            EXPECT_STREQ(node.first_attribute().name(), "operator");
            EXPECT_STREQ(node.attribute("operator").value(), "01");
            // For example, index 3, font 2 and message Total give "3 2 [Total]". The brackets keep
            // the leading and trailing spaces of centred text visible when an expectation fails.
            lines.push_back(std::string(node.attribute("index").value()) + " " + node.attribute("font").value() +
                            " [" + node.attribute("message").value() + "]");
        }
        return lines;
    }
    std::vector<std::string> Elements() const {
        std::vector<std::string> names;
        const auto document = ParseXmlDocument(RequestText());
        // Names of all children of the command root, in order, including the heading messages and
        // beginFiscalReceipt itself.
        for (const pugi::xml_node node : Commands(*document).children()) names.push_back(node.name());
        return names;
    }

private:
    // The root element the commands stand in, within the envelope's body.
    static pugi::xml_node Commands(const pugi::xml_document& aDocument) {
        return aDocument.document_element().first_child().first_child();
    }
};

// Pads text to the 46-column receipt width, with an odd leftover going to the right: "SHORT" (5)
// gets (46−5)/2 = 20 spaces before it and 46−20−5 = 21 after it. Meant only for texts of at most
// 46 characters.
std::string Centred(const std::string& aText) {
    const size_t left = (46 - aText.size()) / 2;
    return std::string(left, ' ') + aText + std::string(46 - left - aText.size(), ' ');
}

// Single-character message that the expected lists use wherever the device writes a line with no
// text.
const std::string kEmpty = "\x7f";

class ReceiptCopyTest : public ::zn::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        kReceiptPrinterHandler handler;
        // The configuration selects the EPSFPXML driver over HTTP, with the RT server enabled and
        // the test signer plugin as its driver library.
        handler.Deserialize("<Request><Driver>ZNRP_EPSFPXML_20</Driver><Connection><Type>http</Type>"
                            "<URL>http://127.0.0.1:1</URL></Connection><Parameters><RTServer>true</RTServer>"
                            "<RTServerDriver>" + ::zn::testing::PluginPath("test_signer") +
                                "</RTServerDriver></Parameters></Request>",
                            {});
        fDevice = std::make_unique<kCopyDevice>(handler);
        // Every test starts with an open receipt document, which is where the heading and
        // signature lines go.
        fDevice->BeginDocument();
    }

    std::unique_ptr<kCopyDevice> fDevice;
    kReceipt fReceipt;
};

TEST_F(ReceiptCopyTest, RefundHeading) {
    // The kind of heading follows the RT receipt type set on the device.
    fDevice->fRTSReceiptType = rt_Refund;
    fReceipt.fOriginalReceipt.EJClosingNumber = "12";
    fReceipt.fOriginalReceipt.ReceiptNumber = "345";
    fReceipt.fOriginalReceipt.ReceiptDateTime = EncodeDateTime({2024, 3, 7, 18, 0, 0, 0});
    fDevice->AddDocumentHeading(fReceipt);
    // Closing number 12 and receipt number 345 are each zero-padded to four digits, giving
    // 0012-0345, and the date is written day-month-year.
    EXPECT_THAT(fDevice->Lines("1"),
                ElementsAre("1 2 [" + Centred("DOCUMENTO  COMMERCIALE") + "]", "2 2 [" + Centred("emesso  per RESO") + "]",
                            "3 2 [" + kEmpty + "]", "4 2 [" + Centred("Documento di Riferimento") + "]",
                            "5 2 [" + Centred("N. 0012-0345 del 07-03-2024") + "]", "6 2 [" + kEmpty + "]",
                            "7 2 [DESCRIZIONE                       IVA   Prezzo]"));
    // The seven heading messages come before beginFiscalReceipt, making eight elements in all. So
    // the heading is inserted ahead of the element the document began with.
    EXPECT_EQ(fDevice->Elements().back(), "beginFiscalReceipt");
    EXPECT_EQ(fDevice->Elements().size(), 8u);
}

TEST_F(ReceiptCopyTest, HeadingOfEachDocumentKind) {
    const struct {
        znReceiptType type;
        std::vector<std::string> indexes;
        std::string second;
    } cases[] = {
        {rt_Sale, {"1", "2", "3", "4"}, "di vendita o prestazione"},
        {rt_Void, {"1", "2", "3", "4", "5", "6", "7"}, "emesso  per ANNULLAMENTO"},
        {rt_InvoiceSale, {"1", "3", "4"}, ""},
        {rt_InvoiceSaleFromReceipt, {"1", "3", "4"}, ""},
    };
    for (const auto& c : cases) {
        fDevice->BeginDocument();
        fDevice->fRTSReceiptType = c.type;
        // A reference number that is not a number counts as 0.
        fReceipt.fOriginalReceipt.ReceiptNumber = "abc";
        fDevice->AddDocumentHeading(fReceipt);
        std::vector<std::string> indexes;
        // The index is the text before the first space. The list shows which lines a kind prints;
        // for example, invoices skip index 2.
        for (const std::string& line : fDevice->Lines("1")) indexes.push_back(line.substr(0, line.find(' ')));
        EXPECT_EQ(indexes, c.indexes) << int(c.type);
        if (!c.second.empty()) {
            EXPECT_EQ(fDevice->Lines("1")[1], "2 2 [" + Centred(c.second) + "]");
        }
        if (c.type == rt_Void) {
            // Reference number abc prints as 0000, and the reference date, which this test never
            // sets, prints as 30-12-1899.
            EXPECT_EQ(fDevice->Lines("1")[4], "5 2 [" + Centred("N. 0000-0000 del 30-12-1899") + "]");
        }
    }
}

TEST_F(ReceiptCopyTest, SignatureBlock) {
    kRTServerReceiptInfo& info = fDevice->fRTServerReceiptInfo;
    info.fVATTotal = Currency::Parse("4.40");
    info.fRTzRep = 5;
    info.fRTnDoc = 17;
    info.fRTTillId = "TILL0003";
    info.fRTServerSerialNumber = "96SRV000042";
    info.fRTSignature = std::string(32, 'A') + std::string(32, 'B') + "CUT";
    fDevice->AddRTSignature();
    // "di cui IVA" (10) plus 32 spaces plus "4,40" (4) fills exactly 46 columns. The 67-character
    // signature fills two 32-character lines, and its last three characters are not printed.
    EXPECT_THAT(fDevice->Lines("2"),
                ElementsAre("1 3 [di cui IVA" + std::string(32, ' ') + "4,40]", "2 2 [" + kEmpty + "]",
                            "3 2 [" + Centred("Documento N: 0005-0017") + "]",
                            "4 2 [" + Centred("Matricola Cassa: TILL0003") + "]",
                            "5 2 [" + Centred("Matricola Server RT: 96SRV000042") + "]", "6 1 [" + kEmpty + "]",
                            "7 1 [" + Centred("----------- Firma Elettronica -----------") + "]",
                            "8 1 [" + Centred(std::string(32, 'A')) + "]", "9 1 [" + Centred(std::string(32, 'B')) + "]",
                            "10 1 [" + kEmpty + "]", "11 1 [" + Centred("Non valido ai fini fiscali") + "]",
                            "12 1 [" + Centred("ai sensi dell'art.2 del") + "]",
                            "13 1 [" + Centred("d.lgs. n. 127/2015") + "]"));
}

TEST_F(ReceiptCopyTest, ShortSignaturesAndLargeAmounts) {
    kRTServerReceiptInfo& info = fDevice->fRTServerReceiptInfo;
    info.fVATTotal = Currency::Parse("1234567.891");
    info.fRTSignature = "SHORT";
    fDevice->AddRTSignature();
    fDevice->AddRTSignature();
    const auto lines = fDevice->Lines("2");
    ASSERT_EQ(lines.size(), 26u);
    // Six significant digits, Italian separators.
    EXPECT_EQ(lines[0], "1 3 [di cui IVA" + std::string(24, ' ') + "1.234.570,00]");
    EXPECT_EQ(lines[7], "8 1 [" + Centred("SHORT") + "]");
    // A signature that fits on the first line leaves the second line holding only the empty-line
    // character.
    EXPECT_EQ(lines[8], "9 1 [" + Centred(kEmpty) + "]");
    // A second payment gets its own block, numbered from 1.
    EXPECT_EQ(lines[13].substr(0, 4), "1 3 ");
}

}  // namespace
}  // namespace zn
