// The RT server and the receipt processor through the shared library, the
// printer emulator and the test plugins.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "fpmate/fpmate_fixture.h"
#include "documents/xml_document.h"
#include "platform/clock.h"
#include "platform/regional_settings.h"
#include "plugin_test_util.h"

namespace zn::fpmate_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using ::zn::testing::PluginPath;
using ::zn::testing::ReadLines;
using ::zn::testing::ScopedEnv;

// Runs in its own current directory: the signing library's default name and
// the Z report date file are found there.
class RTServerEndToEnd : public FpmateEndToEnd {
protected:
    // The base fixture is set up first so that fHome exists; the previous directory is saved
    // before changing into the home. The two ScopedEnv objects stay alive until the fixture is
    // destroyed, so every call in the test writes its signer and processor logs into the home.
    void SetUp() override {
        FpmateEndToEnd::SetUp();
        fPrevious = std::filesystem::current_path();
        // The relative path LogFiles/FiscalPrinter is where the Z report date file is looked for,
        // so a fresh home starts with the folder present but the file absent.
        std::filesystem::create_directories(fHome.Path() / "LogFiles" / "FiscalPrinter");
        std::filesystem::current_path(fHome.Path());
        fSignerLog = std::make_unique<ScopedEnv>("ZN_TEST_SIGNER_LOG", fHome.String() + "/signer.log");
        fProcessorLog = std::make_unique<ScopedEnv>("ZN_TEST_PROCESSOR_LOG", fHome.String() + "/processor.log");
    }
    // The base teardown runs while the home is still the current directory; the saved directory is
    // restored only after it.
    void TearDown() override {
        FpmateEndToEnd::TearDown();
        std::filesystem::current_path(fPrevious);
    }

    // Each argument ends up in the signer's OPENTILL log line, e.g. host rt.local, port 9443, user
    // cassa, password pw and till TILL0003 give "OPENTILL rt.local 9443 cassa pw TILL0003".
    // Passing another path as aDriver swaps only the signing library.
    static std::string Server(const std::string& aDriver = PluginPath("test_signer")) {
        return "<RTServer>true</RTServer><RTServerDriver>" + aDriver +
               "</RTServerDriver><RTServerHost>rt.local</RTServerHost><RTServerPort>9443</RTServerPort>"
               "<RTServerUser>cassa</RTServerUser><RTServerPassword>pw</RTServerPassword>"
               "<RTServerTillSerial>TILL0003</RTServerTillSerial>";
    }
    // Only the plugin path changes between processor tests; no RTServer element is sent, so these
    // opens use the processor instead of the server.
    static std::string Processor(const std::string& aName = "test_processor.dll") {
        return "<Processor>" + PluginPath(aName) + "</Processor>";
    }

    // The printerFiscalReceipt documents posted since the last Clear.
    std::vector<std::string> PostedReceipts() const {
        std::vector<std::string> receipts;
        // The filter keeps only bodies that contain a printerFiscalReceipt element, so Z reports
        // and other posts are skipped.
        for (const std::string& body : fProxy->Posted("<printerFiscalReceipt")) {
            const auto document = ParseXmlDocument(body);
            const pugi::xml_node envelope = XmlDocumentElement(*document);
            // The receipt sits two levels under the envelope element. It is serialized again so it
            // can be compared as text with the fixture, which is serialized the same way.
            receipts.push_back(SerializeXml(envelope.first_child().first_child()));
        }
        return receipts;
    }

    // Sales in the printer's journal (OPEN may have closed the day first).
    int Sales() const {
        int count = 0;
        // Only journal entries of kind "sale" are counted, so a Z report printed by OPEN does not
        // change the result.
        for (const auto& entry : fSim->Journal()) count += entry.kind == "sale" ? 1 : 0;
        return count;
    }

    // ReadLines returns an empty vector when the log file was never written, because the stream
    // then yields no lines. The logs are never truncated, so each list covers every call since
    // SetUp.
    std::vector<std::string> SignerCalls() const { return ReadLines(fHome.String() + "/signer.log"); }
    std::vector<std::string> ProcessorCalls() const { return ReadLines(fHome.String() + "/processor.log"); }

    // The current directory before SetUp, restored in TearDown.
    std::filesystem::path fPrevious;
    // These are held through unique_ptr so that they can be created in SetUp, after fHome is
    // known, and still last for the whole test.
    std::unique_ptr<ScopedEnv> fSignerLog;
    std::unique_ptr<ScopedEnv> fProcessorLog;
};

