/*
 * Tests sales printed through the library on the emulator session. Each test builds a receipt or
 * reads one from a fixture, prints it with PrintReceipt, and checks the posted fiscal documents,
 * the proxy's recorded exchanges, the emulator's journal and paper, and the result fields. CountOf
 * and SplitLines support these checks. The payment table clears the proxy before each case, so
 * PostedDocuments sees only that case's document while the device stays open throughout.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "types/unicode.h"
#include "receipts/picture_util.h"
#include "receipts/receipt_xml.h"
#include "receipts/session.h"

namespace zn::test {
namespace {

// Reads the fixture byte for byte from the receipts test data folder. A file that cannot be opened
// yields an empty string.
std::string ReadFixture(const std::string& aName) {
    std::ifstream in(std::string(ZN_TEST_DATA) + "/receipts/" + aName, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Overlapping matches count, because the search resumes one character past each hit.
size_t CountOf(const std::string& aText, const std::string& aNeedle) {
    size_t count = 0;
    for (size_t at = aText.find(aNeedle); at != std::string::npos; at = aText.find(aNeedle, at + 1)) ++count;
    return count;
}

// Splits on CR, LF or a CR LF pair, so "a\r\nb\n" gives "a" and "b". Empty lines between breaks
// are kept, but a trailing break adds no empty last line.
std::vector<std::string> SplitLines(const std::string& aText) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < aText.size(); ++i) {
        if (aText[i] == '\r' || aText[i] == '\n') {
            // Consumes the LF of a CR LF pair so it does not end a second, empty line.
            if (aText[i] == '\r' && i + 1 < aText.size() && aText[i + 1] == '\n') ++i;
            lines.push_back(line);
            line.clear();
        } else {
            line += aText[i];
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

using ReceiptSale = PrinterSession;

TEST_F(ReceiptSale, EveryLineAndPaymentKindInOneDocument) {
    const testing::Answer answer = PrintReceipt(ReadFixture("sale_every_line.xml"));
    ASSERT_EQ(answer.result, 0) << answer.output << answer.error;
    const auto documents = PostedDocuments();
    ASSERT_EQ(documents.size(), 1u);
    // The fixture's layout is compacted away before comparing, so the posted body must match it
    // element for element.
    EXPECT_EQ(documents[0], Compact(ReadFixture("sale_every_line.posted.xml")));
    // Closing a receipt may take the printer long: 90 seconds of read timeout.
    const auto exchanges = fProxy->Exchanges();
    ASSERT_EQ(exchanges.size(), 1u);
    EXPECT_EQ(exchanges[0].target, "/cgi-bin/fpmate.cgi?devid=local_printer&timeout=93000");

    const auto journal = fSimulator->Journal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].kind, "sale");
    EXPECT_EQ(journal[0].total.Fixed(2), "43.82");
    EXPECT_EQ(journal[0].lotteryCode, "ABCD1234");
    EXPECT_EQ(Field(answer.output, "Error"), "False");
    EXPECT_EQ(Field(answer.output, "ErrorText"), "");
    // Receipt and closing numbers must equal what the emulator journaled, not fixed values.
    EXPECT_EQ(Field(answer.output, "ReceiptNumber"), std::to_string(journal[0].number));
    EXPECT_EQ(Field(answer.output, "EJClosingNumber"), std::to_string(journal[0].zNumber));
    EXPECT_EQ(Field(answer.output, "EJNumber"), "0");
    EXPECT_EQ(Field(answer.output, "DeviceSerialNumber"), "99MEX012345");
    // The answered time is cut to the minute and given zero seconds: the journal's ISO time is
    // truncated to 16 characters and ":00" is appended.
    EXPECT_EQ(Field(answer.output, "ReceiptDateTime"), fpmate::IsoText(journal[0].time).substr(0, 16) + ":00");
}

TEST_F(ReceiptSale, PaymentElementsByKind) {
    // Each case replaces the header and payments of a 12.50 sale and lists every printRecTotal
    // expected. Counted meal vouchers, 2 at 6.00, are written as one 6.00 payment. When invoiced,
    // four payments become one of the 12.50 total, even though they add up to 11.50. Change never
    // gets its own element.
    const struct {
        const char* title;
        std::string header;
        std::string payments;
        std::vector<std::string> written;
    } cases[] = {
        {"meal vouchers without a quantity",
         "",
         Payment("mealvoucher", "12.50", "TICKET"),
         {R"(<printRecTotal operator="01" paymentType="4" index="01" description="TICKET" payment="12.50"/>)"}},
        {"meal vouchers counted",
         "",
         Payment("mealvoucher", "12.00", "TICKET", "<Quantity>2</Quantity><UnitPrice>6.00</UnitPrice>") +
             Payment("cash", "0.50", "CONTANTI"),
         {R"(<printRecTotal operator="01" paymentType="4" index="02" description="TICKET" payment="6.00"/>)",
          R"(<printRecTotal operator="01" paymentType="0" index="00" description="CONTANTI" payment="0.50"/>)"}},
        {"to be invoiced: one uncollected payment of all",
         "<ToBeInvoiced>true</ToBeInvoiced>",
         Payment("cash", "5.00", "CONTANTI") + Payment("creditcard", "4.00", "CARTA") +
             Payment("change", "1.00", "RESTO") + Payment("cheque", "3.50", "ASSEGNO"),
         {R"(<printRecTotal operator="01" paymentType="5" index="03" description="CONTANTI" payment="12.50"/>)"}},
        {"change is not written",
         "",
         Payment("cash", "20.00", "CONTANTI") + Payment("change", "7.50", "RESTO"),
         {R"(<printRecTotal operator="01" paymentType="0" index="00" description="CONTANTI" payment="20.00"/>)"}},
    };
    for (const auto& c : cases) {
        // Drops the previous case's posts so PostedDocuments returns only this case's document.
        fProxy->Clear();
        ReceiptXml receipt = SimpleSale("12.50");
        receipt.header = c.header;
        receipt.payments = c.payments;
        const testing::Answer answer = PrintReceipt(receipt.Text());
        EXPECT_EQ(answer.result, 0) << c.title << answer.output;
        const auto documents = PostedDocuments();
        ASSERT_EQ(documents.size(), 1u) << c.title;
        // Counting the elements makes any unlisted printRecTotal fail the case.
        EXPECT_EQ(CountOf(documents[0], "<printRecTotal "), c.written.size()) << c.title;
        for (const std::string& element : c.written) {
            EXPECT_NE(documents[0].find(element), std::string::npos) << c.title << ": " << element;
        }
    }
}

TEST_F(ReceiptSale, PrinterRefusalReportsItsMessageAndPrintsNothing) {
    // One refusal comes from the printer itself rejecting a second line in department 99. The
    // other comes from an injected printer error fault.
    const struct {
        const char* title;
        bool injected;
        std::string errorText;
    } cases[] = {
        {"second line of an unknown department", false, "PRINTER_ERROR - VALORE ERRATO"},
        {"paper out", true, "PRINTER_ERROR - CARTA SCONTRINO"},
    };
    for (const auto& c : cases) {
        ReceiptXml receipt = SimpleSale("12.50");
        if (c.injected) {
            fpmate::Fault fault;
            fault.kind = fpmate::FaultKind::PrinterError;
            fault.printerStatus = 2;
            fSimulator->InjectFault(fault);
        } else {
            receipt.lines += "<ProductSale><Description>SECONDA</Description><Quantity>1</Quantity>"
                             "<Department>99</Department><TaxCode>2200</TaxCode><Price>1.00</Price>"
                             "<Amount>1.00</Amount></ProductSale>";
        }
        const testing::Answer answer = PrintReceipt(receipt.Text());
        // Either way the call returns -1, the printer's message becomes the error text, no receipt
        // number is answered, and the emulator neither journals nor prints.
        EXPECT_EQ(answer.result, -1) << c.title;
        EXPECT_EQ(Field(answer.output, "Error"), "True") << c.title;
        EXPECT_EQ(answer.error, c.errorText) << c.title;
        EXPECT_EQ(Field(answer.output, "ReceiptNumber"), "") << c.title;
        EXPECT_TRUE(fSimulator->Journal().empty()) << c.title;
        EXPECT_EQ(fSimulator->PaperDocumentCount(), 0u) << c.title;
    }
    // Nothing was left open: the next receipt prints.
    const testing::Answer answer = PrintReceipt(SimpleSale("3.00").Text());
    EXPECT_EQ(answer.result, 0) << answer.output << answer.error;
    EXPECT_EQ(fSimulator->Journal().size(), 1u);
}

TEST_F(ReceiptSale, TrailerStopsAtTheNinetyNinthLine) {
    ReceiptXml receipt = SimpleSale();
    // One hundred trailer lines are sent. Only the first 99 reach the document, and the hundredth
    // is dropped without failing the receipt.
    for (int i = 1; i <= 100; ++i) receipt.trailer += TrailerText("RIGA " + std::to_string(i));
    const testing::Answer answer = PrintReceipt(receipt.Text());
    ASSERT_EQ(answer.result, 0) << answer.output << answer.error;
    const std::string document = PostedDocuments().at(0);
    EXPECT_EQ(CountOf(document, "messageType=\"3\""), 99u);
    EXPECT_NE(document.find(R"(index="99" font="1" message="RIGA 99")"), std::string::npos);
    EXPECT_EQ(document.find("RIGA 100"), std::string::npos);
    // The 99th line also reaches the emulator's paper, not only the posted document.
    EXPECT_NE(fSimulator->PaperText().find("RIGA 99"), std::string::npos);
}

TEST_F(ReceiptSale, CollectAmountOfNothingIsARedeemLineOfNothing) {
    ReceiptXml receipt = SimpleSale();
    receipt.lines += "<CollectAmount><Description>ACCONTO</Description><Department>2</Department>"
                     "<TaxCode>2200</TaxCode><Amount>0</Amount></CollectAmount>";
    const testing::Answer answer = PrintReceipt(receipt.Text());
    ASSERT_EQ(answer.result, 0) << answer.output << answer.error;
    // A zero collect amount is still written as command 1090: "01", then the description padded to
    // 38 units, nine zero digits for the amount, then "00", "2" and "1".
    const std::string expected = "<directIO command=\"1090\" data=\"01" + Utf16PadRight("ACCONTO", 38) +
                                 "000000000" "00" "2" "1\" comment=\"CollectAmount[Redeem]\"/>";
    EXPECT_NE(PostedDocuments().at(0).find(expected), std::string::npos) << PostedDocuments().at(0);
}

// What the closing answer tells is read back into the result.
TEST_F(ReceiptSale, ClosingAnswerIsReadBack) {
    // This first receipt sets the closing number that a missing zRepNumber later falls back to.
    ASSERT_EQ(PrintReceipt(SimpleSale().Text()).result, 0);
    // Builds an answer rewriter that replaces the whole element, tags included, with aText; an
    // empty aText removes it. The length end + size + 3 - start also covers "</", the name and
    // ">": with zRepNumber opening at 10 and closing at 25, 25 + 10 + 3 - 10 = 28 characters are
    // replaced.
    const auto replace = [](const std::string& aElement, const std::string& aText) {
        return [aElement, aText](const std::string& aAnswer) {
            std::string text = aAnswer;
            const size_t start = text.find("<" + aElement + ">");
            const size_t end = text.find("</" + aElement + ">");
            // An answer lacking either tag passes through unchanged.
            if (start == std::string::npos || end == std::string::npos) return text;
            return text.replace(start, end + aElement.size() + 3 - start, aText);
        };
    };
    // Today's date as the first ten characters of the emulator clock's ISO time.
    const std::string today = fpmate::IsoText(fSimulator->Clock()).substr(0, 10);

    fProxy->RewriteAnswers("<endFiscalReceipt", replace("zRepNumber", ""));
    testing::Answer answer = PrintReceipt(SimpleSale().Text());
    EXPECT_EQ(answer.result, 0) << answer.output << answer.error;
    EXPECT_EQ(Field(answer.output, "ReceiptNumber"), "2");
    EXPECT_EQ(Field(answer.output, "EJClosingNumber"), "1") << "kept from the last receipt";

    fProxy->ClearRewrites();
    // 31 February is not a valid date, so the answered date falls back to today.
    fProxy->RewriteAnswers("<endFiscalReceipt", replace("fiscalReceiptDate", "<fiscalReceiptDate>31/02/2024</fiscalReceiptDate>"));
    answer = PrintReceipt(SimpleSale().Text());
    EXPECT_EQ(answer.result, 0) << answer.output << answer.error;
    EXPECT_EQ(Field(answer.output, "ReceiptNumber"), "3");
    EXPECT_EQ(Field(answer.output, "ReceiptDateTime").substr(0, 10), today) << "the computer's clock instead";

    fProxy->ClearRewrites();
    // Both rewrites registered for the closing answer apply, breaking the number while giving a
    // valid date.
    fProxy->RewriteAnswers("<endFiscalReceipt",
                           replace("fiscalReceiptNumber", "<fiscalReceiptNumber>4a</fiscalReceiptNumber>"));
    fProxy->RewriteAnswers("<endFiscalReceipt",
                           replace("fiscalReceiptDate", "<fiscalReceiptDate>01/03/2024</fiscalReceiptDate>"));
    answer = PrintReceipt(SimpleSale().Text());
    EXPECT_EQ(answer.result, 0) << answer.output << answer.error;
    // The receipt was journaled, so the call succeeds. The unreadable number is reported in
    // ErrorText and answered as 0, while the date is taken as given.
    EXPECT_EQ(fSimulator->Journal().size(), 4u);
    EXPECT_EQ(Field(answer.output, "Error"), "False") << "a failure would have the till print it again";
    EXPECT_EQ(XmlUnescape(Field(answer.output, "ErrorText")),
              "Receipt printed; fiscalReceiptNumber in the printer's answer is not a number: [4a]");
    EXPECT_EQ(Field(answer.output, "ReceiptNumber"), "0");
    EXPECT_EQ(Field(answer.output, "EJClosingNumber"), "1");
    EXPECT_EQ(Field(answer.output, "ReceiptDateTime").substr(0, 10), "2024-03-01");

    fProxy->ClearRewrites();
    // A zRepNumber that is not a number is answered as 0 rather than kept from before, unlike a
    // missing one.
    fProxy->RewriteAnswers("<endFiscalReceipt", replace("zRepNumber", "<zRepNumber>x</zRepNumber>"));
    answer = PrintReceipt(SimpleSale().Text());
    EXPECT_EQ(answer.result, 0) << answer.output << answer.error;
    EXPECT_EQ(Field(answer.output, "Error"), "False");
    EXPECT_EQ(XmlUnescape(Field(answer.output, "ErrorText")),
              "Receipt printed; zRepNumber in the printer's answer is not a number: [x]");
    EXPECT_EQ(Field(answer.output, "ReceiptNumber"), "5");
    EXPECT_EQ(Field(answer.output, "EJClosingNumber"), "0");

    fProxy->ClearRewrites();
    answer = PrintReceipt(SimpleSale().Text());
    // A clean receipt after the faulty ones must not carry their ErrorText over.
    EXPECT_EQ(Field(answer.output, "ErrorText"), "") << "nothing left over from the receipt before";
    fProxy->ClearRewrites();
}

TEST_F(ReceiptSale, ReceiptTextAndPictureOnRequest) {
    const struct {
        const char* parameters;
        bool image;
    } cases[] = {
        {"<GetReceiptText>true</GetReceiptText>", false},
        {"<GetReceiptImage>True</GetReceiptImage>", true},
    };
    for (const auto& c : cases) {
        const testing::Answer answer = PrintReceipt(SimpleSale().Text(), c.parameters);
        ASSERT_EQ(answer.result, 0) << answer.output << answer.error;
        const std::string text = XmlUnescape(Field(answer.output, "ReceiptText"));
        const std::vector<std::string> lines = SplitLines(text);
        const std::vector<std::string> printed = fSimulator->Journal().back().lines;
        // Split into lines, ReceiptText must equal the journal's printed lines exactly, whichever
        // parameter was sent.
        ASSERT_EQ(lines, printed) << c.parameters;
        const std::string image = Field(answer.output, "ReceiptImage");
        // Only the GetReceiptImage request, here given as True, expects a picture; the text
        // request must answer an empty image.
        if (!c.image) {
            EXPECT_EQ(image, "");
            continue;
        }
        size_t widest = 0;
        for (const auto& line : lines) widest = std::max(widest, Utf16Length(line));
        const DecodedPicture picture = DecodeJpeg(Base64Decode(image));
        // The width is 8 pixels per UTF-16 unit of the widest line plus 20. The height is 20
        // pixels per line, plus three extra lines. For a widest line of 30 units over 10 lines,
        // that gives 260 by 260.
        EXPECT_EQ(picture.width, static_cast<int>(widest) * 8 + 20);
        EXPECT_EQ(picture.height, 20 * static_cast<int>(lines.size() + 3));
    }
}

}  // namespace
}  // namespace zn::test
