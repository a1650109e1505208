/*
 * Drives kIOHandler_Serial against a pseudo-terminal linked as COM7 and checks what it logs,
 * sends, receives and raises. Each fixture test gets a fresh PseudoSerialPort, whose link makes
 * "COM7" resolve to the terminal while any other port name finds no device. ConnectedLog strips
 * the fixed connect header so that tests compare only the lines their own calls produced. Tests
 * without the fixture build channels whose creation fails, so they never open a device; those
 * tests check how the port name and the line settings are validated and in what order.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "io/channel_kinds.h"
#include "device/device_handler.h"
#include "io/serial_channel.h"
#include "io_channels/channel_log.h"
#include "platform/com_port.h"
#include "rtserver/plugin_test_util.h"
#include "serial_channel/pseudo_serial_port.h"

namespace zn {
namespace {

using test::LogOf;
using test::PseudoSerialPort;
using testing::ErrorOf;

using Lines = std::vector<std::string>;

// Defaults to 9600 baud, 8 data bits, no parity, 1 stop bit and a 1000 ms read timeout; "COM7"
// matches PseudoSerialPort::kNumber, so only this name reaches the pseudo-terminal.
kConnection SerialConnection(const std::string& aPort = "COM7", int32_t aReadTimeout = 1000) {
    kConnection connection;
    connection.SetConnectionType(znConnectionType::Serial);
    connection.SetSerialPort(aPort);
    connection.SetSpeed(9600);
    connection.SetDataBits(8);
    connection.SetParity(znParity::None);
    connection.SetStopBits(1);
    connection.SetReadTimeOut(aReadTimeout);
    return connection;
}

// Runs aBody on a connected channel and answers the log lines after the
// connect banner and the line settings. Reads that complete end at their
// terminator or count, so the long default timeout costs nothing.
template <class Body>
Lines ConnectedLog(Body aBody, bool aHexLog = false, int32_t aReadTimeout = 10000) {
    // An ASSERT_TRUE inside the lambda returns only from the lambda, so a failed Connect skips
    // aBody but still lets the log come back.
    Lines log = LogOf<kIOHandler_Serial>(SerialConnection("COM7", aReadTimeout), [&](kIOHandler_Serial& aChannel) {
        aChannel.SetHexLog(aHexLog);
        ASSERT_TRUE(aChannel.Connect());
        aBody(aChannel);
    });
    // The header is eleven lines (banner, class name, version, two timeouts, driver version, port,
    // speed, parity, data bits, stop bits); a shorter log means connecting failed early, and it is
    // returned whole so the failure shows.
    return log.size() >= 11 ? Lines(log.begin() + 11, log.end()) : log;
}

// The member is constructed before every test body, so ZNRP_COM_DIR already points at its folder
// when a channel looks up COM7.
class SerialChannel : public ::testing::Test {
protected:
    PseudoSerialPort fLine;
};

TEST_F(SerialChannel, ConnectLogsTheLineAndOpensThePort) {
    const Lines log = LogOf<kIOHandler_Serial>(SerialConnection(), [](kIOHandler_Serial& aChannel) {
        aChannel.SetVersion("v");
        EXPECT_FALSE(aChannel.Connected());
        EXPECT_TRUE(aChannel.Connect());
        EXPECT_TRUE(aChannel.Connected());
        EXPECT_TRUE(aChannel.Disconnect());
        EXPECT_FALSE(aChannel.Connected());
        // A second Disconnect on an already closed channel still answers true.
        EXPECT_TRUE(aChannel.Disconnect());
    });
    // The version set with SetVersion appears as the third line, right after a banner of 61
    // asterisks and the class name.
    const Lines expected = {std::string(61, '*'),
                            "kIOHandler_Serial",
                            "v",
                            "ConnectTimeout=1000",
                            "ReadTimeout=1000",
                            "Serial Driver Version: 1.0",
                            "SerialPort=COM7",
                            "Speed=9600",
                            "Parity=none",
                            "DataBits=8",
                            "StopBits=1"};
    EXPECT_EQ(log, expected);
}

TEST_F(SerialChannel, ConnectLogsTheSettingsBeforeOpening) {
    const struct {
        znParity parity;
        int32_t stopBits;
        int32_t dataBits;
        Lines lines;
    } cases[] = {
        {znParity::Even, 2, 7, {"Parity=even", "DataBits=7", "StopBits=2"}},
        {znParity::Odd, 1, 8, {"Parity=odd", "DataBits=8", "StopBits=1"}},
        // Only the low byte of the data bits counts.
        {znParity::None, 2, 256 + 8, {"Parity=none", "DataBits=8", "StopBits=2"}},
    };
    for (const auto& c : cases) {
        // COM12 has no link in the folder, so Connect fails, yet the full eleven-line header is
        // already logged, proving the settings are written before the port is opened.
        kConnection connection = SerialConnection("COM12");
        connection.SetParity(c.parity);
        connection.SetStopBits(c.stopBits);
        connection.SetDataBits(c.dataBits);
        connection.SetSpeed(115200);
        const Lines log = LogOf<kIOHandler_Serial>(connection, [](kIOHandler_Serial& aChannel) {
            EXPECT_EQ(ErrorOf([&] { aChannel.Connect(); }), "COM12 is not a valid COM port.");
            EXPECT_FALSE(aChannel.Connected());
        });
        ASSERT_EQ(log.size(), 11u);
        // Entries six and seven are the port and speed lines; entries eight to ten are compared
        // per case, e.g. a data-bits value of 264 logs as "DataBits=8".
        EXPECT_EQ(Lines(log.begin() + 6, log.begin() + 8), (Lines{"SerialPort=COM12", "Speed=115200"}));
        EXPECT_EQ(Lines(log.begin() + 8, log.end()), c.lines);
    }
}

TEST_F(SerialChannel, WriteSendsEightBitText) {
    const Lines log = ConnectedLog(
        [&](kIOHandler_Serial& aChannel) {
            // The literal é is two UTF-8 bytes in the source, but the printer receives the single
            // byte E9, so the text is converted to one byte per character and five bytes arrive in
            // all.
            EXPECT_TRUE(aChannel.Write("AB é\x03"));
            EXPECT_EQ(fLine.Receive(5), "AB \xE9\x03");
        },
        true);
    // With hex logging on, the write line keeps the text as given and adds the bytes actually
    // sent.
    EXPECT_EQ(log, (Lines{"Write:AB é\x03 [41 42 20 e9 03]"}));
}

TEST_F(SerialChannel, ReadUpToTheTerminatorThenByCount) {
    std::vector<std::string> texts;
    const Lines log = ConnectedLog(
        [&](kIOHandler_Serial& aChannel) {
            // The literal is split because a hex escape absorbs every following hex digit: "\x03C"
            // would be read as one character, not 0x03 followed by 'C'.
            fLine.Send("AB\x03" "C\xE9");
            texts.push_back(aChannel.ReadUpTo({0x03}));
            // ReadChars starts with the byte after the terminator, so nothing sent is lost between
            // the two reads.
            texts.push_back(aChannel.ReadChars(2));
        },
        true);
    // The received byte E9 comes back as UTF-8 é, while the hex log shows the raw bytes 43 e9.
    EXPECT_EQ(texts, (std::vector<std::string>{"AB\x03", "C\u00E9"}));
    const Lines expected = {"Waiting for:\x03 [03]", "Read:AB\x03 [41 42 03]", "Read:C\u00E9 [43 e9]"};
    EXPECT_EQ(log, expected);
}

TEST_F(SerialChannel, WaitingLineWithoutHexLogNamesTheCharacters) {
    const Lines log = ConnectedLog([&](kIOHandler_Serial& aChannel) {
        fLine.Send("OK;");
        EXPECT_EQ(aChannel.ReadUpTo({';', '!'}), "OK;");
    });
    // Without hex logging the terminators are listed as characters separated by commas.
    EXPECT_EQ(log, (Lines{"Waiting for:;,!", "Read:OK;"}));
}

// With a 1000 ms read timeout, a read that gets fewer bytes than asked or no terminator returns
// what did arrive and logs a timeout error carrying that text.
TEST_F(SerialChannel, ShortSupplyEndsAtTheReadTimeout) {
    std::vector<std::string> texts;
    const Lines log = ConnectedLog(
        [&](kIOHandler_Serial& aChannel) {
            fLine.Send("AB");
            texts.push_back(aChannel.ReadChars(4));
            fLine.Send("CD");
            texts.push_back(aChannel.ReadUpTo({0x03}));
        },
        false, 1000);
    EXPECT_EQ(texts, (std::vector<std::string>{"AB", "CD"}));
    const Lines expected = {"ERROR - Read Timeout:AB", "Waiting for:\x03", "ERROR - Read Timeout:CD"};
    EXPECT_EQ(log, expected);
}

TEST_F(SerialChannel, NothingAskedNothingRead) {
    const Lines log = ConnectedLog([&](kIOHandler_Serial& aChannel) {
        fLine.Send("AB");
        // Zero and negative counts return at once with an empty text but still log an empty
        // "Read:" line.
        EXPECT_EQ(aChannel.ReadChars(0), "");
        EXPECT_EQ(aChannel.ReadChars(-3), "");
        EXPECT_EQ(aChannel.ReadChars(2), "AB");
    });
    EXPECT_EQ(log, (Lines{"Read:", "Read:", "Read:AB"}));
}

// A printer that went away is logged once per attempt, not in a spin.
TEST_F(SerialChannel, HungUpLineLogsReadErrorsUntilTheTimeout) {
    // Starts non-empty so that the check below proves ReadUpTo returned an empty text instead of
    // throwing and leaving the variable untouched.
    std::string text = "x";
    const Lines log = ConnectedLog(
        [&](kIOHandler_Serial& aChannel) {
            // Closing the printer side makes reads on the port side fail for the remaining 250 ms
            // of the read timeout.
            fLine.HangUp();
            text = aChannel.ReadUpTo({0x03});
        },
        false, 250);
    EXPECT_EQ(text, "");
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log.front(), "Waiting for:\x03");
    EXPECT_EQ(log.back(), "ERROR - Read Timeout:");
    // Everything between the waiting line and the final timeout line must be a read error.
    const Lines errors(log.begin() + 1, log.end() - 1);
    // Each attempt lasts 100 ms: at most four fit in 250 ms.
    EXPECT_LE(errors.size(), 4u);
    for (const std::string& line : errors) {
        EXPECT_EQ(line, "ERROR - Read Error:5");
    }
}

TEST_F(SerialChannel, InputBufferAndClear) {
    ConnectedLog([&](kIOHandler_Serial& aChannel) {
        EXPECT_FALSE(aChannel.InputBufferContainsData());
        fLine.Send("xyz");
        // Bytes reach the port's input asynchronously, so the check is polled every 5 ms for up to
        // ten seconds rather than tested once.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!aChannel.InputBufferContainsData() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(aChannel.InputBufferContainsData());
        aChannel.ClearBuffers();
        EXPECT_FALSE(aChannel.InputBufferContainsData());
        // DecodeError answers an empty text for this code, and SetParameter accepts an unknown
        // name without throwing.
        EXPECT_EQ(aChannel.DecodeError(5), "");
        aChannel.SetParameter("a", "b");
        EXPECT_EQ(ErrorOf([&] { aChannel.ReadAll(); }), "ReadAll Unsupported");
    });
}

TEST_F(SerialChannel, ClosedPortRaisesOnTransfer) {
    const kConnection connection = SerialConnection();
    // Constructed but never connected; the fixture's COM7 exists, so the errors below come from
    // the closed state and not from a missing device.
    kIOHandler_Serial closed(&connection, "", "");
    EXPECT_EQ(ErrorOf([&] { closed.ReadUpTo({0x03}); }), "Cannot read because COM port is not open.");
    EXPECT_EQ(ErrorOf([&] { closed.ReadChars(1); }), "Cannot read because COM port is not open.");
    EXPECT_EQ(ErrorOf([&] { closed.Write("x"); }), "Cannot write because COM port is not open.");
    // Clearing and querying the buffers of a closed port neither throws nor reports data.
    EXPECT_NO_THROW(closed.ClearBuffers());
    EXPECT_FALSE(closed.InputBufferContainsData());
}

TEST_F(SerialChannel, ConnectFailuresReachTheCaller) {
    const struct {
        const char* label;
        const char* port;
        int32_t speed;
        const char* message;
    } cases[] = {
        {"no such port", "COM8", 9600, "COM8 is not a valid COM port."},
        {"no speed given", "COM7", 0, "SetCommState failed!"},
    };
    // Both errors surface from Connect rather than from the constructor: COM8 has no link in the
    // folder, and a speed of 0 is only refused when the line settings are applied.
    for (const auto& c : cases) {
        kConnection connection = SerialConnection(c.port);
        connection.SetSpeed(c.speed);
        kIOHandler_Serial channel(&connection, "", "");
        EXPECT_EQ(ErrorOf([&] { channel.Connect(); }), c.message) << c.label;
        EXPECT_FALSE(channel.Connected()) << c.label;
    }
}

// Creation through kChannelKinds reports bad settings as messages, so no pseudo-terminal is needed
// here.
TEST(SerialChannelCreation, BadSettingsAreMessages) {
    const struct {
        const char* label;
        std::string port;
        znParity parity;
        int32_t stopBits;
        const char* message;
    } cases[] = {
        {"no stop bits", "COM1", znParity::None, 0, "Stop Bits 0 invalid"},
        {"three stop bits", "COM1", znParity::None, 3, "Stop Bits 3 invalid"},
        {"negative stop bits", "COM1", znParity::Odd, -1, "Stop Bits -1 invalid"},
        {"parity out of range", "COM1", static_cast<znParity>(9), 1, "Parity invalid"},
        {"no port", "", znParity::None, 1, "'' is not a valid integer value"},
        {"no number", "COM", znParity::None, 1, "'' is not a valid integer value"},
        {"letters", "COMA1", znParity::None, 1, "'A1' is not a valid integer value"},
        {"device path", "/dev/ttyUSB0", znParity::None, 1, "'v/t' is not a valid integer value"},
        // The port number is checked before the other settings.
        {"port before parity", "COMX", static_cast<znParity>(9), 0, "'X' is not a valid integer value"},
        {"parity before stop bits", "COM1", static_cast<znParity>(9), 0, "Parity invalid"},
    };
    for (const auto& c : cases) {
        kConnection connection = SerialConnection(c.port);
        connection.SetParity(c.parity);
        connection.SetStopBits(c.stopBits);
        EXPECT_EQ(ErrorOf([&] { kChannelKinds::Global().Create(znConnectionType::Serial, connection, "", ""); }),
                  c.message)
            << c.label;
    }
}

// Characters four to six are read regardless of any prefix: "COM1234" gives 123 and drops the 4,
// "USB3" gives 3, and "com 5" parses " 5" as 5.
TEST(SerialChannelCreation, PortNumberIsCharactersFourToSix) {
    const struct {
        const char* port;
        uint32_t number;
    } cases[] = {{"COM1", 1}, {"COM12", 12}, {"COM1234", 123}, {"USB3", 3}, {"com 5", 5}};
    for (const auto& c : cases) {
        const kConnection connection = SerialConnection(c.port);
        const kIOHandler_Serial channel(&connection, "", "");
        EXPECT_EQ(channel.ComPort().ComNumber(), c.number) << c.port;
        EXPECT_FALSE(channel.Connected());
    }
}

// The connection type is matched without regard to case, since "serial" still gets as far as the
// stop-bits check.
TEST(SerialChannelCreation, ThroughTheDriverSection) {
    kDeviceHandler handler;
    handler.Deserialize(
        "<R><Driver>D</Driver><Connection><Type>Serial</Type><SerialPort>COM3</SerialPort><Speed>19200</Speed>"
        "<DataBits>7</DataBits><Parity>even</Parity><StopBits>2</StopBits><ReadTimeout>2500</ReadTimeout>"
        "</Connection></R>");
    const auto channel = handler.CreateIOHandler("");
    // The cast proves that a Serial connection section makes the handler build this channel class
    // and not another.
    const auto* serial = dynamic_cast<kIOHandler_Serial*>(channel.get());
    ASSERT_NE(serial, nullptr);
    EXPECT_EQ(serial->ComPort().ComNumber(), 3u);
    EXPECT_EQ(serial->ComPort().BaudRate(), 19200u);
    EXPECT_EQ(serial->ComPort().DataBits(), 7);
    EXPECT_EQ(serial->ComPort().Parity(), TParity::ptEven);
    EXPECT_EQ(serial->ComPort().StopBits(), TStopBits::sbTwo);
    EXPECT_EQ(serial->ReadTimeout(), 2500);

    // The second section gives no StopBits, so it is taken as 0 and creation fails with the
    // stop-bits message.
    handler.Deserialize("<R><Driver>D</Driver><Connection><Type>serial</Type><SerialPort>COM3</SerialPort>"
                        "<Parity>none</Parity></Connection></R>");
    EXPECT_EQ(ErrorOf([&] { handler.CreateIOHandler(""); }), "Stop Bits 0 invalid");
}

}  // namespace
}  // namespace zn
