#include "platform/tcp_socket.h"

#include <utility>

namespace zn {

namespace {

constexpr const char* kNotAvailable = "TCP channels are not available in this build for Windows";

}  // namespace

tZN_TcpSocket::tZN_TcpSocket(std::string aHost, uint16_t aPort, int32_t aConnectTimeout)
    : fHost(std::move(aHost)), fPort(aPort), fConnectTimeout(aConnectTimeout) {}

tZN_TcpSocket::~tZN_TcpSocket() = default;

bool tZN_TcpSocket::Connect() { throw tZN_SocketError(kNotAvailable); }

bool tZN_TcpSocket::Connected() { return false; }

void tZN_TcpSocket::Close() {}

void tZN_TcpSocket::SetReadTimeout(int32_t aMilliseconds) { fReadTimeout = aMilliseconds > 0 ? aMilliseconds : 1000; }

uint8_t tZN_TcpSocket::ReadByte() { throw tZN_SocketError("Not Connected"); }

void tZN_TcpSocket::Read(std::string&, size_t) { throw tZN_SocketError("Not Connected"); }

void tZN_TcpSocket::Send(std::string_view) { throw tZN_SocketError("Not Connected"); }

size_t tZN_TcpSocket::InputBufferSize() { return 0; }

void tZN_TcpSocket::ClearInput() {}

}  // namespace zn
