/*
 * Tests the receipt engine reached through Pub_PrintReceipt against kEngineDevice. Each test
 * builds a request with Receipt() and deserializes it with Prepare. It then compares the primitive
 * calls the device recorded and the fields written into the result. The tests cover the default
 * order of sections, readiness and reset, and failures with and without a channel error. They show
 * lines and trailer stopping quietly while payments raise. They also cover a sequence changed
 * after opening, a line whose class differs from its type, and the optional journal text and JPEG
 * picture. Prepare must come before Print, which uses both members.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "types/error.h"
#include "device/device_fixture.h"
#include "device/fiscal_printer_device.h"
#include "device/receipt_printer_handler.h"
#include "documents/receipt.h"
#include "device/results.h"
#include "receipts/engine_device.h"
#include "receipts/picture_util.h"

namespace zn {
namespace {

using Calls = std::vector<std::string>;
using testing::kEngineDevice;

// Two product sales around a text line; 2.30 + 2.20 gives the 4.50 that the total test expects.
const std::string kLines =
    "<Lines>"
    "<ProductSale><Description>PANE</Description><Quantity>1</Quantity><Price>2.30</Price><Amount>2.30</Amount>"
    "</ProductSale>"
    "<Text><Description>NOTA</Description></Text>"
    "<ProductSale><Description>LATTE</Description><Quantity>2</Quantity><Price>1.10</Price><Amount>2.20</Amount>"
    "</ProductSale>"
    "</Lines>";
// Cash 3.00 plus card 1.50, also 4.50 in all; each payment yields one PrintRecTotal call.
const std::string kPayments =
    "<Payments><Payment><Type>cash</Type><Amount>3.00</Amount></Payment>"
    "<Payment><Type>creditcard</Type><Amount>1.50</Amount></Payment></Payments>";
// The expected calls show entries only for the text and barcode messages, none for the image.
const std::string kTrailer =
    "<TrailerMessages><Text><Value>GRAZIE</Value><Alignment>center</Alignment></Text>"
    "<Image><Alignment>center</Alignment></Image>"
    "<Barcode><Value>12345678</Value><Type>ean8</Type></Barcode></TrailerMessages>";

// aHeader goes right after Type, which is where tests put TotalAmount or InvoiceNumber.
std::string Receipt(const std::string& aHeader = "", const std::string& aLines = kLines,
                    const std::string& aPayments = kPayments, const std::string& aTrailer = kTrailer) {
    return "<Receipt><Type>sale</Type>" + aHeader + aLines + "<Taxes/>" + aPayments + aTrailer + "</Receipt>";
}

class PrintReceiptEngine : public testing::DeviceTest {
protected:
    // Reads the request into fHandler and makes the device from it.
    kEngineDevice& Prepare(const std::string& aReceipt, const std::string& aParameters = "") {
        fHandler = std::make_unique<kReceiptPrinterHandler>();
        fHandler->Deserialize(Request(aReceipt, aParameters), {dt_Receipt});
        // The device is built from the handler, so it has to follow Deserialize.
        fDevice = std::make_unique<kEngineDevice>(*fHandler);
        return *fDevice;
    }
    _int_PRINTFR_result Print() {
        _int_PRINTFR_result result;
        // Tests that expect a thrown Error call Pub_PrintReceipt directly instead of going through
        // here.
        fDevice->Pub_PrintReceipt(*fHandler, result);
        return result;
    }

    std::unique_ptr<kReceiptPrinterHandler> fHandler;
    std::unique_ptr<kEngineDevice> fDevice;
};

// After IsReady and the opening come lines, payments and trailer in that order, then the closing.
// GetLastDocumentInfo's fixed answers become the result's number, journal numbers, serial and
// date.
TEST_F(PrintReceiptEngine, DefaultSequenceCallsThePrimitivesInOrder) {
    kEngineDevice& device = Prepare(Receipt());
    const _int_PRINTFR_result result = Print();
    EXPECT_EQ(device.fCalls, (Calls{"IsReady", "BeginFiscalReceipt", "PrintRecItem PANE", "PrintRecText NOTA",
                                    "PrintRecItem LATTE", "PrintRecTotal 3.00", "PrintRecTotal 1.50",
                                    "PrintRecMessageText GRAZIE", "PrintRecMessageBarcode 12345678",
                                    "EndFiscalReceipt", "GetLastDocumentInfo"}));
    EXPECT_FALSE(result.Error);
    EXPECT_EQ(result.ErrorText, "");
    EXPECT_EQ(result.ReceiptNumber, "42");
    EXPECT_EQ(result.EJNumber, "0");
    EXPECT_EQ(result.EJClosingNumber, "7");
    EXPECT_EQ(result.DeviceSerialNumber, "99MEY000123");
    EXPECT_DOUBLE_EQ(result.ReceiptDateTime, 45000.75);
    // With no request parameters, neither the text nor the picture is produced.
    EXPECT_EQ(result.ReceiptText, "");
    EXPECT_EQ(result.ReceiptImage, "");
    EXPECT_EQ(result.LogFileName, device.fIOHandler->GetLogFileName());
}

// With no TotalAmount the engine sums the lines: 2.30 + 2.20 = 4.50. With 12.00 given, that value
// stays, though the lines still add up to 4.50.
TEST_F(PrintReceiptEngine, TotalIsFilledFromTheLinesOnlyWhenZero) {
    Prepare(Receipt());
    Print();
    EXPECT_EQ(fHandler->fReceipt->fTotalAmount.ToFixed(2), "4.50");

    Prepare(Receipt("<TotalAmount>12.00</TotalAmount>"));
    Print();
    EXPECT_EQ(fHandler->fReceipt->fTotalAmount.ToFixed(2), "12.00");
}

// When the device is not ready the engine tries ResetPrinter; when that fails, nothing is opened
// and the error comes from the reset.
TEST_F(PrintReceiptEngine, NotReadyAndNotResetPrintsNothing) {
    kEngineDevice& device = Prepare(Receipt());
    device.fReady = false;
    device.fFailing = {"ResetPrinter"};
    const _int_PRINTFR_result result = Print();
    EXPECT_EQ(device.fCalls, (Calls{"IsReady", "ResetPrinter"}));
    EXPECT_TRUE(result.Error);
    EXPECT_EQ(result.ErrorText, "ResetPrinter failed");
}

// The text line fails on its first call with a channel error. The engine stops there, skipping
// payments, closing and GetLastDocumentInfo, so the number stays empty and the date stays 0.
TEST_F(PrintReceiptEngine, FailingSecondLineStopsBeforePaymentsAndClosing) {
    kEngineDevice& device = Prepare(Receipt());
    device.fFailAt["PrintRecText"] = {1, true};
    const _int_PRINTFR_result result = Print();
    EXPECT_EQ(device.fCalls, (Calls{"IsReady", "BeginFiscalReceipt", "PrintRecItem PANE", "PrintRecText NOTA"}));
    EXPECT_TRUE(result.Error);
    EXPECT_EQ(result.ErrorText, "PrintRecText refused");
    EXPECT_EQ(result.ReceiptNumber, "");
    EXPECT_EQ(result.ReceiptDateTime, 0);
}

// The second item (LATTE) returns false without an error. Printing stops before payments and
// closing, yet GetLastDocumentInfo is still asked and the result reports success with number 42.
TEST_F(PrintReceiptEngine, PrimitiveStoppingWithoutErrorReportsTheLastDocument) {
    kEngineDevice& device = Prepare(Receipt());
    device.fFailAt["PrintRecItem"] = {2, false};
    const _int_PRINTFR_result result = Print();
    EXPECT_EQ(device.fCalls, (Calls{"IsReady", "BeginFiscalReceipt", "PrintRecItem PANE", "PrintRecText NOTA",
                                    "PrintRecItem LATTE", "GetLastDocumentInfo"}));
    EXPECT_FALSE(result.Error);
    EXPECT_EQ(result.ReceiptNumber, "42");
}

// A failing payment raises an Error naming the section instead of returning. EndFiscalReceipt is
// never reached, while result.Error is already set when the exception leaves.
TEST_F(PrintReceiptEngine, FailingPaymentRaisesAndLeavesTheDocumentOpen) {
    kEngineDevice& device = Prepare(Receipt());
    device.fFailAt["PrintRecTotal"] = {2, true};
    _int_PRINTFR_result result;
    try {
        device.Pub_PrintReceipt(*fHandler, result);
        FAIL() << "no error raised";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Error while processing Payments");
    }
    EXPECT_EQ(device.fCalls.back(), "PrintRecTotal 1.50");
    EXPECT_TRUE(result.Error);
}

// The first trailer message fails, so the barcode after it is never sent.
TEST_F(PrintReceiptEngine, FailingTrailerLineStopsTheTrailer) {
    kEngineDevice& device = Prepare(Receipt());
    device.fFailAt["PrintRecMessageText"] = {1, true};
    const _int_PRINTFR_result result = Print();
    EXPECT_EQ(device.fCalls.back(), "PrintRecMessageText GRAZIE");
    EXPECT_TRUE(result.Error);
}

// fOnBegin runs inside BeginFiscalReceipt, so the engine follows the sequence as changed there.
// The closing and GetLastDocumentInfo still follow, even for an empty sequence, and a section
// listed twice is printed twice.
TEST_F(PrintReceiptEngine, SequenceIsTakenAfterTheOpening) {
    const struct {
        const char* title;
        std::function<void(kEngineDevice&)> onBegin;
        Calls printed;
    } cases[] = {
        {"cleared", [](kEngineDevice& d) { d.ClearPrintSequence(); }, {}},
        {"trailer only",
         [](kEngineDevice& d) {
             d.ClearPrintSequence();
             d.AddPrintSection(fpps_TrailerMessages);
         },
         {"PrintRecMessageText GRAZIE", "PrintRecMessageBarcode 12345678"}},
        {"payments twice",
         [](kEngineDevice& d) { d.fPrintSequence = {fpps_Payments, fpps_Payments}; },
         {"PrintRecTotal 3.00", "PrintRecTotal 1.50", "PrintRecTotal 3.00", "PrintRecTotal 1.50"}},
    };
    // Prepare inside the loop gives each case a fresh device with an empty call list.
    for (const auto& c : cases) {
        kEngineDevice& device = Prepare(Receipt());
        device.fOnBegin = c.onBegin;
        Print();
        Calls expected{"IsReady", "BeginFiscalReceipt"};
        expected.insert(expected.end(), c.printed.begin(), c.printed.end());
        expected.insert(expected.end(), {"EndFiscalReceipt", "GetLastDocumentInfo"});
        EXPECT_EQ(device.fCalls, expected) << c.title;
    }
}

// A line whose type says text but whose class is a product sale makes the engine raise, and the
// receipt is never closed.
TEST_F(PrintReceiptEngine, LineOfAnotherClassThanItsTypeIsAnError) {
    struct MislabeledLine : kReceiptLineProductSale {
        explicit MislabeledLine(kReceipt* aOwner) : kReceiptLineProductSale(aOwner, rlt_Text) {}
    };
    kEngineDevice& device = Prepare(Receipt());
    // Added after Deserialize, so the receipt ends with this fourth, mislabeled line.
    fHandler->fReceipt->fLines.Add(std::make_unique<MislabeledLine>(fHandler->fReceipt.get()));
    _int_PRINTFR_result result;
    EXPECT_THROW(device.Pub_PrintReceipt(*fHandler, result), Error);
    EXPECT_EQ(std::count(device.fCalls.begin(), device.fCalls.end(), "EndFiscalReceipt"), 0);
}

// Asking for the image also brings the text, "TRUE" is accepted for the image, and "yes" does not
// count as true.
TEST_F(PrintReceiptEngine, ReceiptTextAndPictureOnRequest) {
    const struct {
        const char* parameters;
        bool text;
        bool image;
    } cases[] = {
        {"", false, false},
        {"<GetReceiptText>true</GetReceiptText>", true, false},
        {"<GetReceiptImage>TRUE</GetReceiptImage>", true, true},
        {"<GetReceiptText>yes</GetReceiptText>", false, false},
    };
    for (const auto& c : cases) {
        kEngineDevice& device = Prepare(Receipt("<InvoiceNumber>F-9</InvoiceNumber>"), c.parameters);
        const _int_PRINTFR_result result = Print();
        EXPECT_FALSE(result.Error) << c.parameters;
        EXPECT_EQ(result.InvoiceNumber, "F-9");
        EXPECT_EQ(result.ReceiptText, c.text ? device.fJournalText : "") << c.parameters;
        EXPECT_EQ(std::count(device.fCalls.begin(), device.fCalls.end(), "GetReceiptContent"), c.text ? 1 : 0);
        if (c.text) {
            // The reference passed to GetReceiptContent is assembled from the receipt type and the
            // GetLastDocumentInfo answers.
            EXPECT_EQ(device.fContentReference.fReceiptType, rt_Sale);
            EXPECT_EQ(device.fContentReference.fReceiptNumber, "42");
            EXPECT_EQ(device.fContentReference.fEJClosingNumber, "7");
            EXPECT_EQ(device.fContentReference.fEJNumber, "0");
            EXPECT_EQ(device.fContentReference.fDeviceSerialNumber, "99MEY000123");
            EXPECT_DOUBLE_EQ(device.fContentReference.fReceiptDateTime, 45000.75);
        }
        if (c.image) {
            const test::DecodedPicture picture = test::DecodeJpeg(test::Base64Decode(result.ReceiptImage));
            // Two journal lines plus three margin lines of 20 pixels give 100; six characters of 8
            // pixels plus 20 give 68.
            EXPECT_EQ(picture.height, 20 * (2 + 3));
            EXPECT_EQ(picture.width, 6 * 8 + 20);
        } else {
            EXPECT_EQ(result.ReceiptImage, "") << c.parameters;
        }
    }
}

// An empty journal text gives no picture and no error.
TEST_F(PrintReceiptEngine, EmptyJournalTextGivesNoPicture) {
    kEngineDevice& device =
        Prepare(Receipt(), "<GetReceiptImage>true</GetReceiptImage>");
    device.fJournalText.clear();
    const _int_PRINTFR_result result = Print();
    EXPECT_FALSE(result.Error);
    EXPECT_EQ(result.ReceiptImage, "");
}

// The exception from GetReceiptContent is absorbed. The printed receipt keeps its success and
// number, with empty text and picture.
TEST_F(PrintReceiptEngine, PrintedReceiptStaysASuccessWhenItsTextCannotBeRead) {
    kEngineDevice& device = Prepare(Receipt(), "<GetReceiptImage>true</GetReceiptImage>");
    device.fContentError = "journal unreadable";
    const _int_PRINTFR_result result = Print();
    EXPECT_FALSE(result.Error);
    EXPECT_EQ(result.ErrorText, "");
    EXPECT_EQ(result.ReceiptNumber, "42");
    EXPECT_EQ(result.ReceiptText, "");
    EXPECT_EQ(result.ReceiptImage, "");
}

}  // namespace
}  // namespace zn
