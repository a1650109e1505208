// The RT server client against the test signing library.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "types/error.h"
#include "device/device_fixture.h"
#include "documents/receipt.h"
#include "platform/dynamic_library.h"
#include "plugin_test_util.h"
#include "rtserver/rt_server_fp.h"

namespace zn {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::zn::testing::ErrorOf;
using ::zn::testing::PluginPath;
using ::zn::testing::ScopedEnv;
using ::zn::testing::SignerLibrary;

class RTServerClientTest : public ::zn::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // The test signer appends one line per entry-point call to this file. Holding it as a
        // member keeps the variable set for the whole test.
        fLog = std::make_unique<ScopedEnv>("ZN_TEST_SIGNER_LOG", fHome.String() + "/signer.log");
    }

    std::vector<std::string> Calls() const { return ::zn::testing::ReadLines(fHome.String() + "/signer.log"); }

    // A sale of 12.20 at 22%.
    void BuildSale(kRTServer_FP& aClient) {
        // A gross price of 12.20 at 22% holds 12.20 − 12.20/1.22 = 2.20 of VAT, which is the total
        // the signer reports for this sale.
        const auto request = ParseXmlDocument(
            "<Request><Receipt><Type>sale</Type><Lines><ProductSale><Description>Vino</Description>"
            "<Quantity>1</Quantity><TaxCode>2200</TaxCode><Price>12.20</Price><Amount>12.20</Amount></ProductSale>"
            "</Lines><Taxes/><Payments><Payment><Type>cash</Type><Amount>12.20</Amount></Payment></Payments>"
            "</Receipt></Request>");
        kReceipt receipt;
        receipt.Deserialize(*request);
        // Building only fills the client's document and makes no library call, as the call log in
        // TillLifecycle shows.
        aClient.BuildXMLReceipt(receipt);
    }

    std::unique_ptr<ScopedEnv> fLog;
};

TEST_F(RTServerClientTest, LibrariesThatCannotBeUsed) {
    // A text file with a .so name. Loading text.dll picks this sibling first, so the error message
    // names text.so.
    std::ofstream(fHome.String() + "/text.so") << std::string(200, 'x');
    const std::string text = fHome.String() + "/text.so";
    // The message carries the system loader's own text in brackets.
    EXPECT_EQ(ErrorOf([] { kRTServer_FP("/nowhere/signer.dll"); }),
              "Unable to load library /nowhere/signer.dll. Error code: [/nowhere/signer.dll: cannot open shared "
              "object file: No such file or directory]");
    EXPECT_THAT(ErrorOf([&] { kRTServer_FP(fHome.String() + "/text.dll"); }),
                StartsWith("Unable to load library " + text + ". Error code: [" + text + ": "));
    // The default name stands in the message whatever library was loaded.
    EXPECT_EQ(ErrorOf([] { kRTServer_FP(PluginPath("test_processor.dll")); }),
              "OPENTILL function not found in ZNRS_EPSRT90_20.dll");
    kRTServer_FP withoutXReport(PluginPath("test_signer_no_xreport.dll"));
    // A library without XREPORT still loads, and the gap shows up only when XReport is called. A
    // missing OPENTILL, by contrast, fails construction itself.
    EXPECT_EQ(ErrorOf([&] { withoutXReport.XReport(); }), "XREPORT function not found in ZNRS_EPSRT90_20.dll");
    EXPECT_TRUE(withoutXReport.OpenTill("h", 1, "u", "p", "T"));
    EXPECT_TRUE(withoutXReport.CloseTill());
}

TEST_F(RTServerClientTest, NamesAreTakenFromTheCurrentDirectory) {
    // The working directory is changed below and restored at the end. EXPECT failures do not stop
    // the test, so the restore still runs.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::create_directory(fHome.Path() / "lib");
    // The default library name resolves to this link in the current directory.
    std::filesystem::create_symlink(PluginPath("test_signer.so"), fHome.Path() / "ZNRS_EPSRT90_20.so");
    std::filesystem::copy_file(PluginPath("test_signer.so"), fHome.Path() / "lib" / "signer.dll");
    std::filesystem::current_path(fHome.Path());
    // ErrorOf yields "no error" when nothing is raised; an empty name loads the default library
    // from the current directory.
    EXPECT_EQ(ErrorOf([] { kRTServer_FP(""); }), "no error");
    // Without a ".so" sibling the name as given is loaded.
    EXPECT_EQ(ErrorOf([] { kRTServer_FP("lib/signer.dll"); }), "no error");
    std::filesystem::current_path(previous);
}

