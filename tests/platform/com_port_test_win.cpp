// The serial port on the Windows API, against COM9 of the wine prefix: a
// pseudo-terminal that sends back what it receives (serial_line.sh).
//
// Wine's WriteFile on a serial port may report 0 bytes written although all
// of them go out, so these tests judge a write by the bytes that come back.

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "io/connection.h"
#include "io/serial_channel.h"
#include "platform/com_port.h"
#include "support/error_of.h"

namespace zn {
namespace {

// Port number 9 names COM9, which sends back every byte it receives.
constexpr uint32_t kLoopedPort = 9;

using zn::testing::ErrorOf;

// Reads until aCount bytes came or a read times out.
std::string ReadBack(TComPort& aPort, size_t aCount, uint32_t aTimeout = 1000) {
    // A read that returns 0 or less, as after a timeout, ends the loop. The result is then shorter
    // than aCount.
    std::string bytes(aCount, '\0');
    size_t have = 0;
    // The error code Read reports through this out-parameter is not checked.
    uint32_t error = 0;
    while (have < aCount) {
        const int32_t got = aPort.Read(reinterpret_cast<uint8_t*>(bytes.data() + have),
                                       static_cast<uint32_t>(aCount - have), aTimeout, error);
        if (got <= 0) break;
        have += static_cast<size_t>(got);
    }
    bytes.resize(have);
    return bytes;
}

// Milliseconds an empty read of aTimeout takes, and what it answered.
std::pair<ULONGLONG, int32_t> EmptyRead(TComPort& aPort, uint32_t aTimeout) {
    uint8_t byte = 0;
    uint32_t error = 0;
    // GetTickCount64 has a coarse resolution, so the tests compare these durations only against
    // wide bounds.
    const ULONGLONG start = GetTickCount64();
    const int32_t got = aPort.Read(&byte, 1, aTimeout, error);
    return {GetTickCount64() - start, got};
}

// Sending all 256 byte values, 0 and 0xff included, shows that no value is changed or dropped on
// the way out and back. The port runs at 115200 baud.
TEST(ComPort, SendsAndReceivesEveryByteValue) {
    TComPort port(kLoopedPort, 115200);
    port.Open();
    ASSERT_TRUE(port.ComIsOpen());
    std::string bytes;
    for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<char>(value));
    port.WriteText(bytes);
    EXPECT_EQ(ReadBack(port, bytes.size()), bytes);
    port.Close();
    EXPECT_FALSE(port.ComIsOpen());
}

// A timeout of 0 given before any other timeout returns at once. After a 300 ms read, a 0 reuses
// 300 ms. Reopening the port returns to returning at once.
TEST(ComPort, AReadWaitsItsTimeoutAndZeroKeepsTheLastOne) {
    TComPort port(kLoopedPort);
    port.Open();
    const auto [unset, unsetCount] = EmptyRead(port, 0);
    EXPECT_EQ(unsetCount, 0);
    EXPECT_LT(unset, 150u) << "before any timeout only waiting bytes are taken";

    // The bounds of 250 to 2000 ms allow for tick resolution and scheduling delay around the 300
    // ms asked for.
    const auto [given, givenCount] = EmptyRead(port, 300);
    EXPECT_EQ(givenCount, 0);
    EXPECT_GE(given, 250u);
    EXPECT_LT(given, 2000u);

    const auto [kept, keptCount] = EmptyRead(port, 0);
    EXPECT_EQ(keptCount, 0);
    EXPECT_GE(kept, 250u) << "a timeout of 0 keeps the last one";

    port.Close();
    port.Open();
    const auto [reopened, reopenedCount] = EmptyRead(port, 0);
    EXPECT_EQ(reopenedCount, 0);
    EXPECT_LT(reopened, 150u) << "a new open forgets the timeout";
}

// The echo arrives asynchronously, so the loop polls for up to two seconds until three bytes wait.
// ClearBuffers discards them, so a 100 ms read then gets nothing.
TEST(ComPort, CountsWaitingBytesAndClearsThem) {
    TComPort port(kLoopedPort);
    port.Open();
    port.WriteText("abc");
    const ULONGLONG start = GetTickCount64();
    while (port.GetBytesPending() < 3 && GetTickCount64() - start < 2000) Sleep(10);
    EXPECT_EQ(port.GetBytesPending(), 3);
    port.ClearBuffers();
    EXPECT_EQ(port.GetBytesPending(), 0);
    EXPECT_EQ(ReadBack(port, 1, 100), "");
}

// Seven data bits, two stop bits and even parity are set, then read back. Toggling DTR and RTS
// must throw nothing, which ErrorOf reports as "no error".
TEST(ComPort, TakesNewLineParametersAndModemLines) {
    TComPort port(kLoopedPort);
    port.Open();
    port.SetLineParameters(19200, 7, TStopBits::sbTwo, TParity::ptEven);
    EXPECT_EQ(port.BaudRate(), 19200u);
    EXPECT_EQ(port.DataBits(), 7);
    EXPECT_EQ(port.StopBits(), TStopBits::sbTwo);
    EXPECT_EQ(port.Parity(), TParity::ptEven);
    EXPECT_EQ(ErrorOf([&] {
                  port.SetDTR(true);
                  port.SetRTS(true);
                  port.SetDTR(false);
                  port.SetRTS(false);
              }),
              "no error");
}

// Each case runs on a port that was never opened. ClearBuffers and Close do nothing there instead
// of throwing, and GetBytesPending answers 0.
TEST(ComPort, AClosedPortRefusesItsOperations) {
    TComPort port(kLoopedPort);
    uint8_t byte = 0;
    uint32_t error = 0;
    const struct {
        const char* operation;
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {"Read", [&] { port.Read(&byte, 1, 100, error); }, "Cannot read because COM port is not open."},
        {"WriteText", [&] { port.WriteText("x"); }, "Cannot write because COM port is not open."},
        {"SetDTR", [&] { port.SetDTR(true); }, "SetRTS failed because COM port not open."},
        {"SetRTS", [&] { port.SetRTS(false); }, "SetRTS failed because COM port not open."},
        {"ClearBuffers", [&] { port.ClearBuffers(); }, "no error"},
        {"Close", [&] { port.Close(); }, "no error"},
    };
    // The operation name is streamed so that a failure shows which case broke.
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorOf(c.call), c.message) << c.operation;
    }
    EXPECT_EQ(port.GetBytesPending(), 0);
}

