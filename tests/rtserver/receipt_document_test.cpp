// The receipt document the signing library receives, read back from the
// test signer.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "types/error.h"
#include "device/device_fixture.h"
#include "documents/receipt.h"
#include "platform/clock.h"
#include "plugin_test_util.h"
#include "rtserver/rt_server_fp.h"

namespace zn {
namespace {

using ::zn::testing::CompactXml;
using ::zn::testing::Fixture;
using ::zn::testing::ScopedEnv;

class ReceiptDocumentTest : public ::zn::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        fClient = std::make_unique<kRTServer_FP>(::zn::testing::SignerLibrary());
        // Each test starts with an open till, because signing follows OpenTill.
        ASSERT_TRUE(fClient->OpenTill("127.0.0.1", 9000, "user", "secret", "TILL0001"));
    }
    void TearDown() override {
        // Clears the clock override so that a date set by one test does not reach later tests.
        SetClockForTesting(std::nullopt);
        DeviceTest::TearDown();
    }

    // The document the library got for a receipt request.
    std::string Signed(const std::string& aRequest) {
        const auto request = ParseXmlDocument(aRequest);
        kReceipt receipt;
        receipt.Deserialize(*request);
        // The document is built before signing and kept in the client; SignReceipt then passes it
        // to the library.
        fClient->BuildXMLReceipt(receipt);
        const std::string dump = fHome.String() + "/receipt.xml";
        // Tells the test signer to write the document it receives to the dump file.
        const ScopedEnv env("ZN_TEST_SIGNER_RECEIPT", dump);
        EXPECT_TRUE(fClient->SignReceipt());
        // What the library received must equal the client's own copy of the document, so nothing
        // is lost on the way.
        EXPECT_EQ(::zn::testing::ReadText(dump), fClient->XmlReceipt());
        return ::zn::testing::ReadText(dump);
    }

    static std::string Receipt(const std::string& aHeader, const std::string& aReference = "",
                               const std::string& aLines = "", const std::string& aPayments = "") {
        // Taxes is always empty; each test passes only the header, reference, lines or payments it
        // needs.
        return "<Request><Receipt>" + aHeader + aReference + "<Lines>" + aLines + "</Lines><Taxes/><Payments>" +
               aPayments + "</Payments></Receipt></Request>";
    }

    std::unique_ptr<kRTServer_FP> fClient;
};

TEST_F(ReceiptDocumentTest, EveryLineAndPaymentKind) {
    // The date is fixed because the document's content depends on it, as the trailer test shows.
    SetClockForTesting(EncodeDateTime({2024, 3, 5, 10, 0, 0, 0}));
    EXPECT_EQ(Signed(Fixture("sale_request.xml")), CompactXml(Fixture("sale_signed.xml")));
}

TEST_F(ReceiptDocumentTest, ReferenceAttributesOfRefundsAndVoids) {
    // Builds one OriginalReceipt reference with a fixed date and device number. The cases vary its
    // type, closing number, receipt number and server number.
    const char* date = "<ReceiptDateTime>2024-03-05T18:30:00</ReceiptDateTime>";
    const auto reference = [&](const std::string& aType, const std::string& aClosing, const std::string& aNumber,
                               const std::string& aServer) {
        return "<References><OriginalReceipt>" + std::string(date) + "<ReceiptNumber>" + aNumber +
               "</ReceiptNumber><DeviceSerialNumber>99MEY000123</DeviceSerialNumber><ServerSerialNumber>" + aServer +
               "</ServerSerialNumber><EJClosingNumber>" + aClosing + "</EJClosingNumber><ReferenceType>" + aType +
               "</ReferenceType></OriginalReceipt></References>";
    };
    const struct {
        const char* type;
        std::string reference;
    } cases[] = {
        {"refund", reference("", "12", "345", "")},
        {"void", reference("empties", "12", "345", "96SRV000042")},
        {"refund", reference("eftreceipt", "12", "345", "")},
        {"void", reference("notavailable", "12", "345", "")},
        {"refund", reference("", "", "98765", "")},
        {"invoicesale", reference("", "12", "345", "")},
        {"sale", reference("", "12", "345", "")},
    };
    const auto expected = ParseXmlDocument(Fixture("references.xml"));
    // references.xml holds one expected element per case, in the order of the cases; begin walks
    // through them in step with the loop.
    pugi::xml_node begin = XmlDocumentElement(*expected).first_child();
    for (const auto& c : cases) {
        const auto document =
            ParseXmlDocument(Signed(Receipt("<Type>" + std::string(c.type) + "</Type>", c.reference)));
        // Only the first element of each signed document is compared, since that is the one whose
        // reference attributes vary.
        EXPECT_EQ(SerializeXml(XmlDocumentElement(*document).first_child()), SerializeXml(begin)) << c.reference;
        begin = begin.next_sibling();
    }
}

