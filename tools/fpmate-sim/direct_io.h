#pragma once

#include <string>

#include "tools/fpmate-sim/printer_core.h"

namespace fpmate {

struct DirectIoAnswer {
    std::string command;  // responseCommand
    std::string data;     // responseData
};

// A stand-alone directIO command with its fixed-width data. Refusals are
// raised as Refusal.
DirectIoAnswer RunDirectIo(PrinterCore& aCore, const std::string& aCommand, const std::string& aData);

}  // namespace fpmate