TEST_F(RTServerClientTest, EntryPointsAreTheLibrarysOwn) {
    // The processor links the driver library, which exports an OPEN of its own.
    const tZN_DynamicLibrary library(PluginPath("test_processor_receipt_only.dll"));
    // Confirms that the driver library was loaded as a dependency, so its symbols can be reached
    // through the loaded processor.
    EXPECT_NE(dlopen(ZN_TEST_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr);
    // EntryPoint returns only symbols the library itself exports, so OPEN, which is defined in the
    // linked driver library, comes back null.
    EXPECT_EQ(library.EntryPoint("OPEN"), nullptr);
    EXPECT_EQ(library.EntryPoint("SysAllocStringLen"), nullptr);
    EXPECT_NE(library.EntryPoint("PROCESSRECEIPT"), nullptr);
}

TEST_F(RTServerClientTest, TheSharedObjectOfAWindowsNameComesFirst) {
    // Both files exist; only the ".so" one is a signing library.
    std::filesystem::copy_file(PluginPath("test_signer.so"), fHome.Path() / "both.so");
    std::filesystem::copy_file(PluginPath("test_processor.so"), fHome.Path() / "both.dll");
    // both.dll is a processor without OPENTILL, so success shows that both.so, the signer, was
    // loaded instead.
    EXPECT_EQ(ErrorOf([&] { kRTServer_FP(fHome.String() + "/both.dll"); }), "no error");
    // The .dll suffix is matched case-sensitively: BOTH.DLL is loaded as given and fails because
    // no such file exists.
    EXPECT_EQ(ErrorOf([&] { kRTServer_FP(fHome.String() + "/BOTH.DLL"); }),
              "Unable to load library " + fHome.String() + "/BOTH.DLL. Error code: [" + fHome.String() +
                  "/BOTH.DLL: cannot open shared object file: No such file or directory]");
    // Other names are loaded as given.
    EXPECT_EQ(ErrorOf([&] { kRTServer_FP(fHome.String() + "/both.so"); }), "no error");
}

TEST_F(RTServerClientTest, EveryBitOfTheResultCounts) {
    kRTServer_FP client(SignerLibrary());
    // The signer answers 256 on failure, and 256 has a zero low byte, so a client that read only
    // the low byte would take it for success.
    const ScopedEnv code("ZN_TEST_SIGNER_FAIL_CODE", "256");
    {
        const ScopedEnv refuse("ZN_TEST_SIGNER_FAIL", "OPENTILL");
        // OpenTill reports false for that code. The next call, with no failure requested,
        // succeeds.
        EXPECT_FALSE(client.OpenTill("", 0, "", "", "T"));
    }
    ASSERT_TRUE(client.OpenTill("", 0, "", "", "T"));
    BuildSale(client);
    const ScopedEnv refuse("ZN_TEST_SIGNER_FAIL", "SIGNRECEIPT");
    EXPECT_FALSE(client.SignReceipt());
}

TEST_F(RTServerClientTest, TillLifecycle) {
    kRTServer_FP client(SignerLibrary());
    EXPECT_FALSE(client.TillOpened());
    {
        const ScopedEnv refuse("ZN_TEST_SIGNER_FAIL", "OPENTILL");
        EXPECT_FALSE(client.OpenTill("10.0.0.5", 8080, "cassa", "pw", "TILL0007"));
        EXPECT_FALSE(client.TillOpened());
    }
    EXPECT_TRUE(client.OpenTill("10.0.0.5", 8080, "cassa", "pw", "TILL0007"));
    EXPECT_TRUE(client.TillOpened());

    BuildSale(client);
    ASSERT_TRUE(client.SignReceipt());
    const kRTServerReceiptInfo& info = client.ReceiptInfo();
    EXPECT_EQ(info.fVATTotal, Currency::Parse("2.20"));
    EXPECT_EQ(info.fRTTillId, "TILL0007");
    // The serial number, signature and counters come from the signer's answer; the till id equals
    // the one passed to OpenTill.
    EXPECT_EQ(info.fRTServerSerialNumber, "96SRV000042");
    EXPECT_EQ(info.fRTSignature.size(), 72u);
    EXPECT_EQ(info.fRTnDoc, 1);
    EXPECT_EQ(info.fRTzRep, 1);
    EXPECT_THAT(info.fHeaders, ElementsAre("NEGOZIO DI PROVA SRL", "Via Roma 1 - 20100 Milano", "P.IVA 01234567890"));
    {
        const ScopedEnv refuse("ZN_TEST_SIGNER_FAIL", "SIGNRECEIPT");
        EXPECT_FALSE(client.SignReceipt());
        // A refused signature keeps the previous receipt info; the next success moves nDoc from 1
        // to 2.
        EXPECT_EQ(client.ReceiptInfo().fRTnDoc, 1);
    }
    ASSERT_TRUE(client.SignReceipt());
    EXPECT_EQ(client.ReceiptInfo().fRTnDoc, 2);

    ASSERT_TRUE(client.XReport());
    // XReport closes the till, so it must be reopened before CloseTill. Its count of 2 receipts
    // and 24.40 = 2 × 12.20 cover both signed sales.
    EXPECT_FALSE(client.TillOpened());
    EXPECT_EQ(client.TillReportInfo().fnRecNumber, 2);
    EXPECT_EQ(client.TillReportInfo().fSalesAmount, Currency::Parse("24.40"));
    EXPECT_TRUE(client.OpenTill("10.0.0.5", 8080, "cassa", "pw", "TILL0007"));
    {
        const ScopedEnv refuse("ZN_TEST_SIGNER_FAIL", "CLOSETILL");
        EXPECT_FALSE(client.CloseTill());
        // A refused CloseTill leaves the till open.
        EXPECT_TRUE(client.TillOpened());
    }
    ASSERT_TRUE(client.CloseTill());
    EXPECT_FALSE(client.TillOpened());
    const kRTServerTillReportInfo& till = client.TillReportInfo();
    EXPECT_EQ(till.fTillSerialNumber, "TILL0007");
    EXPECT_EQ(till.fServerSerialNumber, "96SRV000042");
    EXPECT_EQ(till.fzRepNumber, 1);
    EXPECT_EQ(till.fDailyAmount, Currency::Parse("24.40"));
    EXPECT_GT(till.fzRepDateTime, 0);
    // Every attempt is logged, refused ones included: two OPENTILL calls (refused, then accepted),
    // three SIGNRECEIPT, XREPORT, the reopening, and two CLOSETILL calls.
    EXPECT_THAT(Calls(), ElementsAre("OPENTILL 10.0.0.5 8080 cassa pw TILL0007", "OPENTILL 10.0.0.5 8080 cassa pw TILL0007",
                                     "SIGNRECEIPT", "SIGNRECEIPT", "SIGNRECEIPT", "XREPORT",
                                     "OPENTILL 10.0.0.5 8080 cassa pw TILL0007", "CLOSETILL", "CLOSETILL"));
}

TEST_F(RTServerClientTest, SignatureAnswers) {
    kRTServer_FP client(SignerLibrary());
    client.OpenTill("", 0, "", "", "T1");
    BuildSale(client);
    // One good signature comes first, so the broken answers below can be shown to leave its nDoc
    // of 1 in place.
    ASSERT_TRUE(client.SignReceipt());
    const struct {
        const char* answer;
        const char* error;
    } broken[] = {
        {"", "XML parse error at line 1, column 1 (offset 0): No document element found"},
        {"<Info><nDoc>4</nDoc>", "XML parse error at line 1, column 20 (offset 19): Start-end tags mismatch"},
        {"<Info><nDoc>4a</nDoc></Info>", "Error in processing node nDoc as integer.\r\n'4a' is not a valid integer value"},
        {"<Info><zRep>99999999999</zRep></Info>",
         "Error in processing node zRep as integer.\r\n'99999999999' is not a valid integer value"},
        {"<Info><VATTotal>IVA</VATTotal></Info>", "Error in processing node VATTotal as currency.\r\n"},
    };
    // Covered cases: an empty answer, an unclosed element, a non-numeric nDoc, a zRep beyond the
    // integer range the reader accepts, and a VATTotal that is not a number.
    for (const auto& c : broken) {
        const ScopedEnv answer("ZN_TEST_SIGNER_ANSWER_SIGNRECEIPT", c.answer);
        // The error text starts with the parser's message and position; StartsWith leaves any text
        // after that unchecked.
        EXPECT_THAT(ErrorOf([&] { client.SignReceipt(); }), StartsWith(c.error)) << c.answer;
        // A broken answer changes nothing of the last good one.
        EXPECT_EQ(client.ReceiptInfo().fRTnDoc, 1);
    }
    {
        // Missing and empty elements read as 0 or empty; without Headers the
        // previous lines stay; the machine's decimal separator is read.
        const ScopedEnv answer("ZN_TEST_SIGNER_ANSWER_SIGNRECEIPT",
                               "<X><VATTotal>4,40</VATTotal><TillId/><nDoc>17</nDoc></X>");
        ASSERT_TRUE(client.SignReceipt());
        const kRTServerReceiptInfo& info = client.ReceiptInfo();
        EXPECT_EQ(info.fVATTotal, Currency::Parse("4.40"));
        EXPECT_EQ(info.fRTTillId, "");
        EXPECT_EQ(info.fRTSignature, "");
        EXPECT_EQ(info.fRTnDoc, 17);
        EXPECT_EQ(info.fRTzRep, 0);
        EXPECT_EQ(info.fHeaders.size(), 3u);
    }
    const ScopedEnv answer("ZN_TEST_SIGNER_ANSWER_SIGNRECEIPT",
                           "<X><VATTotal>1.5</VATTotal><Headers><a>Uno</a><b/></Headers></X>");
    ASSERT_TRUE(client.SignReceipt());
    EXPECT_EQ(client.ReceiptInfo().fVATTotal, Currency::Parse("1.5"));
    // A Headers element replaces the lines with its children's texts in order, whatever the
    // children are named, and an empty child gives an empty line.
    EXPECT_THAT(client.ReceiptInfo().fHeaders, ElementsAre("Uno", ""));
}

TEST_F(RTServerClientTest, TillReportAnswers) {
    kRTServer_FP client(SignerLibrary());
    client.OpenTill("", 0, "", "", "T1");
    const struct {
        const char* answer;
        const char* error;
    } broken[] = {
        {"", "XML parse error at line 1, column 1 (offset 0): No document element found"},
        {"<R><zRepNumber>1</zRepNumber></R>", "DateTime Format invalid: []"},
        {"<R><zRepDateTime>05/03/2024</zRepDateTime></R>", "DateTime Format invalid: [05/03/2024]"},
        {"<R><nRecNumber>x</nRecNumber><zRepDateTime>2024-03-05T10:00:00</zRepDateTime></R>",
         "Error in processing node nRecNumber as integer.\r\n"},
        {"<R><DailyTotal>1.2.3</DailyTotal></R>", "Error in processing node DailyTotal as currency.\r\n"},
    };
    // zRepDateTime is required and must take the form 2024-03-05T10:00:00. DailyTotal is read
    // before the date is checked, since its error wins in the last case, where no date is given.
    for (const auto& c : broken) {
        const ScopedEnv answer("ZN_TEST_SIGNER_ANSWER_CLOSETILL", c.answer);
        // Each case needs an open till, because the previous case ended with the till closed.
        client.OpenTill("", 0, "", "", "T1");
        EXPECT_THAT(ErrorOf([&] { client.CloseTill(); }), StartsWith(c.error)) << c.answer;
        // The library closed the till before its answer was read.
        EXPECT_FALSE(client.TillOpened());
    }
    const ScopedEnv answer("ZN_TEST_SIGNER_ANSWER_XREPORT",
                           "<R><DailyTotal>250</DailyTotal><DailyRefunds>10,00</DailyRefunds><nRecNumber>42</nRecNumber>"
                           "<zRepDateTime>2024-03-05T22:15:30</zRepDateTime></R>");
    client.OpenTill("", 0, "", "", "T1");
    // XReport fills the same report info from an answer with the same element names.
    ASSERT_TRUE(client.XReport());
    const kRTServerTillReportInfo& till = client.TillReportInfo();
    EXPECT_EQ(till.fDailyAmount, Currency::Parse("250"));
    // 10,00 with a decimal comma reads as 10. The absent voids total stays a default Currency, and
    // the absent till serial stays empty.
    EXPECT_EQ(till.fRefundsAmount, Currency::Parse("10"));
    EXPECT_EQ(till.fVoidsAmount, Currency());
    EXPECT_EQ(till.fnRecNumber, 42);
    EXPECT_EQ(till.fTillSerialNumber, "");
    EXPECT_EQ(till.fzRepDateTime, EncodeDateTime({2024, 3, 5, 22, 15, 30, 0}));
}

}  // namespace
}  // namespace zn
