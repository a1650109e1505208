/*
 * Tests the spool channel kIOHandler_Spool in two ways. Some tests need no spooler: connection
 * slots, reads, creation from a device description, and a missing image. The rest send real jobs
 * to a private scheduler from CupsServer, which is started fresh for each test with one
 * file-backed queue. They wait for the jobs to finish, then compare the job attributes and the
 * queue's output file with what was written. Spooler refusals are expected to come back as false
 * with the CUPS error text, not through the channel's error flag.
 */
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "types/error.h"
#include "io/channel_kinds.h"
#include "device/device_handler.h"
#include "io/spool_channel.h"
#include "io/spool_layout.h"
#include "io_channels/channel_log.h"
#include "receipts/picture_util.h"
#include "spool_channel/cups_server.h"

namespace zn {
namespace {

using test::CupsServer;
using test::LogOf;

// Passes only when the call throws zn's Error with exactly aMessage. A call that returns records a
// failure, and any other exception type propagates out of the test.
void ExpectRaises(const std::string& aMessage, const std::function<void()>& aCall) {
    try {
        aCall();
        ADD_FAILURE() << "did not raise " << aMessage;
    } catch (const Error& e) {
        EXPECT_EQ(e.what(), aMessage);
    }
}

// One byte per pixel, row by row: all white (255), with the columns below aWidth / 2 black. A
// width of 300 gives black columns 0 to 149.
znBitmap HalfBlackImage(int32_t aWidth, int32_t aHeight) {
    znBitmap image{aWidth, aHeight, std::vector<uint8_t>(static_cast<size_t>(aWidth) * aHeight, 255)};
    for (int32_t y = 0; y < aHeight; ++y) {
        for (int32_t x = 0; x < aWidth / 2; ++x) image.Pixels[static_cast<size_t>(y) * aWidth + x] = 0;
    }
    return image;
}

TEST(SpoolChannelSlots, NoMediumToOpenOrRead) {
    kConnection connection;
    connection.SetPrinterName("TM-T88");
    // With no medium behind it, the channel counts as connected whatever Connect and Disconnect
    // do, and reads answer empty.
    const std::vector<std::string> log = LogOf<kIOHandler_Spool>(connection, [](kIOHandler_Spool& aChannel) {
        aChannel.SetVersion("2.0.1");
        EXPECT_EQ(aChannel.PrinterName(), "TM-T88");
        EXPECT_EQ(aChannel.OutputType(), znSpoolOutputType::Normal);
        EXPECT_TRUE(aChannel.Connected());
        EXPECT_TRUE(aChannel.Connect());
        EXPECT_TRUE(aChannel.Connected());
        EXPECT_TRUE(aChannel.Disconnect());
        EXPECT_TRUE(aChannel.Connected());
        aChannel.ClearBuffers();
        aChannel.SetParameter("a", "b");
        EXPECT_EQ(aChannel.ReadUpTo({'\n'}), "");
        EXPECT_EQ(aChannel.ReadChars(3), "");
        EXPECT_EQ(aChannel.DecodeError(5), "");
        ExpectRaises("ReadAll Unsupported", [&] { aChannel.ReadAll(); });
        ExpectRaises("InputBufferContainsData Unsupported", [&] { aChannel.InputBufferContainsData(); });
    });
    // The log holds a rule of 61 asterisks, the class name, the version set above and the timeouts
    // of 1000, though no timeout was set.
    const std::vector<std::string> expected = {std::string(61, '*'), "kIOHandler_Spool", "2.0.1",
                                               "ConnectTimeout=1000", "ReadTimeout=1000"};
    EXPECT_EQ(log, expected);
}

TEST(SpoolChannelCreation, ThroughTheDriverSection) {
    EXPECT_TRUE(kChannelKinds::Global().IsAvailable(znConnectionType::Spool));
    kDeviceHandler handler;
    handler.Deserialize(
        "<R><Driver>D</Driver><Connection><Type>Spool</Type><PrinterName>Cassa 1</PrinterName>"
        "<ReadTimeout>3000</ReadTimeout></Connection><Parameters><HexLog>true</HexLog></Parameters></R>");
    // CreateIOHandler returns a base pointer. The cast shows that the Spool type picked this
    // channel, and the getters show the connection and parameter values were carried over.
    const auto channel = handler.CreateIOHandler("");
    auto* spool = dynamic_cast<kIOHandler_Spool*>(channel.get());
    ASSERT_NE(spool, nullptr);
    EXPECT_EQ(spool->PrinterName(), "Cassa 1");
    EXPECT_EQ(spool->ReadTimeout(), 3000);
    EXPECT_TRUE(spool->HexLog());
}

TEST(SpoolChannelNormal, WithoutAnImageRaises) {
    kConnection connection;
    connection.SetPrinterName("TM-T88");
    kIOHandler_Spool channel(&connection, "", "");
    // Normal is the default output type. Without a bitmap, the write throws and leaves the error
    // flag unset.
    ExpectRaises("kIOHandler_Spool.WriteNormal: no image to print", [&] { channel.Write("text"); });
    EXPECT_FALSE(channel.ErrorFound());
}

// A receipt printer at 203 dpi on an 80 mm roll: 226 by 842 points with
// 8 points unprintable on either side and 10 on top. Raw documents and JPEG
// pictures reach the queue's file unchanged.
const char* const kReceiptPpd = R"PPD(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "RECEIPT.PPD"
*Manufacturer: "Test"
*Product: "(Receipt)"
*ModelName: "Test Receipt"
*ShortNickName: "Test Receipt"
*NickName: "Test Receipt"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsFilter: "application/vnd.cups-raw 0 gziptoany"
*cupsFilter: "image/jpeg 0 gziptoany"
*OpenUI *Resolution: PickOne
*DefaultResolution: 203dpi
*Resolution 203dpi: "<</HWResolution[203 203]>>setpagedevice"
*CloseUI: *Resolution
*OpenUI *PageSize: PickOne
*DefaultPageSize: X80mm
*PageSize X80mm: "<</PageSize[226 842]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*DefaultPageRegion: X80mm
*PageRegion X80mm: "<</PageSize[226 842]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: X80mm
*ImageableArea X80mm: "8 0 218 832"
*DefaultPaperDimension: X80mm
*PaperDimension X80mm: "226 842"
)PPD";

// Each test gets its own scheduler and queue, so job counts start at zero. Where cupsd is missing
// or will not start, tests are skipped, not failed.
class SpoolJobs : public ::testing::Test {
protected:
    void SetUp() override {
        fServer = std::make_unique<CupsServer>();
        if (!fServer->Failure().empty()) {
            GTEST_SKIP() << "no private CUPS scheduler could run here: " << fServer->Failure();
        }
        const std::string failure = fServer->AddQueue("Receipt", "out.prn", kReceiptPpd);
        ASSERT_EQ(failure, "");
    }

