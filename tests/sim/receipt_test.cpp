/*
 * Exercises the simulator's fiscal documents through posted XML: sales, refunds, voids, invoices,
 * non-fiscal prints, lottery codes, card payments and journal queries. After each post a test
 * compares the parsed answer, the paper text, the totals and the journal the simulator keeps. The
 * fixture's helpers build the reference message that ties a refund or void to an earlier document
 * from the simulator's clock and serial. Check9205 asks through directIO 9205 for the state of a
 * document. Refunds and voids take numbers in the same sequence as sales, so later expectations
 * depend on how many documents earlier steps produced.
 */
#include <gtest/gtest.h>

#include <regex>

#include "types/datetime.h"
#include "sim_client.h"

namespace simtest {
namespace {

using fpmate::FiscalMode;

// Pads to two digits, e.g. 7 gives "07" and 12 stays "12"; values of 100 or more keep all their
// digits.
std::string Digits2(int aValue) {
    return (aValue < 10 ? "0" : "") + std::to_string(aValue);
}

class ReceiptTest : public SimulatorTest {
protected:
    // ddmmyyyy of the printer's clock.
    std::string PrinterDay() const {
        // The date comes from the simulator's clock, not the host's, so references carry the day
        // the simulator itself keeps.
        const zn::DateTimeParts p = zn::DecodeDateTime(fSim->Clock());
        // The year is appended in full and unpadded, so a four-digit year gives eight characters
        // in all.
        return Digits2(p.day) + Digits2(p.month) + std::to_string(p.year);
    }

    // Builds a messageType 4 message of the form "KIND 0001 NNNN ddmmyyyy SERIAL". The document
    // number is padded to four digits only for 0 to 99: 7 gives "0007", 42 gives "0042".
    std::string Reference(const std::string& aKind, int aNumber, const std::string& aSerial) const {
        return "<printRecMessage operator=\"01\" messageType=\"4\" message=\"" + aKind + " 0001 " +
               (aNumber < 10 ? "000" : "00") + std::to_string(aNumber) + " " + PrinterDay() + " " + aSerial +
               "\"/>";
    }

    // The refund body has no beginFiscalReceipt; the reference message opens it. aSerial is passed
    // through so tests can name another device.
    std::string Refund(int aNumber, const std::string& aSerial, const std::string& aLines) const {
        return "<printerFiscalReceipt>" + Reference("REFUND", aNumber, aSerial) + aLines +
               "<endFiscalReceipt operator=\"01\"/></printerFiscalReceipt>";
    }

    // Voids always name the simulator's own serial; aLines defaults to empty, which the tests use
    // to void a whole receipt.
    std::string Void(int aNumber, const std::string& aLines = {}) const {
        return "<printerFiscalReceipt>" + Reference("VOID", aNumber, fSim->SerialNumber()) + aLines +
               "<endFiscalReceipt operator=\"01\"/></printerFiscalReceipt>";
    }

    // First character of the 9205 answer for document aNumber of closing 1.
    char Check9205(char aType, int aNumber) {
        // Same padding as Reference, e.g. document 1 gives "0001".
        const std::string number = (aNumber < 10 ? "000" : "00") + std::to_string(aNumber);
        const std::string data = std::string(1, aType) + fSim->SerialNumber() + PrinterDay() + number + "0001";
        const std::string answer = DirectIoData("9205", data);
        // The answer must echo the query except its first character, which is the result this
        // helper returns.
        EXPECT_EQ(answer.substr(1), data.substr(1));
        // '?' stands for an empty answer and matches none of the expected result characters.
        return answer.empty() ? '?' : answer[0];
    }

