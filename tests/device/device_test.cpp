/*
 * Tests for the fiscal printer device, run through the DeviceTest fixture, which builds a
 * kRecordingDevice from a receipt printer handler request. Each test gets a device from
 * MakeDevice, sometimes with request parameters, then drives one service and checks device fields
 * or fCalls, the list of strings that the recording device fills with one entry per printer call
 * it receives. Setting fFailing makes the named calls report failure, and fReady decides what
 * IsReady answers. Tests clear fCalls between steps so each expectation sees only that step's
 * calls. Static services need no device and use a plain TEST.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "types/error.h"
#include "device/fiscal_printer_device.h"
#include "device/fiscal_processor_caller.h"
#include "device/receipt_printer_handler.h"
#include "device_fixture.h"
#include "documents/receipt.h"
#include "documents/request_documents.h"

namespace zn {
namespace {

using ::zn::testing::DeviceTest;
using ::zn::testing::kRecordingDevice;
using ::zn::testing::LogMessages;

// The last message in the log once the device has been destroyed.
const std::string kStop = "*************************** STOP ****************************";

// The device lives in an inner scope so that its destruction completes the log before the file is
// read. The path is fHome/LogFiles/FiscalPrinter, and the file name joins ZNRP_TEST and till1 from
// the fixture's Request with eight digits.
TEST_F(DeviceTest, LogsBesideTheHostExecutableUnderDriverAndLogId) {
    std::string fileName;
    {
        auto device = MakeDevice();
        fileName = device->fIOHandler->GetLogFileName();
        device->fIOHandler->Connect();
    }
    const std::filesystem::path path(fileName);
    EXPECT_EQ(path.parent_path(), fHome.Path() / "LogFiles" / "FiscalPrinter");
    EXPECT_TRUE(std::regex_match(path.filename().string(), std::regex(R"(ZNRP_TEST_till1_\d{8}\.log)"))) << fileName;
    const auto messages = LogMessages(fileName);
    // One Connect leaves seven messages, and the STOP line ends them.
    ASSERT_EQ(messages.size(), 7u);
    // The channel shows the driver version at each connect.
    EXPECT_EQ(messages[3], kFiscalPrinterDevice::GetDriverVersion());
    EXPECT_EQ(messages.back(), kStop);
}

// A request without parameters gives the print sequence lines, payments and trailer messages. It
// also gives no RT server or active processor, empty capabilities and VAT table, zero line
// lengths, no recorded calls and no connection.
TEST_F(DeviceTest, ConstructionDefaults) {
    const auto device = MakeDevice();
    EXPECT_EQ(device->fPrintSequence,
              (std::vector<znFiscalPrinterPrintSection>{fpps_Lines, fpps_Payments, fpps_TrailerMessages}));
    EXPECT_FALSE(device->fRTServerActive);
    EXPECT_FALSE(device->fProcessor->fActive);
    EXPECT_EQ(device->fRTServer, nullptr);
    EXPECT_TRUE(device->fCapabilities.Empty());
    EXPECT_EQ(device->fLineLength, 0);
    EXPECT_EQ(device->fDisplayLineLength, 0);
    EXPECT_EQ(device->fVatTable->Count(), 0u);
    EXPECT_EQ(device->fIOHandler->Version(), kFiscalPrinterDevice::GetDriverVersion());
    EXPECT_TRUE(device->fCalls.empty());
    EXPECT_FALSE(device->fIOHandler->Connected());
}

// Digits, a dot and digits, then a date with a two-digit day and month and a four-digit year.
TEST_F(DeviceTest, DriverVersionText) {
    const std::string version = kFiscalPrinterDevice::GetDriverVersion();
    EXPECT_TRUE(std::regex_match(version, std::regex(R"(Version \d+\.\d+ - \d\d/\d\d/\d{4})"))) << version;
}

// Each case names a library that fails to load, so MakeDevice must throw an Error quoting the path
// twice. Reaching ADD_FAILURE means a device was built. An RT server without a driver uses
// ZNRS_EPSRT90_20.dll in the current folder, a given driver path gets .dll appended, and a
// processor name is used as is in the current folder.
TEST_F(DeviceTest, PluginLibrariesThatCannotBeLoadedRefuseTheDevice) {
    const std::string folder = std::filesystem::current_path().string();
    const struct {
        const char* parameters;
        std::string path;
    } cases[] = {
        {"<RTServer>TRUE</RTServer>", folder + "/ZNRS_EPSRT90_20.dll"},
        {"<RTServer>True</RTServer><RTServerDriver>/nowhere/signer</RTServerDriver>", "/nowhere/signer.dll"},
        {"<Processor>proc</Processor>", folder + "/proc"},
    };
    for (const auto& c : cases) {
        try {
            MakeDevice(c.parameters);
            ADD_FAILURE() << c.parameters;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), "Unable to load library " + c.path + ". Error code: [" + c.path +
                                                 ": cannot open shared object file: No such file or directory]");
        }
    }
    // Only a true value, in any letter case, turns the RT server on: "1" does not. An empty
    // Processor loads nothing.
    for (const char* off : {"<RTServer>false</RTServer>", "<RTServer>1</RTServer>", "<Processor></Processor>"}) {
        EXPECT_FALSE(MakeDevice(off)->fRTServerActive) << off;
    }
}

// AddPrintSection appends a section only when it is absent. Adding payments to the default keeps
// three entries, and adding trailer messages twice keeps one.
TEST_F(DeviceTest, PrintSequenceServices) {
    const auto device = MakeDevice();
    device->AddPrintSection(fpps_Payments);
    EXPECT_EQ(device->fPrintSequence.size(), 3u);
    device->ClearPrintSequence();
    EXPECT_TRUE(device->fPrintSequence.empty());
    device->AddPrintSection(fpps_TrailerMessages);
    device->AddPrintSection(fpps_TrailerMessages);
    device->AddPrintSection(fpps_Lines);
    EXPECT_EQ(device->fPrintSequence, (std::vector<znFiscalPrinterPrintSection>{fpps_TrailerMessages, fpps_Lines}));
}

// FixedText cuts or pads with spaces to a width counted in UTF-16 units. The two-byte è counts as
// one, so "caffè" at width 6 gains one space and "caffè!" at width 5 loses the "!".
TEST(DeviceServices, FixedTextAndFormatDecimal) {
    EXPECT_EQ(kFiscalPrinterDevice::FixedText("ABCDE", 3), "ABC");
    EXPECT_EQ(kFiscalPrinterDevice::FixedText("ABCDE", 8), "ABCDE   ");
    EXPECT_EQ(kFiscalPrinterDevice::FixedText("ABCDE", 0), "");
    EXPECT_EQ(kFiscalPrinterDevice::FixedText("", 2), "  ");
    // Characters are UTF-16 units: the e with grave is one of them.
    EXPECT_EQ(kFiscalPrinterDevice::FixedText("caff\xC3\xA8", 6), "caff\xC3\xA8 ");
    EXPECT_EQ(kFiscalPrinterDevice::FixedText("caff\xC3\xA8!", 5), "caff\xC3\xA8");

    // Halves round upward: 0.125 at two decimals gives 0.13 and 2.5 at none gives 3. Output uses a
    // dot and no thousands separator, even under the fixture's Italian settings.
    const struct {
        int32_t decimals;
        const char* value;
        const char* text;
    } cases[] = {
        {3, "1.5", "1.500"}, {0, "7", "7"},        {2, "0.125", "0.13"}, {2, "1234567.891", "1234567.89"},
        {2, "-2.5", "-2.50"}, {0, "2.5", "3"},     {1, "0", "0.0"},      {4, "0.0001", "0.0001"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kFiscalPrinterDevice::FormatDecimal(c.decimals, Currency::Parse(c.value)), c.text)
            << c.value << " " << c.decimals;
    }
}

// With 20 columns, centring puts the odd space on the right, so ABC gets 8 spaces before it and 9
// after. Text longer than 20 is cut even with la_none, which does not pad.
TEST_F(DeviceTest, FormatDisplayLinesAlignsTextLinesToTheDisplayWidth) {
    const auto device = MakeDevice();
    device->fDisplayLineLength = 20;
    const struct {
        znReceiptMessageLineAlignment alignment;
        const char* value;
        std::string text;
    } cases[] = {
        {la_center, "AB", std::string(9, ' ') + "AB" + std::string(9, ' ')},
        {la_center, "ABC", std::string(8, ' ') + "ABC" + std::string(9, ' ')},
        {la_right, "AB", std::string(18, ' ') + "AB"},
        {la_left, "AB", "AB" + std::string(18, ' ')},
        {la_none, "AB", "AB"},
        {la_left, "0123456789012345678901234", "01234567890123456789"},
        {la_none, "0123456789012345678901234", "01234567890123456789"},
        // Text lines of the display are made printable.
        {la_left, "caff\xC3\xA8", "caff" + std::string(16, ' ')},
    };
    // A fresh one-line list per case, so each result holds a single display line.
    for (const auto& c : cases) {
        kReceiptMessageLines lines;
        auto& line = lines.Add(std::make_unique<kReceiptMessageTextLine>());
        line.fAlignment = c.alignment;
        line.fValue = c.value;
        EXPECT_EQ(device->FormatDisplayLines(lines), c.text) << c.value;
    }

    // Display lines are joined without a separator, each right-aligned to 20 columns. "TOTALE" is
    // expected as "TOT.", and the barcode line adds nothing.
    kReceiptMessageLines two;
    for (const char* value : {"TOTALE", "12,50"}) {
        auto& line = two.Add(std::make_unique<kReceiptMessageTextLine>());
        line.fAlignment = la_right;
        line.fValue = value;
    }
    two.Add(std::make_unique<kReceiptMessageBarcodeLine>()).fValue = "12345";
    EXPECT_EQ(device->FormatDisplayLines(two), std::string(16, ' ') + "TOT." + std::string(15, ' ') + "12,50");
}

// Code "A" is stored at indexes 1 and 3, so look-ups must return the first match.
TEST_F(DeviceTest, VatAndActivityLookUps) {
    const auto device = MakeDevice();
    for (const auto& [index, code] : std::vector<std::pair<int32_t, std::string>>{{1, "A"}, {2, "b"}, {3, "A"}}) {
        auto& vat = device->fVatTable->Add(std::make_unique<kVat>());
        vat.fIndex = index;
        vat.fCode = code;
    }
    auto& activity = device->fEATable->Add(std::make_unique<kEconomicActivity>());
    activity.fIndex = 1;
    activity.fCode = "01";

    // VAT look-ups are case-sensitive. FindVat gives null for an unknown code, and GetVatIndex
    // gives -1 for an unknown or empty code.
    ASSERT_NE(device->FindVat("A"), nullptr);
    EXPECT_EQ(device->FindVat("A")->fIndex, 1);
    EXPECT_EQ(device->FindVat("B"), nullptr);
    EXPECT_EQ(device->GetVatIndex("b"), 2);
    EXPECT_EQ(device->GetVatIndex("B"), -1);
    EXPECT_EQ(device->GetVatIndex(""), -1);

    // A blank economic activity code means index 0, and an unknown code means -1.
    EXPECT_EQ(device->GetEAIndex(""), 0);
    EXPECT_EQ(device->GetEAIndex("  \t"), 0);
    EXPECT_EQ(device->GetEAIndex("01"), 1);
    EXPECT_EQ(device->GetEAIndex("02"), -1);
    // Only the blank test trims; the look-up takes the code as given.
    EXPECT_EQ(device->GetEAIndex(" 01"), -1);
}

// ResetCounters zeroes the grand and day totals and the counts. It keeps both voids amounts, the Z
// report date and time, and the text.
TEST_F(DeviceTest, ResetCountersLeavesVoidsDateAndText) {
    const auto device = MakeDevice();
    znFiscalCounters& counters = device->fCounters;
    const Currency one = Currency::FromUnits(1);
    counters.GrandTotalAmount = counters.GrandTotalRefundsAmount = counters.GrandTotalVoidsAmount = one;
    counters.DayTotalAmount = counters.DayDiscountsAmount = counters.DayReturnsAmount = one;
    counters.DayRefundsAmount = counters.DayVoidsAmount = one;
    counters.DayReceiptsNumber = counters.DayRefundsNumber = counters.ZReportNumber = 5;
    counters.ZReportDateTime = 45000;
    counters.Text = "\r\nA";
    device->ResetCounters();
    EXPECT_EQ(counters.GrandTotalAmount, Currency());
    EXPECT_EQ(counters.GrandTotalRefundsAmount, Currency());
    EXPECT_EQ(counters.DayTotalAmount, Currency());
    EXPECT_EQ(counters.DayDiscountsAmount, Currency());
    EXPECT_EQ(counters.DayReturnsAmount, Currency());
    EXPECT_EQ(counters.DayRefundsAmount, Currency());
    EXPECT_EQ(counters.DayReceiptsNumber, 0);
    EXPECT_EQ(counters.DayRefundsNumber, 0);
    EXPECT_EQ(counters.ZReportNumber, 0);
    EXPECT_EQ(counters.GrandTotalVoidsAmount, one);
    EXPECT_EQ(counters.DayVoidsAmount, one);
    EXPECT_EQ(counters.ZReportDateTime, 45000);
    EXPECT_EQ(counters.Text, "\r\nA");
}

// A weighted sale first prints a text line with the quantity to three decimals, the price to two,
// Italian separators and a lower-case unit. It then prints an item of quantity 1 at the line
// amount.
TEST_F(DeviceTest, WeightedItemIsATextLineAndOneItemAtTheLineAmount) {
    const auto device = MakeDevice();
    kReceipt receipt;
    receipt.fCurrencyCode = "EUR";
    kReceiptLineWeightedProductSale line(&receipt);
    line.fCode = "P1";
    line.fDescription = "MELE";
    line.fQuantity = Currency::Parse("0.735");
    line.fUOM = "KG";
    line.fPrice = Currency::Parse("10");
    line.fAmount = Currency::Parse("7.35");
    line.fDepartment = "3";
    line.fTaxCode = "V1";
    EXPECT_TRUE(device->PrintRecWeightedItem(receipt, line));
    EXPECT_EQ(device->fCalls, (std::vector<std::string>{"PrintRecText [ 0,735 kg x EUR 10,00/kg]",
                                                        "PrintRecItem P1 MELE 1  7.35 7.35 3 V1"}));

    device->fCalls.clear();
    // The item keeps 7.35 from fAmount rather than quantity times price. The text shows thousand
    // separators, as in 1.234,500, and the free flag is appended.
    line.fQuantity = Currency::Parse("1234.5");
    line.fPrice = Currency::Parse("1500");
    line.fFreeOfCharge = true;
    EXPECT_TRUE(device->PrintRecWeightedItem(receipt, line));
    EXPECT_EQ(device->fCalls, (std::vector<std::string>{"PrintRecText [ 1.234,500 kg x EUR 1.500,00/kg]",
                                                        "PrintRecItem P1 MELE 1  7.35 7.35 3 V1 free"}));

    // No item after a failed text line.
    device->fCalls.clear();
    // A failed text line stops the method, which returns false with only that call recorded.
    device->fFailing = {"PrintRecText"};
    EXPECT_FALSE(device->PrintRecWeightedItem(receipt, line));
    EXPECT_EQ(device->fCalls.size(), 1u);
}

// ReadinessTest always asks IsReady first. When the printer is not ready, it calls ResetPrinter
// and returns that call's result.
TEST_F(DeviceTest, ReadinessTestResetsAPrinterThatIsNotReady) {
    const auto device = MakeDevice();
    EXPECT_TRUE(device->ReadinessTest());
    EXPECT_EQ(device->fCalls, (std::vector<std::string>{"IsReady"}));
    device->fCalls.clear();
    device->fReady = false;
    EXPECT_TRUE(device->ReadinessTest());
    EXPECT_EQ(device->fCalls, (std::vector<std::string>{"IsReady", "ResetPrinter"}));
    device->fCalls.clear();
    device->fFailing = {"ResetPrinter"};
    EXPECT_FALSE(device->ReadinessTest());
}

}  // namespace
}  // namespace zn