TEST_F(RTServerEndToEnd, OpenOpensTheTillAndClosesAStalePrinterDay) {
    // This is the first open in a fresh home, so no Z report date file exists yet.
    const int handle = Open("", Server());
    EXPECT_THAT(SignerCalls(), ElementsAre("OPENTILL rt.local 9443 cassa pw TILL0003"));
    // No closing date known yet: the printer's day is closed and the date kept.
    EXPECT_EQ(fProxy->Posted("printZReport").size(), 1u);
    // The date file lives under the current directory and is named after the printer's serial
    // number, so each printer has its own file.
    const std::string dateFile = "LogFiles/FiscalPrinter/" + fSim->SerialNumber() + "_ZrepDate.stv";
    EXPECT_TRUE(std::filesystem::exists(dateFile));
    const Answer status = Call("GETSTATUS", handle, "", Server());
    EXPECT_EQ(Field(status.output, "SerialNumber"), fSim->SerialNumber());

    // A second device of the same printer finds the date and a clock in time.
    fProxy->Clear();
    Open("", Server());
    EXPECT_THAT(fProxy->Posted("printZReport"), IsEmpty());
    // A drifted printer clock is closed and set again.
    fSim->SetClock(fSim->Clock() - std::chrono::minutes(10));
    Open("", Server());
    EXPECT_EQ(fProxy->Posted("printZReport").size(), 1u);
    EXPECT_EQ(fProxy->Posted("command=\"4001\"").size(), 1u);
    // A gap of less than two minutes shows that the clock was set from the computer's time and was
    // not merely left as it was.
    EXPECT_LT(std::chrono::abs(fSim->Clock() - fpmate::ComputerNow()), std::chrono::minutes(2));
}

// A host whose current folder is not its program folder has no
// LogFiles/FiscalPrinter there: the closing date must still be kept.
TEST_F(RTServerEndToEnd, AStartUpClosingIsPrintedOnceWhenTheDateFolderIsMissing) {
    // The new current directory has no LogFiles folder at all, unlike the home that SetUp
    // prepared.
    std::filesystem::create_directory("till");
    std::filesystem::current_path("till");
    Open("", Server());
    Open("", Server());
    // The first open closes the day and stores the date; the second open finds that date, so only
    // one Z report is posted.
    EXPECT_EQ(fProxy->Posted("printZReport").size(), 1u);
    EXPECT_TRUE(std::filesystem::exists("LogFiles/FiscalPrinter/" + fSim->SerialNumber() + "_ZrepDate.stv"));
}

TEST_F(RTServerEndToEnd, NoStartUpClosingWhenItsDateCannotBeKept) {
    std::filesystem::create_directory("till");
    std::filesystem::current_path("till");
    // A regular file named LogFiles stands where the folder would be created, so the date file
    // cannot be written.
    std::ofstream("LogFiles") << "a file where the folder should be";
    // Call is used instead of Open so that the error answer can be inspected.
    const Answer open = Call("OPEN", Request(0, "", Server()));
    EXPECT_THAT(open.error, HasSubstr("of the Z report date"));
    EXPECT_THAT(fProxy->Posted("printZReport"), IsEmpty());
    // Even a failing open returns a handle. It is added to fOpened so that the base fixture's list
    // of opened handles includes it.
    fOpened.push_back(std::stoi(Field(open.output, "Handle")));
}

// Two product lines: 2 × 6.10 = 12.20 at tax code 2200 and 1 × 1.50 at N2, 13.70 in all, paid as
// 10.00 cash plus 3.70 card. In the signed document below these become vatID 1 and 11 and
// paymentType 0 and 2.
const char* const kSale =
    "<Receipt><Type>sale</Type><Lines>"
    "<ProductSale><Description>Vino rosso</Description><Quantity>2</Quantity><Department>1</Department>"
    "<TaxCode>2200</TaxCode><Price>6.10</Price><Amount>12.20</Amount></ProductSale>"
    "<ProductSale><Description>Giornale</Description><Quantity>1</Quantity><Department>1</Department>"
    "<TaxCode>N2</TaxCode><Price>1.50</Price><Amount>1.50</Amount></ProductSale></Lines><Taxes/><Payments>"
    "<Payment><Type>cash</Type><Description>CONTANTI</Description><Amount>10.00</Amount></Payment>"
    "<Payment><Type>creditcard</Type><Description>CARTA</Description><Amount>3.70</Amount></Payment>"
    "</Payments></Receipt>";

