// A receipt or closing whose answer was lost is settled from the printer's own
// records before the host gets its answer: printed, not printed, or still in
// doubt, and never claimed without the record.

#include <gtest/gtest.h>

#include <httplib.h>

#include <chrono>
#include <string>
#include <vector>

#include "fpmate/fpmate_fixture.h"

namespace zn::fpmate_test {
namespace {

// The exact texts the host must return for each settled outcome. The tests compare with EXPECT_EQ,
// so any change of wording fails them.
const char* const kNotPrinted =
    "Receipt not printed: its answer was lost, and the receipt count of the printer shows no new receipt; "
    "the receipt may be printed again.";
const char* const kInDoubt =
    "Receipt outcome unknown: its answer was lost, and the records of the printer could not tell whether the "
    "receipt was printed; check the last receipt of the printer on paper or in its journal before printing it again.";
const char* const kClosingNotRun =
    "Daily closing not run: its answer was lost, and the fiscal day is still open; "
    "the closing may be run again.";

// Builds a one-line cash receipt whose price, line amount and payment all equal aPrice, so the
// receipt always balances. aType and aReferences let the same builder make the refund and void
// receipts of ReferenceInDoubt.
std::string Sale(const std::string& aDescription, const std::string& aPrice, const std::string& aType = "sale",
                 const std::string& aReferences = "") {
    return "<Receipt><Type>" + aType + "</Type>" + aReferences +
           "<Lines><ProductSale><Code>7001</Code><Description>" + aDescription +
           "</Description><Quantity>1</Quantity><Department>1</Department><TaxCode>1000</TaxCode><Price>" + aPrice +
           "</Price><Amount>" + aPrice +
           "</Amount></ProductSale></Lines><Taxes/><Payments><Payment><Type>cash</Type>"
           "<Description>CONTANTI</Description><Amount>" +
           aPrice + "</Amount></Payment></Payments></Receipt>";
}

// A receipt of another till, posted straight to the printer.
void PrintFromAnotherTill(const fpmate::Simulator& aPrinter) {
    // A receipt sent straight to the printer's service without the driver. The printer's count
    // rises while the device under test does not know about it.
    const std::string body =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">"
        "<s:Body><printerFiscalReceipt><beginFiscalReceipt operator=\"01\"/>"
        "<printRecItem operator=\"01\" description=\"ALTRA CASSA\" quantity=\"1\" unitPrice=\"3.00\" vatID=\"1\" "
        "department=\"1\" justification=\"1\"/>"
        "<printRecTotal operator=\"01\" description=\"CONTANTI\" payment=\"3.00\" paymentType=\"0\" index=\"00\"/>"
        "<endFiscalReceipt operator=\"01\"/></printerFiscalReceipt></s:Body></s:Envelope>";
    httplib::Client client(aPrinter.Url());
    // An ASSERT in a void helper returns only from the helper; the calling test goes on.
    const auto answer = client.Post("/cgi-bin/fpmate.cgi?devid=local_printer", body, "text/xml");
    ASSERT_TRUE(answer);
    ASSERT_NE(answer->body.find("success=\"true\""), std::string::npos) << answer->body;
}

// The printer prints its total before the free line's deduction, and the
// amount to pay after it.
const std::string kSaleWithFreeLine =
    "<Receipt><Type>sale</Type><Lines><ProductSale><Code>7001</Code><Description>CORNETTO</Description>"
    "<Quantity>1</Quantity><Department>1</Department><TaxCode>1000</TaxCode><Price>2.40</Price><Amount>2.40</Amount>"
    "</ProductSale><ProductSale><Code>9001</Code><Description>ACQUA OMAGGIO</Description><Quantity>1</Quantity>"
    "<Department>1</Department><TaxCode>1000</TaxCode><Price>0.60</Price><Amount>0.60</Amount>"
    "<FreeOfCharge>true</FreeOfCharge></ProductSale></Lines><Taxes/><Payments><Payment><Type>cash</Type>"
    "<Description>CONTANTI</Description><Amount>2.40</Amount></Payment></Payments></Receipt>";

// With aAfterProcessing true the printer runs the request before the answer is lost; with false
// the request is dropped unrun. Only Stall gets a delay, 1500 ms.
fpmate::Fault LoseAnswer(fpmate::FaultKind aKind, const std::string& aMatch, bool aAfterProcessing = true) {
    fpmate::Fault fault;
    fault.kind = aKind;
    fault.match = aMatch;
    fault.afterProcessing = aAfterProcessing;
    fault.bytes = 60;
    fault.delayMs = aKind == fpmate::FaultKind::Stall ? 1500 : 0;
    return fault;
}

// The printer does not answer the questions that settle a receipt.
fpmate::Fault Unreachable(const std::string& aMatch) {
    // count 1000 keeps the fault on for every matching exchange, so each attempt to ask fails
    // until ClearFaults.
    fpmate::Fault fault;
    fault.kind = fpmate::FaultKind::CloseConnection;
    fault.match = aMatch;
    fault.count = 1000;
    return fault;
}

class DocumentsInDoubt : public FpmateEndToEnd {
protected:
    // fDirect is set before the base SetUp runs, and every test starts with an opened device whose
    // handle is kept in fHandle.
    void SetUp() override {
        fDirect = true;
        FpmateEndToEnd::SetUp();
        fHandle = Open();
    }

