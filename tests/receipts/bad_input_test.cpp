/*
 * Sends malformed or unusual receipts through a printer session and checks what the request check
 * refuses, what the printer refuses, and how amounts and descriptions are written. Each test
 * builds a ReceiptXml and passes its text to PrintReceipt. It then inspects the result, the error,
 * the proxy's exchanges, the simulator's journal or the posted documents.
 */
#include <gtest/gtest.h>

#include <string>

#include "receipts/receipt_xml.h"
#include "receipts/session.h"

namespace zn::test {
namespace {

using BadReceipts = PrinterSession;

TEST_F(BadReceipts, RefusedBeforeAnythingIsSent) {
    const struct {
        const char* title;
        std::string lines;
        std::string payments;
        const char* error;
    } cases[] = {
        {"unknown payment type", Sale("PANE", "1.00"), Payment("bitcoin", "1.00"), "PaymentType bitcoin is invalid"},
        {"malformed amount", Sale("PANE", "1.0.0"), Payment("cash", "1.00"),
         "Error in processing node Price as currency."},
        {"unknown line", "<Item><Description>X</Description></Item>", Payment("cash", "1.00"),
         "LineType Item is invalid"},
    };
    // Each case must give -1 and an error beginning with the expected text (rfind at 0 is a prefix
    // test). The proxy must show no exchange with the printer at all.
    for (const auto& c : cases) {
        ReceiptXml receipt;
        receipt.lines = c.lines;
        receipt.payments = c.payments;
        const testing::Answer answer = PrintReceipt(receipt.Text());
        EXPECT_EQ(answer.result, -1) << c.title;
        EXPECT_EQ(answer.error.rfind(c.error, 0), 0u) << c.title << ": " << answer.error;
        EXPECT_TRUE(fProxy->Exchanges().empty()) << c.title;
    }
    EXPECT_TRUE(fSimulator->Journal().empty());
}

// No lines passes the request check, but the printer answers with a sequence error; the output
// carries Error True and nothing reaches the journal.
TEST_F(BadReceipts, ReceiptWithoutLinesIsRefusedByThePrinter) {
    ReceiptXml receipt;
    receipt.payments = Payment("cash", "1.00");
    const testing::Answer answer = PrintReceipt(receipt.Text());
    EXPECT_EQ(answer.result, -1);
    EXPECT_EQ(Field(answer.output, "Error"), "True");
    EXPECT_EQ(answer.error, "PRINTER_ERROR - SEQUENZA ERRATA");
    EXPECT_TRUE(fSimulator->Journal().empty());
}

// The request's amounts are read to four decimals (halves to even); written
// with two or three, halves round away from zero.
TEST_F(BadReceipts, AmountsWithMoreDecimalsAreRoundedWhenWritten) {
    ReceiptXml receipt;
    receipt.lines = Sale("PANE", "2.0005", "2200", "1.00049") +
                    "<DiscountAmount><Amount>0.125</Amount><Description>SCONTO</Description></DiscountAmount>" +
                    "<MarkupAmount><Amount>0.004999</Amount><Description>MAGG</Description></MarkupAmount>";
    receipt.payments = Payment("cash", "10.125");
    const testing::Answer answer = PrintReceipt(receipt.Text());
    ASSERT_EQ(answer.result, 0) << answer.output << answer.error;
    const std::string document = PostedDocuments().at(0);
    // Traced: quantity 1.00049 reads as 1.0005 and is written 1.001, and price 2.0005 is written
    // 2.001. Discount 0.125 becomes 0.13, markup 0.004999 reads as 0.0050 and becomes 0.01, and
    // payment 10.125 becomes 10.13.
    for (const char* written : {R"(quantity="1.001" unitPrice="2.001")", R"(description="SCONTO" amount="0.13")",
                                R"(description="MAGG" amount="0.01")", R"(payment="10.13")"}) {
        EXPECT_NE(document.find(written), std::string::npos) << written << "\n" << document;
    }
}

// A 500-character description must appear whole in the item's description attribute.
TEST_F(BadReceipts, LongDescriptionIsSentWhole) {
    const std::string description(500, 'A');
    ReceiptXml receipt;
    receipt.lines = Sale(description, "1.00") +
                    "<VoucherRedeem><Description>" + description +
                    "</Description><Department>1</Department><TaxCode>2200</TaxCode><Price>0.50</Price>"
                    "</VoucherRedeem>";
    receipt.payments = Payment("cash", "1.00");
    const testing::Answer answer = PrintReceipt(receipt.Text());
    EXPECT_EQ(answer.result, 0) << answer.output << answer.error;
    const std::string document = PostedDocuments().at(0);
    EXPECT_NE(document.find("description=\"" + description + "\""), std::string::npos);
    // The redeem record keeps its fixed width: 38 characters of description.
    EXPECT_NE(document.find("data=\"01" + std::string(38, 'A') + "0000000500211\""), std::string::npos) << document;
}

}  // namespace
}  // namespace zn::test