// The receipt refers to original receipt 7 of closing 2 on till TILL0003 and server 96SRV000042;
// the paper shows that reference as "N. 0002-0007". An empty aReferenceType sends the element
// empty. The single line of 6.10 is paid in cash.
std::string Reference(const char* aType, const char* aReferenceType) {
    return std::string("<Receipt><Type>") + aType +
           "</Type><References><OriginalReceipt><ReceiptDateTime>2024-03-25T10:30:00</ReceiptDateTime>"
           "<ReceiptNumber>7</ReceiptNumber><EJClosingNumber>2</EJClosingNumber>"
           "<DeviceSerialNumber>TILL0003</DeviceSerialNumber><ServerSerialNumber>96SRV000042</ServerSerialNumber>"
           "<ReferenceType>" + aReferenceType + "</ReferenceType></OriginalReceipt></References><Lines>"
           "<ProductSale><Description>Vino rosso</Description><Quantity>1</Quantity><Department>1</Department>"
           "<TaxCode>2200</TaxCode><Price>6.10</Price><Amount>6.10</Amount></ProductSale></Lines><Taxes/>"
           "<Payments><Payment><Type>cash</Type><Description>CONTANTI</Description><Amount>6.10</Amount></Payment>"
           "</Payments></Receipt>";
}

TEST_F(RTServerEndToEnd, SignedReceiptsCarryHeadingAndSignatureOnThePaper) {
    const int handle = Open("", Server());
    fProxy->Clear();
    const std::string dump = fHome.String() + "/signed.xml";
    // While this variable is set, the test signer writes the receipt it was given to the dump
    // file.
    const ScopedEnv receiptDump("ZN_TEST_SIGNER_RECEIPT", dump);
    const Answer sale = Call("PRINTFR", handle, kSale, Server());
    ASSERT_EQ(sale.result, 0) << sale.error;
    // As the first receipt after the opening closing, it gets receipt number 1 of closing 1, and
    // the till serial from Server() comes back as the device serial.
    EXPECT_EQ(Field(sale.output, "ReceiptNumber"), "1");
    EXPECT_EQ(Field(sale.output, "EJClosingNumber"), "1");
    EXPECT_EQ(Field(sale.output, "DeviceSerialNumber"), "TILL0003");
    EXPECT_EQ(Field(sale.output, "MessageText"), "");
    // What the server signed is the receipt as the host sent it.
    EXPECT_EQ(zn::testing::ReadText(dump),
              "<printerFiscalReceipt><beginFiscalReceipt operator=\"01\" docType=\"0\"/>"
              "<printRecItem operator=\"01\" description=\"Vino rosso\" quantity=\"2.000\" unitPrice=\"6.100\" "
              "vatID=\"1\" type=\"S\" justification=\"1\"/>"
              "<printRecItem operator=\"01\" description=\"Giornale\" quantity=\"1.000\" unitPrice=\"1.500\" "
              "vatID=\"11\" type=\"S\" justification=\"1\"/>"
              "<printRecTotal operator=\"01\" paymentType=\"0\" description=\"CONTANTI\" payment=\"10.00\"/>"
              "<printRecTotal operator=\"01\" paymentType=\"2\" description=\"CARTA\" payment=\"3.70\"/>"
              "<endFiscalReceipt operator=\"01\"/></printerFiscalReceipt>");
    // The refund follows the sale, so its number is 2.
    const Answer refund = Call("PRINTFR", handle, Reference("refund", ""), Server());
    ASSERT_EQ(refund.result, 0) << refund.error;
    EXPECT_EQ(Field(refund.output, "ReceiptNumber"), "2");
    const Answer voided = Call("PRINTFR", handle, Reference("void", "notavailable"), Server());
    ASSERT_EQ(voided.result, 0) << voided.error;

    const std::vector<std::string> posted = PostedReceipts();
    // Three receipts were posted: the sale, the refund and the void, in the order they were sent.
    ASSERT_EQ(posted.size(), 3u);
    const auto expected = ParseXmlDocument(zn::testing::Fixture("signed_receipts_posted.xml"));
    // The fixture holds the expected receipts as siblings under its document element, and they are
    // walked in step with the posted list.
    pugi::xml_node document = XmlDocumentElement(*expected).first_child();
    // The VAT amount is written with the machine's decimal separator.
    const std::regex vatAmount("(di cui IVA +[0-9]+)\\.([0-9][0-9]\")");
    const std::string separator = GetRegionalSettings().decimalSeparator;
    for (const std::string& receipt : posted) {
        EXPECT_EQ(receipt, std::regex_replace(SerializeXml(document), vatAmount, "$1" + separator + "$2"));
        document = document.next_sibling();
    }
    // The printer printed three sales; the paper shows the copy's wording.
    EXPECT_EQ(Sales(), 3);
    const std::string paper = fSim->PaperText();
    // "Documento N: 0001-0001" is closing 1, receipt 1, the number the signer gave the sale.
    for (const char* text : {"DOCUMENTO  COMMERCIALE", "di vendita o prestazione", "emesso  per RESO",
                             "emesso  per ANNULLAMENTO", "N. 0002-0007 del 25-03-2024", "Documento N: 0001-0001",
                             "Matricola Server RT: 96SRV000042", "Firma Elettronica", "Non valido ai fini fiscali"}) {
        EXPECT_THAT(paper, HasSubstr(text));
    }
}