// Wine opens a device that another handle holds without sharing, so the
// "Cannot open" text of a port in use cannot be shown here.
TEST(ComPort, OpenNamesAMissingPort) {
    // COM77 does not exist, so Open raises and the port stays closed.
    TComPort port(77);
    EXPECT_EQ(ErrorOf([&] { port.Open(); }), "COM77 is not a valid COM port.");
    EXPECT_FALSE(port.ComIsOpen());
}

// This sets up the looped port at 9600 baud with 8 data bits, no parity, 1 stop bit and a 500 ms
// read timeout.
kConnection SerialConnection() {
    kConnection connection;
    connection.SetConnectionType(znConnectionType::Serial);
    connection.SetSerialPort("COM" + std::to_string(kLoopedPort));
    connection.SetSpeed(9600);
    connection.SetDataBits(8);
    connection.SetParity(znParity::None);
    connection.SetStopBits(1);
    connection.SetReadTimeOut(500);
    return connection;
}

std::string LogFolder() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "znrp_serial" / test->name();
    std::filesystem::remove_all(folder);
    return folder.generic_string();
}

// The echo returns "STATUS", 0x03 and "OK". ReadUpTo stops after 0x03. ReadChars(4) gets only the
// two bytes left before the 500 ms timeout ends it.
TEST(SerialChannel, WritesAndReadsUpToATerminatorOrACount) {
    const kConnection connection = SerialConnection();
    kIOHandler_Serial channel(&connection, LogFolder(), "T_1");
    ASSERT_TRUE(channel.Connect());
    EXPECT_TRUE(channel.Connected());
    channel.Write("STATUS\x03" "OK");
    EXPECT_EQ(channel.ReadUpTo({3}), "STATUS\x03");
    EXPECT_EQ(channel.ReadChars(4), "OK") << "two bytes, then the read timeout";
    EXPECT_FALSE(channel.InputBufferContainsData());
    EXPECT_TRUE(channel.Disconnect());
    EXPECT_FALSE(channel.Connected());
}

}  // namespace
}  // namespace zn
