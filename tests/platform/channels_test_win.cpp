// The TCP, library and COM channels on Winsock and the Windows loader.

#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "io/com_channel.h"
#include "io/connection.h"
#include "io/dll_channel.h"
#include "io/tcp_channel.h"
#include "platform/dynamic_library.h"
#include "platform/tcp_socket.h"
#include "support/error_of.h"

namespace zn {
namespace {

// A loopback listener on a free port; the peer's side is taken with Accept.
// The socket under test starts Winsock, so the listener is made after it.
class Listener {
public:
    // Binding with a zeroed sin_port lets the system pick a free loopback port, which getsockname
    // reads back into fPort. Each WSAStartup here is matched by the WSACleanup in the destructor.
    Listener() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        fListening = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fListening, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(fListening, 1);
        // getsockname takes the buffer length as an int that it reads and updates, and it
        // overwrites address with the assigned port.
        int length = sizeof(address);
        ::getsockname(fListening, reinterpret_cast<sockaddr*>(&address), &length);
        fPort = ntohs(address.sin_port);
    }
    // The accepted peer and the listener are both closed before WSACleanup releases Winsock.
    ~Listener() {
        ClosePeer();
        ::closesocket(fListening);
        WSACleanup();
    }
    // A copy would close the same two sockets and call WSACleanup a second time, so copying is
    // deleted.
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    uint16_t Port() const { return fPort; }
    // This blocks until a client connects. The tests call it after the socket under test has
    // connected, and the backlog of 1 holds that connection until then.
    void Accept() { fPeer = ::accept(fListening, nullptr, nullptr); }
    // This sends in a single call on the accepted peer, so Accept must have run first.
    void Send(const std::string& aBytes) { ::send(fPeer, aBytes.data(), static_cast<int>(aBytes.size()), 0); }
    // recv may return fewer bytes than asked, so this loops. A close (0) or an error (negative)
    // ends the loop early. For example, asking for 7 when the peer closes after 3 returns 3 bytes.
    std::string Receive(size_t aCount) {
        std::string bytes(aCount, '\0');
        size_t have = 0;
        while (have < aCount) {
            const int got = ::recv(fPeer, bytes.data() + have, static_cast<int>(aCount - have), 0);
            if (got <= 0) break;
            have += static_cast<size_t>(got);
        }
        bytes.resize(have);
        return bytes;
    }
    // Setting the handle back to INVALID_SOCKET lets the destructor call this again without
    // closing the same handle twice. The tests call it to make the peer close gracefully.
    void ClosePeer() {
        if (fPeer != INVALID_SOCKET) ::closesocket(fPeer);
        fPeer = INVALID_SOCKET;
    }

private:
    SOCKET fListening = INVALID_SOCKET;
    SOCKET fPeer = INVALID_SOCKET;
    uint16_t fPort = 0;
};

using zn::testing::ErrorOf;

// Send before Connect must raise "Not Connected". Connected turns true only after the listener has
// accepted.
TEST(TcpSocket, ExchangesBytesBothWaysUntilThePeerCloses) {
    Listener listener;
    tZN_TcpSocket socket("127.0.0.1", listener.Port(), 2000);
    EXPECT_FALSE(socket.Connected());
    EXPECT_EQ(ErrorOf([&] { socket.Send("x"); }), "Not Connected");
    ASSERT_TRUE(socket.Connect());
    listener.Accept();
    EXPECT_TRUE(socket.Connected());

    // The request holds a NUL and 0xff, so its length of 7 is given explicitly. Building it from a
    // plain C string would stop at the NUL.
    const std::string request("\x02PING\0\xff", 7);
    socket.Send(request);
    EXPECT_EQ(listener.Receive(request.size()), request);

    // Seven bytes go out. ReadByte takes 'A', Read with a count of 2 takes 'B' and 0x03, and the
    // four bytes of "tail" stay buffered. ClearInput then discards them.
    listener.Send("AB\x03tail");
    EXPECT_EQ(socket.ReadByte(), 'A');
    std::string read;
    socket.Read(read, 2);
    EXPECT_EQ(read, "B\x03");
    EXPECT_EQ(socket.InputBufferSize(), 4u);
    socket.ClearInput();
    EXPECT_EQ(socket.InputBufferSize(), 0u);

    // With a 100 ms timeout and nothing sent, ReadByte raises the timeout text instead of
    // blocking.
    socket.SetReadTimeout(100);
    EXPECT_EQ(ErrorOf([&] { socket.ReadByte(); }), "Read timed out.");

    // Read asks for 10 bytes, but the peer sends 3 and closes. The socket returns those 3 and
    // counts itself disconnected, so every later read raises tZN_SocketClosed with the
    // graceful-close text.
    listener.Send("end");
    listener.ClosePeer();
    read.clear();
    socket.Read(read, 10);
    EXPECT_EQ(read, "end") << "fewer bytes only because the peer closed";
    EXPECT_FALSE(socket.Connected());
    EXPECT_THROW(socket.ReadByte(), tZN_SocketClosed);
    EXPECT_EQ(ErrorOf([&] { socket.ReadByte(); }), "Connection Closed Gracefully.");
    socket.Close();
    EXPECT_FALSE(socket.Connected());
}

// The listener is destroyed before Connect, so nothing listens on that port any more. The refusal
// text comes from the system, so the test only checks that text exists; ErrorOf returns "no error"
// when nothing was thrown.
TEST(TcpSocket, ARefusedConnectRaisesTheSystemsText) {
    uint16_t port = 0;
    {
        Listener closed;
        port = closed.Port();
    }
    tZN_TcpSocket socket("127.0.0.1", port, 2000);
    const std::string message = ErrorOf([&] { socket.Connect(); });
    EXPECT_NE(message, "no error");
    EXPECT_FALSE(message.empty());
    EXPECT_FALSE(socket.Connected());
}

// The .invalid domain never resolves. rfind with position 0 is 0 only when the message starts with
// the host name and ": ".
TEST(TcpSocket, AnUnknownHostIsNamedInTheError) {
    tZN_TcpSocket socket("no-such-host.invalid", 9100, 2000);
    EXPECT_EQ(ErrorOf([&] { socket.Connect(); }).rfind("no-such-host.invalid: ", 0), 0u);
}

// This builds a TCP connection to loopback on aPort with a one-second read timeout.
kConnection TcpConnection(uint16_t aPort) {
    kConnection connection;
    connection.SetConnectionType(znConnectionType::TCP);
    connection.SetAddress("127.0.0.1");
    connection.SetPort(aPort);
    connection.SetReadTimeOut(1000);
    return connection;
}

// Each test gets its own folder, named after the test, under the temp directory. The folder is
// removed first so logs from an earlier run do not mix in. generic_string gives forward slashes.
std::string LogFolder() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "znrp_channels" / test->name();
    std::filesystem::remove_all(folder);
    return folder.generic_string();
}