TEST_F(RTServerEndToEnd, APrinterFailureAfterTheSigningKeepsTheSale) {
    const int handle = Open("", Server());
    // The fault makes the printer fail with status 2 after the server has already signed the
    // receipt.
    fpmate::Fault fault;
    fault.kind = fpmate::FaultKind::PrinterError;
    fault.printerStatus = 2;
    fSim->InjectFault(fault);
    const Answer answer = Call("PRINTFR", handle, kSale, Server());
    // The call still succeeds and the receipt keeps number 1. The printer failure is reported only
    // through ErrorText and MessageText, and no sale reaches the journal.
    EXPECT_EQ(answer.result, 0);
    EXPECT_EQ(Field(answer.output, "Error"), "False");
    EXPECT_EQ(Field(answer.output, "ErrorText"), "PRINTER_ERROR - CARTA SCONTRINO");
    EXPECT_EQ(Field(answer.output, "MessageText"),
              "La transazione di vendita è stata registrata correttamente ma non è stato possibile stamparla.");
    EXPECT_EQ(Field(answer.output, "ReceiptNumber"), "1");
    EXPECT_EQ(Sales(), 0);
}

TEST_F(RTServerEndToEnd, ARefusedSigningPrintsNothingAndIsAnError) {
    const int handle = Open("", Server());
    // This first sale takes receipt number 1.
    ASSERT_EQ(Call("PRINTFR", handle, kSale, Server()).result, 0);
    fProxy->Clear();
    {
        // ZN_TEST_SIGNER_FAIL names the signer entry point to refuse, here only for the life of
        // this block.
        const ScopedEnv refuse("ZN_TEST_SIGNER_FAIL", "SIGNRECEIPT");
        const Answer answer = Call("PRINTFR", handle, kSale, Server());
        EXPECT_EQ(answer.result, -1);
        EXPECT_EQ(answer.error, "Errore nella generazione del documento commerciale.");
        // A refused signing returns no receipt number, and nothing is posted to the printer.
        EXPECT_EQ(Field(answer.output, "ReceiptNumber"), "");
        EXPECT_TRUE(PostedReceipts().empty());
    }
    {
        // Malformed or non-numeric answers: their message, nothing printed.
        const ScopedEnv answer("ZN_TEST_SIGNER_ANSWER_SIGNRECEIPT", "<Info><nDoc>due</nDoc></Info>");
        const Answer broken = Call("PRINTFR", handle, kSale, Server());
        EXPECT_EQ(broken.result, -1);
        EXPECT_EQ(broken.error, "Error in processing node nDoc as integer.\r\n'due' is not a valid integer value");
        EXPECT_TRUE(PostedReceipts().empty());
    }
    // The server numbered the document it signed before its answer broke.
    const Answer next = Call("PRINTFR", handle, kSale, Server());
    EXPECT_EQ(next.result, 0) << next.error;
    // The sales are numbered 1 and 3; number 2 went to the broken answer, and the refused call
    // used none. Only these two reached the journal.
    EXPECT_EQ(Field(next.output, "ReceiptNumber"), "3");
    EXPECT_EQ(Sales(), 2);
}

