#pragma once

#include <functional>
#include <string>
#include <vector>

#include "types/datetime.h"
#include "tools/fpmate-sim/paper_roll.h"
#include "tools/fpmate-sim/printer_state.h"
#include "tools/fpmate-sim/rt_data.h"

namespace fpmate {

// Position of a journal read to memory (directIO 3103), line by line.
struct JournalCursor {
    bool active = false;
    std::string prefix;
    std::vector<std::string> lines;
    size_t next = 0;
};

// The printer as the command handlers see it: the state it keeps across
// restarts, its paper and data files, and what lives only while it runs.
// Callers hold the printer's lock.
struct PrinterCore {
    PrinterState state;
    PaperRoll paper;
    RtDataStore rtData;
    PaperState paperState = PaperState::Ok;
    bool coverOpen = false;
    bool journalLoggedIn = false;
    JournalCursor cursor;
    int declinedPayments = 0;
    std::string declineMessage;
    bool dirty = false;  // state changed since it was last saved
    std::function<void(const std::string&)> log;

    // The printer's clock: the computer's shifted by the set offset.
    zn::TDateTime Now() const;
    // Refuses printing while the paper is out or the cover open.
    void RequirePrintable() const;
    // Five digits: paper and cover, journal, drawer, document state, mode.
    std::string FpStatus() const;
    std::vector<std::string> HeaderLines() const;
    // The line that closes a document: date, time and document name.
    std::string FooterLine(zn::TDateTime aTime, const std::string& aDocument) const;
    std::string DeviceLine() const;
};

zn::TDateTime ComputerNow();
const char* FirmwareRelease();
// The printer's journal password (directIO 4038).
const char* JournalPassword();

}  // namespace fpmate