    std::unique_ptr<kIOHandler_Spool> Channel(const std::string& aPrinter) {
        kConnection connection;
        connection.SetPrinterName(aPrinter);
        return std::make_unique<kIOHandler_Spool>(&connection, "", "");
    }

    std::string Printed() const { return CupsServer::ReadText(fServer->Path("out.prn")); }

    std::unique_ptr<CupsServer> fServer;
};

TEST_F(SpoolJobs, RawTextIsOneJobOfTheCodePagesBytes) {
    const struct {
        int32_t codePage;
        std::string bytes;
    } cases[] = {
        {0, "Caff\xE8 1\xAC\r\n"},
        {-1, "Caff\xE8 1\xAC\r\n"},
        {1252, "Caff\xE8 1\x80\r\n"},
        {850, "Caff\x8A 1?\r\n"},
    };
    // The scheduler lives across the cases, so jobs counts every job of this test and each round
    // waits for one more finished job. Each case expects the output file to hold only its own job.
    // Code pages 0 and -1 are expected to give the same bytes.
    int jobs = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codePage);
        const auto channel = Channel("Receipt");
        channel->SetOutputType(znSpoolOutputType::Raw);
        channel->SetCodePage(c.codePage);
        ASSERT_TRUE(channel->Write("Caffè 1€\r\n")) << channel->ErrorMessage();
        EXPECT_EQ(channel->ErrorMessage(), "");
        const auto finished = fServer->WaitForJobs("Receipt", ++jobs);
        ASSERT_EQ(finished.size(), static_cast<size_t>(jobs));
        EXPECT_EQ(finished.front().title, "QBX Receipt");
        EXPECT_EQ(finished.front().format, CUPS_FORMAT_RAW);
        EXPECT_EQ(finished.front().state, IPP_JSTATE_COMPLETED);
        EXPECT_EQ(Printed(), c.bytes);
    }
}