TEST_F(RTServerEndToEnd, ReportsThroughTheServerArePrintedOnThePaper) {
    const int handle = Open("", Server());
    // Counting from here leaves out whatever OPEN already printed.
    const size_t before = fSim->PaperDocumentCount();
    const Answer x = Call("PRINTXR", handle, "", Server());
    ASSERT_EQ(x.result, 0) << x.error;
    EXPECT_EQ(Field(x.output, "XReportNumber"), "1");
    EXPECT_EQ(Field(x.output, "DeviceSerialNumber"), "TILL0003");
    EXPECT_EQ(Field(x.output, "ServerSerialNumber"), "96SRV000042");

    const Answer z = Call("PRINTZR", handle, "", Server());
    ASSERT_EQ(z.result, 0) << z.error;
    EXPECT_EQ(Field(z.output, "ZReportNumber"), "1");
    // No sale was made, so the electronic journal number and the day's receipt count are both
    // zero.
    EXPECT_EQ(Field(z.output, "EJNumber"), "0");
    EXPECT_EQ(Field(z.output, "DayReceiptsNumber"), "0");
    EXPECT_THAT(z.output, HasSubstr("<Line>Z-REPORT</Line>"));
    EXPECT_THAT(z.output, HasSubstr("<Line>Server:           96SRV000042</Line>"));
    EXPECT_THAT(z.output, HasSubstr("<Line>Cassa:            TILL0003</Line>"));
    // The X report and the Z report each add one paper document.
    EXPECT_EQ(fSim->PaperDocumentCount(), before + 2);
    const std::string paper = fSim->PaperText();
    EXPECT_THAT(paper, HasSubstr("X-REPORT"));
    EXPECT_THAT(paper, HasSubstr("Z-REPORT"));
    EXPECT_THAT(paper, HasSubstr("Documenti Emessi: 0"));
    EXPECT_THAT(paper, HasSubstr("Totale Giorno"));
    // The log has never been cleared, so it also holds the OPENTILL written by the open at the
    // start.
    EXPECT_THAT(SignerCalls(), ElementsAre("OPENTILL rt.local 9443 cassa pw TILL0003", "XREPORT",
                                           "OPENTILL rt.local 9443 cassa pw TILL0003", "CLOSETILL"));
}

TEST_F(RTServerEndToEnd, PluginsThatCannotServeRefuseTheOpen) {
    // Copying the test processor under the default library name into the current directory gives
    // the case with no driver a library that loads but lacks OPENTILL.
    std::filesystem::copy_file(PluginPath("test_processor.so"), fHome.Path() / "ZNRS_EPSRT90_20.so");
    // One hundred '#' characters form a file that exists but cannot be loaded as a library.
    std::ofstream(fHome.String() + "/notalib.so") << std::string(100, '#');
    const struct {
        std::string parameters;
        std::string error;
    } cases[] = {
        {Server("/nowhere/signer"), "Unable to load library /nowhere/signer.dll. Error code: [/nowhere/signer.dll: "
                                    "cannot open shared object file: No such file or directory]"},
        {Server(fHome.String() + "/notalib"), "Unable to load library " + fHome.String() + "/notalib.so. Error code: ["},
        // The default library, here one without the signing entry points.
        {"<RTServer>true</RTServer>", "OPENTILL function not found in ZNRS_EPSRT90_20.dll"},
        {"<Processor>notalib.dll</Processor>", "Unable to load library " + fHome.String() + "/notalib.so. Error code: ["},
    };
    for (const auto& c : cases) {
        const Answer open = Call("OPEN", Request(0, "", c.parameters));
        EXPECT_EQ(open.result, -1) << c.parameters;
        // StartsWith is used because what follows the "[" is the system loader's own reason text.
        EXPECT_THAT(open.error, StartsWith(c.error));
    }
    // The library stays usable.
    const int handle = Open("", Server());
    EXPECT_EQ(Call("GETSTATUS", handle, "", Server()).result, 0);
}

TEST_F(RTServerEndToEnd, BrokenTillReportsAnswerTheirMessageAndTheDeviceStaysUsable) {
    const int handle = Open("", Server());
    {
        // Each override in these blocks lasts only for its block, so the plain PRINTZR at the end
        // sees normal answers again.
        const ScopedEnv answer("ZN_TEST_SIGNER_ANSWER_CLOSETILL", "<R><zRepDateTime>ieri</zRepDateTime></R>");
        const Answer z = Call("PRINTZR", handle, "", Server());
        EXPECT_EQ(z.result, -1);
        // The CLOSETILL answer carries a date-time that cannot be parsed, and its message is
        // returned as the error.
        EXPECT_EQ(z.error, "DateTime Format invalid: [ieri]");
    }
    {
        // An empty XREPORT answer is not an XML document.
        const ScopedEnv answer("ZN_TEST_SIGNER_ANSWER_XREPORT", "");
        const Answer x = Call("PRINTXR", handle, "", Server());
        EXPECT_EQ(x.result, -1);
        EXPECT_THAT(x.error, StartsWith("XML parse error"));
    }
    {
        const ScopedEnv refuse("ZN_TEST_SIGNER_FAIL", "CLOSETILL");
        const Answer z = Call("PRINTZR", handle, "", Server());
        EXPECT_EQ(z.result, -1);
        // A refused CLOSETILL fails with an empty error text.
        EXPECT_EQ(z.error, "");
    }
    const Answer z = Call("PRINTZR", handle, "", Server());
    EXPECT_EQ(z.result, 0) << z.error;
}

