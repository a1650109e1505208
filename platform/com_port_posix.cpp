#include "platform/com_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/file_system.h"

namespace zn {

namespace {

using Clock = std::chrono::steady_clock;

// Once bytes flow, a longer silence ends a read.
constexpr int kIntervalTimeout = 100;

struct SpeedCode {
    uint32_t baud;
    speed_t code;
};

constexpr SpeedCode kSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},
#ifdef B460800
    {460800, B460800},   {500000, B500000},   {576000, B576000},   {921600, B921600},   {1000000, B1000000},
    {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
#endif
};

// Fills the line parameters into aSettings; false for values the system
// cannot set. Speed 0 is refused: B0 would hang the line up.
bool PutLineParameters(termios& aSettings, uint32_t aBaud, uint8_t aData, TStopBits aStop, TParity aParity) {
    const auto speed = std::ranges::find(kSpeeds, aBaud, &SpeedCode::baud);
    if (speed == std::end(kSpeeds) || aData < 5 || aData > 8) {
        return false;
    }
    if (::cfsetispeed(&aSettings, speed->code) != 0 || ::cfsetospeed(&aSettings, speed->code) != 0) {
        return false;
    }
    constexpr tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    aSettings.c_cflag = (aSettings.c_cflag & ~CSIZE) | sizes[aData - 5];
    // With five data bits a UART sends one and a half stop bits for CSTOPB.
    if (aStop == TStopBits::sbOne) {
        aSettings.c_cflag &= ~CSTOPB;
    } else {
        aSettings.c_cflag |= CSTOPB;
    }
    aSettings.c_cflag &= ~(PARENB | PARODD);
    switch (aParity) {
        case TParity::ptNone:
            break;
        case TParity::ptOdd:
            aSettings.c_cflag |= PARENB | PARODD;
            break;
        case TParity::ptEven:
            aSettings.c_cflag |= PARENB;
            break;
        case TParity::ptMark:
        case TParity::ptSpace:
#ifdef CMSPAR
            aSettings.c_cflag |= PARENB | CMSPAR | (aParity == TParity::ptMark ? PARODD : 0);
            break;
#else
            return false;
#endif
    }
#ifdef CMSPAR
    if (aParity != TParity::ptMark && aParity != TParity::ptSpace) {
        aSettings.c_cflag &= ~CMSPAR;
    }
#endif
    // The receiver on and modem status lines not gating the data, as a
    // Windows port has it.
    aSettings.c_cflag |= CREAD | CLOCAL;
    // Bytes pass unchanged; software and hardware flow control stay as set.
    aSettings.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL);
    aSettings.c_oflag &= ~OPOST;
    aSettings.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // A read takes what is there; waiting is done with poll.
    aSettings.c_cc[VMIN] = 0;
    aSettings.c_cc[VTIME] = 0;
    return true;
}

// A driver may accept the call and ignore what it cannot do.
bool SameLine(const termios& aWanted, const termios& aActual) {
    tcflag_t line = CSIZE | CSTOPB | PARENB | PARODD;
#ifdef CMSPAR
    line |= CMSPAR;
#endif
    return (aWanted.c_cflag & line) == (aActual.c_cflag & line) &&
           ::cfgetospeed(&aWanted) == ::cfgetospeed(&aActual);
}

