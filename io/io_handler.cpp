/*
 * Implements the channel base shared by the concrete channels: timeouts copied from the
 * connection, an optional log writer and the error state. SetCustomError and ClearError change the
 * error flag, code and message together. A temporary read timeout keeps the value it replaced in
 * one slot for a later reset.
 */
#include "io/io_handler.h"

#include <cstdio>

#include "base/log_writer.h"
#include "types/unicode.h"
#include "io/connection.h"

namespace zn {

kIOHandler::kIOHandler(const kConnection* aConnection, const std::string& aDirectory, const std::string& aFileName) {
    if (aConnection != nullptr) {
        fReadTimeout = aConnection->ReadTimeOut();
        fConnectTimeout = aConnection->ConnectTimeOut();
    }
    // With either one empty no log writer exists, and Debug, WriteLog and the destructor's banner
    // then do nothing.
    if (!aDirectory.empty() && !aFileName.empty()) {
        fLogger = std::make_unique<tZN_LogWriter>(aFileName, aDirectory, 0, true);
        fLogger->Write(let_info, "*************************** START ***************************");
    }
}

kIOHandler::~kIOHandler() {
    if (fLogger) {
        fLogger->Write(let_info, "*************************** STOP ****************************");
    }
}

bool kIOHandler::Connect() {
    Debug(std::string(61, '*'));
    Debug(ClassName());
    Debug(fVersion);
    Debug("ConnectTimeout=" + std::to_string(fConnectTimeout));
    Debug("ReadTimeout=" + std::to_string(fReadTimeout));
    return true;
}

void kIOHandler::Debug(const std::string& aMessage, tZN_MessageType aType) {
    if (fLogger) {
        fLogger->Write(aType, aMessage);
    }
}

void kIOHandler::WriteLog(const std::string& aTitle, const std::string& aMessage, tZN_MessageType aType) {
    if (!fLogger) {
        return;
    }
    std::string line = aTitle + ":" + aMessage;
    // Only the message is dumped, never the title.
    if (fHexLog) {
        line += " [" + HexDump(aMessage) + "]";
    }
    fLogger->Write(aType, line);
}

void kIOHandler::SetCustomError(int32_t aErrorCode, const std::string& aErrorMessage) {
    fErrorFound = true;
    fErrorCode = aErrorCode;
    fErrorMessage = aErrorMessage;
}

void kIOHandler::ResetCustomError() {
    ClearError();
}

void kIOHandler::ClearError() {
    fErrorFound = false;
    fErrorCode = 0;
    fErrorMessage.clear();
}

std::string kIOHandler::GetLogFileName() const {
    return fLogger ? fLogger->FileName() : std::string();
}

void kIOHandler::SetTemporaryReadTimeout(int32_t aNewTimeout) {
    Debug("Set Read Timeout to " + std::to_string(aNewTimeout) + "ms from " + std::to_string(fReadTimeout) + " ms");
    // A non-positive timeout changes nothing, but the Debug line above is written anyway.
    if (aNewTimeout > 0) {
        fTemporaryReadTimeout = fReadTimeout;
        fReadTimeout = aNewTimeout;
    }
}

void kIOHandler::ResetTemporaryReadTimeout() {
    Debug("Reset Timeout to " + std::to_string(fTemporaryReadTimeout) + " ms");
    // Restores only a nonzero saved value and leaves the slot filled, so calling it twice restores
    // the same value twice.
    if (fTemporaryReadTimeout != 0) {
        fReadTimeout = fTemporaryReadTimeout;
    }
}

std::string kIOHandler::HexDump(std::string_view aText) {
    std::string dump;
    dump.reserve(aText.size() * 3);
    char code[8];
    // Dumps UTF-16 units rather than the UTF-8 bytes: "AB" gives "41 42", and a unit above 0xff
    // prints four digits, such as 20ac. The blank goes only between entries, so an empty text
    // gives an empty dump.
    for (const char16_t unit : Utf8ToUtf16(aText)) {
        if (!dump.empty()) {
            dump += ' ';
        }
        std::snprintf(code, sizeof code, "%02x", static_cast<unsigned>(unit));
        dump += code;
    }
    return dump;
}

}  // namespace zn