TEST_F(RTServerEndToEnd, ProcessorStatusAndReports) {
    const int handle = Open("", Processor());
    // Opening calls the processor's OPEN with 1, then PROCESSGETSTATUS.
    EXPECT_THAT(ProcessorCalls(), ElementsAre("OPEN 1", "PROCESSGETSTATUS"));
    const Answer status = Call("GETSTATUS", handle, "", Processor());
    // The serial number and firmware are the processor's, not the printer's.
    EXPECT_EQ(Field(status.output, "SerialNumber"), "99PRC000001");
    EXPECT_EQ(Field(status.output, "FirmwareVersion"), "PROC 1.0");

    const Answer z = Call("PRINTZR", handle, "", Processor());
    ASSERT_EQ(z.result, 0) << z.error;
    EXPECT_EQ(Field(z.output, "ZReportNumber"), "1");
    // With no receipts yet, the test processor reports a grand total of 1000.
    EXPECT_EQ(Field(z.output, "GrandTotalAmount"), "1000");
    EXPECT_THAT(fSim->PaperText(), HasSubstr("CHIUSURA 1"));
    // The printer closed no day of its own.
    EXPECT_THAT(fProxy->Posted("printZReport"), IsEmpty());

    // The failure lasts for the rest of the test.
    const ScopedEnv fail("ZN_TEST_PROCESSOR_FAIL", "PROCESSXREPORT");
    const Answer x = Call("PRINTXR", handle, "", Processor());
    EXPECT_EQ(x.result, -1);
    EXPECT_EQ(x.error, "PROCESSXREPORT failed in the test processor");
}

TEST_F(RTServerEndToEnd, TheProcessorRewritesOrStopsTheReceipt) {
    const int handle = Open("", Processor());
    const Answer rewritten = Call("PRINTFR", handle, kSale, Processor());
    ASSERT_EQ(rewritten.result, 0) << rewritten.error;
    // The processor prefixed "PROC " to each description before the receipt was printed.
    EXPECT_THAT(fSim->PaperText(), HasSubstr("PROC Vino rosso"));
    EXPECT_THAT(fSim->PaperText(), HasSubstr("PROC Giornale"));
    // The count is saved so that the refused receipt can be shown to add no sale.
    const int printed = Sales();
    const ScopedEnv fail("ZN_TEST_PROCESSOR_FAIL", "PROCESSRECEIPT");
    const Answer refused = Call("PRINTFR", handle, kSale, Processor());
    EXPECT_EQ(refused.result, -1);
    EXPECT_EQ(refused.error, "PROCESSRECEIPT failed in the test processor");
    EXPECT_EQ(Sales(), printed);
}

TEST_F(RTServerEndToEnd, AProcessorWithOnlyTheReceiptEntryPoint) {
    const int handle = Open("", Processor("test_processor_receipt_only.dll"));
    const Answer status = Call("GETSTATUS", handle, "", Processor("test_processor_receipt_only.dll"));
    // This library has no status entry point, so the serial number comes from the printer.
    EXPECT_EQ(Field(status.output, "SerialNumber"), fSim->SerialNumber());
    const Answer x = Call("PRINTXR", handle, "", Processor("test_processor_receipt_only.dll"));
    EXPECT_EQ(x.result, -1);
    // A missing X report entry point fails with an empty error text.
    EXPECT_EQ(x.error, "");
    const Answer receipt = Call("PRINTFR", handle, kSale, Processor("test_processor_receipt_only.dll"));
    ASSERT_EQ(receipt.result, 0) << receipt.error;
    EXPECT_THAT(fSim->PaperText(), HasSubstr("PROC Vino rosso"));
    // Only PROCESSRECEIPT was logged, because the library has no OPEN or status entry point to
    // call during Open.
    EXPECT_THAT(ProcessorCalls(), ElementsAre("PROCESSRECEIPT"));
}

}  // namespace
}  // namespace zn::fpmate_test