int MillisecondsUntil(Clock::time_point aDeadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(aDeadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

void Release(std::intptr_t aHandle) {
    ::ioctl(aHandle, TIOCNXCL);
    ::close(aHandle);
}

}  // namespace

TComPort::TComPort(uint32_t ncom, uint32_t baud, uint8_t data, TStopBits stop, TParity parity)
    : fComNumber(ncom), fBaudRate(baud), fDataBits(data), fStopBits(stop), fParity(parity) {}

TComPort::~TComPort() { Close(); }

std::string TComPort::DevicePath(uint32_t aComNumber) {
    if (aComNumber == 0) {
        return {};
    }
    const std::string name = "COM" + std::to_string(aComNumber);
    const char* folder = std::getenv("ZNRP_COM_DIR");
    if (folder != nullptr && *folder != '\0') {
        return JoinPath(folder, name);
    }
    return "/dev/ttyS" + std::to_string(aComNumber - 1);
}

void TComPort::Open() {
    Close();
    const std::string name = "COM" + std::to_string(fComNumber);
    const std::string path = DevicePath(fComNumber);
    // O_NONBLOCK keeps the open from waiting for carrier detect.
    const int handle = path.empty() ? -1 : ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    const int openError = path.empty() ? ENOENT : errno;
    if (handle < 0) {
        // A device node without hardware behind it is as absent as a missing one.
        if (openError == ENOENT || openError == ENXIO || openError == ENODEV) {
            throw TComPortException(name + " is not a valid COM port.");
        }
        throw TComPortException("Cannot open " + name + " (error #" + std::to_string(openError) + ").");
    }
    // Not shared: the lock keeps out programs that lock too, TIOCEXCL every
    // other unprivileged opener. The lock comes first so that a port held by
    // another program is left as that program set it.
    if (::flock(handle, LOCK_EX | LOCK_NB) != 0) {
        const int lockError = errno;
        ::close(handle);
        throw TComPortException("Cannot open " + name + " (error #" + std::to_string(lockError) + ").");
    }
    ::ioctl(handle, TIOCEXCL);
    ::fcntl(handle, F_SETFL, ::fcntl(handle, F_GETFL) & ~O_NONBLOCK);
    fComHandle = handle;
    try {
        SetLineParameters(fBaudRate, fDataBits, fStopBits, fParity);
    } catch (...) {
        Release(fComHandle);
        fComHandle = -1;
        throw;
    }
    fIsOpen = true;
    fCurrentComTimeout = kNoTimeout;
}

void TComPort::Close() {
    if (fIsOpen) {
        ::tcflush(fComHandle, TCIOFLUSH);
        Release(fComHandle);
    }
    fComHandle = -1;
    fIsOpen = false;
}

int32_t TComPort::Read(uint8_t* buffer, uint32_t nbytes, uint32_t timeout, uint32_t& ErrorCode) {
    if (!fIsOpen) {
        throw TComPortException("Cannot read because COM port is not open.");
    }
    if (timeout != 0) {
        fCurrentComTimeout = timeout;
    }
    const uint32_t total = fCurrentComTimeout == kNoTimeout ? 0 : fCurrentComTimeout;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(total);
    uint32_t count = 0;
    while (count < nbytes) {
        const int left = MillisecondsUntil(deadline);
        pollfd port{static_cast<int>(fComHandle), POLLIN, 0};
        const int ready = ::poll(&port, 1, count == 0 ? left : std::min(left, kIntervalTimeout));
        if (ready == 0) {
            break;
        }
        const ssize_t n = ready > 0 ? ::read(fComHandle, buffer + count, nbytes - count) : -1;
        if (n > 0) {
            count += static_cast<uint32_t>(n);
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (count > 0) {
            break;
        }
        // Readable without data: the line has hung up (an adapter unplugged).
        const bool hungUp = n == 0 && (port.revents & (POLLHUP | POLLERR)) != 0;
        const int error = n < 0 ? errno : (hungUp ? EIO : 0);
        // A device that has gone answers at once, again and again: spending
        // the timeout keeps a caller that retries from spinning.
        std::this_thread::sleep_until(deadline);
        if (error == 0) {
            break;
        }
        ErrorCode = static_cast<uint32_t>(error);
        return -1;
    }
    return static_cast<int32_t>(count);
}

bool TComPort::WriteText(std::string_view S) {
    if (!fIsOpen) {
        throw TComPortException("Cannot write because COM port is not open.");
    }
    size_t written = 0;
    while (written < S.size()) {
        const ssize_t n = ::write(fComHandle, S.data() + written, S.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw TComPortException("Write to com port failed.");
        }
        if (n == 0) {
            break;
        }
        written += static_cast<size_t>(n);
    }
    // Written means sent, as on a Windows port: a Close right after must
    // not discard the tail.
    while (::tcdrain(fComHandle) != 0) {
        if (errno != EINTR) {
            throw TComPortException("Write to com port failed.");
        }
    }
    return written == S.size();
}

void TComPort::SetLineParameters(uint32_t baud, uint8_t data, TStopBits stop, TParity pty) {
    termios settings{};
    if (::tcgetattr(fComHandle, &settings) != 0) {
        throw TComPortException("GetCommState failed!");
    }
    termios applied{};
    if (!PutLineParameters(settings, baud, data, stop, pty) || ::tcsetattr(fComHandle, TCSANOW, &settings) != 0 ||
        ::tcgetattr(fComHandle, &applied) != 0 || !SameLine(settings, applied)) {
        throw TComPortException("SetCommState failed!");
    }
    fBaudRate = baud;
    fDataBits = data;
    fStopBits = stop;
    fParity = pty;
}

int32_t TComPort::GetBytesPending() const {
    int pending = 0;
    if (!fIsOpen || ::ioctl(fComHandle, FIONREAD, &pending) != 0) {
        return 0;
    }
    return pending;
}

void TComPort::ClearBuffers() {
    if (fIsOpen && ::tcflush(fComHandle, TCIOFLUSH) != 0) {
        throw TComPortException("PurgeComm failed!");
    }
}

void TComPort::SetDTR(bool aAssert) { SetModemLine(TIOCM_DTR, aAssert); }

void TComPort::SetRTS(bool aAssert) { SetModemLine(TIOCM_RTS, aAssert); }

void TComPort::SetModemLine(int aLine, bool aAssert) {
    if (!fIsOpen) {
        throw TComPortException("SetRTS failed because COM port not open.");
    }
    // A port without modem lines (a pseudo-terminal) has nothing to change.
    ::ioctl(fComHandle, aAssert ? TIOCMBIS : TIOCMBIC, &aLine);
}

}  // namespace zn
