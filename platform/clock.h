#pragma once

#include <optional>

#include "types/datetime.h"

namespace zn {

// Local time of day with millisecond precision.
TDateTime Now();

// Tests pin the clock to a fixed local time; std::nullopt gives the real
// clock back. Safe to call while other threads read the clock.
void SetClockForTesting(std::optional<TDateTime> aFixedTime);

}  // namespace zn
