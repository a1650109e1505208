#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/log_types.h"

namespace zn {

class kConnection;
class tZN_LogWriter;

// Abstract I/O channel of a device. Besides the channel operations it owns the
// device's log file and the error state every public operation reports.
class kIOHandler {
public:
    // aConnection supplies the timeouts (absent: both stay 0). With a
    // directory and a file name the channel opens its daily log there.
    kIOHandler(const kConnection* aConnection, const std::string& aDirectory, const std::string& aFileName);
    // Subclasses release their own resources first; this writes the STOP
    // banner and drains the log.
    virtual ~kIOHandler();

    kIOHandler(const kIOHandler&) = delete;
    kIOHandler& operator=(const kIOHandler&) = delete;

    // Name of the actual channel class, logged at connect ("kIOHandler_HTTP").
    virtual std::string ClassName() const = 0;

    virtual bool Connected() const = 0;
    // Writes the connect banner; channels that override it call it first.
    virtual bool Connect();
    virtual bool Disconnect() = 0;
    virtual void ClearBuffers() = 0;
    virtual bool Write(const std::string& aMessage) = 0;
    // Reads until one of aChars has arrived (included) or the read timeout passed.
    virtual std::string ReadUpTo(const std::vector<uint8_t>& aChars) = 0;
    virtual std::string ReadChars(int32_t aCharsNum) = 0;
    virtual std::string ReadAll() = 0;
    virtual std::string DecodeError(int32_t aErrorCode) = 0;
    virtual bool InputBufferContainsData() = 0;
    virtual void SetParameter(const std::string& aName, const std::string& aValue) = 0;

    // One plain log line; nothing without a log writer.
    void Debug(const std::string& aMessage, tZN_MessageType aType = let_info);
    // title ":" message, followed by " [" hexadecimal dump "]" when HexLog is
    // on. Same shape as znWriteLogEvent, so a channel can be the HTTP
    // client's log sink.
    void WriteLog(const std::string& aTitle, const std::string& aMessage, tZN_MessageType aType);

    void SetCustomError(int32_t aErrorCode, const std::string& aErrorMessage);
    void ResetCustomError();

    // Full path of the log file; empty without a log writer.
    std::string GetLogFileName() const;

    // One level, no stack: a second override saves the first override.
    void SetTemporaryReadTimeout(int32_t aNewTimeout);
    void ResetTemporaryReadTimeout();

    // Each UTF-16 unit as lower-case hexadecimal of at least two digits,
    // separated by single blanks.
    static std::string HexDump(std::string_view aText);

    bool ErrorFound() const { return fErrorFound; }
    int32_t ErrorCode() const { return fErrorCode; }
    const std::string& ErrorMessage() const { return fErrorMessage; }
    bool HexLog() const { return fHexLog; }
    void SetHexLog(bool aValue) { fHexLog = aValue; }
    int32_t ConnectTimeout() const { return fConnectTimeout; }
    int32_t ReadTimeout() const { return fReadTimeout; }
    // The fpmate device raises a short read timeout at construction.
    void SetReadTimeout(int32_t aValue) { fReadTimeout = aValue; }
    const std::string& Version() const { return fVersion; }
    void SetVersion(const std::string& aValue) { fVersion = aValue; }
    int32_t CodePage() const { return fCodePage; }
    void SetCodePage(int32_t aValue) { fCodePage = aValue; }

protected:
    // Clears the error state as ResetCustomError does.
    void ClearError();

    bool fErrorFound = false;
    int32_t fErrorCode = 0;
    std::string fErrorMessage;
    std::unique_ptr<tZN_LogWriter> fLogger;
    bool fHexLog = false;
    int32_t fConnectTimeout = 0;
    int32_t fReadTimeout = 0;
    int32_t fTemporaryReadTimeout = 0;
    std::string fVersion;
    // Code page of the text the TCP and spooler channels send; 0, never
    // changed here, means 8-bit text.
    int32_t fCodePage = 0;
};

}  // namespace zn
