#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "types/error.h"

namespace zn {

// Failure of a socket operation, with the system's wording.
class tZN_SocketError : public Error {
public:
    using Error::Error;
};

// The peer closed the connection before the bytes asked for arrived.
class tZN_SocketClosed : public tZN_SocketError {
public:
    using tZN_SocketError::tZN_SocketError;
};

// Client side of a TCP stream with a buffer of received bytes. Timeouts are
// milliseconds; a read timeout <= 0 counts as one second so that no read
// waits forever.
class tZN_TcpSocket {
public:
    tZN_TcpSocket(std::string aHost, uint16_t aPort, int32_t aConnectTimeout);
    ~tZN_TcpSocket();
    tZN_TcpSocket(const tZN_TcpSocket&) = delete;
    tZN_TcpSocket& operator=(const tZN_TcpSocket&) = delete;

    const std::string& Host() const { return fHost; }
    uint16_t Port() const { return fPort; }

    // False when the connect timeout passed first; raises on any other failure.
    bool Connect();
    // Open, and the peer has not closed it (unless unread bytes remain).
    bool Connected();
    void Close();

    void SetReadTimeout(int32_t aMilliseconds);
    // Raises tZN_SocketError when nothing arrives within the read timeout and
    // tZN_SocketClosed when the peer has closed.
    uint8_t ReadByte();
    // Appends up to aCount bytes to aInto, waiting at most the read timeout
    // for each; fewer only when the peer closed. A timeout raises, and what
    // arrived before it stays in aInto.
    void Read(std::string& aInto, size_t aCount);
    void Send(std::string_view aBytes);

    // Bytes received and not read yet.
    size_t InputBufferSize();
    // Drops every byte received so far.
    void ClearInput();

private:
    // Waits for and receives more bytes; false when the peer has closed.
    bool Fill();
    // Adds received bytes behind the unread ones.
    void Keep(const char* aBytes, size_t aCount);
    void RequireOpen() const;

    std::string fHost;
    uint16_t fPort;
    int32_t fConnectTimeout;
    int32_t fReadTimeout = 1000;
    // The system's socket handle; -1 when closed.
    std::intptr_t fSocket = -1;
    std::string fBuffer;
    size_t fBufferStart = 0;
};

}  // namespace zn
