#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "io/io_handler.h"

namespace zn {

class tZN_TcpSocket;

// Raw TCP stream for printers that speak a byte protocol over a socket.
// Text reads take one character per byte (byte value = character code).
class kIOHandler_TCP : public kIOHandler {
public:
    kIOHandler_TCP(const kConnection* aConnection, const std::string& aDirectory, const std::string& aFileName);
    ~kIOHandler_TCP() override;

    std::string ClassName() const override { return "kIOHandler_TCP"; }
    bool Connected() const override;
    // Never raises: a failure is logged and answered with false.
    bool Connect() override;
    bool Disconnect() override;
    void ClearBuffers() override;
    // Send errors are raised.
    bool Write(const std::string& aMessage) override;
    std::string ReadUpTo(const std::vector<uint8_t>& aChars) override;
    std::string ReadChars(int32_t aCharsNum) override;
    std::string ReadAll() override;
    std::string DecodeError(int32_t aErrorCode) override;
    bool InputBufferContainsData() override;
    void SetParameter(const std::string& aName, const std::string& aValue) override;

    bool WriteBytes(const std::vector<uint8_t>& aBytes);
    // Exactly aCount bytes; raises when they do not arrive.
    std::vector<uint8_t> ReadBytes(int32_t aCount);

    tZN_TcpSocket& TCPClient() const { return *fTCPClient; }

private:
    std::unique_ptr<tZN_TcpSocket> fTCPClient;
};

}  // namespace zn
