#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "types/error.h"
#include "device/device_handler.h"
#include "io/tcp_channel.h"
#include "io_channels/channel_log.h"
#include "platform/tcp_socket.h"
#include "support/loopback_server.h"

namespace zn {
namespace {

using test::Connection;
using test::LogOf;
using test::LoopbackConnection;
using test::LoopbackServer;
using namespace std::chrono_literals;

using Lines = std::vector<std::string>;

// Sends aBytes on connection, then keeps the connection open.
LoopbackServer::Session SendAndHold(std::string aBytes) {
    // Captured by value, so the session keeps its own copy of the bytes after the helper returns.
    // Holding the connection open makes a short read end on the read timeout rather than on a
    // close.
    return [=](LoopbackConnection& aPeer) {
        aPeer.Send(aBytes);
        aPeer.Hold();
    };
}

// Sends aBytes on connection, then closes it.
LoopbackServer::Session SendAndClose(std::string aBytes) {
    // Returning from the session lets the peer close, which the closed-connection cases rely on.
    return [=](LoopbackConnection& aPeer) { aPeer.Send(aBytes); };
}

// Runs aBody on a connected channel and answers the log lines after the
// connect banner.
template <class Body>
Lines ConnectedLog(const LoopbackServer& aServer, Body aBody, bool aHexLog = false, int32_t aReadTimeout = 1000) {
    // The read timeout is in milliseconds; the default 1000 matches the ReadTimeout=1000 banner
    // line seen in the connect test.
    const kConnection connection = Connection("127.0.0.1", aServer.Port(), aReadTimeout);
    // When fewer than seven lines were written, as after a failed connect, the whole log is
    // returned so the error stays visible.
    Lines log = LogOf<kIOHandler_TCP>(connection, [&](kIOHandler_TCP& aChannel) {
        aChannel.SetHexLog(aHexLog);
        // ASSERT_TRUE inside the lambda only returns from the lambda, so a failed connect skips
        // aBody but the log is still returned.
        ASSERT_TRUE(aChannel.Connect());
        aBody(aChannel);
    });
    // Banner (five lines), Host= and Port=.
    return log.size() >= 7 ? Lines(log.begin() + 7, log.end()) : log;
}

TEST(TcpChannelConnect, LogsHostAndPortAndConnects) {
    // An empty SendAndHold keeps the connection open without sending anything, so the channel
    // stays connected between the calls below.
    LoopbackServer server(SendAndHold(""));
    // Only the low 16 bits of the port count.
    const kConnection connection = Connection("127.0.0.1", 65536 + server.Port());
    const Lines log = LogOf<kIOHandler_TCP>(connection, [&](kIOHandler_TCP& aChannel) {
        aChannel.SetVersion("v");
        EXPECT_FALSE(aChannel.Connected());
        EXPECT_TRUE(aChannel.Connect());
        EXPECT_TRUE(aChannel.Connected());
        // A second Connect on a live channel still answers true and writes the banner, Host and
        // Port again, which is why the expected log holds those seven lines twice.
        EXPECT_TRUE(aChannel.Connect());
        EXPECT_TRUE(aChannel.Disconnect());
        EXPECT_FALSE(aChannel.Connected());
    });
    // Adding 65536 leaves the low 16 bits unchanged, so the log shows the server's real port; for
    // example, 65536 + 40000 logs Port=40000.
    const std::string port = "Port=" + std::to_string(server.Port());
    const Lines expected = {std::string(61, '*'), "kIOHandler_TCP", "v", "ConnectTimeout=1000", "ReadTimeout=1000",
                            "Host=127.0.0.1",     port,
                            std::string(61, '*'), "kIOHandler_TCP", "v", "ConnectTimeout=1000", "ReadTimeout=1000",
                            "Host=127.0.0.1",     port};
    EXPECT_EQ(log, expected);
    // The server reports a single connection although Connect ran twice.
    EXPECT_EQ(server.Connections(1), 1);
}

// Both failures come back as a false result plus an ERROR log line, never as an exception.
TEST(TcpChannelConnect, ClosedPortAndUnknownHostAreLoggedNotRaised) {
    const struct {
        std::string host;
        int32_t port;
        std::string error;
    } cases[] = {
        {"127.0.0.1", LoopbackServer::ClosedPort(), "ERROR - Connect Error:Connection refused"},
        {"no-such-host.invalid", 9100, "ERROR - Connect Error:no-such-host.invalid: "},
    };
    for (const auto& c : cases) {
        bool result = true;
        const Lines log = LogOf<kIOHandler_TCP>(Connection(c.host, c.port), [&](kIOHandler_TCP& aChannel) {
            result = aChannel.Connect();
            EXPECT_FALSE(aChannel.Connected());
        });
        EXPECT_FALSE(result);
        ASSERT_FALSE(log.empty());
        // rfind at position 0 is a prefix test; the resolver's text after the host name varies by
        // system, so only the start of the line is compared.
        EXPECT_EQ(log.back().rfind(c.error, 0), 0u) << log.back();
    }
}

TEST(TcpChannelConnect, TimeoutIsLoggedAsConnectTimeout) {
    // A listener whose accept queue is full drops further connection attempts.
    LoopbackServer server(nullptr, 0);
    // The filler occupies the listener's queue, so the channel's attempt below gets no answer and
    // runs into the default 1000 ms connect timeout.
    tZN_TcpSocket filler("127.0.0.1", server.Port(), 1000);
    ASSERT_TRUE(filler.Connect());
    bool result = true;
    const Lines log = LogOf<kIOHandler_TCP>(Connection("127.0.0.1", server.Port()), [&](kIOHandler_TCP& aChannel) {
        result = aChannel.Connect();
    });
    EXPECT_FALSE(result);
    // A timeout is logged with its own wording, distinct from the Connect Error lines of the
    // refused and unknown-host cases.
    EXPECT_EQ(log.back(), "ERROR - Connect Timeout:");
}

TEST(TcpChannelReadUpTo, StopsAtATerminatorIncludingIt) {
    // The second read stops at ';' before any LF, leaving "rest" unread.
    LoopbackServer server(SendAndHold("OK\nnext;rest"));
    std::vector<std::string> texts;
    const Lines log = ConnectedLog(server, [&](kIOHandler_TCP& aChannel) {
        texts.push_back(aChannel.ReadUpTo({'\n'}));
        texts.push_back(aChannel.ReadUpTo({';', '\n'}));
    });
    EXPECT_EQ(texts, (std::vector<std::string>{"OK\n", "next;"}));
    // Each terminator list is logged joined by commas, and an LF inside a logged entry breaks the
    // line. So '\n' alone gives "Waiting for:" plus an empty line, and "OK\n" gives "Read:OK" plus
    // an empty line.
    const Lines expected = {"Waiting for:", "", "Read:OK", "", "Waiting for:;,", "", "Read:next;"};
    EXPECT_EQ(log, expected);
}

TEST(TcpChannelReadUpTo, WaitingLineWithHexadecimalCodes) {
    LoopbackServer server(SendAndHold("AB\r"));
    const Lines log = ConnectedLog(
        server, [](kIOHandler_TCP& aChannel) { EXPECT_EQ(aChannel.ReadUpTo({'\r', '\n'}), "AB\r"); }, true);
    // "Waiting for:" CR "," LF " [0d,0a]"; the log file breaks the line at LF.
    const Lines expected = {"Waiting for:\r,", " [0d,0a]", "Read:AB\r [41 42 0d]"};
    // With hex logging, the codes follow in brackets: comma-separated for the waiting list,
    // space-separated for read bytes. CR does not break the line.
    EXPECT_EQ(log, expected);
}

TEST(TcpChannelReadUpTo, NothingMoreWithinTheReadTimeoutIsAnUnexpectedError) {
    LoopbackServer server(SendAndHold("abc"));
    std::string text;
    // The held peer never sends LF, so ReadUpTo runs until the read timeout and still returns the
    // bytes it got.
    const Lines log = ConnectedLog(server, [&](kIOHandler_TCP& aChannel) { text = aChannel.ReadUpTo({'\n'}); });
    EXPECT_EQ(text, "abc");
    EXPECT_EQ(log.back(), "ERROR - ReadUpTo Unexpected error:Read timed out.");
}

TEST(TcpChannelReadUpTo, TrickleLongerThanTheReadTimeoutStops) {
    LoopbackServer server([](LoopbackConnection& aPeer) {
        // One byte every 100 ms keeps data flowing, so only a limit on the whole read, not on the
        // gap between bytes, can end it within one second.
        for (int i = 0; i < 100 && aPeer.Wait(100ms); ++i) {
            aPeer.Send("x");
        }
    });
    std::string text;
    const Lines log = ConnectedLog(server, [&](kIOHandler_TCP& aChannel) { text = aChannel.ReadUpTo({'\n'}); });
    EXPECT_FALSE(text.empty());
    EXPECT_LT(text.size(), 100u);
    // This case is logged as Read Timeout with the partial text, unlike the Unexpected error line
    // written when the stream simply goes quiet.
    EXPECT_EQ(log.back(), "ERROR - Read Timeout:" + text);
}

TEST(TcpChannelReadChars, ReadsByCount) {
    LoopbackServer server(SendAndHold("12345678"));
    std::vector<std::string> texts;
    const Lines log = ConnectedLog(
        server,
        [&](kIOHandler_TCP& aChannel) {
            texts.push_back(aChannel.ReadChars(5));
            texts.push_back(aChannel.ReadChars(3));
        },
        true);
    EXPECT_EQ(texts, (std::vector<std::string>{"12345", "678"}));
    const Lines expected = {"Read:12345 [31 32 33 34 35]", "Read:678 [36 37 38]"};
    EXPECT_EQ(log, expected);
}

TEST(TcpChannelReadChars, ShortSupply) {
    const struct {
        LoopbackServer::Session session;
        std::string line;
    } cases[] = {
        {SendAndHold("abc"), "ERROR - ReadChars Unexpected error:Read timed out."},
        {SendAndClose("abc"), "ERROR - Read Timeout:abc"},
    };
    // A held short supply ends as an unexpected timeout error, while a peer that closes after
    // three bytes is logged as Read Timeout with what arrived; both return the partial text.
    for (const auto& c : cases) {
        LoopbackServer server(c.session);
        std::string text;
        const Lines log = ConnectedLog(server, [&](kIOHandler_TCP& aChannel) { text = aChannel.ReadChars(5); });
        EXPECT_EQ(text, "abc");
        EXPECT_EQ(log.back(), c.line);
    }
}

TEST(TcpChannelReadAll, UntilThePeerCloses) {
    LoopbackServer server(SendAndClose("hello\x01world"));
    std::string text;
    const Lines log = ConnectedLog(server, [&](kIOHandler_TCP& aChannel) { text = aChannel.ReadAll(); });
    EXPECT_EQ(text, "hello\x01world");
    EXPECT_EQ(log.back(), "Read:hello\x01world");
}

TEST(TcpChannelReadAll, PeerThatStaysSilentIsAnUnexpectedError) {
    LoopbackServer server(SendAndHold("part"));
    std::string text;
    const Lines log = ConnectedLog(server, [&](kIOHandler_TCP& aChannel) { text = aChannel.ReadAll(); });
    EXPECT_EQ(text, "part");
    EXPECT_EQ(log.back(), "ERROR - ReadAll Unexpected error:Read timed out.");
}

TEST(TcpChannelReadAll, PeerThatNeverStopsIsCutAtTheReadTimeout) {
    LoopbackServer server([](LoopbackConnection& aPeer) {
        const std::string chunk(1024, 'z');
        // A 1 KiB chunk every 10 ms never lets ReadAll see the end, so it is cut off by the read
        // timeout and returns what it collected.
        while (aPeer.Wait(10ms)) {
            aPeer.Send(chunk);
        }
    });
    std::string text;
    const Lines log = ConnectedLog(server, [&](kIOHandler_TCP& aChannel) { text = aChannel.ReadAll(); });
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(log.back(), "ERROR - Read Timeout:" + text);
}

TEST(TcpChannelRead, BytesAboveAsciiAreCharactersOfTheSameCode) {
    // Each raw byte becomes the character with the same code, so the std::string holds their UTF-8
    // forms while the hex log still shows the original bytes.
    LoopbackServer server(SendAndClose(std::string("\xE9\x80\xFF", 3)));
    const Lines log = ConnectedLog(
        server, [](kIOHandler_TCP& aChannel) { EXPECT_EQ(aChannel.ReadAll(), "\u00E9\u0080\u00FF"); }, true);
    EXPECT_EQ(log.back(), "Read:\u00E9\u0080\u00FF [e9 80 ff]");
}

TEST(TcpChannelWrite, TextAndBytes) {
    std::promise<std::string> received;
    // The promise hands the eight bytes the peer received over to the test thread.
    LoopbackServer server([&](LoopbackConnection& aPeer) { received.set_value(aPeer.ReadBytes(8)); });
    const Lines log = ConnectedLog(server, [](kIOHandler_TCP& aChannel) {
        // Without a code page, each character is sent as its low 8 bits: é (U+00E9) gives 0xE9 and
        // € (U+20AC) gives 0xAC.
        EXPECT_TRUE(aChannel.Write("é€\n"));
        // From here on, text goes through code page 1252, where € is 0x80.
        aChannel.SetCodePage(1252);
        EXPECT_TRUE(aChannel.Write("€"));
        EXPECT_TRUE(aChannel.WriteBytes({0x41, 0xC8, 0x0D, 0x00}));
    });
    // One byte per character, its low 8 bits; then code page 1252.
    EXPECT_EQ(received.get_future().get(), std::string("\xE9\xAC\n\x80" "A\xC8\r\0", 8));
    // WriteBytes logs 0xC8 as '?' but keeps CR and NUL, hence the explicit length of 10.
    const Lines expected = {"Write:é€", "", "Write:€", std::string("Write:A?\r\0", 10)};
    EXPECT_EQ(log, expected);
}

TEST(TcpChannelWrite, UnconnectedSendRaises) {
    // The channel was never connected, so both write paths throw Error rather than answering
    // false.
    kIOHandler_TCP channel(nullptr, "", "");
    EXPECT_THROW(channel.Write("x"), Error);
    EXPECT_THROW(channel.WriteBytes({1}), Error);
}

TEST(TcpChannelReadBytes, ExactCountOrRaise) {
    std::string all;
    for (int i = 0; i < 256; ++i) {
        all += static_cast<char>(i);
    }
    LoopbackServer server(SendAndClose(all + "xy"));
    ConnectedLog(server, [&](kIOHandler_TCP& aChannel) {
        const std::vector<uint8_t> bytes = aChannel.ReadBytes(256);
        ASSERT_EQ(bytes.size(), 256u);
        for (int i = 0; i < 256; ++i) {
            EXPECT_EQ(bytes[i], i);
        }
        // Only "xy" remains and the peer has closed, so a request for three bytes throws
        // tZN_SocketClosed instead of returning two.
        EXPECT_THROW(aChannel.ReadBytes(3), tZN_SocketClosed);
    });
}

TEST(TcpChannelBuffers, InputBufferAndClear) {
    LoopbackServer server(SendAndHold("xyz"));
    ConnectedLog(server, [](kIOHandler_TCP& aChannel) {
        // Data arrives asynchronously, so the test polls for up to 20 s before checking.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!aChannel.InputBufferContainsData() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
        }
        EXPECT_TRUE(aChannel.InputBufferContainsData());
        // ClearBuffers discards the unread bytes, after which the buffer reports empty.
        aChannel.ClearBuffers();
        EXPECT_FALSE(aChannel.InputBufferContainsData());
        EXPECT_EQ(aChannel.DecodeError(401), "");
        // DecodeError answers an empty string for this code, and SetParameter is accepted without
        // throwing.
        aChannel.SetParameter("a", "b");
    });
}

TEST(TcpChannelCreation, ThroughTheDriverSection) {
    kDeviceHandler handler;
    // A connection Type of TCP makes CreateIOHandler build a kIOHandler_TCP carrying the address,
    // port and connect timeout from the section.
    handler.Deserialize(
        "<R><Driver>D</Driver><Connection><Type>TCP</Type><Address>printer.local</Address><Port>9100</Port>"
        "<ConnectTimeout>2000</ConnectTimeout></Connection></R>");
    const auto channel = handler.CreateIOHandler("");
    auto* tcp = dynamic_cast<kIOHandler_TCP*>(channel.get());
    ASSERT_NE(tcp, nullptr);
    EXPECT_EQ(tcp->TCPClient().Host(), "printer.local");
    EXPECT_EQ(tcp->TCPClient().Port(), 9100);
    EXPECT_EQ(tcp->ConnectTimeout(), 2000);
}

}  // namespace
}  // namespace zn
