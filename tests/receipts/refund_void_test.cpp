/*
 * End-to-end refund and void tests through PrinterSession. A sale is printed and its identity is
 * read from the answer by Identify. A refund or void then points to it through Reference.
 * CheckData collects the data attribute of each posted 9205 command, the check of the referenced
 * receipt, and OpeningMessage takes the first message of the single fiscal document. The tests
 * cover reference types, the check's answers, void lines depending on that check, unchecked
 * references, a failed check, invalid numbers and MF mode.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "types/datetime.h"
#include "receipts/receipt_xml.h"
#include "receipts/session.h"

namespace zn::test {
namespace {

// What identifies a printed receipt.
struct Printed {
    std::string number;
    std::string closing;
    std::string dateTime;
    // ddmmyyyy of dateTime.
    std::string day;
};

// aExcludeCheck becomes ExcludeFPCheck; the default serial is the one the refund test expects for
// a plain reference.
std::string Reference(const Printed& aReceipt, const std::string& aReferenceType = "",
                      bool aExcludeCheck = false, const std::string& aSerial = "99MEX012345") {
    return "<References><OriginalReceipt><ReceiptDateTime>" + aReceipt.dateTime +
           "</ReceiptDateTime><ReceiptNumber>" + aReceipt.number + "</ReceiptNumber><DeviceSerialNumber>" + aSerial +
           "</DeviceSerialNumber><EJClosingNumber>" + aReceipt.closing + "</EJClosingNumber><ExcludeFPCheck>" +
           (aExcludeCheck ? "true" : "false") + "</ExcludeFPCheck><ReferenceType>" + aReferenceType +
           "</ReferenceType></OriginalReceipt></References>";
}

// Left-pads with zeros to four characters, e.g. "42" gives "0042"; longer values stay whole.
std::string Num4(const std::string& aNumber) {
    return std::string(4 - std::min<size_t>(4, aNumber.size()), '0') + aNumber;
}

class RefundAndVoid : public PrinterSession {
protected:
    Printed PrintSale(const std::string& aPrice = "12.50") {
        const testing::Answer answer = PrintReceipt(SimpleSale(aPrice).Text());
        EXPECT_EQ(answer.result, 0) << answer.output << answer.error;
        return Identify(answer);
    }
    static Printed Identify(const testing::Answer& aAnswer) {
        Printed printed{Field(aAnswer.output, "ReceiptNumber"), Field(aAnswer.output, "EJClosingNumber"),
                        Field(aAnswer.output, "ReceiptDateTime"), ""};
        // day takes characters 8-9, 5-6 and 0-3 of the date-time, giving day, month and year.
        if (printed.dateTime.size() >= 10) {
            printed.day = printed.dateTime.substr(8, 2) + printed.dateTime.substr(5, 2) + printed.dateTime.substr(0, 4);
        }
        return printed;
    }
    testing::Answer Print(const std::string& aType, const std::string& aReferences, const std::string& aPrice = "5.00") {
        ReceiptXml receipt = SimpleSale(aPrice);
        receipt.type = aType;
        receipt.references = aReferences;
        // Clearing the proxy first leaves CheckData, Exchanges and PostedDocuments with this
        // request's traffic only.
        fProxy->Clear();
        return PrintReceipt(receipt.Text());
    }
    std::vector<std::string> CheckData() const {
        std::vector<std::string> data;
        for (const std::string& body : fProxy->Posted("command=\"9205\"")) {
            // 6 skips the text data=" so the substring is the attribute value.
            const size_t start = body.find("data=\"") + 6;
            data.push_back(body.substr(start, body.find('"', start) - start));
        }
        return data;
    }
    // The opening message of the one fiscal document posted.
    std::string OpeningMessage() const {
        const auto documents = PostedDocuments();
        if (documents.size() != 1) return "(" + std::to_string(documents.size()) + " documents)";
        const std::string& body = documents[0];
        const size_t start = body.find("message=\"");
        if (start == std::string::npos) return "(no message)";
        // 9 is the length of message=" before the value.
        return body.substr(start + 9, body.find('"', start + 9) - start - 9);
    }
};

// The check data is "1", an 11-character serial field, the day, then number and closing padded to
// four. A reference type replaces the serial with a padded code. The opening message gives
// closing, number, day and that same field.
TEST_F(RefundAndVoid, RefundByReferenceType) {
    const Printed sale = PrintSale();
    const struct {
        const char* type;
        std::string serial;
    } cases[] = {
        {"", "99MEX012345"},
        {"EFTReceipt", "POS        "},
        {"NotAvailable", "ND         "},
        {"Empties", "VR         "},
    };
    for (const auto& c : cases) {
        const testing::Answer answer = Print("refund", Reference(sale, c.type), "1.00");
        EXPECT_EQ(answer.result, 0) << c.type << answer.output << answer.error;
        EXPECT_EQ(CheckData(), std::vector<std::string>{"1" + c.serial + sale.day + Num4(sale.number) +
                                                        Num4(sale.closing)})
            << c.type;
        EXPECT_EQ(OpeningMessage(),
                  "REFUND " + Num4(sale.closing) + " " + Num4(sale.number) + " " + sale.day + " " + c.serial)
            << c.type;
        EXPECT_EQ(fSimulator->Journal().back().kind, "refund") << c.type;
        // The check runs with the channel's own timeouts, the closing with 90 seconds.
        const auto exchanges = fProxy->Exchanges();
        ASSERT_EQ(exchanges.size(), 2u) << c.type;
        EXPECT_EQ(exchanges[0].target, "/cgi-bin/fpmate.cgi?devid=local_printer&timeout=10000") << c.type;
        EXPECT_EQ(exchanges[1].target, "/cgi-bin/fpmate.cgi?devid=local_printer&timeout=93000") << c.type;
    }
}

// The refunded, voided, refund and void documents are made first, and missing points to number 99,
// which was never printed. Every case sends one check. A refusal returns -1 with the check's
// message, marks Error True, posts no document and leaves the journal as it was.
TEST_F(RefundAndVoid, CheckAnswersAndTheirMessages) {
    const Printed refundedSale = PrintSale();
    const Printed refund = Identify(Print("refund", Reference(refundedSale)));
    const Printed voidedSale = PrintSale();
    const Printed voidDocument = Identify(Print("void", Reference(voidedSale), "12.50"));
    const Printed openSale = PrintSale();
    Printed missing = openSale;
    missing.number = "99";

    const struct {
        const char* title;
        const char* type;
        Printed reference;
        const char* error;
    } cases[] = {
        {"accepted", "refund", openSale, ""},
        {"not found", "refund", missing, "Receipt not found"},
        {"already refunded", "void", refundedSale, "Receipt already refunded"},
        {"already voided", "refund", voidedSale, "Receipt already voided"},
        {"a refund", "refund", refund, "This is a refund receipt"},
        {"a void", "void", voidDocument, "This is a void receipt"},
    };
    for (const auto& c : cases) {
        const size_t journalBefore = fSimulator->Journal().size();
        const testing::Answer answer = Print(c.type, Reference(c.reference));
        EXPECT_EQ(CheckData().size(), 1u) << c.title;
        if (*c.error == '\0') {
            EXPECT_EQ(answer.result, 0) << c.title << answer.output << answer.error;
            EXPECT_EQ(fSimulator->Journal().size(), journalBefore + 1) << c.title;
            continue;
        }
        EXPECT_EQ(answer.result, -1) << c.title;
        EXPECT_EQ(answer.error, c.error) << c.title;
        EXPECT_EQ(Field(answer.output, "Error"), "True") << c.title;
        EXPECT_TRUE(PostedDocuments().empty()) << c.title;
        EXPECT_EQ(fSimulator->Journal().size(), journalBefore) << c.title;
    }
}

// A rewrite can replace the first character of the 9205 answer. When it is '0' the void is still
// posted and closed, but without item or total lines. With the check excluded, no 9205 is sent and
// the lines go out.
TEST_F(RefundAndVoid, VoidSendsItsLinesOnlyWhenThePrinterAccepts) {
    const struct {
        const char* title;
        bool excludeCheck;
        // First character of the rewritten 9205 answer; 0: as the printer answers.
        char answer;
        bool checked;
        bool lines;
    } cases[] = {
        {"checked and accepted", false, 0, true, true},
        {"unchecked", true, 0, false, true},
        {"checked, neither accepted nor refused", false, '0', true, false},
    };
    for (const auto& c : cases) {
        const Printed sale = PrintSale();
        fProxy->ClearRewrites();
        if (c.answer != 0) {
            const char first = c.answer;
            fProxy->RewriteAnswers("command=\"9205\"", [first](const std::string& aAnswer) {
                std::string text = aAnswer;
                const size_t at = text.find("<responseData>");
                // 14 is the length of <responseData>, so this is the first character of the answer
                // data.
                if (at != std::string::npos) text[at + 14] = first;
                return text;
            });
        }
        const testing::Answer answer = Print("void", Reference(sale, "", c.excludeCheck), "12.50");
        EXPECT_EQ(answer.result, 0) << c.title << answer.output << answer.error;
        EXPECT_EQ(CheckData().size(), c.checked ? 1u : 0u) << c.title;
        const auto documents = PostedDocuments();
        ASSERT_EQ(documents.size(), 1u) << c.title;
        EXPECT_EQ(documents[0].find("<printRecItem ") != std::string::npos, c.lines) << c.title;
        EXPECT_EQ(documents[0].find("<printRecTotal ") != std::string::npos, c.lines) << c.title;
        EXPECT_NE(documents[0].find("<endFiscalReceipt operator=\"01\"/>"), std::string::npos) << c.title;
        EXPECT_EQ(fSimulator->Journal().back().kind, "void") << c.title;
    }
    // Rewrites are cleared so they do not carry over into later tests on the same fixture.
    fProxy->ClearRewrites();
}

// With the check excluded and this printer's own serial, nothing is checked and the serial appears
// in lower case.
TEST_F(RefundAndVoid, UncheckedReferenceToThisPrinterIsWrittenInLowerCase) {
    const Printed sale = PrintSale();
    const testing::Answer answer = Print("refund", Reference(sale, "", true), "1.00");
    EXPECT_EQ(answer.result, 0) << answer.output << answer.error;
    EXPECT_TRUE(CheckData().empty());
    EXPECT_EQ(OpeningMessage(),
              "REFUND " + Num4(sale.closing) + " " + Num4(sale.number) + " " + sale.day + " 99mex012345");
}

// A printer error on the check exchange makes the void refused with "Receipt not voidable.". No
// document is posted, and the journal still holds only the sale.
TEST_F(RefundAndVoid, FailedCheckExchangeMeansNotVoidable) {
    const Printed sale = PrintSale();
    fpmate::Fault fault;
    fault.kind = fpmate::FaultKind::PrinterError;
    fault.printerStatus = 17;
    fSimulator->InjectFault(fault);
    const testing::Answer answer = Print("void", Reference(sale));
    EXPECT_EQ(answer.result, -1);
    EXPECT_EQ(answer.error, "Receipt not voidable.");
    EXPECT_TRUE(PostedDocuments().empty());
    EXPECT_EQ(fSimulator->Journal().size(), 1u);
}

// Numbers are validated before any exchange, even with the check excluded; negative and decimal
// values are refused too.
TEST_F(RefundAndVoid, ReferenceNumbersThatAreNotNumbersAreRefused) {
    const Printed sale = PrintSale();
    const struct {
        const char* title;
        std::string number;
        std::string closing;
        bool exclude;
        const char* error;
    } cases[] = {
        {"letters", "A12", sale.closing, false, "Reference ReceiptNumber is not a number: [A12]"},
        {"negative closing", sale.number, "-3", false, "Reference EJClosingNumber is not a number: [-3]"},
        {"unchecked", sale.number, "1.5", true, "Reference EJClosingNumber is not a number: [1.5]"},
    };
    for (const auto& c : cases) {
        Printed reference = sale;
        reference.number = c.number;
        reference.closing = c.closing;
        const testing::Answer answer = Print("refund", Reference(reference, "", c.exclude));
        EXPECT_EQ(answer.result, -1) << c.title;
        EXPECT_EQ(answer.error, c.error) << c.title;
        EXPECT_TRUE(fProxy->Exchanges().empty()) << c.title;
    }
    EXPECT_EQ(fSimulator->Journal().size(), 1u);
}

// Switches the simulator to MF mode through the Mode override.
class RefundAndVoidInMFMode : public RefundAndVoid {
protected:
    fpmate::FiscalMode Mode() const override { return fpmate::FiscalMode::MF; }
};

// In MF mode a refund sends no check and opens with the header Number, while a void is refused
// before any exchange.
TEST_F(RefundAndVoidInMFMode, RefundIsAReturnPracticeAndVoidIsRefused) {
    const Printed sale = PrintSale();
    ReceiptXml refund = SimpleSale("1.00");
    refund.type = "refund";
    refund.header = "<Number>0042</Number>";
    refund.references = Reference(sale);
    fProxy->Clear();
    const testing::Answer answer = PrintReceipt(refund.Text());
    EXPECT_EQ(answer.result, 0) << answer.output << answer.error;
    EXPECT_TRUE(CheckData().empty());
    EXPECT_EQ(OpeningMessage(), "PRATICA DI RESO 0042");

    const testing::Answer voided = Print("void", Reference(sale));
    EXPECT_EQ(voided.result, -1);
    EXPECT_EQ(voided.error, "VOID is not supported in MF Mode");
    EXPECT_TRUE(fProxy->Exchanges().empty());
}

}  // namespace
}  // namespace zn::test
