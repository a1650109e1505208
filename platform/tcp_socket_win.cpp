/*
 * Connects a TCP client socket on Windows. The constructor only stores the host, port and connect
 * timeout. Connect resolves the host and tries each address in turn with a non-blocking connect
 * bounded by select, then puts the connected socket back in blocking mode. Fill waits up to the
 * read timeout and appends one received chunk to the member buffer, which Connected and
 * InputBufferSize also read; Send loops until every byte is written. Close releases the socket and
 * empties the buffer, and Connect and the destructor both call it; Winsock itself is started
 * lazily by the first Connect.
 */
#include "platform/tcp_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <utility>

#include "platform/wide_text_win.h"

namespace zn {

namespace {

// Receive size for each recv call in Fill and ClearInput; the chunk array lives on the stack.
constexpr size_t kChunk = 4096;

std::string LastSocketError() { return SystemErrorText(static_cast<DWORD>(WSAGetLastError())); }

// Winsock is started once for the process and never cleaned up: a cleanup
// at unload would run under the loader lock.
void StartWinsock() {
    // The lambda runs once under static initialisation and its result is kept, so after a failed
    // start every later call raises again without calling WSAStartup a second time.
    static const int kStarted = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data);
    }();
    if (kStarted != 0) {
        throw tZN_SocketError(SystemErrorText(static_cast<DWORD>(kStarted)));
    }
}

// The class stores the socket as a signed integer so that -1 can mark "closed"; this turns it back
// into a Winsock handle.
SOCKET Handle(std::intptr_t aSocket) { return static_cast<SOCKET>(aSocket); }

enum class tZN_Wait { Readable, Writable };

// Waits until aSocket is ready; false when aTimeout (ms, < 0: no limit)
// passed first. A failed connect counts as ready: SO_ERROR tells the rest.
bool WaitFor(SOCKET aSocket, tZN_Wait aWait, int aTimeout) {
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(aSocket, &ready);
    fd_set failed;
    FD_ZERO(&failed);
    FD_SET(aSocket, &failed);
    // Splits milliseconds into seconds and microseconds, e.g. 2500 gives {2, 500000}; a timeout of
    // 0 polls, and a negative one is not passed at all, so select blocks without limit.
    timeval limit{aTimeout / 1000, (aTimeout % 1000) * 1000};
    const bool reading = aWait == tZN_Wait::Readable;
    // Winsock ignores the first argument. When waiting to write, the exception set is watched too,
    // because a failed non-blocking connect is reported there instead of as writable.
    const int count = ::select(0, reading ? &ready : nullptr, reading ? nullptr : &ready, reading ? nullptr : &failed,
                               aTimeout >= 0 ? &limit : nullptr);
    if (count == SOCKET_ERROR) {
        throw tZN_SocketError(LastSocketError());
    }
    // The socket being in either set counts as ready; 0 means the time ran out.
    return count > 0;
}

void SetBlocking(SOCKET aSocket, bool aBlocking) {
    // FIONBIO takes the inverse flag: a nonzero value switches non-blocking mode on.
    u_long nonBlocking = aBlocking ? 0 : 1;
    if (::ioctlsocket(aSocket, FIONBIO, &nonBlocking) != 0) {
        throw tZN_SocketError(LastSocketError());
    }
}

// Non-blocking connect to one address; INVALID_SOCKET on timeout, raises on
// refusal.
SOCKET ConnectTo(const addrinfo& aAddress, int aTimeout) {
    // Not inherited: a program the host starts must not hold the printer's
    // connection open.
    const SOCKET socket = ::WSASocketW(aAddress.ai_family, aAddress.ai_socktype, aAddress.ai_protocol, nullptr, 0,
                                       WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET) {
        throw tZN_SocketError(LastSocketError());
    }
    // Every failure from here on closes the socket before the exception goes on, so no handle is
    // left open.
    try {
        SetBlocking(socket, false);
        // In non-blocking mode connect normally fails at once with WSAEWOULDBLOCK while the
        // handshake goes on; a return of 0 means it is already connected.
        if (::connect(socket, aAddress.ai_addr, static_cast<int>(aAddress.ai_addrlen)) != 0) {
            if (WSAGetLastError() != WSAEWOULDBLOCK) {
                throw tZN_SocketError(LastSocketError());
            }
            // A timeout is not an error for the caller: Connect moves on to the next address.
            if (!WaitFor(socket, tZN_Wait::Writable, aTimeout)) {
                ::closesocket(socket);
                return INVALID_SOCKET;
            }
            // select only says the attempt has finished; SO_ERROR holds whether it succeeded, e.g.
            // a refusal shows up here.
            int error = 0;
            int length = sizeof(error);
            ::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
            if (error != 0) {
                throw tZN_SocketError(SystemErrorText(static_cast<DWORD>(error)));
            }
        }
        // Back to blocking, so later send and recv calls do their own waiting, with Fill bounding
        // reads through select.
        SetBlocking(socket, true);
        return socket;
    } catch (...) {
        ::closesocket(socket);
        throw;
    }
}

// Bytes the system already holds for the socket; a failed query counts as none, so callers never
// raise from it.
size_t PendingBytes(SOCKET aSocket) {
    u_long pending = 0;
    if (::ioctlsocket(aSocket, FIONREAD, &pending) != 0) {
        return 0;
    }
    return pending;
}

}  // namespace

tZN_TcpSocket::tZN_TcpSocket(std::string aHost, uint16_t aPort, int32_t aConnectTimeout)
    : fHost(std::move(aHost)), fPort(aPort), fConnectTimeout(aConnectTimeout) {}

tZN_TcpSocket::~tZN_TcpSocket() { Close(); }

