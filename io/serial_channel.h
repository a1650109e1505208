#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "io/io_handler.h"

namespace zn {

class TComPort;

// RS-232 line to a printer. The port is opened by Connect only; text reads
// take one character per byte (byte value = character code).
class kIOHandler_Serial : public kIOHandler {
public:
    // Raises "Parity invalid", "Stop Bits <n> invalid", or the integer
    // conversion error of the port number (characters 4 to 6 of SerialPort).
    kIOHandler_Serial(const kConnection* aConnection, const std::string& aDirectory, const std::string& aFileName);
    ~kIOHandler_Serial() override;

    std::string ClassName() const override { return "kIOHandler_Serial"; }
    bool Connected() const override;
    // Port errors are raised.
    bool Connect() override;
    bool Disconnect() override;
    void ClearBuffers() override;
    bool Write(const std::string& aMessage) override;
    // Neither read raises for a timeout: it logs and answers what came.
    std::string ReadUpTo(const std::vector<uint8_t>& aChars) override;
    std::string ReadChars(int32_t aCharsNum) override;
    std::string ReadAll() override;
    std::string DecodeError(int32_t aErrorCode) override;
    bool InputBufferContainsData() override;
    void SetParameter(const std::string& aName, const std::string& aValue) override;

    TComPort& ComPort() const { return *fComPort; }

private:
    std::unique_ptr<TComPort> fComPort;
};

}  // namespace zn