TEST_F(SpoolJobs, BytesArriveUnchanged) {
    std::vector<uint8_t> bytes;
    for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<uint8_t>(value));
    // No output type is set, so it is Normal, yet WriteBytes still sends a raw job. All 256 byte
    // values, zero included, must arrive untouched.
    const auto channel = Channel("Receipt");
    ASSERT_TRUE(channel->WriteBytes(bytes)) << channel->ErrorMessage();
    fServer->WaitForJobs("Receipt", 1);
    EXPECT_EQ(Printed(), std::string(bytes.begin(), bytes.end()));
}

TEST_F(SpoolJobs, NothingToPrintIsNoJob) {
    const auto channel = Channel("Receipt");
    channel->SetOutputType(znSpoolOutputType::Raw);
    // Empty input returns true and makes no job. Exactly one finished job after the one-byte write
    // proves this.
    EXPECT_TRUE(channel->Write(""));
    EXPECT_TRUE(channel->WriteBytes({}));
    EXPECT_EQ(channel->ErrorMessage(), "");
    ASSERT_TRUE(channel->WriteBytes({'x'}));
    const auto finished = fServer->WaitForJobs("Receipt", 1);
    EXPECT_EQ(finished.size(), 1u);
    EXPECT_EQ(Printed(), "x");
}

TEST_F(SpoolJobs, UnknownPrinterLeavesTheSpoolersTextWithoutTheErrorFlag) {
    const auto channel = Channel("NoSuchPrinter");
    channel->SetOutputType(znSpoolOutputType::Raw);
    EXPECT_FALSE(channel->Write("x"));
    // cupsLastErrorString gives the CUPS library's last error. The channel must use that text as
    // its message while ErrorFound stays false and ErrorCode stays 0.
    const std::string text = cupsLastErrorString();
    EXPECT_NE(text, "");
    EXPECT_EQ(channel->ErrorMessage(), text);
    EXPECT_FALSE(channel->ErrorFound());
    EXPECT_EQ(channel->ErrorCode(), 0);

    // After the reset, the failing WriteBytes must set the same message again.
    channel->ResetCustomError();
    EXPECT_FALSE(channel->WriteBytes({'y'}));
    EXPECT_EQ(channel->ErrorMessage(), text);
    EXPECT_FALSE(channel->ErrorFound());

    channel->SetOutputType(znSpoolOutputType::Normal);
    channel->SetBitmap(HalfBlackImage(10, 10));
    // With an image in Normal output, an unknown printer raises instead of returning false.
    ExpectRaises("kIOHandler_Spool.WriteNormal: Printer NoSuchPrinter not found", [&] { channel->Write(""); });
}

