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

// The bytes of PostScript's ASCII85 encoding, up to its end mark "~>".
std::string Ascii85Decoded(std::string_view aText) {
    std::string bytes;
    uint32_t group = 0;
    int digits = 0;
    for (const char c : aText.substr(0, aText.find("~>"))) {
        if (c == 'z' && digits == 0) {
            bytes.append(4, '\0');
        } else if (c >= '!' && c <= 'u') {
            group = group * 85 + static_cast<uint32_t>(c - '!');
            if (++digits == 5) {
                for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>(group >> shift));
                group = 0;
                digits = 0;
            }
        }
    }
    if (digits > 1) {
        for (int pad = digits; pad < 5; ++pad) group = group * 85 + 84;
        for (int shift = 24, kept = 0; kept < digits - 1; shift -= 8, ++kept) {
            bytes.push_back(static_cast<char>(group >> shift));
        }
    }
    return bytes;
}

// The bytes of PostScript's run-length encoding, up to its end mark 128.
std::string RunLengthDecoded(std::string_view aRuns) {
    std::string bytes;
    size_t at = 0;
    while (at < aRuns.size()) {
        const auto length = static_cast<uint8_t>(aRuns[at++]);
        if (length == 128) break;
        if (length < 128) {
            bytes.append(aRuns.substr(at, length + 1u));
            at += length + 1u;
        } else if (at < aRuns.size()) {
            bytes.append(257u - length, aRuns[at++]);
        }
    }
    return bytes;
}

// The samples of the one image of wine's PostScript page, row by row; its
// palette is the greys, so a sample is its grey.
znBitmap PrintedImage(const std::string& aPostScript, int32_t aWidth, int32_t aHeight) {
    const std::string start = "/DataSource currentfile /ASCII85Decode filter /RunLengthDecode filter\n>>\nimage\n";
    const size_t data = aPostScript.find(start);
    if (data == std::string::npos) return {};
    const std::string samples =
        RunLengthDecoded(Ascii85Decoded(std::string_view(aPostScript).substr(data + start.size())));
    return {aWidth, aHeight, std::vector<uint8_t>(samples.begin(), samples.end())};
}

// Wine's printer driver makes PostScript of the page, which the queue
// passes on unchanged: one image, the printable area at the printer's
// resolution (583 by 2311 at 200 dpi, rows of an odd width).
TEST_F(WindowsSpooler, ImageIsOneJobOfOnePage) {
    const auto channel = Channel("rEcEiPt");
    // Black in its top left quarter only, so that a mirrored page shows.
    znBitmap image{300, 150, std::vector<uint8_t>(300 * 150, 255)};
    for (int32_t y = 0; y < 75; ++y) std::fill_n(image.Pixels.begin() + y * image.Width, 150, 0);
    channel->SetBitmap(image);
    ASSERT_TRUE(channel->Write("not printed")) << channel->ErrorMessage();
    const std::string printed =
        WaitForOutput([](const std::string& aPrinted) { return aPrinted.find("%%EOF") != std::string::npos; });
    EXPECT_EQ(JobsTaken(), fJobsBefore + 1);
    EXPECT_NE(printed.find("%%Title: Tillbox Spool Output"), std::string::npos);
    EXPECT_NE(printed.find("%%Pages: 1"), std::string::npos);
    EXPECT_EQ(CountOf(printed, "%%Page: "), 1u);
    EXPECT_EQ(CountOf(printed, "/ImageType"), 1u);
    // Its samples run from the top of the page: an image drawn upside down
    // would have the matrix [583 0 0 -2311 0 2311].
    ASSERT_NE(printed.find("/Width 583\n /Height 2311\n /BitsPerComponent 8\n /ImageMatrix [583 0 0 2311 0 0]\n"),
              std::string::npos);

    const znBitmap page = PrintedImage(printed, 583, 2311);
    ASSERT_EQ(page.Pixels.size(), 583u * 2311u);
    // 300 by 150 at 300 dpi is 200 by 100 at 200 dpi, centred.
    constexpr int32_t kLeft = (583 - 200) / 2;
    constexpr int32_t kTop = (2311 - 100) / 2;
    const struct {
        int32_t x;
        int32_t y;
        uint8_t grey;
    } samples[] = {
        {kLeft + 5, kTop + 5, 0},  // the black quarter
        {kLeft + 95, kTop + 45, 0},
        {kLeft + 105, kTop + 5, 255},  // the other three
        {kLeft + 5, kTop + 55, 255},
        {kLeft + 195, kTop + 95, 255},
        {kLeft - 5, kTop + 5, 255},  // beside and above the image
        {kLeft + 5, kTop - 5, 255},
        {0, 0, 255},  // the page's corners
        {582, 2310, 255},
    };
    for (const auto& sample : samples) {
        SCOPED_TRACE(testing::Message() << "(" << sample.x << ", " << sample.y << ")");
        EXPECT_EQ(page.At(sample.x, sample.y), sample.grey);
    }
}

}  // namespace
}  // namespace zn
