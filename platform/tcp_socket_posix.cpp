/*
 * Implements tZN_TcpSocket with POSIX sockets and poll. Connect resolves the host with getaddrinfo
 * and tries each address in turn, using a non-blocking connect bounded by the connect timeout.
 * Each read waits in poll up to the read timeout, then receives one chunk into the shared buffer.
 * Send loops until all bytes are written.
 */
#include "platform/tcp_socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

namespace zn {

namespace {

constexpr size_t kChunk = 4096;

std::string SystemMessage(int aError) { return std::strerror(aError); }

// Waits until aSocket is ready for aEvents; false when aTimeout (ms, < 0:
// no limit) passed first.
bool WaitFor(int aSocket, short aEvents, int aTimeout) {
    // The deadline is fixed once, so retries after EINTR keep the overall limit; with aTimeout < 0
    // it is unused and poll gets -1.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(aTimeout);
    for (;;) {
        int remaining = -1;
        if (aTimeout >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // Time already past clamps to 0, so a retry after the deadline polls once without
            // waiting.
            remaining = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
        pollfd descriptor{aSocket, aEvents, 0};
        const int ready = ::poll(&descriptor, 1, remaining);
        if (ready > 0) {
            return true;
        }
        if (ready == 0) {
            return false;
        }
        if (errno != EINTR) {
            throw tZN_SocketError(SystemMessage(errno));
        }
    }
}

// Non-blocking connect to one address; -1 on timeout, raises on refusal.
int ConnectTo(const addrinfo& aAddress, int aTimeout) {
    const int socket = ::socket(aAddress.ai_family, aAddress.ai_socktype | SOCK_CLOEXEC, aAddress.ai_protocol);
    if (socket < 0) {
        throw tZN_SocketError(SystemMessage(errno));
    }
    try {
        const int flags = ::fcntl(socket, F_GETFL, 0);
        ::fcntl(socket, F_SETFL, flags | O_NONBLOCK);
        // Non-blocking so the wait can be bounded; EINPROGRESS means the connect is still pending.
        if (::connect(socket, aAddress.ai_addr, aAddress.ai_addrlen) != 0) {
            if (errno != EINPROGRESS) {
                throw tZN_SocketError(SystemMessage(errno));
            }
            if (!WaitFor(socket, POLLOUT, aTimeout)) {
                ::close(socket);
                return -1;
            }
            // Once the socket is writable, SO_ERROR tells whether the connect succeeded.
            int error = 0;
            socklen_t length = sizeof(error);
            ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length);
            if (error != 0) {
                throw tZN_SocketError(SystemMessage(error));
            }
        }
        ::fcntl(socket, F_SETFL, flags);
        // Blocking mode is restored before the socket is returned; later reads are bounded by poll
        // instead.
        return socket;
    } catch (...) {
        ::close(socket);
        throw;
    }
}

}  // namespace

tZN_TcpSocket::tZN_TcpSocket(std::string aHost, uint16_t aPort, int32_t aConnectTimeout)
    : fHost(std::move(aHost)), fPort(aPort), fConnectTimeout(aConnectTimeout) {}

tZN_TcpSocket::~tZN_TcpSocket() { Close(); }

bool tZN_TcpSocket::Connect() {
    Close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* addresses = nullptr;
    const std::string service = std::to_string(fPort);
    if (const int failed = ::getaddrinfo(fHost.c_str(), service.c_str(), &hints, &addresses); failed != 0) {
        throw tZN_SocketError(fHost + ": " + ::gai_strerror(failed));
    }
    // A connect timeout <= 0 waits without limit.
    const int timeout = fConnectTimeout > 0 ? fConnectTimeout : -1;
    std::string lastError;
    bool timedOut = false;
    // The loop stops at the first address that connects; a timeout or a refusal moves on to the
    // next.
    for (const addrinfo* address = addresses; address != nullptr && fSocket < 0; address = address->ai_next) {
        try {
            fSocket = ConnectTo(*address, timeout);
            timedOut = timedOut || fSocket < 0;
        } catch (const tZN_SocketError& e) {
            lastError = e.what();
        }
    }
    ::freeaddrinfo(addresses);
    // One timed-out address makes a full failure return false, even if others refused. The last
    // error is raised only when every address failed with an error.
    if (fSocket >= 0 || timedOut) {
        return fSocket >= 0;
    }
    throw tZN_SocketError(lastError);
}

bool tZN_TcpSocket::Connected() {
    if (fSocket < 0) {
        return false;
    }
    if (fBufferStart < fBuffer.size()) {
        return true;
    }
    char probe;
    // Peeked data means open; 0 means the peer closed; EAGAIN means open with nothing yet; any
    // other error counts as closed.
    const ssize_t peeked = ::recv(fSocket, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    return peeked > 0 || (peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
}

void tZN_TcpSocket::Close() {
    if (fSocket >= 0) {
        ::close(fSocket);
        fSocket = -1;
    }
    fBuffer.clear();
    fBufferStart = 0;
}

// A non-positive value becomes 1000 ms, so no read waits forever.
void tZN_TcpSocket::SetReadTimeout(int32_t aMilliseconds) { fReadTimeout = aMilliseconds > 0 ? aMilliseconds : 1000; }

void tZN_TcpSocket::RequireOpen() const {
    if (fSocket < 0) {
        throw tZN_SocketError("Not Connected");
    }
}

bool tZN_TcpSocket::Fill() {
    RequireOpen();
    // A timeout raises here; false is returned only for an orderly close (recv 0).
    if (!WaitFor(fSocket, POLLIN, fReadTimeout)) {
        throw tZN_SocketError("Read timed out.");
    }
    char chunk[kChunk];
    ssize_t received;
    do {
        received = ::recv(fSocket, chunk, sizeof(chunk), 0);
    } while (received < 0 && errno == EINTR);
    if (received < 0) {
        throw tZN_SocketError(SystemMessage(errno));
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
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of SIGPIPE.
        // Partial sends are resumed from the unsent rest.
        const ssize_t sent = ::send(fSocket, aBytes.data(), aBytes.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw tZN_SocketError(SystemMessage(errno));
        }
        aBytes.remove_prefix(static_cast<size_t>(sent));
    }
}

size_t tZN_TcpSocket::InputBufferSize() {
    int pending = 0;
    if (fSocket >= 0 && ::ioctl(fSocket, FIONREAD, &pending) != 0) {
        pending = 0;
    }
    // Unread buffered bytes plus what the kernel already holds; if ioctl fails, the kernel part
    // counts as 0.
    return fBuffer.size() - fBufferStart + static_cast<size_t>(pending);
}

void tZN_TcpSocket::ClearInput() {
    fBuffer.clear();
    fBufferStart = 0;
    if (fSocket < 0) {
        return;
    }
    // Only what is there now: a peer that keeps sending cannot hold us here.
    int pending = 0;
    if (::ioctl(fSocket, FIONREAD, &pending) != 0) {
        return;
    }
    char chunk[kChunk];
    // pending is counted once at the start, and MSG_DONTWAIT keeps each recv from blocking.
    while (pending > 0) {
        const ssize_t received =
            ::recv(fSocket, chunk, std::min(sizeof(chunk), static_cast<size_t>(pending)), MSG_DONTWAIT);
        if (received <= 0) {
            return;
        }
        pending -= static_cast<int>(received);
    }
}

}  // namespace zn