    Answer PrintReceipt(const std::string& aReceipt) { return Call("PRINTFR", fHandle, aReceipt); }

    // Copies the journal documents of one kind, in journal order. The kinds used here are "sale",
    // "refund", "void" and "zreport".
    std::vector<fpmate::SimulatorDocument> Receipts(const char* aKind = "sale") const {
        std::vector<fpmate::SimulatorDocument> receipts;
        for (const auto& document : fSim->Journal()) {
            if (document.kind == aKind) receipts.push_back(document);
        }
        return receipts;
    }

    int fHandle = 0;
};

struct LostAnswerCase {
    const char* name;
    fpmate::FaultKind kind;
    // The 2.40 sale is the default; only the free-line case sends another receipt.
    std::string receipt = Sale("CORNETTO", "2.40");
};

class ReceiptAnswerLost : public DocumentsInDoubt, public ::testing::WithParamInterface<LostAnswerCase> {};

// Whatever kind of loss hits the answer after the printer ran the receipt, the host must report
// success with exactly one journal receipt, one more paper document, and a number and time taken
// from the journal.
TEST_P(ReceiptAnswerLost, IsSettledAsPrinted) {
    const size_t paperBefore = fSim->PaperDocumentCount();
    fSim->InjectFault(LoseAnswer(GetParam().kind, "<printerFiscalReceipt>"));
    const Answer sale = PrintReceipt(GetParam().receipt);

    EXPECT_EQ(sale.result, 0) << sale.error;
    EXPECT_EQ(Field(sale.output, "Error"), "False");
    ASSERT_EQ(Receipts().size(), 1u);
    EXPECT_EQ(fSim->PaperDocumentCount(), paperBefore + 1);
    EXPECT_EQ(Field(sale.output, "ReceiptNumber"), std::to_string(Receipts().front().number));
    // Only the first 16 characters are compared (the date and the time to the minute), so the
    // seconds may differ.
    EXPECT_EQ(Field(sale.output, "ReceiptDateTime").substr(0, 16),
              fpmate::IsoText(Receipts().front().time).substr(0, 16));
    // The log must tell the transport error, the doubt, then the settling by the count going from
    // 0 to 1 and the journal total.
    ExpectLogStory(Field(sale.output, "LogFileName"),
                   {"HTTP Error:", "Receipt in doubt: ", "Receipt settled as printed: the day's receipt count went "
                                                         "from 0 to 1 and receipt 1 of the journal carries its total"});

    // The device goes on from the settled count.
    const Answer next = PrintReceipt(Sale("BRIOCHE", "1.10"));
    // The next receipt gets number 2, which shows the device carried on from the settled count.
    EXPECT_EQ(next.result, 0) << next.error;
    EXPECT_EQ(Field(next.output, "ReceiptNumber"), "2");
}

// The lambda names each instance after its case, for example
// Faults/ReceiptAnswerLost.IsSettledAsPrinted/Reset.
INSTANTIATE_TEST_SUITE_P(Faults, ReceiptAnswerLost,
                         ::testing::Values(LostAnswerCase{"Closed", fpmate::FaultKind::CloseConnection},
                                           LostAnswerCase{"Reset", fpmate::FaultKind::Reset},
                                           LostAnswerCase{"Stalled", fpmate::FaultKind::Stall},
                                           LostAnswerCase{"ClosedWithFreeLine", fpmate::FaultKind::CloseConnection,
                                                          kSaleWithFreeLine}),
                         [](const auto& aInfo) { return std::string(aInfo.param.name); });

// The receipt is dropped before it runs. The count stays at 0, so the host answers -1 with no
// number, and printing the same receipt again then succeeds once.
TEST_F(DocumentsInDoubt, ReceiptDroppedBeforeRunningIsSettledAsNotPrinted) {
    const size_t paperBefore = fSim->PaperDocumentCount();
    fSim->InjectFault(LoseAnswer(fpmate::FaultKind::CloseConnection, "<printerFiscalReceipt>", false));
    const Answer sale = PrintReceipt(Sale("CORNETTO", "2.40"));

    EXPECT_EQ(sale.result, -1);
    EXPECT_EQ(sale.error, kNotPrinted);
    EXPECT_EQ(Field(sale.output, "ReceiptNumber"), "");
    EXPECT_EQ(fSim->PaperDocumentCount(), paperBefore);
    EXPECT_TRUE(Receipts().empty());
    ExpectLogStory(Field(sale.output, "LogFileName"),
                   {"HTTP Error:52 - ", "Receipt settled as not printed: the day's receipt count stayed at 0"});

    const Answer again = PrintReceipt(Sale("CORNETTO", "2.40"));
    EXPECT_EQ(again.result, 0) << again.error;
    EXPECT_EQ(Receipts().size(), 1u);
}

// A printer still busy with the receipt has it open: the unchanged count
// does not settle it until the receipt is closed.
TEST_F(DocumentsInDoubt, ReceiptStillOpenOnThePrinterIsAskedAgain) {
    // Two forged status answers come first; the receipt is never printed.
    fSim->InjectFault(LoseAnswer(fpmate::FaultKind::CloseConnection, "<printerFiscalReceipt>", false));
    fpmate::Fault open;
    open.kind = fpmate::FaultKind::Answer;
    open.match = "<queryPrinterStatus";
    open.count = 2;
    open.body =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><soapenv:Envelope "
        "xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\"><soapenv:Body><response success=\"true\" "
        "code=\"\" status=\"0\"><addInfo><fpStatus>00100</fpStatus><cpuRel>07.10</cpuRel></addInfo></response>"
        "</soapenv:Body></soapenv:Envelope>";
    fSim->InjectFault(open);
    const auto start = std::chrono::steady_clock::now();
    const Answer sale = PrintReceipt(Sale("CORNETTO", "2.40"));

    EXPECT_EQ(sale.result, -1);
    EXPECT_EQ(sale.error, kNotPrinted);
    // At least 2 seconds pass, which shows the host asked again instead of settling on the first
    // unchanged count.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_TRUE(Receipts().empty());
}

// oursRuns tells whether our receipt runs before its answer is lost; logLine is the reason the log
// must give.
struct AnotherTillCase {
    const char* name;
    bool oursRuns;
    const char* logLine;
};

class AnotherTill : public DocumentsInDoubt, public ::testing::WithParamInterface<AnotherTillCase> {};

// The device knew the count before another till printed: the count alone
// cannot tell, and neither can a journal receipt that is not this one.
TEST_P(AnotherTill, LeavesTheReceiptInDoubt) {
    // The other till prints first, so the count the device knew is already stale. Both cases must
    // end in doubt.
    PrintFromAnotherTill(*fSim);
    fSim->InjectFault(LoseAnswer(fpmate::FaultKind::CloseConnection, "<printerFiscalReceipt>", GetParam().oursRuns));
    const Answer sale = PrintReceipt(Sale("CORNETTO", "2.40"));

    EXPECT_EQ(sale.result, -1);
    EXPECT_EQ(sale.error, kInDoubt);
    // The journal holds the other till's receipt, plus ours when it ran.
    EXPECT_EQ(Receipts().size(), GetParam().oursRuns ? 2u : 1u);
    ExpectLogStory(Field(sale.output, "LogFileName"), {"Receipt still in doubt: ", GetParam().logLine});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnotherTill,
    ::testing::Values(AnotherTillCase{"BothPrinted", true, "the day's receipt count went from 0 to 2"},
                      AnotherTillCase{"OnlyTheOther", false, "receipt 1 of the journal is another one"}),
    [](const auto& aInfo) { return std::string(aInfo.param.name); });

// retried is the receipt sent after the doubt. receiptsAfter is the expected number of receipts in
// the journal and on paper, and also the retry's receipt number.
struct RetryCase {
    const char* name;
    std::string retried;
    size_t receiptsAfter;
    const char* logLine;
};

class RetryAfterDoubt : public DocumentsInDoubt, public ::testing::WithParamInterface<RetryCase> {};

// The printer printed the receipt but could not be asked within the bound;
// the host tries again once the printer is back.
TEST_P(RetryAfterDoubt, IsSettledBeforePrinting) {
    // The receipt runs and its answer is lost, then every matching question is cut off, so the
    // host gives up on asking.
    fSim->InjectFault(LoseAnswer(fpmate::FaultKind::CloseConnection, "<printerFiscalReceipt>"));
    fSim->InjectFault(Unreachable("command=\"2050\""));
    const auto start = std::chrono::steady_clock::now();
    const Answer lost = PrintReceipt(Sale("CORNETTO", "2.40"));
    const auto elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(lost.result, -1);
    EXPECT_EQ(lost.error, kInDoubt);
    // An elapsed time between 14 and 20 seconds pins how long the host keeps asking before it
    // answers in doubt.
    EXPECT_LT(elapsed, std::chrono::seconds(20));
    EXPECT_GE(elapsed, std::chrono::seconds(14));
    ExpectLogStory(Field(lost.output, "LogFileName"),
                   {"Receipt still in doubt: the printer did not answer in time"});
    // The faults are cleared so that the retry can settle the earlier receipt.
    fSim->ClearFaults();

    const Answer retry = PrintReceipt(GetParam().retried);
    EXPECT_EQ(retry.result, 0) << retry.error;
    EXPECT_EQ(Receipts().size(), GetParam().receiptsAfter);
    EXPECT_EQ(fSim->PaperDocumentCount(), GetParam().receiptsAfter);
    EXPECT_EQ(Field(retry.output, "ReceiptNumber"), std::to_string(GetParam().receiptsAfter));
    ExpectLogStory(Field(retry.output, "LogFileName"), {GetParam().logLine});
}

// SameReceipt repeats the doubtful receipt: the host recognizes it as number 1 and prints nothing
// new. OtherReceipt differs in price: the earlier one is settled as printed and the new one prints
// as number 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, RetryAfterDoubt,
    ::testing::Values(RetryCase{"SameReceipt", Sale("CORNETTO", "2.40"), 1,
                                "Receipt already printed as number 1: "},
                      RetryCase{"OtherReceipt", Sale("CORNETTO", "2.50"), 2,
                                "Earlier receipt in doubt was printed: "}),
    [](const auto& aInfo) { return std::string(aInfo.param.name); });

// type is the receipt Type sent; kind is the journal kind the result is counted under.
struct ReferenceCase {
    const char* type;
    const char* kind;
};

class ReferenceInDoubt : public DocumentsInDoubt, public ::testing::WithParamInterface<ReferenceCase> {};

// A sale is printed and referenced by its time, number, serial and closing number. A refund or
// void of it then runs and loses its answer to a reset, and must still be settled as printed.
TEST_P(ReferenceInDoubt, IsSettledAsPrinted) {
    const Answer sale = PrintReceipt(Sale("CORNETTO", "2.40"));
    ASSERT_EQ(sale.result, 0) << sale.error;
    const std::string references =
        "<References><OriginalReceipt><ReceiptDateTime>" + Field(sale.output, "ReceiptDateTime") +
        "</ReceiptDateTime><ReceiptNumber>" + Field(sale.output, "ReceiptNumber") +
        "</ReceiptNumber><DeviceSerialNumber>" + fSim->SerialNumber() + "</DeviceSerialNumber><EJClosingNumber>" +
        Field(sale.output, "EJClosingNumber") + "</EJClosingNumber><ExcludeFPCheck>false</ExcludeFPCheck>"
        "</OriginalReceipt></References>";

    fSim->InjectFault(LoseAnswer(fpmate::FaultKind::Reset, "<printerFiscalReceipt>"));
    const Answer answer = PrintReceipt(Sale("CORNETTO", "2.40", GetParam().type, references));

    EXPECT_EQ(answer.result, 0) << answer.error;
    // Counting only this kind leaves out the sale printed first.
    ASSERT_EQ(Receipts(GetParam().kind).size(), 1u);
    EXPECT_EQ(Field(answer.output, "ReceiptNumber"), std::to_string(Receipts(GetParam().kind).front().number));
    ExpectLogStory(Field(answer.output, "LogFileName"), {"Receipt settled as printed: "});
}

INSTANTIATE_TEST_SUITE_P(Types, ReferenceInDoubt,
                         ::testing::Values(ReferenceCase{"refund", "refund"}, ReferenceCase{"void", "void"}),
                         [](const auto& aInfo) { return std::string(aInfo.param.type); });

// After one sale, the closing runs and its answer is lost. It is settled because the count went
// from 1 to 0, and the answer still carries the day's totals: 1 receipt, 2.4.
TEST_F(DocumentsInDoubt, ClosingWithItsAnswerLostIsSettledAndAnswered) {
    ASSERT_EQ(PrintReceipt(Sale("CORNETTO", "2.40")).result, 0);
    fSim->InjectFault(LoseAnswer(fpmate::FaultKind::CloseConnection, "<printZReport"));
    const Answer closing = Call("PRINTZR", fHandle, "<ZReport><StoreCode>001</StoreCode></ZReport>");

    EXPECT_EQ(closing.result, 0) << closing.error;
    EXPECT_EQ(Field(closing.output, "DayReceiptsNumber"), "1");
    EXPECT_EQ(Field(closing.output, "DayTotalAmount"), "2.4");
    EXPECT_EQ(Receipts("zreport").size(), 1u);
    ExpectLogStory(Field(closing.output, "LogFileName"),
                   {"Daily closing in doubt: ", "Daily closing settled as run: the day's receipt count went from 1 to 0"});
}

// The closing is dropped before it runs. The answer is kClosingNotRun, no closing appears in the
// journal, and the fiscal day stays open.
TEST_F(DocumentsInDoubt, ClosingDroppedBeforeRunningIsSettledAsNotRun) {
    ASSERT_EQ(PrintReceipt(Sale("CORNETTO", "2.40")).result, 0);
    fSim->InjectFault(LoseAnswer(fpmate::FaultKind::CloseConnection, "<printZReport", false));
    const Answer closing = Call("PRINTZR", fHandle, "<ZReport><StoreCode>001</StoreCode></ZReport>");

    EXPECT_EQ(closing.result, -1);
    EXPECT_EQ(closing.error, kClosingNotRun);
    EXPECT_TRUE(Receipts("zreport").empty());
    EXPECT_TRUE(fSim->Totals().dayOpen);
}

}  // namespace
}  // namespace zn::fpmate_test
