#pragma once

#include "types/datetime.h"

namespace zn {

// The one call each system's file supplies: the system's local time now.
DateTimeParts SystemLocalTime();

}  // namespace zn