TEST_F(SpoolJobs, RefusedJobsAnswerFalseWithTheSpoolersText) {
    // From here on, the queue refuses jobs. Raw and image writes both return false with the
    // spooler's text, and the output file stays empty.
    ASSERT_EQ(fServer->RejectJobs("Receipt"), "");
    const auto channel = Channel("Receipt");
    channel->SetOutputType(znSpoolOutputType::Raw);
    EXPECT_FALSE(channel->Write("x"));
    const std::string text = cupsLastErrorString();
    EXPECT_NE(text, "");
    EXPECT_EQ(channel->ErrorMessage(), text);
    EXPECT_FALSE(channel->ErrorFound());

    channel->ResetCustomError();
    channel->SetOutputType(znSpoolOutputType::Normal);
    channel->SetBitmap(HalfBlackImage(10, 10));
    EXPECT_FALSE(channel->Write(""));
    EXPECT_EQ(channel->ErrorMessage(), text);
    EXPECT_FALSE(channel->ErrorFound());
    EXPECT_TRUE(fServer->WaitForJobs("Receipt", 0).empty());
    EXPECT_EQ(Printed(), "");
}

// The PPD's printable area, converted at 203/72 pixels per point and rounded down: 210 points wide
// gives 592, 832 high gives 2345. The 8-point left margin gives 22 and the 10-point top margin
// gives 28.
TEST_F(SpoolJobs, PageOfThePrinterComesFromItsDefaults) {
    const znPrinterPage page = SpoolerPrinterPage("Receipt");
    EXPECT_EQ(page.Dpi, 203);
    EXPECT_EQ(page.Width, 592);
    EXPECT_EQ(page.Height, 2345);
    EXPECT_EQ(page.OffsetX, 22);
    EXPECT_EQ(page.OffsetY, 28);
}

TEST_F(SpoolJobs, NormalWritePrintsThePrintableAreaWithTheImageCentred) {
    // The name in mixed case still finds the queue Receipt. The text is dropped; only the bitmap
    // is printed, as a JPEG job.
    const auto channel = Channel("rEcEiPt");
    channel->SetBitmap(HalfBlackImage(300, 150));
    ASSERT_TRUE(channel->Write("not printed")) << channel->ErrorMessage();
    const auto finished = fServer->WaitForJobs("Receipt", 1);
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished.front().title, "Tillbox Spool Output");
    EXPECT_EQ(finished.front().format, CUPS_FORMAT_JPEG);
    EXPECT_EQ(finished.front().state, IPP_JSTATE_COMPLETED);

    const std::string printed = Printed();
    const test::DecodedPicture picture = test::DecodeJpeg(std::vector<uint8_t>(printed.begin(), printed.end()));
    const znPrinterPage page = SpoolerPrinterPage("Receipt");
    ASSERT_EQ(picture.width, page.Width);
    ASSERT_EQ(picture.height, page.Height);
    // 300 by 150 at 300 dpi is 203 by 101 at 203 dpi, centred.
    const znSpoolLayout layout = ComputeSpoolLayout(page, 300, 150);
    ASSERT_EQ(layout.Width, 203);
    ASSERT_EQ(layout.Height, 101);
    // Subtracting the page offsets turns layout coordinates into picture coordinates, because the
    // JPEG covers only the printable area.
    const int left = layout.X - page.OffsetX;
    const int top = layout.Y - page.OffsetY;
    const int middle = top + layout.Height / 2;
    // The thresholds 64 and 192 allow for JPEG noise. Points in the image's left half must be
    // black; points in its right half or outside it must be white.
    EXPECT_LT(picture.At(left + 10, middle), 64);
    EXPECT_LT(picture.At(left + 90, top + 5), 64);
    EXPECT_GT(picture.At(left + 110, middle), 192);
    EXPECT_GT(picture.At(left - 10, middle), 192);
    EXPECT_GT(picture.At(left + 10, top - 10), 192);
    EXPECT_GT(picture.At(left + 10, top + layout.Height + 10), 192);
}

}  // namespace
}  // namespace zn
