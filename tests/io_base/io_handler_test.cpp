/*
 * Tests kIOHandler's shared behaviour through kIOHandler_Test: the daily log with START and STOP
 * banners, its line format, the connect banner, hex dumps, timeouts from kConnection with a
 * one-level temporary read override, and the custom error state. The START banner is written when
 * the channel is built and STOP when it is destroyed. Channels therefore live in an inner scope,
 * so that STOP is in the file before LogMessages reads it. LogOf wraps this pattern for tests that
 * only need the messages.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "io/connection.h"
#include "io/io_handler.h"
#include "io_base/test_channel.h"

namespace zn {
namespace {

using ::zn::testing::kIOHandler_Test;
using ::zn::testing::LogMessages;
using ::zn::testing::TempFolder;

// Both banners are 61 characters long. STOP takes one extra star on the right to match START's
// width.
const std::string kStart = "*************************** START ***************************";
const std::string kStop = "*************************** STOP ****************************";

// Runs aBody on a channel logging to a temporary folder and answers the
// messages of its log once the channel is gone.
template <class Body>
std::vector<std::string> LogOf(Body aBody, const kConnection* aConnection = nullptr) {
    TempFolder folder;
    std::string fileName;
    {
        // Without aConnection the channel reads a default kConnection, whose 1000 ms read timeout
        // appears in TemporaryOverrideHasOneLevel.
        kConnection defaults;
        kIOHandler_Test channel(aConnection != nullptr ? aConnection : &defaults, folder.String(), "D_1");
        fileName = channel.GetLogFileName();
        aBody(channel);
    }
    return LogMessages(fileName);
}

// The file name is the given base name, an underscore, eight digits and ".log", directly in the
// given folder. Debug lines fall between the two banners.
TEST(IOHandlerLog, BannersOpenAndCloseTheDailyFile) {
    TempFolder folder;
    std::string fileName;
    {
        kIOHandler_Test channel(nullptr, folder.String(), "ZNRP_X_till1");
        fileName = channel.GetLogFileName();
        channel.Debug("between");
    }
    const std::regex name(R"(ZNRP_X_till1_\d{8}\.log)");
    EXPECT_TRUE(std::regex_match(std::filesystem::path(fileName).filename().string(), name)) << fileName;
    EXPECT_EQ(std::filesystem::path(fileName).parent_path(), folder.Path());
    EXPECT_EQ(kStart.size(), 61u);
    EXPECT_EQ(kStop.size(), 61u);
    EXPECT_EQ(LogMessages(fileName), (std::vector<std::string>{kStart, "between", kStop}));
}

// Each line holds the date, the time with milliseconds after a colon, " - ", "ERROR - " for
// let_error entries, the message and CRLF. The file is read in binary mode so the CRLF endings
// stay intact for the match.
TEST(IOHandlerLog, LinesCarryTimeStampAndEntryType) {
    TempFolder folder;
    std::string fileName;
    {
        kIOHandler_Test channel(nullptr, folder.String(), "D_");
        fileName = channel.GetLogFileName();
        channel.Debug("bad", let_error);
    }
    std::ifstream file(fileName, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::regex shape(
        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3} - \*{27} START \*{27}\r\n)"
        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3} - ERROR - bad\r\n)"
        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3} - \*{27} STOP \*{28}\r\n)");
    EXPECT_TRUE(std::regex_match(content, shape)) << content;
}

// If either the directory or the name is empty, there is no file name. Logging, timeout changes
// and Connect then still work and write nothing.
TEST(IOHandlerLog, WithoutDirectoryOrNameThereIsNoLog) {
    TempFolder folder;
    for (const auto& [directory, name] : std::vector<std::pair<std::string, std::string>>{
             {"", "D_1"}, {folder.String(), ""}, {"", ""}}) {
        kIOHandler_Test channel(nullptr, directory, name);
        EXPECT_EQ(channel.GetLogFileName(), "");
        channel.Debug("x");
        channel.WriteLog("Write", "AB", let_info);
        channel.SetTemporaryReadTimeout(10);
        channel.ResetTemporaryReadTimeout();
        EXPECT_TRUE(channel.Connect());
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

// Connect logs a star line, the class name, the version text, and then both timeouts as
// name=value.
TEST(IOHandlerLog, ConnectBannerShowsClassVersionAndTimeouts) {
    kConnection connection;
    connection.SetConnectTimeOut(2500);
    connection.SetReadTimeOut(7000);
    const auto messages = LogOf(
        [](kIOHandler& aChannel) {
            aChannel.SetVersion("Version 2.14 - 10/10/2022");
            EXPECT_TRUE(aChannel.Connect());
        },
        &connection);
    EXPECT_EQ(messages, (std::vector<std::string>{kStart, std::string(61, '*'), "kIOHandler_Test",
                                                  "Version 2.14 - 10/10/2022", "ConnectTimeout=2500",
                                                  "ReadTimeout=7000", kStop}));
}

// WriteLog joins title and message with a colon. With hex logging on, it adds a space and the
// bracketed dump, so even an empty message gets " []". let_error adds the ERROR prefix.
TEST(IOHandlerLog, WriteLogJoinsTitleAndMessageWithOptionalDump) {
    const auto messages = LogOf([](kIOHandler& aChannel) {
        aChannel.WriteLog("Write", "AB", let_info);
        aChannel.SetHexLog(true);
        aChannel.WriteLog("Write", "AB", let_info);
        aChannel.WriteLog("Read [0]", "", let_error);
        aChannel.WriteLog("HTTP Error", "401 - Unauthorized", let_error);
    });
    EXPECT_EQ(messages, (std::vector<std::string>{kStart, "Write:AB", "Write:AB [41 42]", "ERROR - Read [0]: []",
                                                  "ERROR - HTTP Error:401 - Unauthorized [34 30 31 20 2d 20 55 6e "
                                                  "61 75 74 68 6f 72 69 7a 65 64]",
                                                  kStop}));
}

// The text is read as UTF-8, and the dump gives one lowercase hex code per UTF-16 unit, separated
// by spaces. Codes have at least two digits, and a character outside the basic plane gives two
// codes.
TEST(IOHandlerHexDump, OneCodePerUtf16Unit) {
    const struct {
        const char* text;
        const char* dump;
    } cases[] = {
        {"", ""},
        {"AB\r", "41 42 0d"},
        {"\x01", "01"},
        {"\xE2\x82\xAC", "20ac"},              // euro sign
        {"caff\xC3\xA8", "63 61 66 66 e8"},    // e with grave
        {"\xF0\x9F\x98\x80", "d83d de00"},     // a surrogate pair
        {"<a b=\"1\"/>", "3c 61 20 62 3d 22 31 22 2f 3e"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kIOHandler::HexDump(c.text), c.dump) << c.text;
    }
}

// Timeouts come from the connection given at construction; without one, both answer 0.
TEST(IOHandlerTimeout, TakenFromTheConnection) {
    kConnection connection;
    connection.SetConnectTimeOut(3000);
    connection.SetReadTimeOut(4000);
    const kIOHandler_Test withConnection(&connection, "", "");
    EXPECT_EQ(withConnection.ConnectTimeout(), 3000);
    EXPECT_EQ(withConnection.ReadTimeout(), 4000);
    const kIOHandler_Test without(nullptr, "", "");
    EXPECT_EQ(without.ConnectTimeout(), 0);
    EXPECT_EQ(without.ReadTimeout(), 0);
}

// SetTemporaryReadTimeout saves the current read timeout and logs the change. Zero is logged but
// has no effect, so ReadTimeout still answers 1000. Only one level is saved: 8000 saves 5000, so
// every later reset restores 5000. A reset before any real override logs 0 ms.
TEST(IOHandlerTimeout, TemporaryOverrideHasOneLevel) {
    int32_t afterZero = 0;
    int32_t afterFirst = 0;
    int32_t afterSecond = 0;
    int32_t afterReset = 0;
    int32_t afterSecondReset = 0;
    const auto messages = LogOf([&](kIOHandler& aChannel) {
        aChannel.ResetTemporaryReadTimeout();
        aChannel.SetTemporaryReadTimeout(0);
        afterZero = aChannel.ReadTimeout();
        aChannel.SetTemporaryReadTimeout(5000);
        afterFirst = aChannel.ReadTimeout();
        aChannel.SetTemporaryReadTimeout(8000);
        afterSecond = aChannel.ReadTimeout();
        aChannel.ResetTemporaryReadTimeout();
        afterReset = aChannel.ReadTimeout();
        aChannel.ResetTemporaryReadTimeout();
        afterSecondReset = aChannel.ReadTimeout();
    });
    EXPECT_EQ(afterZero, 1000);
    EXPECT_EQ(afterFirst, 5000);
    EXPECT_EQ(afterSecond, 8000);
    // The second override saved the first one, not the value before it.
    EXPECT_EQ(afterReset, 5000);
    EXPECT_EQ(afterSecondReset, 5000);
    EXPECT_EQ(messages, (std::vector<std::string>{
                            kStart,
                            "Reset Timeout to 0 ms",
                            "Set Read Timeout to 0ms from 1000 ms",
                            "Set Read Timeout to 5000ms from 1000 ms",
                            "Set Read Timeout to 8000ms from 5000 ms",
                            "Reset Timeout to 5000 ms",
                            "Reset Timeout to 5000 ms",
                            kStop,
                        }));
}

// Setting and resetting the custom error changes only the error state and writes no log lines.
TEST(IOHandlerError, SetAndResetWithoutLogLines) {
    const auto messages = LogOf([](kIOHandler& aChannel) {
        EXPECT_FALSE(aChannel.ErrorFound());
        aChannel.SetCustomError(401, "Unauthorized");
        EXPECT_TRUE(aChannel.ErrorFound());
        EXPECT_EQ(aChannel.ErrorCode(), 401);
        EXPECT_EQ(aChannel.ErrorMessage(), "Unauthorized");
        aChannel.ResetCustomError();
        EXPECT_FALSE(aChannel.ErrorFound());
        EXPECT_EQ(aChannel.ErrorCode(), 0);
        EXPECT_EQ(aChannel.ErrorMessage(), "");
    });
    EXPECT_EQ(messages, (std::vector<std::string>{kStart, kStop}));
}

// 500 Debug lines plus the two banners make 502 messages, with STOP still last after a long run.
TEST(IOHandlerLog, StopIsTheLastLineAfterManyLines) {
    TempFolder folder;
    std::string fileName;
    {
        kIOHandler_Test channel(nullptr, folder.String(), "D_many");
        fileName = channel.GetLogFileName();
        for (int i = 0; i < 500; ++i) {
            channel.Debug("line " + std::to_string(i));
        }
    }
    const auto messages = LogMessages(fileName);
    ASSERT_EQ(messages.size(), 502u);
    EXPECT_EQ(messages.front(), kStart);
    EXPECT_EQ(messages[1], "line 0");
    EXPECT_EQ(messages[500], "line 499");
    EXPECT_EQ(messages.back(), kStop);
}

}  // namespace
}  // namespace zn