bool tZN_TcpSocket::Connect() {
    // Drops any earlier connection and its buffered input first; fSocket is then -1, which the
    // address loop below relies on.
    Close();
    StartWinsock();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* addresses = nullptr;
    const std::string service = std::to_string(fPort);
    // The port goes in as a numeric service string. A resolution failure raises with the host name
    // in front of the system's text.
    if (const int failed = ::getaddrinfo(fHost.c_str(), service.c_str(), &hints, &addresses); failed != 0) {
        throw tZN_SocketError(fHost + ": " + SystemErrorText(static_cast<DWORD>(failed)));
    }
    // A timeout of 0 or less means no limit, which WaitFor takes as -1.
    const int timeout = fConnectTimeout > 0 ? fConnectTimeout : -1;
    std::string lastError;
    bool timedOut = false;
    // Stops at the first address that connects (fSocket >= 0). A refused address records its
    // message and the next one is tried.
    for (const addrinfo* address = addresses; address != nullptr && fSocket < 0; address = address->ai_next) {
        try {
            const SOCKET socket = ConnectTo(*address, timeout);
            timedOut = timedOut || socket == INVALID_SOCKET;
            if (socket != INVALID_SOCKET) {
                fSocket = static_cast<std::intptr_t>(socket);
            }
        } catch (const tZN_SocketError& e) {
            lastError = e.what();
        }
    }
    ::freeaddrinfo(addresses);
    // Connected gives true. If nothing connected but at least one address timed out, the result is
    // false; if every address raised, the last message is raised. E.g. IPv6 refused and then IPv4
    // timed out gives false, not an error.
    if (fSocket >= 0 || timedOut) {
        return fSocket >= 0;
    }
    throw tZN_SocketError(lastError);
}

bool tZN_TcpSocket::Connected() {
    if (fSocket < 0) {
        return false;
    }
    // Unread bytes in the buffer show the connection delivered data, so no probe is needed.
    if (fBufferStart < fBuffer.size()) {
        return true;
    }
    // A zero timeout polls: with nothing to read, the connection is taken as idle and still open.
    if (!WaitFor(Handle(fSocket), tZN_Wait::Readable, 0)) {
        return true;
    }
    // Readable with nothing to peek is the peer's close.
    char probe;
    // MSG_PEEK leaves the byte for the next read. recv returns 0 on an orderly close and
    // SOCKET_ERROR on failure, and both give false.
    return ::recv(Handle(fSocket), &probe, 1, MSG_PEEK) > 0;
}

void tZN_TcpSocket::Close() {
    if (fSocket >= 0) {
        ::closesocket(Handle(fSocket));
        fSocket = -1;
    }
    // Buffered input is discarded even when there was no socket, so Connect always starts with an
    // empty buffer.
    fBuffer.clear();
    fBufferStart = 0;
}

// Zero or a negative value falls back to 1000 ms, so reads can never wait without limit.
void tZN_TcpSocket::SetReadTimeout(int32_t aMilliseconds) { fReadTimeout = aMilliseconds > 0 ? aMilliseconds : 1000; }

void tZN_TcpSocket::RequireOpen() const {
    if (fSocket < 0) {
        throw tZN_SocketError("Not Connected");
    }
}

// Reads at most one chunk. Raises when the socket is not open, on timeout or on a socket error.
// Returns false when the peer closed (recv gave 0), and true after handing the received bytes to
// Keep.
bool tZN_TcpSocket::Fill() {
    RequireOpen();
    if (!WaitFor(Handle(fSocket), tZN_Wait::Readable, fReadTimeout)) {
        throw tZN_SocketError("Read timed out.");
    }
    char chunk[kChunk];
    const int received = ::recv(Handle(fSocket), chunk, sizeof(chunk), 0);
    if (received == SOCKET_ERROR) {
        throw tZN_SocketError(LastSocketError());
    }
    if (received == 0) {
        return false;
    }
    Keep(chunk, static_cast<size_t>(received));
    return true;
}

void tZN_TcpSocket::Send(std::string_view aBytes) {
    RequireOpen();
    while (!aBytes.empty()) {
        // Each send is capped at 1 MiB so the length fits the int parameter; after a partial send
        // the view just advances and the loop sends the rest.
        const int length = static_cast<int>(std::min<size_t>(aBytes.size(), 1 << 20));
        const int sent = ::send(Handle(fSocket), aBytes.data(), length, 0);
        if (sent == SOCKET_ERROR) {
            throw tZN_SocketError(LastSocketError());
        }
        aBytes.remove_prefix(static_cast<size_t>(sent));
    }
}

size_t tZN_TcpSocket::InputBufferSize() {
    const size_t pending = fSocket >= 0 ? PendingBytes(Handle(fSocket)) : 0;
    // Unread bytes in the member buffer plus those still waiting in the system, e.g. a 10-byte
    // buffer with 4 consumed and 20 pending gives 26.
    return fBuffer.size() - fBufferStart + pending;
}

void tZN_TcpSocket::ClearInput() {
    fBuffer.clear();
    fBufferStart = 0;
    if (fSocket < 0) {
        return;
    }
    // Only what is there now: a peer that keeps sending cannot hold us here.
    size_t pending = PendingBytes(Handle(fSocket));
    char chunk[kChunk];
    while (pending > 0) {
        // Asks for no more than the bytes still counted; a return of 0 or an error ends the drain
        // quietly.
        const int received = ::recv(Handle(fSocket), chunk, static_cast<int>(std::min(sizeof(chunk), pending)), 0);
        if (received <= 0) {
            return;
        }
        // The min keeps the count from wrapping if recv returns more than the earlier snapshot.
        pending -= std::min(pending, static_cast<size_t>(received));
    }
}

}  // namespace zn