    FpAnswer Sale(const std::string& aLines, const std::string& aPayments) {
        // aPayments may be empty for receipts that need no payment element.
        return Post("<printerFiscalReceipt><beginFiscalReceipt operator=\"01\"/>" + aLines + aPayments +
                    "<endFiscalReceipt operator=\"01\"/></printerFiscalReceipt>");
    }
};

TEST_F(ReceiptTest, SaleWithTwoItemsDiscountAndCashPrintsNumbersAndUpdatesTotals) {
    // The first receipt of the day gets number 1 in closing 1, and amounts come back with a
    // decimal comma.
    const FpAnswer first = Post(SaleReceipt());
    ASSERT_TRUE(first.success) << first.http.body;
    EXPECT_EQ(first.Info("fiscalReceiptNumber"), "1");
    EXPECT_EQ(first.Info("zRepNumber"), "1");
    EXPECT_EQ(first.Info("fiscalReceiptAmount"), "12,00");
    EXPECT_TRUE(std::regex_match(first.Info("fiscalReceiptDate"), std::regex(R"(\d{1,2}/\d{1,2}/\d{4})")));
    EXPECT_TRUE(std::regex_match(first.Info("fiscalReceiptTime"), std::regex(R"(\d{2}:\d{2})")));

    const std::string paper = fSim->PaperText();
    EXPECT_NE(paper.find("PANE"), std::string::npos);
    // The totals lines are matched with their exact spacing, so any change to column widths breaks
    // these checks.
    EXPECT_NE(paper.find("  2 x 1,50"), std::string::npos);
    EXPECT_NE(paper.find("SCONTO VINO"), std::string::npos);
    EXPECT_NE(paper.find("TOTALE COMPLESSIVO                       12,00"), std::string::npos);
    EXPECT_NE(paper.find("RESTO                                     8,00"), std::string::npos);
    EXPECT_NE(paper.find("DOC.N. 0001-0001"), std::string::npos);

    fpmate::SimulatorTotals totals = fSim->Totals();
    // daySales equals the receipt amount of 12,00 after the discount, while dayDiscounts records
    // the 1,00 separately.
    EXPECT_EQ(totals.daySales, zn::Currency::Parse("12"));
    EXPECT_EQ(totals.dayDiscounts, zn::Currency::Parse("1"));
    EXPECT_EQ(totals.grandSales, zn::Currency::Parse("12"));
    EXPECT_EQ(totals.dayCommercialDocuments, 1);
    EXPECT_TRUE(totals.dayOpen);

    // A second identical receipt gets number 2 and doubles the day's sales to 24.
    const FpAnswer second = Post(SaleReceipt());
    ASSERT_TRUE(second.success);
    EXPECT_EQ(second.Info("fiscalReceiptNumber"), "2");
    totals = fSim->Totals();
    EXPECT_EQ(totals.daySales, zn::Currency::Parse("24"));
    EXPECT_EQ(totals.lastDocumentNumber, 2);
    const auto journal = fSim->Journal();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[1].kind, "sale");
    EXPECT_EQ(journal[1].total, zn::Currency::Parse("12"));
    // Every line fits the paper.
    for (const auto& line : journal[0].lines) EXPECT_LE(line.size(), 46u) << line;
}

TEST_F(ReceiptTest, RefundIsAcceptedOnceAndTheCheckThenAnswersAlreadyRefunded) {
    ASSERT_TRUE(Post(SaleReceipt()).success);
    // Before any refund, document 1 answers '1', and document 9, which was never issued, answers
    // '2'.
    EXPECT_EQ(Check9205('1', 1), '1');
    EXPECT_EQ(Check9205('1', 9), '2');

    const std::string lines = "<printRecRefund operator=\"01\" description=\"VINO\" quantity=\"1.000\" "
                              "unitPrice=\"10.000\" vatID=\"1\" department=\"1\"/>" +
                              Cash("10.00");
    // The refund is the next document, so it gets number 2 while referring back to document 1.
    const FpAnswer refund = Post(Refund(1, fSim->SerialNumber(), lines));
    ASSERT_TRUE(refund.success) << refund.http.body;
    EXPECT_EQ(refund.Info("fiscalReceiptNumber"), "2");
    EXPECT_NE(fSim->PaperText().find("emesso per RESO MERCE"), std::string::npos);

    // After the refund, document 1 answers '3' for either first query character, and the refund
    // itself, document 2, answers '5'.
    EXPECT_EQ(Check9205('1', 1), '3');
    EXPECT_EQ(Check9205('2', 1), '3');
    EXPECT_EQ(Check9205('1', 2), '5');

    // Refunding the same document twice is refused with status 15, and the refused attempt adds
    // nothing to the totals checked below.
    const FpAnswer again = Post(Refund(1, fSim->SerialNumber(), lines));
    EXPECT_FALSE(again.success);
    EXPECT_EQ(again.status, 15);

    const fpmate::SimulatorTotals totals = fSim->Totals();
    EXPECT_EQ(totals.dayRefunds, zn::Currency::Parse("10"));
    EXPECT_EQ(totals.dayRefundDocuments, 1);
    // Both the sale and the refund count as commercial documents.
    EXPECT_EQ(totals.dayCommercialDocuments, 2);
    EXPECT_EQ(totals.grandRefunds, zn::Currency::Parse("10"));
}

TEST_F(ReceiptTest, RefundOfAnotherDeviceIsNotChecked) {
    const std::string lines = Item("RESO", "1.000", "5.000") + Cash("5.00");
    // Neither serial matches the simulator's, so the missing document 7 is not looked up. "POS" is
    // padded with spaces to the same eleven characters as a serial.
    EXPECT_TRUE(Post(Refund(7, "POS        ", lines)).success);
    EXPECT_TRUE(Post(Refund(7, "99XXX000001", lines)).success);
    // Lower case marks the printer's own serial as not to be checked.
    std::string lower = fSim->SerialNumber();
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(Post(Refund(7, lower, lines)).success);
    // The printer's own serial is checked: there is no document 7.
    EXPECT_EQ(Post(Refund(7, fSim->SerialNumber(), lines)).status, 12);
}

TEST_F(ReceiptTest, VoidWithoutLinesVoidsTheWholeReceipt) {
    ASSERT_TRUE(Post(SaleReceipt()).success);
    // Before the void, the query with first character '2' for document 1 answers '1'.
    EXPECT_EQ(Check9205('2', 1), '1');
    const FpAnswer voided = Post(Void(1));
    ASSERT_TRUE(voided.success) << voided.http.body;
    EXPECT_EQ(voided.Info("fiscalReceiptAmount"), "12,00");
    // Once voided, document 1 answers '4' for both query characters, and the void itself, document
    // 2, answers '6'.
    EXPECT_EQ(Check9205('2', 1), '4');
    EXPECT_EQ(Check9205('1', 1), '4');
    EXPECT_EQ(Check9205('2', 2), '6');
    EXPECT_EQ(Post(Void(1)).status, 15);

    fpmate::SimulatorTotals totals = fSim->Totals();
    EXPECT_EQ(totals.dayVoids, zn::Currency::Parse("12"));
    EXPECT_EQ(totals.dayVoidDocuments, 1);
    EXPECT_TRUE(fSim->Journal()[0].voided);

    // Lines sent with the void of a known receipt do not change what is voided.
    ASSERT_TRUE(Post(SaleReceipt()).success);
    // Document 3 is the second sale; voiding it adds its full 12,00, not the 1,00 of the line sent
    // with it, so dayVoids goes from 12 to 24.
    ASSERT_TRUE(Post(Void(3, Item("VINO", "1.000", "1.000"))).success);
    totals = fSim->Totals();
    EXPECT_EQ(totals.dayVoids, zn::Currency::Parse("24"));
    // A void of another device's receipt takes its amount from the lines.
    const std::string foreign = "<printerFiscalReceipt>" + Reference("VOID", 5, "ND") + Item("X", "1.000", "2.000") +
                                "<endFiscalReceipt operator=\"01\"/></printerFiscalReceipt>";
    ASSERT_TRUE(Post(foreign).success);
    // 24 plus the 2,00 of the foreign void's single line gives 26.
    EXPECT_EQ(fSim->Totals().dayVoids, zn::Currency::Parse("26"));
    // Without lines, the foreign void has no amount to take and is refused with status 12.
    EXPECT_EQ(Post("<printerFiscalReceipt>" + Reference("VOID", 5, "ND") +
                   "<endFiscalReceipt operator=\"01\"/></printerFiscalReceipt>")
                  .status,
              12);
}

TEST_F(ReceiptTest, RefusalsLeaveThePrinterAsItWas) {
    const std::string begin = "<printerFiscalReceipt><beginFiscalReceipt operator=\"01\"/>";
    const std::string end = "<endFiscalReceipt operator=\"01\"/></printerFiscalReceipt>";
    const std::string item = Item("A", "1.000", "10.000");
    struct Case {
        const char* name;
        std::string body;
        int status;
    };
    // Each case is a body the simulator must refuse with the listed status. The fourth argument of
    // Item is the VAT id: 7 names an empty slot (22) while 42 is unknown (13). In "element after
    // the end", end.substr keeps only the endFiscalReceipt element, since the second '<' of end
    // starts the closing tag, so an item follows the end inside the same document.
    const Case cases[] = {
        {"payments below the total", begin + item + Cash("5.00") + end, 24},
        {"no payment", begin + item + end, 24},
        {"empty VAT slot", begin + Item("A", "1.000", "1.000", "7") + Cash("1.00") + end, 22},
        {"unknown VAT id", begin + Item("A", "1.000", "1.000", "42") + Cash("1.00") + end, 13},
        {"item before the opening", "<printerFiscalReceipt>" + item + Cash("10.00") + end, 11},
        {"receipt not closed", begin + item + Cash("10.00") + "</printerFiscalReceipt>", 23},
        {"discount above the item", begin + item +
                                        "<printRecItemAdjustment operator=\"01\" adjustmentType=\"0\" "
                                        "description=\"X\" amount=\"11.00\"/>" +
                                        Cash("10.00") + end,
         20},
        {"discount without an item",
         begin + "<printRecItemAdjustment operator=\"01\" adjustmentType=\"0\" description=\"X\" amount=\"1.00\"/>" +
             item + Cash("10.00") + end,
         11},
        {"non-numeric quantity", begin + Item("A", "due", "1.000") + Cash("1.00") + end, 13},
        {"card above the total", begin + item +
                                     "<printRecTotal operator=\"01\" description=\"CARTA\" payment=\"11.00\" "
                                     "paymentType=\"2\" index=\"01\"/>" +
                                     end,
         20},
        {"unknown payment type", begin + item +
                                     "<printRecTotal operator=\"01\" description=\"X\" payment=\"10.00\" "
                                     "paymentType=\"9\" index=\"00\"/>" +
                                     end,
         13},
        {"payment above the limit", begin + item + Cash("900000000000000.00") + end, 20},
        {"markup above the limit", begin + item +
                                       "<printRecItemAdjustment operator=\"01\" adjustmentType=\"5\" "
                                       "description=\"X\" amount=\"900000000000000\"/>" +
                                       Cash("10.00") + end,
         20},
        {"unknown element", begin + item + "<printRecFoo operator=\"01\"/>" + Cash("10.00") + end, 16},
        {"receipt without lines", begin + end, 11},
        {"item after the payment", begin + item + Cash("10.00") + item + end, 24},
        {"element after the end", begin + item + Cash("10.00") + end.substr(0, end.find('<', 1)) + item +
                                      "</printerFiscalReceipt>",
         11},
        {"directIO not allowed in a receipt",
         begin + item + "<directIO command=\"2050\" data=\"2400\"/>" + Cash("10.00") + end, 11},
    };
    for (const Case& c : cases) {
        const FpAnswer answer = Post(c.body);
        // Every refusal must still be a parsed answer with code PRINTER_ERROR, not a transport
        // failure.
        EXPECT_TRUE(answer.parsed) << c.name;
        EXPECT_FALSE(answer.success) << c.name;
        EXPECT_EQ(answer.status, c.status) << c.name << ": " << answer.http.body;
        EXPECT_EQ(answer.code, "PRINTER_ERROR") << c.name;
    }
    // No refused body may print, count a document or use a number, so the following sale still
    // gets number 1.
    const fpmate::SimulatorTotals totals = fSim->Totals();
    EXPECT_EQ(totals.dayCommercialDocuments, 0);
    EXPECT_EQ(totals.daySales, zn::Currency());
    EXPECT_EQ(totals.lastDocumentNumber, 0);
    EXPECT_EQ(fSim->PaperDocumentCount(), 0u);
    EXPECT_TRUE(Post(SaleReceipt()).success);
    EXPECT_EQ(fSim->Totals().lastDocumentNumber, 1);
}

TEST_F(ReceiptTest, MfModeRefusesRtRefundsAndVoidsButTakesReturnLines) {
    fpmate::SimulatorOptions options = DefaultOptions();
    options.mode = FiscalMode::MF;
    // Restart applies the changed options with mode MF; the rest of the test runs against that
    // simulator.
    Restart(options);
    ASSERT_TRUE(Post(SaleReceipt()).success);
    // In MF mode the VOID and REFUND references are refused with status 16.
    EXPECT_EQ(Post(Void(1)).status, 16);
    EXPECT_EQ(Post(Refund(1, fSim->SerialNumber(), Item("A", "1.000", "1.000") + Cash("1.00"))).status, 16);

    // A refund opened by this other message text, with a 0,00 cash payment, is accepted and
    // reports a negative amount of -10,00.
    const FpAnswer practice = Post(
        "<printerFiscalReceipt><printRecMessage operator=\"01\" messageType=\"4\" message=\"PRATICA DI RESO 5\"/>"
        "<printRecRefund operator=\"01\" description=\"VINO\" quantity=\"1.000\" unitPrice=\"10.000\" vatID=\"1\" "
        "department=\"1\"/>" +
        Cash("0.00") + "<endFiscalReceipt operator=\"01\"/></printerFiscalReceipt>");
    ASSERT_TRUE(practice.success) << practice.http.body;
    EXPECT_EQ(practice.Info("fiscalReceiptAmount"), "-10,00");
    EXPECT_EQ(fSim->Totals().dayRefunds, zn::Currency::Parse("10"));
    // VAT slots above 4 do not exist in MF mode.
    EXPECT_EQ(Sale(Item("A", "1.000", "1.000", "5"), Cash("1.00")).status, 13);
}

TEST_F(ReceiptTest, PaymentKindsDeductionsAndChange) {
    // Two meal vouchers of 7.00 pay 14.00; the remainder in cash.
    FpAnswer answer = Sale(Item("PRANZO", "1.000", "15.000"),
                           "<printRecTotal operator=\"01\" description=\"TICKET\" payment=\"7.00\" paymentType=\"4\" "
                           "index=\"02\"/>" +
                               Cash("1.00"));
    EXPECT_TRUE(answer.success) << answer.http.body;

    // A free-of-charge line leaves nothing to pay.
    const std::string freeOfCharge = "<directIO command=\"1090\" data=\"01" + std::string(38, ' ') +
                                     "00000100001" + "1" + "1\" comment=\"Free Of Charge Sale\"/>";
    // The payments are empty: the directIO 1090 after the item leaves nothing to pay, so no
    // printRecTotal is needed.
    answer = Sale(Item("OMAGGIO", "1.000", "10.000") + freeOfCharge, "");
    EXPECT_TRUE(answer.success) << answer.http.body;
    EXPECT_NE(fSim->PaperText().find("OMAGGIO"), std::string::npos);

    // Line amounts are rounded to cents; a free receipt closes with a zero payment.
    answer = Sale(Item("A", "3.000", "0.333"), Cash("1.00"));
    EXPECT_TRUE(answer.success) << answer.http.body;
    // 3 × 0,333 = 0,999, which rounds to 1,00, so one euro of cash covers it exactly.
    EXPECT_EQ(answer.Info("fiscalReceiptAmount"), "1,00");
    answer = Sale(Item("GRATIS", "1.000", "0.000"), Cash("0.00"));
    EXPECT_TRUE(answer.success) << answer.http.body;
    // A zero payment is enough only when the total is zero; a 1,00 item with 0,00 cash is refused
    // with status 24.
    EXPECT_EQ(Sale(Item("A", "1.000", "1.000"), Cash("0.00")).status, 24);

    // Invoice-to-be payment type 5 index 03.
    answer = Sale(Item("A", "1.000", "4.000"), "<printRecTotal operator=\"01\" description=\"\" payment=\"4.00\" "
                                               "paymentType=\"5\" index=\"03\"/>");
    EXPECT_TRUE(answer.success) << answer.http.body;
    EXPECT_NE(fSim->PaperText().find("NON RISCOSSO FATTURE"), std::string::npos);

    // Subtotal discounts and markups spread over the rates.
    answer = Sale(Item("A", "1.000", "10.000", "1") + Item("B", "1.000", "10.000", "2") +
                      "<printRecSubtotalAdjustment operator=\"01\" adjustmentType=\"1\" description=\"SCONTO\" "
                      "amount=\"2.00\"/><printRecSubtotalAdjustment operator=\"01\" adjustmentType=\"6\" "
                      "description=\"MAGG\" amount=\"0.50\"/>",
                  Cash("18.50"));
    EXPECT_TRUE(answer.success) << answer.http.body;
    // 10 + 10 − 2 + 0,50 gives 18,50, which the cash payment matches.
    EXPECT_EQ(answer.Info("fiscalReceiptAmount"), "18,50");
}

TEST_F(ReceiptTest, InvoicesDirectAndOfTheLastReceipt) {
    const std::string customer =
        "<printRecMessage operator=\"01\" messageType=\"6\" index=\"1\" message=\"ROSSI SRL\"/>"
        "<printRecMessage operator=\"01\" messageType=\"6\" index=\"4\" message=\"P.Iva:01234567890\"/>";
    // The customer messages (messageType 6) come before beginFiscalDocument, and documentNumber 7
    // becomes the invoice number.
    FpAnswer answer = Post("<printerFiscalDocument>" + customer +
                           "<beginFiscalDocument operator=\"01\" documentType=\"directInvoice\" documentNumber=\"7\"/>" +
                           Item("CONSULENZA", "1.000", "100.000") + Cash("100.00") +
                           "<endFiscalReceipt operator=\"01\"/></printerFiscalDocument>");
    ASSERT_TRUE(answer.success) << answer.http.body;
    EXPECT_EQ(answer.Info("fiscalDocNumber"), "7");
    EXPECT_NE(fSim->PaperText().find("FATTURA N. 7"), std::string::npos);
    EXPECT_NE(fSim->PaperText().find("ROSSI SRL"), std::string::npos);

    ASSERT_TRUE(Post(SaleReceipt()).success);
    const zn::Currency salesBefore = fSim->Totals().daySales;
    const std::string ofLast = "<printerFiscalDocument>" + customer +
                               "<beginFiscalDocument operator=\"01\" documentType=\"lastReceiptInvoice\" "
                               "documentNumber=\"8\"/>" +
                               Item("IGNORED", "1.000", "1.000") + Cash("1.00") + "</printerFiscalDocument>";
    // This body has no endFiscalReceipt; its item is ignored and the invoice covers the last
    // receipt, so daySales stays unchanged.
    answer = Post(ofLast);
    ASSERT_TRUE(answer.success) << answer.http.body;
    EXPECT_EQ(fSim->Totals().daySales, salesBefore);
    // Invoicing the same last receipt again is refused with status 15.
    EXPECT_EQ(Post(ofLast).status, 15);
    // documentNumber 0 leaves the number to the simulator, which gives 9, one past the 8 of the
    // previous invoice.
    answer = Post("<printerFiscalDocument><beginFiscalDocument operator=\"01\" documentType=\"directInvoice\" "
                  "documentNumber=\"0\"/>" +
                  Item("A", "1.000", "1.000") + Cash("1.00") + "<endFiscalReceipt operator=\"01\"/></printerFiscalDocument>");
    ASSERT_TRUE(answer.success) << answer.http.body;
    EXPECT_EQ(answer.Info("fiscalDocNumber"), "9");
    // Any other documentType is refused with status 13.
    EXPECT_EQ(Post("<printerFiscalDocument><beginFiscalDocument operator=\"01\" documentType=\"other\" "
                   "documentNumber=\"9\"/></printerFiscalDocument>")
                  .status,
              13);
}

TEST_F(ReceiptTest, LotteryCodeAndItsTransmissionState) {
    // The code is sent space-padded in a fixed-width field; the journal keeps it without the
    // padding.
    const std::string code = "<directIO command=\"1135\" data=\"01ABCD1234        " + std::string(4, ' ') +
                             "\" comment=\"SetLotteryCode\"/>";
    ASSERT_TRUE(Sale(code + Item("A", "1.000", "5.000"), "<printRecTotal operator=\"01\" description=\"CARTA\" "
                                                        "payment=\"5.00\" paymentType=\"2\" index=\"01\"/>")
                    .success);
    EXPECT_EQ(fSim->Journal()[0].lotteryCode, "ABCD1234");
    const zn::DateTimeParts p = zn::DecodeDateTime(fSim->Clock());
    // This query uses a two-digit year (year % 100), unlike PrinterDay.
    const std::string day = Digits2(p.day) + Digits2(p.month) + Digits2(p.year % 100);
    // The query joins the first eight characters of the serial, a fixed field, ddmmyy and "00";
    // the answer carries its state at offset 22.
    const std::string query = fSim->SerialNumber().substr(0, 8) + "00010001" + day + "00";
    EXPECT_EQ(DirectIoData("9218", query).substr(22, 2), "01");

    // After the Z report the state changes from "01" to "00", and the 79-character answer holds an
    // "ADE-" text from offset 29 on.
    ASSERT_TRUE(Post("<printerFiscalReport><printZReport operator=\"01\"/></printerFiscalReport>").success);
    std::string answer = DirectIoData("9218", query);
    ASSERT_EQ(answer.size(), 79u);
    EXPECT_EQ(answer.substr(22, 2), "00");
    EXPECT_NE(answer.substr(29).find("ADE-"), std::string::npos);

    // SetLotteryState sets the state "03" and the five characters after it, read back as "0300123"
    // from offset 22.
    ASSERT_TRUE(fSim->SetLotteryState(1, 1, "03", "00123"));
    answer = DirectIoData("9218", query);
    EXPECT_EQ(answer.substr(22, 7), "0300123");
    // A different serial or a different document number gives "05".
    EXPECT_EQ(DirectIoData("9218", "99OTHER 00010001" + day + "00").substr(22, 2), "05");
    EXPECT_EQ(DirectIoData("9218", query.substr(0, 12) + "0002" + day + "00").substr(22, 2), "05");

    // A lottery code containing '-' is refused with status 13.
    EXPECT_EQ(Sale("<directIO command=\"1135\" data=\"01AB-CD             \"/>" + Item("A", "1.000", "1.000"),
                   Cash("1.00"))
                  .status,
              13);
}

TEST_F(ReceiptTest, NonFiscalDocumentsAndTheEftPosReceipt) {
    FpAnswer answer = Post("<printerNonFiscal><beginNonFiscal operator=\"01\"/><printNormal operator=\"01\" font=\"1\" "
                           "data=\"RIGA DI PROVA\"/><printBarCode operator=\"01\" codeType=\"73\" code=\"{A123\" "
                           "position=\"150\" width=\"2\" height=\"50\" hRIPosition=\"2\" hRIFont=\"A\"/>"
                           "<endNonFiscal operator=\"01\"/></printerNonFiscal>");
    ASSERT_TRUE(answer.success) << answer.http.body;
    EXPECT_NE(fSim->PaperText().find("RIGA DI PROVA"), std::string::npos);
    EXPECT_EQ(fSim->Totals().dayNonFiscalDocuments, 1);
    // The non-fiscal document is counted on its own and leaves dayOpen false.
    EXPECT_FALSE(fSim->Totals().dayOpen);

    EXPECT_EQ(Post("<printerNonFiscal><printNormal operator=\"01\" font=\"1\" data=\"X\"/>"
                   "<endNonFiscal operator=\"01\"/></printerNonFiscal>")
                  .status,
              11);
    const std::string eftCopy = "<printerNonFiscal><beginNonFiscal operator=\"01\"/><printRecMessage operator=\"01\" "
                                "messageType=\"8\" clearEFTPOSBuffer=\"0\"/><endNonFiscal operator=\"01\"/>"
                                "</printerNonFiscal>";
    // Before any payment is authorized, the messageType 8 copy request is refused with status 12.
    EXPECT_EQ(Post(eftCopy).status, 12);

    answer = Post("<printerCommand><authorizeSales operator=\"01\" amount=\"12.50\"/></printerCommand>");
    ASSERT_TRUE(answer.success);
    const std::string result = answer.Info("paymentResult");
    ASSERT_GE(result.size(), 36u);
    // The two characters at offset 10 are "00" for this accepted payment and "05" for the declined
    // one below.
    EXPECT_EQ(result.substr(10, 2), "00");
    EXPECT_FALSE(answer.Lines().empty());
    // After an authorization the copy can be printed more than once.
    EXPECT_TRUE(Post(eftCopy).success);
    EXPECT_TRUE(Post(eftCopy).success);

    // Only the next payment is declined; its text comes back space-padded to 24 characters from
    // offset 12.
    fSim->DeclineNextPayments(1, "CARTA RIFIUTATA");
    answer = Post("<printerCommand><authorizeSales operator=\"01\" amount=\"12.50\"/></printerCommand>");
    ASSERT_TRUE(answer.success);
    EXPECT_EQ(answer.Info("paymentResult").substr(10, 2), "05");
    EXPECT_EQ(answer.Info("paymentResult").substr(12, 24), "CARTA RIFIUTATA         ");
}

TEST_F(ReceiptTest, JournalContentNeedsTheLoginAndReprintsCopies) {
    ASSERT_TRUE(Post(SaleReceipt()).success);
    const zn::DateTimeParts p = zn::DecodeDateTime(fSim->Clock());
    const std::string query = "operator=\"01\" dataType=\"1\" day=\"" + std::to_string(p.day) + "\" month=\"" +
                              std::to_string(p.month) + "\" year=\"" + std::to_string(p.year) +
                              "\" fromNumber=\"1\" toNumber=\"1\"";
    // Before an accepted 4038 command the journal query is refused with status 11, and a 4038 with
    // a different value is refused with status 13.
    EXPECT_EQ(Post("<printerCommand><queryContentByNumbers " + query + "/></printerCommand>").status, 11);
    EXPECT_EQ(DirectIo("4038", "02" + std::string("12345") + std::string(35, ' ')).status, 13);
    // Only the side effect matters here: after this accepted 4038 call the same query succeeds.
    DirectIoData("4038", "0280716" + std::string(35, ' '));
    const FpAnswer content = Post("<printerCommand><queryContentByNumbers " + query + "/></printerCommand>");
    ASSERT_TRUE(content.success) << content.http.body;
    const std::vector<std::string> lines = content.Lines();
    // The query returns exactly the lines stored for the first journal entry.
    EXPECT_EQ(lines, fSim->Journal()[0].lines);

    const size_t printed = fSim->PaperDocumentCount();
    EXPECT_TRUE(Post("<printerCommand><printContentByNumbers " + query + "/></printerCommand>").success);
    EXPECT_TRUE(Post("<printerCommand><printDuplicateReceipt operator=\"01\"/></printerCommand>").success);
    // Printing the content and a duplicate adds one paper document each, but neither counts as a
    // new commercial document.
    EXPECT_EQ(fSim->PaperDocumentCount(), printed + 2);
    EXPECT_NE(fSim->PaperText().find("*** COPIA ***"), std::string::npos);
    EXPECT_EQ(fSim->Totals().dayCommercialDocuments, 1);
}

}  // namespace
}  // namespace simtest
