/*
 * Derives the printer's clock, its printability check, its status digits and the fixed lines
 * printed around documents, each one only reading the core's state.
 */
#include "tools/fpmate-sim/printer_core.h"

#include "tools/fpmate-sim/print_layout.h"
#include "tools/fpmate-sim/refusal.h"

namespace fpmate {

const char* FirmwareRelease() { return "07.10"; }

const char* JournalPassword() { return "80716"; }

PrinterTime PrinterCore::Now() const {
    // The offset is in days, as the saved state keeps it.
    return ComputerNow() + state.clockOffset;
}

void PrinterCore::RequirePrintable() const {
    // Paper is checked before the cover, so with both faults the paper-out refusal wins.
    if (paperState == PaperState::Out) throw Refusal(kStatusPaperOut, "the paper is out", "EPTR_REC_EMPTY");
    if (coverOpen) throw Refusal(kStatusOffline, "the cover is open", "EPTR_COVER_OPEN");
}

std::string PrinterCore::FpStatus() const {
    // Only the first and third digits change. Paper near its end with the drawer open gives
    // "20110", and an open cover outranks a near end with '3'.
    std::string status = "00010";
    if (paperState == PaperState::Out || coverOpen) {
        status[0] = '3';
    } else if (paperState == PaperState::NearEnd) {
        status[0] = '2';
    }
    if (state.drawerOpen) status[2] = '1';
    return status;
}

std::vector<std::string> PrinterCore::HeaderLines() const {
    std::vector<std::string> lines = {Center("FPMATE-SIM"), Center("STAMPANTE FISCALE VIRTUALE")};
    if (state.TrainingMode()) lines.push_back(Center("*** MODALITA' TRAINING ***"));
    return lines;
}

std::string PrinterCore::FooterLine(PrinterTime aTime, const std::string& aDocument) const {
    return LeftRight(FormatPrintedDateTime(aTime), aDocument);
}

std::string PrinterCore::DeviceLine() const {
    return Center(std::string(state.mode == FiscalMode::RT ? "RT " : "MF ") + state.serial);
}

}  // namespace fpmate
