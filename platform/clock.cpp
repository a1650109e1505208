/*
 * Answers the local time, or the time that tests have pinned. The flag is stored with release
 * after the time, so a reader that sees the flag set also sees that time.
 */
#include "platform/clock.h"

#include <atomic>

#include "platform/clock_backend.h"

namespace zn {

namespace {

std::atomic<bool> gFixed{false};
std::atomic<TDateTime> gFixedTime{0};

}  // namespace

TDateTime Now() {
    if (gFixed.load(std::memory_order_acquire)) {
        return gFixedTime.load(std::memory_order_relaxed);
    }
    return EncodeDateTime(SystemLocalTime());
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
