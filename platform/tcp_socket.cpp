/*
 * Holds the buffered reads of tZN_TcpSocket. Unread bytes are fBuffer from fBufferStart on, Fill
 * brings more through Keep, and reads advance fBufferStart.
 */
#include "platform/tcp_socket.h"

#include <algorithm>

namespace zn {

// The buffered reads are the same on every system; only Fill differs.

uint8_t tZN_TcpSocket::ReadByte() {
    // At end of stream ReadByte raises, whereas Read below returns short.
    if (fBufferStart == fBuffer.size() && !Fill()) {
        throw tZN_SocketClosed("Connection Closed Gracefully.");
    }
    return static_cast<uint8_t>(fBuffer[fBufferStart++]);
}

void tZN_TcpSocket::Read(std::string& aInto, size_t aCount) {
    while (aCount > 0) {
        if (fBufferStart == fBuffer.size() && !Fill()) {
            return;
        }
        const size_t take = std::min(aCount, fBuffer.size() - fBufferStart);
        aInto.append(fBuffer, fBufferStart, take);
        fBufferStart += take;
        aCount -= take;
    }
}

void tZN_TcpSocket::Keep(const char* aBytes, size_t aCount) {
    // Once everything has been read, the buffer restarts empty so it does not grow over the
    // connection's life.
    if (fBufferStart == fBuffer.size()) {
        fBuffer.clear();
        fBufferStart = 0;
    }
    fBuffer.append(aBytes, aCount);
}

}  // namespace zn
