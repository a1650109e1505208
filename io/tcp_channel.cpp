/*
 * Implements the TCP channel, registered for the TCP connection kind at static initialisation. The
 * socket is built from the connection's address and port with the handler's connect timeout. Every
 * text read first copies fReadTimeout into the socket, so a changed timeout applies from the next
 * read. Writes encode text with the channel's code page before sending. The text reads gather
 * bytes through BytesAsText and log timeouts and socket errors instead of raising, while ReadBytes
 * raises when the stream ends short.
 */
#include "io/tcp_channel.h"

#include <algorithm>
#include <exception>

#include "io/byte_stream.h"
#include "io/channel_kinds.h"
#include "io/connection.h"
#include "platform/code_page.h"
#include "platform/tcp_socket.h"

namespace zn {

namespace {

[[maybe_unused]] const bool kRegistered = [] {
    RegisterChannelKind(znConnectionType::TCP,
                        [](const kConnection& aConnection, const std::string& aDirectory, const std::string& aFileName) {
                            return std::make_unique<kIOHandler_TCP>(&aConnection, aDirectory, aFileName);
                        });
    return true;
}();

}  // namespace

// A null connection gives an empty host and port 0; the port is narrowed to 16 bits.
kIOHandler_TCP::kIOHandler_TCP(const kConnection* aConnection, const std::string& aDirectory,
                               const std::string& aFileName)
    : kIOHandler(aConnection, aDirectory, aFileName),
      fTCPClient(std::make_unique<tZN_TcpSocket>(aConnection != nullptr ? aConnection->Address() : std::string(),
                                                 static_cast<uint16_t>(aConnection != nullptr ? aConnection->Port() : 0),
                                                 fConnectTimeout)) {
    fTCPClient->SetReadTimeout(fReadTimeout);
}

kIOHandler_TCP::~kIOHandler_TCP() = default;

// Any exception from the socket's own check counts as not connected.
bool kIOHandler_TCP::Connected() const {
    try {
        return fTCPClient->Connected();
    } catch (const std::exception&) {
        return false;
    }
}

// An existing connection is kept and answered true; a connect that raises is logged and answered
// false, and one that returns unconnected is logged as a timeout.
bool kIOHandler_TCP::Connect() {
    kIOHandler::Connect();
    Debug("Host=" + fTCPClient->Host());
    Debug("Port=" + std::to_string(fTCPClient->Port()));
    try {
        if (!fTCPClient->Connected()) {
            fTCPClient->Connect();
        }
        const bool connected = fTCPClient->Connected();
        if (!connected) {
            WriteLog("Connect Timeout", "", let_error);
        }
        return connected;
    } catch (const std::exception& e) {
        WriteLog("Connect Error", e.what(), let_error);
        return false;
    }
}

// Answers whether the socket is closed afterwards, so disconnecting a handler that never connected
// answers true.
bool kIOHandler_TCP::Disconnect() {
    if (Connected()) {
        fTCPClient->Close();
    }
    return !Connected();
}

void kIOHandler_TCP::ClearBuffers() { fTCPClient->ClearInput(); }

// Answers true once Send returns; errors Send raises are not caught here.
bool kIOHandler_TCP::Write(const std::string& aMessage) {
    WriteLog("Write", aMessage, let_info);
    fTCPClient->Send(EncodeCodePage(aMessage, fCodePage));
    return true;
}

// Only the logged copy has bytes above 0x7F replaced with '?'; the bytes sent are unchanged.
bool kIOHandler_TCP::WriteBytes(const std::vector<uint8_t>& aBytes) {
    std::string ascii(aBytes.begin(), aBytes.end());
    for (char& c : ascii) {
        if (static_cast<unsigned char>(c) > 0x7F) {
            c = '?';
        }
    }
    WriteLog("Write", ascii, let_info);
    fTCPClient->Send(std::string_view(reinterpret_cast<const char*>(aBytes.data()), aBytes.size()));
    return true;
}

// Reads one byte at a time until a terminator. The timeout is tested after each received byte and
// before the terminator, so a terminator that arrives late is logged as a timeout but is still
// returned. A ReadByte that raises ends the loop with the error logged and the bytes gathered so
// far returned.
std::string kIOHandler_TCP::ReadUpTo(const std::vector<uint8_t>& aChars) {
    if (fLogger) {
        Debug(WaitingForLine(aChars, fHexLog));
    }
    fTCPClient->SetReadTimeout(fReadTimeout);
    const tZN_Stopwatch stopwatch;
    std::string bytes;
    try {
        for (;;) {
            const uint8_t byte = fTCPClient->ReadByte();
            bytes += static_cast<char>(byte);
            const bool terminated = std::ranges::find(aChars, byte) != aChars.end();
            const bool timedOut = stopwatch.Exceeded(fReadTimeout);
            if (timedOut) {
                WriteLog("Read Timeout", BytesAsText(bytes), let_error);
                break;
            }
            if (terminated) {
                WriteLog("Read", BytesAsText(bytes), let_info);
                break;
            }
        }
    } catch (const std::exception& e) {
        WriteLog("ReadUpTo Unexpected error", e.what(), let_error);
    }
    return BytesAsText(bytes);
}

std::string kIOHandler_TCP::ReadChars(int32_t aCharsNum) {
    fTCPClient->SetReadTimeout(fReadTimeout);
    const size_t wanted = aCharsNum > 0 ? static_cast<size_t>(aCharsNum) : 0;
    std::string bytes;
    try {
        // Read is asked for the whole count at once; a shorter result is taken as a timeout.
        fTCPClient->Read(bytes, wanted);
        if (bytes.size() < wanted) {
            WriteLog("Read Timeout", BytesAsText(bytes), let_error);
        } else {
            WriteLog("Read", BytesAsText(bytes), let_info);
        }
    } catch (const std::exception& e) {
        WriteLog("ReadChars Unexpected error", e.what(), let_error);
    }
    return BytesAsText(bytes);
}

// Reads until the peer closes, which raises tZN_SocketClosed and is logged as a normal read, or
// until fReadTimeout has passed after a byte arrives. Either way the bytes gathered so far are
// returned.
std::string kIOHandler_TCP::ReadAll() {
    fTCPClient->SetReadTimeout(fReadTimeout);
    const tZN_Stopwatch stopwatch;
    std::string bytes;
    try {
        for (;;) {
            bytes += static_cast<char>(fTCPClient->ReadByte());
            if (stopwatch.Exceeded(fReadTimeout)) {
                WriteLog("Read Timeout", BytesAsText(bytes), let_error);
                break;
            }
        }
    } catch (const tZN_SocketClosed&) {
        WriteLog("Read", BytesAsText(bytes), let_info);
    } catch (const std::exception& e) {
        WriteLog("ReadAll Unexpected error", e.what(), let_error);
    }
    return BytesAsText(bytes);
}

// Unlike the text reads, it neither resets the socket timeout nor logs; a short read raises
// tZN_SocketClosed, and errors from Read propagate.
std::vector<uint8_t> kIOHandler_TCP::ReadBytes(int32_t aCount) {
    const size_t wanted = aCount > 0 ? static_cast<size_t>(aCount) : 0;
    std::string bytes;
    fTCPClient->Read(bytes, wanted);
    if (bytes.size() < wanted) {
        throw tZN_SocketClosed("Connection Closed Gracefully.");
    }
    return {bytes.begin(), bytes.end()};
}

std::string kIOHandler_TCP::DecodeError(int32_t) { return {}; }

// True when at least one byte is waiting in the socket's input.
bool kIOHandler_TCP::InputBufferContainsData() { return fTCPClient->InputBufferSize() >= 1; }

void kIOHandler_TCP::SetParameter(const std::string&, const std::string&) {}

}  // namespace zn
