#pragma once

#include <cstdint>
#include <string>

#include "io/http_auth_type.h"

namespace zn {

// The ordinals are stored and compared: keep them.
enum class znConnectionType : uint8_t { OPOS, TCP, HTTP, Serial, DLL, Com, Spool };

enum class znParity : uint8_t { None, Even, Odd };

// The request token of a connection type ("opos", "tcp", "http", "serial",
// "dll", "com", "spool").
std::string ConnectionTypeToken(znConnectionType aType);

// Connection settings of a driver section. Channels copy what they need at
// construction and keep no reference.
class kConnection {
public:
    // "serial", "http", ... in any case; anything else raises
    // "Connection Type <text> is not valid".
    static znConnectionType ConvertConnectionType(const std::string& aString);
    // "none", "odd", "even" in any case; anything else raises
    // "Connection Parity <text> is not valid".
    static znParity ConvertParity(const std::string& aString);
    // "none", "basic", "digest" in any case; anything else is at_None.
    static znHTTPAuthType ConvertAuthType(const std::string& aString);

    znConnectionType ConnectionType() const { return fConnectionType; }
    void SetConnectionType(znConnectionType aValue) { fConnectionType = aValue; }
    const std::string& Address() const { return fAddress; }
    void SetAddress(const std::string& aValue) { fAddress = aValue; }
    int32_t Port() const { return fPort; }
    void SetPort(int32_t aValue) { fPort = aValue; }
    const std::string& URL() const { return fURL; }
    void SetURL(const std::string& aValue) { fURL = aValue; }
    znHTTPAuthType AuthType() const { return fAuthType; }
    void SetAuthType(znHTTPAuthType aValue) { fAuthType = aValue; }
    const std::string& User() const { return fUser; }
    void SetUser(const std::string& aValue) { fUser = aValue; }
    const std::string& Password() const { return fPassword; }
    void SetPassword(const std::string& aValue) { fPassword = aValue; }
    const std::string& SerialPort() const { return fSerialPort; }
    void SetSerialPort(const std::string& aValue) { fSerialPort = aValue; }
    int32_t Speed() const { return fSpeed; }
    void SetSpeed(int32_t aValue) { fSpeed = aValue; }
    int32_t DataBits() const { return fDataBits; }
    void SetDataBits(int32_t aValue) { fDataBits = aValue; }
    znParity Parity() const { return fParity; }
    void SetParity(znParity aValue) { fParity = aValue; }
    int32_t StopBits() const { return fStopBits; }
    void SetStopBits(int32_t aValue) { fStopBits = aValue; }
    const std::string& DeviceName() const { return fDeviceName; }
    void SetDeviceName(const std::string& aValue) { fDeviceName = aValue; }
    const std::string& LibraryName() const { return fLibraryName; }
    void SetLibraryName(const std::string& aValue) { fLibraryName = aValue; }
    const std::string& PrinterName() const { return fPrinterName; }
    void SetPrinterName(const std::string& aValue) { fPrinterName = aValue; }

    // Milliseconds. A value <= 0 is ignored: the previous one stays.
    int32_t ConnectTimeOut() const { return fConnectTimeout; }
    void SetConnectTimeOut(int32_t aValue);
    int32_t ReadTimeOut() const { return fReadTimeout; }
    void SetReadTimeOut(int32_t aValue);

private:
    std::string fAddress;
    int32_t fPort = 0;
    std::string fURL;
    znHTTPAuthType fAuthType = at_None;
    std::string fUser;
    std::string fPassword;
    std::string fSerialPort;
    int32_t fSpeed = 0;
    int32_t fDataBits = 0;
    znParity fParity = znParity::None;
    int32_t fStopBits = 0;
    std::string fDeviceName;
    std::string fLibraryName;
    std::string fPrinterName;
    znConnectionType fConnectionType = znConnectionType::OPOS;
    int32_t fConnectTimeout = 1000;
    int32_t fReadTimeout = 1000;
};

}  // namespace zn
