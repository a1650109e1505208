/*
 * Implements the serial printer channel. A static registration ties the Serial connection kind to
 * a factory, and the handler's constructor turns the connection's port name, parity and stop bits
 * into a TComPort. Connect logs the port settings and opens the port. Reads are built from
 * single-byte attempts of up to kAttemptTimeout each, repeated until a terminator arrives, a byte
 * count is reached or the handler's read timeout passes. Written text is encoded through code page
 * 0, and bytes read become text through BytesAsText.
 */
#include "io/serial_channel.h"

#include <algorithm>

#include "types/error.h"
#include "types/integer_text.h"
#include "types/unicode.h"
#include "io/byte_stream.h"
#include "io/channel_kinds.h"
#include "io/connection.h"
#include "platform/code_page.h"
#include "platform/com_port.h"

namespace zn {

namespace {

// Each read attempt waits this long for one byte.
constexpr uint32_t kAttemptTimeout = 100;

// Evaluated once during static initialisation, so the factory is registered without any explicit
// call; the flag itself is never read.
[[maybe_unused]] const bool kRegistered = [] {
    RegisterChannelKind(znConnectionType::Serial,
                        [](const kConnection& aConnection, const std::string& aDirectory, const std::string& aFileName) {
                            return std::make_unique<kIOHandler_Serial>(&aConnection, aDirectory, aFileName);
                        });
    return true;
}();

// Only the three connection parities map; any other enum value falls out of the switch and raises
// "Parity invalid", so mark and space parity cannot be chosen from a connection.
TParity PortParity(znParity aParity) {
    switch (aParity) {
        case znParity::None:
            return TParity::ptNone;
        case znParity::Even:
            return TParity::ptEven;
        case znParity::Odd:
            return TParity::ptOdd;
    }
    throw Error("Parity invalid");
}

// Only 1 and 2 are accepted, so 1.5 stop bits cannot come from a connection; a value of 3 raises
// "Stop Bits 3 invalid".
TStopBits PortStopBits(int32_t aStopBits) {
    switch (aStopBits) {
        case 1:
            return TStopBits::sbOne;
        case 2:
            return TStopBits::sbTwo;
        default:
            throw Error("Stop Bits " + std::to_string(aStopBits) + " invalid");
    }
}

// The port number is converted first, then parity, then stop bits, so the first bad setting in
// that order is the one raised.
std::unique_ptr<TComPort> PortOf(const kConnection& aConnection) {
    // "COM3" gives 3, "COM12" gives 12.
    const int32_t number = StrToInteger(Utf16Mid(aConnection.SerialPort(), 3, 3));
    const TParity parity = PortParity(aConnection.Parity());
    const TStopBits stopBits = PortStopBits(aConnection.StopBits());
    return std::make_unique<TComPort>(static_cast<uint32_t>(number), static_cast<uint32_t>(aConnection.Speed()),
                                      static_cast<uint8_t>(aConnection.DataBits()), stopBits, parity);
}

// Names for the debug log only; unlike PortParity this covers all five port parities, and an
// unknown value gives an empty name.
const char* ParityName(TParity aParity) {
    switch (aParity) {
        case TParity::ptNone:
            return "none";
        case TParity::ptOdd:
            return "odd";
        case TParity::ptEven:
            return "even";
        case TParity::ptMark:
            return "mark";
        case TParity::ptSpace:
            return "space";
    }
    return "";
}

const char* StopBitsName(TStopBits aStopBits) {
    switch (aStopBits) {
        case TStopBits::sbOne:
            return "1";
        case TStopBits::sbOneHalf:
            return "1.5";
        case TStopBits::sbTwo:
            return "2";
    }
    return "";
}

// One attempt at a byte.
struct Attempt {
    int32_t count = 0;
    uint32_t error = 0;
    uint8_t byte = 0;
};

// Each attempt asks for exactly one byte, so the loops below check their own stopwatch about once
// per attempt.
Attempt ReadAttempt(TComPort& aPort) {
    Attempt attempt;
    attempt.count = aPort.Read(&attempt.byte, 1, kAttemptTimeout, attempt.error);
    return attempt;
}

}  // namespace

// A null connection is replaced by a default-constructed kConnection, so PortOf still runs and
// raises if those default settings do not convert.
kIOHandler_Serial::kIOHandler_Serial(const kConnection* aConnection, const std::string& aDirectory,
                                     const std::string& aFileName)
    : kIOHandler(aConnection, aDirectory, aFileName),
      fComPort(PortOf(aConnection != nullptr ? *aConnection : kConnection())) {}

kIOHandler_Serial::~kIOHandler_Serial() = default;

// Reflects only the port's open state; nothing here tracks whether Connect was called.
bool kIOHandler_Serial::Connected() const { return fComPort->ComIsOpen(); }

// The settings are logged before Open, so the log shows the intended port even when Open raises.
bool kIOHandler_Serial::Connect() {
    kIOHandler::Connect();
    Debug("Serial Driver Version: " + fComPort->DriverVersion());
    Debug("SerialPort=COM" + std::to_string(fComPort->ComNumber()));
    Debug("Speed=" + std::to_string(fComPort->BaudRate()));
    Debug(std::string("Parity=") + ParityName(fComPort->Parity()));
    Debug("DataBits=" + std::to_string(fComPort->DataBits()));
    Debug(std::string("StopBits=") + StopBitsName(fComPort->StopBits()));
    fComPort->Open();
    return fComPort->ComIsOpen();
}

// Answers true whenever Close returns, whatever state the port was in.
bool kIOHandler_Serial::Disconnect() {
    fComPort->Close();
    return true;
}

void kIOHandler_Serial::ClearBuffers() { fComPort->ClearBuffers(); }

bool kIOHandler_Serial::Write(const std::string& aMessage) {
    WriteLog("Write", aMessage, let_info);
    // Always code page 0, unlike the spool and TCP channels, which use fCodePage.
    return fComPort->WriteText(EncodeCodePage(aMessage, 0));
}

// Keeps the terminating byte in the result: with aChars {0x0D} and "OK\r" arriving, "OK\r" is
// returned. The timeout is checked only after an attempt without a byte, so the read continues as
// long as bytes keep arriving without a terminator.
std::string kIOHandler_Serial::ReadUpTo(const std::vector<uint8_t>& aChars) {
    if (fLogger) {
        Debug(WaitingForLine(aChars, fHexLog));
    }
    const tZN_Stopwatch stopwatch;
    std::string bytes;
    bool timedOut = false;
    for (;;) {
        const Attempt attempt = ReadAttempt(*fComPort);
        // The error is logged and the attempt then falls through to the no-byte case, so repeated
        // errors poll on until fReadTimeout.
        if (attempt.count < 0) {
            WriteLog("Read Error", std::to_string(attempt.error), let_error);
        }
        if (attempt.count <= 0) {
            timedOut = stopwatch.Exceeded(fReadTimeout);
            if (timedOut) {
                break;
            }
            continue;
        }
        bytes += static_cast<char>(attempt.byte);
        if (std::ranges::find(aChars, attempt.byte) != aChars.end()) {
            break;
        }
    }
    const std::string text = BytesAsText(bytes);
    if (timedOut) {
        WriteLog("Read Timeout", text, let_error);
    } else {
        WriteLog("Read", text, let_info);
    }
    return text;
}

// A zero or negative aCharsNum gives an empty result without reading. timedOut is set only while
// still short: if 3 are wanted and only 2 have come when fReadTimeout passes, "Read Timeout" is
// logged and the 2 characters are returned, while a third byte in that same last attempt counts as
// complete.
std::string kIOHandler_Serial::ReadChars(int32_t aCharsNum) {
    const size_t wanted = aCharsNum > 0 ? static_cast<size_t>(aCharsNum) : 0;
    const tZN_Stopwatch stopwatch;
    std::string bytes;
    bool timedOut = false;
    while (bytes.size() < wanted && !timedOut) {
        const Attempt attempt = ReadAttempt(*fComPort);
        if (attempt.count > 0) {
            bytes += static_cast<char>(attempt.byte);
        }
        timedOut = bytes.size() < wanted && stopwatch.Exceeded(fReadTimeout);
    }
    const std::string text = BytesAsText(bytes);
    if (timedOut) {
        WriteLog("Read Timeout", text, let_error);
    } else {
        WriteLog("Read", text, let_info);
    }
    return text;
}

// This channel has no read-until-idle; callers get an error instead of data.
std::string kIOHandler_Serial::ReadAll() { throw Error("ReadAll Unsupported"); }

std::string kIOHandler_Serial::DecodeError(int32_t) { return {}; }

// Asks the port how many bytes are pending without consuming any.
bool kIOHandler_Serial::InputBufferContainsData() { return fComPort->GetBytesPending() > 0; }

void kIOHandler_Serial::SetParameter(const std::string&, const std::string&) {}

}  // namespace zn
