// The spooler channel on winspool and a printer device context, against the
// queue "Receipt" of a private CUPS scheduler (print_queue.sh) that wine's
// spooler reaches through CUPS_SERVER. The queue writes every job into the
// file out.prn of its folder, replacing the one before.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "types/error.h"
#include "io/connection.h"
#include "io/spool_channel.h"
#include "platform/print_spooler.h"
#include "platform/wide_text_win.h"

namespace zn {
namespace {

constexpr const char* kQueue = "Receipt";

std::string ReadText(const std::filesystem::path& aPath) {
    std::ifstream file(aPath, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

size_t CountOf(const std::string& aText, const std::string& aPart) {
    size_t count = 0;
    for (size_t at = aText.find(aPart); at != std::string::npos; at = aText.find(aPart, at + aPart.size())) {
        ++count;
    }
    return count;
}

// Wine maps the Unix root to Z:.
std::filesystem::path WindowsPath(const std::filesystem::path& aUnixPath) { return "Z:" + aUnixPath.string(); }

class WindowsSpooler : public ::testing::Test {
protected:
    void SetUp() override {
        const char* server = std::getenv("CUPS_SERVER");
        ASSERT_NE(server, nullptr) << "CUPS_SERVER names the private scheduler's socket";
        fFolder = WindowsPath(std::filesystem::path(server).parent_path());
        ASSERT_TRUE(std::filesystem::exists(fFolder / "cupsd.conf")) << fFolder;
        std::filesystem::remove(Output());
        fJobsBefore = JobsTaken();
    }

    std::filesystem::path Output() const { return fFolder / "out.prn"; }

    // The jobs the scheduler took, from its access log.
    size_t JobsTaken() const { return CountOf(ReadText(fFolder / "logs" / "access_log"), "Create-Job successful-ok"); }

    // The queue's output once aDone holds for it (a minute at most).
    std::string WaitForOutput(const std::function<bool(const std::string&)>& aDone) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::string printed = ReadText(Output());
        while (!aDone(printed) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            printed = ReadText(Output());
        }
        return printed;
    }

    static std::unique_ptr<kIOHandler_Spool> Channel(const std::string& aPrinter) {
        kConnection connection;
        connection.SetPrinterName(aPrinter);
        return std::make_unique<kIOHandler_Spool>(&connection, "", "");
    }

    std::filesystem::path fFolder;
    size_t fJobsBefore = 0;
};

TEST_F(WindowsSpooler, ListsThePrivateQueue) {
    const std::vector<std::string> names = SpoolerPrinterNames();
    EXPECT_NE(std::ranges::find(names, kQueue), names.end()) << testing::PrintToString(names);
}

TEST_F(WindowsSpooler, RawBytesArriveUnchangedAsOneJob) {
    std::vector<uint8_t> bytes;
    for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<uint8_t>(value));
    const auto channel = Channel(kQueue);
    ASSERT_TRUE(channel->WriteBytes(bytes)) << channel->ErrorMessage();
    EXPECT_EQ(channel->ErrorMessage(), "");
    const std::string printed =
        WaitForOutput([&](const std::string& aPrinted) { return aPrinted.size() >= bytes.size(); });
    EXPECT_EQ(printed, std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(JobsTaken(), fJobsBefore + 1);
}

TEST_F(WindowsSpooler, RawTextIsTheCodePagesBytes) {
    const auto channel = Channel(kQueue);
    channel->SetOutputType(znSpoolOutputType::Raw);
    channel->SetCodePage(1252);
    ASSERT_TRUE(channel->Write("Caffè 1€\r\n")) << channel->ErrorMessage();
    const std::string expected = "Caff\xE8 1\x80\r\n";
    EXPECT_EQ(WaitForOutput([&](const std::string& aPrinted) { return aPrinted.size() >= expected.size(); }),
              expected);
}

TEST_F(WindowsSpooler, UnknownPrinterLeavesTheSystemsTextWithoutTheErrorFlag) {
    const std::string text = SystemErrorText(ERROR_INVALID_PRINTER_NAME);
    const auto channel = Channel("NoSuchPrinter");
    channel->SetOutputType(znSpoolOutputType::Raw);
    EXPECT_FALSE(channel->Write("x"));
    EXPECT_EQ(channel->ErrorMessage(), text);
    EXPECT_FALSE(channel->ErrorFound());
    EXPECT_EQ(channel->ErrorCode(), 0);

    channel->ResetCustomError();
    EXPECT_FALSE(channel->WriteBytes({'y'}));
    EXPECT_EQ(channel->ErrorMessage(), text);
    EXPECT_FALSE(channel->ErrorFound());

    channel->SetOutputType(znSpoolOutputType::Normal);
    channel->SetBitmap(znBitmap{10, 10, std::vector<uint8_t>(100, 0)});
    try {
        channel->Write("");
        ADD_FAILURE() << "an unknown printer printed an image";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "kIOHandler_Spool.WriteNormal: Printer NoSuchPrinter not found");
    }
    EXPECT_EQ(JobsTaken(), fJobsBefore);
}

// The queue's printer: 80 mm wide at 200 dpi, 8 points unprintable on
// either side and 10 on top.
TEST_F(WindowsSpooler, PageComesFromThePrintersDeviceContext) {
    const znPrinterPage page = SpoolerPrinterPage(kQueue);
    EXPECT_EQ(page.Dpi, 200);
    EXPECT_EQ(page.Width, 583);
    EXPECT_EQ(page.Height, 2311);
    EXPECT_EQ(page.OffsetX, 22);
    EXPECT_EQ(page.OffsetY, 27);

    const znPrinterPage unknown = SpoolerPrinterPage("NoSuchPrinter");
    EXPECT_EQ(unknown.Dpi, 300);
    EXPECT_EQ(unknown.Width, 2480);
    EXPECT_EQ(unknown.Height, 3508);
}

// Wine's printer driver makes PostScript of the page, which the queue
// passes on unchanged: one image, the printable area at the printer's
// resolution.
TEST_F(WindowsSpooler, ImageIsOneJobOfOnePage) {
    const auto channel = Channel("rEcEiPt");
    znBitmap image{300, 150, std::vector<uint8_t>(300 * 150, 255)};
    for (int32_t y = 0; y < image.Height; ++y) std::fill_n(image.Pixels.begin() + y * image.Width, 150, 0);
    channel->SetBitmap(image);
    ASSERT_TRUE(channel->Write("not printed")) << channel->ErrorMessage();
    const std::string printed =
        WaitForOutput([](const std::string& aPrinted) { return aPrinted.find("%%EOF") != std::string::npos; });
    EXPECT_EQ(JobsTaken(), fJobsBefore + 1);
    EXPECT_NE(printed.find("%%Title: Tillbox Spool Output"), std::string::npos);
    EXPECT_NE(printed.find("%%Pages: 1"), std::string::npos);
    EXPECT_EQ(CountOf(printed, "%%Page: "), 1u);
    EXPECT_EQ(CountOf(printed, "/ImageType"), 1u);
    EXPECT_NE(printed.find("/Width 583\n /Height 2311\n"), std::string::npos);
}

}  // namespace
}  // namespace zn
