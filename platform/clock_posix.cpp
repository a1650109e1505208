/*
 * Reads the clock straight from clock_gettime and localtime_r, and keeps the same test pinning as
 * the clock built on the system backend.
 */
#include "platform/clock.h"

#include <atomic>
#include <ctime>

namespace zn {

namespace {

std::atomic<bool> gFixed{false};
std::atomic<TDateTime> gFixedTime{0};

}  // namespace

TDateTime Now() {
    if (gFixed.load(std::memory_order_acquire)) {
        return gFixedTime.load(std::memory_order_relaxed);
    }
    timespec now{};
    // CLOCK_REALTIME gives the wall-clock seconds that localtime_r turns into local fields, and
    // the nanoseconds for the millisecond part.
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    // struct tm counts years from 1900 and months from 0. A leap second 60 becomes 59, and
    // 123456789 ns gives 123 ms.
    const DateTimeParts parts{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                              local.tm_hour,        local.tm_min,     local.tm_sec < 60 ? local.tm_sec : 59,
                              static_cast<int>(now.tv_nsec / 1000000)};
    return EncodeDateTime(parts);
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
