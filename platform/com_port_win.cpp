#include "platform/com_port.h"

namespace zn {

namespace {

constexpr const char* kNotAvailable = "Serial ports are not available in this build for Windows";

}  // namespace

TComPort::TComPort(uint32_t ncom, uint32_t baud, uint8_t data, TStopBits stop, TParity parity)
    : fComNumber(ncom), fBaudRate(baud), fDataBits(data), fStopBits(stop), fParity(parity) {}

TComPort::~TComPort() = default;

std::string TComPort::DevicePath(uint32_t aComNumber) {
    return aComNumber == 0 ? std::string() : "\\\\.\\COM" + std::to_string(aComNumber);
}

void TComPort::Open() { throw TComPortException(kNotAvailable); }

void TComPort::Close() {}

int32_t TComPort::Read(uint8_t*, uint32_t, uint32_t, uint32_t& ErrorCode) {
    ErrorCode = 0;
    throw TComPortException(kNotAvailable);
}

bool TComPort::WriteText(std::string_view) { throw TComPortException(kNotAvailable); }

void TComPort::SetLineParameters(uint32_t baud, uint8_t data, TStopBits stop, TParity pty) {
    fBaudRate = baud;
    fDataBits = data;
    fStopBits = stop;
    fParity = pty;
}

int32_t TComPort::GetBytesPending() const { return 0; }

void TComPort::ClearBuffers() {}

void TComPort::SetDTR(bool) { throw TComPortException(kNotAvailable); }

void TComPort::SetRTS(bool) { throw TComPortException(kNotAvailable); }

}  // namespace zn
