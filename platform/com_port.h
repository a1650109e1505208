#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "types/error.h"

namespace zn {

// Failure of a serial port operation.
class TComPortException : public Error {
public:
    using Error::Error;
};

enum class TStopBits : uint8_t { sbOne, sbOneHalf, sbTwo };

enum class TParity : uint8_t { ptNone, ptOdd, ptEven, ptMark, ptSpace };

// A serial port addressed by its number, as "COMn" names it: the device
// /dev/ttyS(n-1), or the file "COMn" in the folder named by ZNRP_COM_DIR when
// that variable is set (stable links to USB adapters). The port is held
// exclusively while open.
class TComPort {
public:
    explicit TComPort(uint32_t ncom, uint32_t baud = 9600, uint8_t data = 8, TStopBits stop = TStopBits::sbOne,
                      TParity parity = TParity::ptNone);
    ~TComPort();
    TComPort(const TComPort&) = delete;
    TComPort& operator=(const TComPort&) = delete;

    // Opens the port and applies the stored line parameters; an open port is
    // closed and opened again.
    void Open();
    // Drops pending input and output and closes; nothing when closed.
    void Close();

    // Reads up to nbytes bytes into buffer and answers how many came: 0 when
    // timeout milliseconds passed without any. Once bytes flow, a gap of
    // 100 ms ends the read early. A timeout of 0 keeps the last one given;
    // before any, only bytes already waiting are taken. On a failure of the
    // device, ErrorCode receives the system's error number and the answer is
    // -1.
    int32_t Read(uint8_t* buffer, uint32_t nbytes, uint32_t timeout, uint32_t& ErrorCode);
    // Returns once the bytes have been sent; true when all of them were.
    bool WriteText(std::string_view S);

    // Speed, data bits, stop bits and parity; every other setting of the
    // port, flow control included, stays.
    void SetLineParameters(uint32_t baud, uint8_t data, TStopBits stop, TParity pty);
    // Bytes waiting to be read; 0 when the port cannot tell.
    int32_t GetBytesPending() const;
    // Drops pending input and output; nothing when closed.
    void ClearBuffers();
    void SetDTR(bool aAssert);
    void SetRTS(bool aAssert);

    uint32_t ComNumber() const { return fComNumber; }
    uint32_t BaudRate() const { return fBaudRate; }
    uint8_t DataBits() const { return fDataBits; }
    TStopBits StopBits() const { return fStopBits; }
    TParity Parity() const { return fParity; }
    bool ComIsOpen() const { return fIsOpen; }
    std::string DriverVersion() const { return "1.0"; }

    // The file that stands for port aComNumber; empty when there is none.
    static std::string DevicePath(uint32_t aComNumber);

private:
    void SetModemLine(int aLine, bool aAssert);

    uint32_t fComNumber;
    uint32_t fBaudRate;
    uint8_t fDataBits;
    TStopBits fStopBits;
    TParity fParity;
    std::intptr_t fComHandle = -1;
    bool fIsOpen = false;
    static constexpr uint32_t kNoTimeout = std::numeric_limits<uint32_t>::max();
    uint32_t fCurrentComTimeout = kNoTimeout;
};

}  // namespace zn
