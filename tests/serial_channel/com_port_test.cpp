/*
 * Tests TComPort, which opens a COM number as a Unix serial device, sets its speed, data bits,
 * stop bits and parity through termios, and reads and writes raw bytes. The device path comes from
 * the number alone or from the folder named in ZNRP_COM_DIR; PseudoSerialPort provides a
 * pseudo-terminal at that path, which the messages call COM7. Open must come before reading,
 * writing and the modem-line calls. Every failed Open throws a message and leaves the port closed
 * and free to be opened again, and the settings applied at Open keep any flow control already set
 * on the device.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>

#include "platform/com_port.h"
#include "rtserver/plugin_test_util.h"
#include "serial_channel/pseudo_serial_port.h"

namespace zn {
namespace {

using test::PseudoSerialPort;
using testing::ErrorOf;
using ::testing::AnyOf;
using ::testing::Eq;

TEST(ComPortDevice, PortNumberNamesTheDevice) {
    {
        testing::ScopedEnv noFolder("ZNRP_COM_DIR", "");
        // Without a folder, COM n maps to /dev/ttyS(n−1), so COM1 is ttyS0 and COM12 is ttyS11.
        // COM0 has no device and yields an empty path.
        EXPECT_EQ(TComPort::DevicePath(1), "/dev/ttyS0");
        EXPECT_EQ(TComPort::DevicePath(12), "/dev/ttyS11");
        EXPECT_EQ(TComPort::DevicePath(0), "");
    }
    testing::ScopedEnv folder("ZNRP_COM_DIR", "/run/serial");
    // With a folder set, the path is the folder plus COM and the number, not a ttyS name.
    EXPECT_EQ(TComPort::DevicePath(3), "/run/serial/COM3");
}

TEST(ComPortDefaults, NineThousandSixHundredEightNoneOne) {
    const TComPort port(4);
    EXPECT_EQ(port.ComNumber(), 4u);
    EXPECT_EQ(port.BaudRate(), 9600u);
    EXPECT_EQ(port.DataBits(), 8);
    EXPECT_EQ(port.StopBits(), TStopBits::sbOne);
    EXPECT_EQ(port.Parity(), TParity::ptNone);
    EXPECT_FALSE(port.ComIsOpen());
    EXPECT_EQ(port.DriverVersion(), "1.0");
}

TEST(ComPortOpen, AppliesTheLineAndKeepsFlowControl) {
    PseudoSerialPort line;
    // Flow control is switched on before Open so the test can check that Open keeps it.
    termios before = line.Settings();
    before.c_cflag |= CRTSCTS;
    before.c_iflag |= IXON | IXOFF;
    line.SetSettings(before);

    TComPort port(PseudoSerialPort::kNumber, 19200, 8, TStopBits::sbTwo, TParity::ptNone);
    port.Open();
    ASSERT_TRUE(port.ComIsOpen());
    const termios after = line.Settings();
    EXPECT_EQ(cfgetospeed(&after), static_cast<speed_t>(B19200));
    EXPECT_EQ(after.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_NE(after.c_cflag & CSTOPB, 0u);
    EXPECT_NE(after.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(after.c_iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF));
    // Bytes pass unchanged in both directions.
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(after.c_oflag & OPOST, 0u);
    EXPECT_EQ(after.c_iflag & (ICRNL | ISTRIP), 0u);

    // Changing the parameters on an open port applies them to the device at once and updates the
    // getters.
    port.SetLineParameters(4800, 8, TStopBits::sbOne, TParity::ptNone);
    EXPECT_EQ(port.BaudRate(), 4800u);
    EXPECT_EQ(port.StopBits(), TStopBits::sbOne);
    const termios changed = line.Settings();
    EXPECT_EQ(cfgetospeed(&changed), static_cast<speed_t>(B4800));
    EXPECT_EQ(changed.c_cflag & CSTOPB, 0u);
}

// Every failure names the port and leaves it closed and free for the next try.
TEST(ComPortOpen, FailuresAreMessagesAndLeaveThePortFree) {
    PseudoSerialPort line;
    const struct {
        const char* label;
        uint32_t baud;
        uint8_t data;
        TParity parity;
        const char* message;
    } cases[] = {
        {"speed 0 would hang the line up", 0, 8, TParity::ptNone, "SetCommState failed!"},
        {"speed the system has no code for", 14400, 8, TParity::ptNone, "SetCommState failed!"},
        {"nine data bits", 9600, 9, TParity::ptNone, "SetCommState failed!"},
        {"four data bits", 9600, 4, TParity::ptNone, "SetCommState failed!"},
        // A pseudo-terminal carries neither parity nor seven-bit bytes and says so only on reading back.
        {"parity the line cannot carry", 9600, 8, TParity::ptEven, "SetCommState failed!"},
        {"mark parity the line cannot carry", 9600, 8, TParity::ptMark, "SetCommState failed!"},
        {"seven data bits the line cannot carry", 9600, 7, TParity::ptNone, "SetCommState failed!"},
    };
    for (const auto& c : cases) {
        // Each case fails either when the settings are applied or when they are read back, and all
        // cases give the same message.
        TComPort port(PseudoSerialPort::kNumber, c.baud, c.data, TStopBits::sbOne, c.parity);
        EXPECT_EQ(ErrorOf([&] { port.Open(); }), c.message) << c.label;
        EXPECT_FALSE(port.ComIsOpen()) << c.label;
        // A second port opening the same device proves that the failed one released it.
        TComPort next(PseudoSerialPort::kNumber);
        EXPECT_NO_THROW(next.Open()) << c.label;
    }
}

TEST(ComPortOpen, WhatStandsForThePortIsNoSerialPort) {
    PseudoSerialPort line;
    // With no file at the path, Open reports the port as invalid rather than as an open error.
    std::filesystem::remove(line.Path());
    TComPort port(PseudoSerialPort::kNumber);
    EXPECT_EQ(ErrorOf([&] { port.Open(); }), "COM7 is not a valid COM port.");

    std::ofstream(line.Path()) << "not a port";
    // A regular file opens but has no terminal settings, so reading them fails.
    EXPECT_EQ(ErrorOf([&] { port.Open(); }), "GetCommState failed!");
    EXPECT_FALSE(port.ComIsOpen());

    std::filesystem::remove(line.Path());
    std::filesystem::create_directory(line.Path());
    // A directory fails at open, and the system's error number goes into the message.
    EXPECT_EQ(ErrorOf([&] { port.Open(); }), "Cannot open COM7 (error #21).");

    EXPECT_EQ(ErrorOf([] { TComPort(0).Open(); }), "COM0 is not a valid COM port.");
}

TEST(ComPortOpen, PortHeldElsewhereCannotBeOpened) {
    PseudoSerialPort line;
    TComPort holder(PseudoSerialPort::kNumber);
    holder.Open();
    TComPort port(PseudoSerialPort::kNumber);
    // The lock refuses (11); without privileges the terminal's exclusive mode refuses first (16).
    EXPECT_THAT(ErrorOf([&] { port.Open(); }),
                AnyOf(Eq("Cannot open COM7 (error #11)."), Eq("Cannot open COM7 (error #16).")));
    EXPECT_FALSE(port.ComIsOpen());
    holder.Close();
    EXPECT_NO_THROW(port.Open());
}

TEST(ComPortOpen, OpeningAnOpenPortOpensItAfresh) {
    PseudoSerialPort line;
    TComPort port(PseudoSerialPort::kNumber);
    // A second Open on an open port reopens it without error, and a second Close is harmless.
    port.Open();
    port.Open();
    EXPECT_TRUE(port.ComIsOpen());
    port.Close();
    port.Close();
    EXPECT_FALSE(port.ComIsOpen());
}

TEST(ComPortClosed, OperationsRaiseOrDoNothing) {
    TComPort port(1);
    uint8_t byte = 0;
    uint32_t error = 0;
    // Read, write and the modem-line calls throw on a closed port. Changing the parameters fails
    // when it tries to read the current settings.
    EXPECT_EQ(ErrorOf([&] { port.Read(&byte, 1, 100, error); }), "Cannot read because COM port is not open.");
    EXPECT_EQ(ErrorOf([&] { port.WriteText("x"); }), "Cannot write because COM port is not open.");
    EXPECT_EQ(ErrorOf([&] { port.SetDTR(true); }), "SetRTS failed because COM port not open.");
    EXPECT_EQ(ErrorOf([&] { port.SetRTS(false); }), "SetRTS failed because COM port not open.");
    EXPECT_EQ(ErrorOf([&] { port.SetLineParameters(9600, 8, TStopBits::sbOne, TParity::ptNone); }),
              "GetCommState failed!");
    // Clearing buffers and closing do nothing on a closed port, and the pending-byte count reports
    // 0.
    EXPECT_NO_THROW(port.ClearBuffers());
    EXPECT_NO_THROW(port.Close());
    EXPECT_EQ(port.GetBytesPending(), 0);
}

TEST(ComPortTransfer, WritesAndReadsBytesUnchanged) {
    PseudoSerialPort line;
    TComPort port(PseudoSerialPort::kNumber);
    port.Open();
    // The write includes a NUL and a CR LF pair, which must arrive exactly as written.
    EXPECT_TRUE(port.WriteText(std::string("A\r\n\0\xFF", 5)));
    EXPECT_EQ(line.Receive(5), std::string("A\r\n\0\xFF", 5));

    line.Send(std::string("\x03\r\n\x7F\x1A", 5));
    uint8_t buffer[16] = {};
    uint32_t error = 0;
    // The interval rule ends the read once the bytes stop, long before the total timeout.
    const auto start = std::chrono::steady_clock::now();
    // The total timeout is 60000 ms; the elapsed-time check below fails only if the read waited
    // for most of it.
    int32_t count = port.Read(buffer, sizeof buffer, 60000, error);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    // The pseudo-terminal may hand the bytes over in pieces. Further reads add to count, and a
    // read returning 0 or less ends the loop with -1.
    while (count > 0 && count < 5) {
        const int32_t more = port.Read(buffer + count, sizeof buffer - count, 60000, error);
        count = more > 0 ? count + more : -1;
    }
    ASSERT_EQ(count, 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 5), std::string("\x03\r\n\x7F\x1A", 5));
    // With nothing left to read, a 100 ms read returns 0 rather than raising.
    EXPECT_EQ(port.Read(buffer, 1, 100, error), 0);
    EXPECT_NO_THROW(port.SetDTR(true));
    EXPECT_NO_THROW(port.SetRTS(false));
}

TEST(ComPortTransfer, PendingBytesAndPurge) {
    PseudoSerialPort line;
    TComPort port(PseudoSerialPort::kNumber);
    port.Open();
    EXPECT_EQ(port.GetBytesPending(), 0);
    line.Send("xyz");
    // Bytes sent from the other end arrive after a delay, so the count is polled for up to ten
    // seconds in 5 ms steps.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (port.GetBytesPending() < 3 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(port.GetBytesPending(), 3);
    // ClearBuffers discards input that has not been read yet.
    port.ClearBuffers();
    EXPECT_EQ(port.GetBytesPending(), 0);
}

TEST(ComPortTransfer, LineThatHungUpIsAReadFailure) {
    PseudoSerialPort line;
    TComPort port(PseudoSerialPort::kNumber);
    port.Open();
    line.HangUp();
    uint8_t byte = 0;
    uint32_t error = 0;
    // A hung-up line makes Read return -1 and put error number 5 in error, instead of returning 0
    // as it does for a timeout.
    EXPECT_EQ(port.Read(&byte, 1, 100, error), -1);
    EXPECT_EQ(error, 5u);
}

}  // namespace
}  // namespace zn
