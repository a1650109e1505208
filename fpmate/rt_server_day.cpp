#include <cmath>

#include "fpmate/fiscal_printer_epsfpxml.h"
#include "platform/clock.h"

namespace zn {

namespace {

// Whole units of the span between two moments, in either direction.
int64_t WholeUnitsBetween(TDateTime aFirst, TDateTime aSecond, double aUnitsPerDay) {
    // The small addition keeps an exact span from falling a unit short.
    return static_cast<int64_t>(std::floor(std::fabs(aFirst - aSecond) * aUnitsPerDay + 1e-6));
}

}  // namespace

void kFiscalPrinter_EPSFPXML::CheckRTServerDay() {
    bool dayOpened = false, paperEnd = false, paperNearEnd = false, coverOpen = false;
    bool fiscalReceiptOpen = false, receiptOpen = false, trainingMode = false;
    TDateTime printerClock = 0;
    std::string firmwareVersion, serialNumber, fiscalMode;
    GetStatus(dayOpened, printerClock, paperEnd, paperNearEnd, coverOpen, fiscalReceiptOpen, receiptOpen,
              trainingMode, firmwareVersion, serialNumber, fiscalMode);
    fSerialNumber = serialNumber;

    // With an RT server the printer keeps no fiscal day of its own: it is
    // closed when its clock has drifted or no closing is known for 90 days.
    const TDateTime now = Now();
    const bool clockDrifted = WholeUnitsBetween(printerClock, now, 24.0 * 60.0) > 5;
    const bool closingDue =
        clockDrifted || WholeUnitsBetween(std::floor(LoadZReportDate()), std::floor(now), 1.0) > 90;
    if (!closingDue) {
        return;
    }
    // A closing whose date cannot be kept would be printed again at every
    // OPEN: make sure the date has a place before the printer closes the day.
    PrepareZReportDateFolder();
    if (SendZReport()) {
        SaveZReportDate(now);
        SetDateTime(Now());
    }
}

}  // namespace zn
