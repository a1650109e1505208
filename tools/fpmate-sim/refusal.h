#pragma once

#include <stdexcept>
#include <string>

namespace fpmate {

// Printer status numbers the printer answers with when it refuses a command.
enum PrinterStatus : int {
    kStatusPaperOut = 2,
    kStatusOffline = 3,
    kStatusDateBefore = 9,
    kStatusBadDate = 10,
    kStatusSequence = 11,
    kStatusNoData = 12,
    kStatusBadValue = 13,
    kStatusExists = 15,
    kStatusNotProvided = 16,
    kStatusNotNow = 17,
    kStatusNotPossible = 18,
    kStatusOverValue = 20,
    kStatusNotProgrammed = 22,
    kStatusCloseReceipt = 23,
    kStatusClosePayment = 24,
};

// A command the printer refuses: answered with success="false", the status
// number and the code text. The reason only goes to the emulator's log.
class Refusal : public std::runtime_error {
public:
    Refusal(int aStatus, const std::string& aReason, std::string aCode = "PRINTER_ERROR")
        : std::runtime_error(aReason), fStatus(aStatus), fCode(std::move(aCode)) {}

    int Status() const { return fStatus; }
    const std::string& Code() const { return fCode; }

private:
    int fStatus;
    std::string fCode;
};

}  // namespace fpmate
