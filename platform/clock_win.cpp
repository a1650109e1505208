#include "platform/clock.h"

#include <windows.h>

#include <atomic>

namespace zn {

namespace {

std::atomic<bool> gFixed{false};
std::atomic<TDateTime> gFixedTime{0};

}  // namespace

TDateTime Now() {
    if (gFixed.load(std::memory_order_acquire)) {
        return gFixedTime.load(std::memory_order_relaxed);
    }
    SYSTEMTIME local{};
    GetLocalTime(&local);
    return EncodeDateTime({local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond,
                           local.wMilliseconds});
}

void SetClockForTesting(std::optional<TDateTime> aFixedTime) {
    if (aFixedTime) {
        gFixedTime.store(*aFixedTime, std::memory_order_relaxed);
        gFixed.store(true, std::memory_order_release);
    } else {
        gFixed.store(false, std::memory_order_release);
    }
}

}  // namespace zn