// ReadUpTo({3}) returns everything up to and including the byte 3. The following "more" stays
// buffered for ReadChars.
TEST(TcpChannel, WritesAndReadsUpToATerminator) {
    Listener listener;
    const kConnection connection = TcpConnection(listener.Port());
    kIOHandler_TCP channel(&connection, LogFolder(), "T_1");
    ASSERT_TRUE(channel.Connect());
    listener.Accept();
    EXPECT_TRUE(channel.Write("STATUS\r"));
    EXPECT_EQ(listener.Receive(7), "STATUS\r");
    listener.Send("OK\x03more");
    EXPECT_EQ(channel.ReadUpTo({3}), "OK\x03");
    EXPECT_TRUE(channel.InputBufferContainsData());
    EXPECT_EQ(channel.ReadChars(4), "more");
    EXPECT_TRUE(channel.Disconnect());
    EXPECT_FALSE(channel.Connected());
}

kConnection LibraryConnection(const std::string& aName) {
    kConnection connection;
    connection.SetConnectionType(znConnectionType::DLL);
    connection.SetLibraryName(aName);
    return connection;
}

// The expected message starts with a fixed text, ends with the error number in brackets, and has
// the system's own text in between. The last check rules out a generic "error N" in place of that
// text.
TEST(DllChannel, AMissingLibraryGivesTheSystemsTextAndErrorNumber) {
    const kConnection connection = LibraryConnection("no_such_vendor.dll");
    const std::string message = ErrorOf([&] { kIOHandler_Dll channel(&connection, LogFolder(), "T_1"); });
    const std::string start = "Unable to Load Library no_such_vendor.dll. ";
    const std::string end = " [" + std::to_string(ERROR_MOD_NOT_FOUND) + "]";
    ASSERT_GT(message.size(), start.size() + end.size()) << message;
    EXPECT_EQ(message.substr(0, start.size()), start) << message;
    EXPECT_EQ(message.substr(message.size() - end.size()), end) << message;
    EXPECT_EQ(message.find("error " + std::to_string(ERROR_MOD_NOT_FOUND)), std::string::npos)
        << "the system has a text for it: " << message;
}

// kernel32.dll is a system library that exports GetTickCount. An unknown name raises an error
// instead of returning null.
TEST(DllChannel, LoadsASystemLibraryAndFindsItsEntryPoints) {
    const kConnection connection = LibraryConnection("kernel32.dll");
    const kIOHandler_Dll channel(&connection, LogFolder(), "T_1");
    EXPECT_NE(channel.GetAddress("GetTickCount"), nullptr);
    EXPECT_EQ(ErrorOf([&] { channel.GetAddress("NoSuchEntry"); }), "Unable to get address for procedure NoSuchEntry");
}

// This COM channel connects, but Write returns false, ReadChars returns an empty string and
// ReadAll raises.
TEST(ComChannel, ConnectsAndSendsNothing) {
    kConnection connection;
    connection.SetConnectionType(znConnectionType::Com);
    kIOHandler_Com channel(&connection, LogFolder(), "T_1");
    EXPECT_TRUE(channel.Connect());
    EXPECT_TRUE(channel.Connected());
    EXPECT_FALSE(channel.Write("STATUS\r"));
    EXPECT_EQ(channel.ReadChars(4), "");
    EXPECT_EQ(ErrorOf([&] { channel.ReadAll(); }), "ReadAll Unsupported");
    EXPECT_TRUE(channel.Disconnect());
}

// what() holds only the bracketed number, while LoaderMessage carries the system's text for that
// error.
TEST(DynamicLibrary, TheBracketsHoldTheWindowsErrorNumber) {
    try {
        tZN_DynamicLibrary library("no_such_vendor.dll");
        FAIL() << "loaded a library that does not exist";
    } catch (const tZN_LibraryLoadError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to load library no_such_vendor.dll. Error code: [126]");
        EXPECT_EQ(e.ErrorNumber(), ERROR_MOD_NOT_FOUND);
        EXPECT_FALSE(e.LoaderMessage().empty());
    }
}

}  // namespace
}  // namespace zn
