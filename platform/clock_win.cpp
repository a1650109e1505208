/*
 * Supplies the system's local time for Now by copying the GetLocalTime fields, milliseconds
 * included.
 */
#include <windows.h>

#include "platform/clock_backend.h"

namespace zn {

DateTimeParts SystemLocalTime() {
    SYSTEMTIME local{};
    GetLocalTime(&local);
    return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond, local.wMilliseconds};
}

}  // namespace zn
