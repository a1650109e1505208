/*
 * Drives a Windows serial port through the Win32 communications calls. Open takes the device
 * exclusively, applies the stored line parameters and sets reads to return only the bytes already
 * waiting. Read installs its own total and interval timeouts when it is given a new timeout, and
 * remembers that value in fCurrentComTimeout, so repeated reads with the same value skip the
 * reconfiguration. Close and ClearBuffers purge both directions. A failed Open leaves the object
 * closed.
 */
#include "platform/com_port.h"

#include <windows.h>

#include "platform/wide_text_win.h"

namespace zn {

namespace {

// Once bytes flow, a longer silence ends a read.
constexpr DWORD kIntervalTimeout = 100;

HANDLE HandleOf(std::intptr_t aHandle) { return reinterpret_cast<HANDLE>(aHandle); }

constexpr DWORD kPurgeAll = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;

// Reads return at once with what is waiting until a timeout is given.
bool TakeOnlyWaitingBytes(HANDLE aPort) {
    // A MAXDWORD interval with zero total timeouts makes ReadFile return at once with whatever is
    // buffered, even when that is nothing.
    COMMTIMEOUTS timeouts{};
    if (!GetCommTimeouts(aPort, &timeouts)) {
        return false;
    }
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 0;
    return SetCommTimeouts(aPort, &timeouts) != 0;
}

// The line errors of a failed read; the system's error when the port names none.
uint32_t ReadErrorOf(HANDLE aPort) {
    // Taken before ClearCommError runs, since that call could replace the last error.
    const DWORD systemError = GetLastError();
    DWORD errors = 0;
    ClearCommError(aPort, &errors, nullptr);
    // The line errors are CE_ flags, and reading them also resets them on the port.
    return errors != 0 ? errors : systemError;
}

}  // namespace

TComPort::TComPort(uint32_t ncom, uint32_t baud, uint8_t data, TStopBits stop, TParity parity)
    : fComNumber(ncom), fBaudRate(baud), fDataBits(data), fStopBits(stop), fParity(parity) {}

TComPort::~TComPort() { Close(); }

std::string TComPort::DevicePath(uint32_t aComNumber) {
    // The device-namespace prefix is what lets names beyond COM9 open.
    return aComNumber == 0 ? std::string() : "\\\\.\\COM" + std::to_string(aComNumber);
}

void TComPort::Open() {
    // Reopening releases any handle already held before the new one is taken.
    Close();
    const std::string name = "COM" + std::to_string(fComNumber);
    const std::string path = DevicePath(fComNumber);
    // Share mode 0 gives exclusive access, so a port that another program holds fails here with
    // the system's error number.
    const HANDLE handle = path.empty() ? INVALID_HANDLE_VALUE
                                       : CreateFileW(WideText(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                                     nullptr, OPEN_EXISTING, 0, nullptr);
    const DWORD openError = path.empty() ? ERROR_FILE_NOT_FOUND : GetLastError();
    if (handle == INVALID_HANDLE_VALUE) {
        if (openError == ERROR_FILE_NOT_FOUND) {
            throw TComPortException(name + " is not a valid COM port.");
        }
        throw TComPortException("Cannot open " + name + " (error #" + std::to_string(openError) + ").");
    }
    fComHandle = reinterpret_cast<std::intptr_t>(handle);
    try {
        SetLineParameters(fBaudRate, fDataBits, fStopBits, fParity);
        if (!TakeOnlyWaitingBytes(handle)) {
            throw TComPortException("SetCommTimeouts failed.");
        }
    } catch (...) {
        // The handle is closed and fIsOpen stays false, so a later Close does not touch the handle
        // again.
        CloseHandle(handle);
        fComHandle = -1;
        throw;
    }
    fIsOpen = true;
    fCurrentComTimeout = kNoTimeout;
}

void TComPort::Close() {
    if (fIsOpen) {
        PurgeComm(HandleOf(fComHandle), kPurgeAll);
        CloseHandle(HandleOf(fComHandle));
    }
    fComHandle = -1;
    fIsOpen = false;
}

int32_t TComPort::Read(uint8_t* buffer, uint32_t nbytes, uint32_t timeout, uint32_t& ErrorCode) {
    if (!fIsOpen) {
        throw TComPortException("Cannot read because COM port is not open.");
    }
    const HANDLE port = HandleOf(fComHandle);
    // A timeout of 0 keeps the one already installed, and a repeat of the current value avoids
    // another SetCommTimeouts.
    if (timeout != 0 && timeout != fCurrentComTimeout) {
        COMMTIMEOUTS timeouts{};
        if (!GetCommTimeouts(port, &timeouts)) {
            throw TComPortException("GetCommTimeouts failed.");
        }
        // ReadFile now ends when the total timeout runs out, or 100 ms after a byte with no next
        // byte. With timeout 500, bytes at 50 ms and then silence, it returns near 150 ms.
        timeouts.ReadIntervalTimeout = kIntervalTimeout;
        timeouts.ReadTotalTimeoutMultiplier = 0;
        timeouts.ReadTotalTimeoutConstant = timeout;
        if (!SetCommTimeouts(port, &timeouts)) {
            throw TComPortException("SetCommTimeouts failed.");
        }
        fCurrentComTimeout = timeout;
    }
    const ULONGLONG start = GetTickCount64();
    DWORD count = 0;
    if (ReadFile(port, buffer, nbytes, &count, nullptr)) {
        return static_cast<int32_t>(count);
    }
    ErrorCode = ReadErrorOf(port);
    // A device that has gone answers at once, again and again: spending
    // the timeout keeps a caller that retries from spinning.
    const ULONGLONG spent = GetTickCount64() - start;
    // Example: with timeout 1000 and a failure after 20 ms, the call sleeps 980 ms. Before any
    // timeout has been given, it does not sleep.
    const uint32_t total = fCurrentComTimeout == kNoTimeout ? 0 : fCurrentComTimeout;
    if (spent < total) {
        Sleep(static_cast<DWORD>(total - spent));
    }
    return -1;
}

bool TComPort::WriteText(std::string_view S) {
    if (!fIsOpen) {
        throw TComPortException("Cannot write because COM port is not open.");
    }
    DWORD written = 0;
    // A short write is answered with false; only a failed call raises.
    if (!WriteFile(HandleOf(fComHandle), S.data(), static_cast<DWORD>(S.size()), &written, nullptr)) {
        throw TComPortException("Write to com port failed.");
    }
    return written == S.size();
}

void TComPort::SetLineParameters(uint32_t baud, uint8_t data, TStopBits stop, TParity pty) {
    DCB settings{};
    settings.DCBlength = sizeof(settings);
    if (!GetCommState(HandleOf(fComHandle), &settings)) {
        throw TComPortException("GetCommState failed!");
    }
    settings.BaudRate = baud;
    settings.ByteSize = data;
    // The ordinals are the device control block's codes.
    settings.StopBits = static_cast<BYTE>(stop);
    settings.Parity = static_cast<BYTE>(pty);
    if (!SetCommState(HandleOf(fComHandle), &settings)) {
        throw TComPortException("SetCommState failed!");
    }
    fBaudRate = baud;
    fDataBits = data;
    fStopBits = stop;
    fParity = pty;
}

int32_t TComPort::GetBytesPending() const {
    DWORD errors = 0;
    COMSTAT status{};
    // COMSTAT's cbInQue counts the bytes received and not yet read. The call also clears the
    // port's error flags.
    if (!fIsOpen || !ClearCommError(HandleOf(fComHandle), &errors, &status)) {
        return 0;
    }
    return static_cast<int32_t>(status.cbInQue);
}

void TComPort::ClearBuffers() {
    if (fIsOpen && !PurgeComm(HandleOf(fComHandle), kPurgeAll)) {
        throw TComPortException("PurgeComm failed!");
    }
}

void TComPort::SetDTR(bool aAssert) { SetModemLine(SETDTR, aAssert); }

void TComPort::SetRTS(bool aAssert) { SetModemLine(SETRTS, aAssert); }

void TComPort::SetModemLine(int aLine, bool aAssert) {
    if (!fIsOpen) {
        throw TComPortException("SetRTS failed because COM port not open.");
    }
    // aLine is SETDTR or SETRTS, and aAssert picks the set or the clear escape code for that line.
    const DWORD function = aLine == SETDTR ? (aAssert ? SETDTR : CLRDTR) : (aAssert ? SETRTS : CLRRTS);
    // A port without modem lines has nothing to change.
    EscapeCommFunction(HandleOf(fComHandle), function);
}

}  // namespace zn