TEST_F(ReceiptDocumentTest, InvoicedPaymentsAreAllOfType6) {
    const std::string document = Signed(
        Receipt("<Type>sale</Type><ToBeInvoiced>true</ToBeInvoiced>", "", "",
                "<Payment><Type>cash</Type><Description>Contanti</Description><Amount>20</Amount></Payment>"
                "<Payment><Type>change</Type><Amount>2.5</Amount></Payment>"
                "<Payment><Type>mealvoucher</Type><Description>Ticket</Description><Amount>14</Amount>"
                "<Quantity>2</Quantity><UnitPrice>7</UnitPrice></Payment>"));
    // With ToBeInvoiced set, every payment becomes type 6, the change payment is left out, and
    // amounts get two decimals: 2 × 7 gives unitPrice 7.00 and payment 14.00.
    EXPECT_EQ(document,
              "<printerFiscalReceipt><beginFiscalReceipt operator=\"01\" docType=\"0\"/>"
              "<printRecTotal operator=\"01\" paymentType=\"6\" description=\"Contanti\" payment=\"20.00\"/>"
              "<printRecTotal operator=\"01\" paymentType=\"6\" description=\"Ticket\" payment=\"14.00\" "
              "quantity=\"2\" unitPrice=\"7.00\"/><endFiscalReceipt operator=\"01\"/></printerFiscalReceipt>");
}

TEST_F(ReceiptDocumentTest, TrailerMessagesOnlyBefore2018AndBlankLotteryCodes) {
    // A lottery code made only of blanks and a tab writes nothing into the document.
    const std::string receipt = Receipt("<Type>sale</Type><LotteryIdCode> \t </LotteryIdCode>");
    const std::string withTrailer =
        receipt.substr(0, receipt.find("</Receipt>")) +
        "<TrailerMessages><Text><Value>Arrivederci</Value><Alignment>center</Alignment></Text>"
        "<Barcode><Value>123</Value><Type>code39</Type></Barcode>"
        "<Text><Value>a presto</Value><Alignment>left</Alignment></Text></TrailerMessages></Receipt></Request>";
    SetClockForTesting(EncodeDateTime({2017, 12, 31, 23, 59, 0, 0}));
    // Up to 23:59 on 31 December 2017, the trailer texts become type 3 messages indexed from 1 in
    // font 1, left unpadded whatever their alignment, and the barcode is dropped.
    EXPECT_EQ(Signed(withTrailer),
              "<printerFiscalReceipt><beginFiscalReceipt operator=\"01\" docType=\"0\"/>"
              "<printRecMessage operator=\"01\" messageType=\"3\" index=\"1\" font=\"1\" message=\"Arrivederci\"/>"
              "<printRecMessage operator=\"01\" messageType=\"3\" index=\"2\" font=\"1\" message=\"a presto\"/>"
              "<endFiscalReceipt operator=\"01\"/></printerFiscalReceipt>");
    SetClockForTesting(EncodeDateTime({2018, 1, 1, 0, 0, 0, 0}));
    // From midnight on 1 January 2018, the same trailer adds nothing.
    EXPECT_EQ(Signed(withTrailer),
              "<printerFiscalReceipt><beginFiscalReceipt operator=\"01\" docType=\"0\"/>"
              "<endFiscalReceipt operator=\"01\"/></printerFiscalReceipt>");
}

TEST_F(ReceiptDocumentTest, AReferenceNumberThatIsNotANumberRaises) {
    const auto request = ParseXmlDocument(
        Receipt("<Type>refund</Type>", "<References><OriginalReceipt><ReceiptNumber>12a</ReceiptNumber>"
                                       "</OriginalReceipt></References>"));
    kReceipt receipt;
    receipt.Deserialize(*request);
    try {
        // Building the document parses the reference number strictly, unlike the printed copy
        // heading, where abc counts as 0.
        fClient->BuildXMLReceipt(receipt);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "'12a' is not a valid integer value");
    }
}

TEST(RTServerVatId, TaxCodeTable) {
    const struct {
        const char* code;
        const char* vatId;
    } cases[] = {{"N4", "0"},  {"2200", "1"}, {"1000", "2"}, {"0400", "3"}, {"0500", "4"}, {"N1", "10"},
                 {"N2", "11"}, {"N3", "12"},  {"N5", "13"},  {"N6", "14"},  {"", "1"},     {"n4", "1"},
                 {"22", "1"},  {"N4 ", "1"}};
    // Matching is exact: different case, extra characters and trailing spaces all fall back to
    // "1", the same id as 2200, and so does the empty code.
    for (const auto& c : cases) EXPECT_EQ(RTServerVatId(c.code), c.vatId) << c.code;
}

}  // namespace
}  // namespace zn
