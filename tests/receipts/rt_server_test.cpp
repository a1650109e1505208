/*
 * Tests receipts printed through a signing server driver. The fixture creates its own folder and
 * makes it current before the base session starts, then returns to the previous folder after the
 * session ends. Its driver parameters add the server settings to every request. One test sells
 * items, a voucher and a zero-rated article, then checks the returned numbers, the padded
 * descriptions with their rate suffixes, and the order of heading, signature lines, payment and
 * trailer in the single posted document. The other test prints a refund and checks that it goes
 * out as a sale whose heading cites the original receipt.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "types/unicode.h"
#include "receipts/receipt_xml.h"
#include "receipts/session.h"
#include "rtserver/plugin_test_util.h"

namespace zn::test {
namespace {

// Restarts the search one character past each match, so overlapping matches count: "aaa" holds
// "aa" twice.
size_t CountOf(const std::string& aText, const std::string& aNeedle) {
    size_t count = 0;
    for (size_t at = aText.find(aNeedle); at != std::string::npos; at = aText.find(aNeedle, at + 1)) ++count;
    return count;
}

// Receipts signed by the test signing library. The device keeps its Z
// report date file in the current folder, so the session runs in its own.
class SignedReceipts : public PrinterSession {
protected:
    // The folder is created and made current before the base SetUp opens the device, so the date
    // file lands inside the session's own folder.
    void SetUp() override {
        fPrevious = std::filesystem::current_path();
        std::filesystem::create_directories(fHome.Path() / "LogFiles" / "FiscalPrinter");
        std::filesystem::current_path(fHome.Path());
        PrinterSession::SetUp();
    }
    // The folder is restored only after the base TearDown has closed the device and dropped the
    // emulator, so the close still runs in the session folder.
    void TearDown() override {
        PrinterSession::TearDown();
        std::filesystem::current_path(fPrevious);
    }
    // The base Request puts these settings into the Parameters of every request, OPEN included,
    // since SetUp builds OPEN through the same virtual call.
    std::string DriverParameters() const override {
        return "<RTServer>true</RTServer><RTServerDriver>" + testing::PluginPath("test_signer") +
               "</RTServerDriver><RTServerHost>rt.local</RTServerHost><RTServerPort>9443</RTServerPort>"
               "<RTServerTillSerial>TILL0003</RTServerTillSerial>";
    }

    // The working folder at SetUp, put back by TearDown.
    std::filesystem::path fPrevious;
};

TEST_F(SignedReceipts, ItemsCarryTheirRateAndTheSignatureComesBeforeThePayment) {
    ReceiptXml receipt = SimpleSale("12.50");
    receipt.lines += "<VoucherRedeem><Description>BUONO</Description><Department>1</Department>"
                     "<TaxCode>2200</TaxCode><Price>2.50</Price></VoucherRedeem>" +
                     Sale("GIORNALE", "1.50", "N2");
    receipt.payments = Payment("cash", "11.50", "CONTANTI");
    receipt.trailer = TrailerText("GRAZIE") + TrailerText("A PRESTO");
    const testing::Answer answer = PrintReceipt(receipt.Text());
    ASSERT_EQ(answer.result, 0) << answer.output << answer.error;
    EXPECT_EQ(Field(answer.output, "ReceiptNumber"), "1");
    EXPECT_EQ(Field(answer.output, "EJNumber"), "0");
    // The device serial answered is the configured till serial, not the emulator's own serial.
    EXPECT_EQ(Field(answer.output, "DeviceSerialNumber"), "TILL0003");
    EXPECT_EQ(Field(answer.output, "ServerSerialNumber"), "96SRV000042");

    const auto documents = PostedDocuments();
    ASSERT_EQ(documents.size(), 1u);
    const std::string& document = documents[0];
    // Each description is padded to 33 UTF-16 units before its rate suffix.
    EXPECT_NE(document.find("description=\"" + Utf16PadRight("ARTICOLO", 33) + " 22%\""), std::string::npos);
    EXPECT_NE(document.find("description=\"" + Utf16PadRight("GIORNALE", 33) + " *N2\""), std::string::npos);
    // The voucher goes out as a data field: "01", then the padded description with its rate padded
    // again to 38 units, then the price 2.50 as the nine digits 000000250.
    EXPECT_NE(document.find("data=\"01" + Utf16PadRight(Utf16PadRight("BUONO", 33) + " 22%", 38) + "000000250"),
              std::string::npos);
    // The heading before the opening, the signature before the payment.
    EXPECT_LT(document.find("messageType=\"1\""), document.find("<beginFiscalReceipt"));
    // The signature is written as 13 type 2 messages, and the last of them precedes the first
    // payment.
    EXPECT_EQ(CountOf(document, "messageType=\"2\""), 13u);
    EXPECT_LT(document.rfind("messageType=\"2\""), document.find("<printRecTotal"));
    // The trailer is numbered after the signature's lines.
    EXPECT_NE(document.find(R"(messageType="3" index="10" font="1" message="GRAZIE")"), std::string::npos);
    EXPECT_NE(document.find(R"(messageType="3" index="11" font="1" message="A PRESTO")"), std::string::npos);
}

TEST_F(SignedReceipts, RefundIsPrintedAsASaleWithItsHeading) {
    ReceiptXml refund = SimpleSale("3.00");
    refund.type = "refund";
    refund.references = "<References><OriginalReceipt><ReceiptDateTime>2024-03-25T10:30:00</ReceiptDateTime>"
                        "<ReceiptNumber>7</ReceiptNumber><EJClosingNumber>2</EJClosingNumber>"
                        "<DeviceSerialNumber>TILL0003</DeviceSerialNumber></OriginalReceipt></References>";
    const testing::Answer answer = PrintReceipt(refund.Text());
    ASSERT_EQ(answer.result, 0) << answer.output << answer.error;
    // No 9205 command is posted for the refund.
    EXPECT_TRUE(fProxy->Posted("command=\"9205\"").empty());
    const std::string document = PostedDocuments().at(0);
    EXPECT_NE(document.find("<beginFiscalReceipt operator=\"01\"/>"), std::string::npos);
    EXPECT_NE(document.find("emesso  per RESO"), std::string::npos);
    // The heading cites the original as closing number 2 and receipt number 7, each padded to four
    // digits, with the date rewritten as day-month-year.
    EXPECT_NE(document.find("N. 0002-0007 del 25-03-2024"), std::string::npos);
    // The emulator journals the refund as a sale.
    EXPECT_EQ(fSimulator->Journal().back().kind, "sale");
}

}  // namespace
}  // namespace zn::test
