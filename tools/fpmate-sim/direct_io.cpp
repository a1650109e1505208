/*
 * Answers directIO requests. RunDirectIo looks up the four-digit command in a fixed table and
 * calls its handler with the request's data string. Handlers parse fixed-position fields of that
 * string and throw a Refusal with a status code on bad input. They then read or change the printer
 * state and return the command with reply data. Journal reads either print documents or load a
 * cursor whose lines are returned one per request.
 */
#include "tools/fpmate-sim/direct_io.h"

#include <cmath>
#include <map>

#include "types/unicode.h"
#include "tools/fpmate-sim/field_parsing.h"
#include "tools/fpmate-sim/fiscal_engine.h"
#include "tools/fpmate-sim/print_layout.h"
#include "tools/fpmate-sim/refusal.h"

namespace fpmate {

namespace {

using Handler = DirectIoAnswer (*)(PrinterCore&, const std::string&, const std::string&);

std::string Trim(std::string_view aText) {
    const size_t first = aText.find_first_not_of(' ');
    if (first == std::string_view::npos) return "";
    const size_t last = aText.find_last_not_of(' ');
    return std::string(aText.substr(first, last - first + 1));
}

std::string PadRight(const std::string& aText, size_t aWidth) {
    return zn::Utf16PadRight(aText, aWidth);
}

// The two-digit number that leads most records, within 1..aMaximum.
int LeadingNumber(const std::string& aData, int aMaximum, const char* aWhat) {
    // Reads the first two characters; Field positions here start at 1. A value of 00 or above
    // aMaximum is refused, so "07" with aMaximum 6 fails.
    const int number = ParseDigits(Field(aData, 1, 2, aWhat), aWhat);
    if (number < 1 || number > aMaximum) {
        throw Refusal(kStatusBadValue, std::string(aWhat) + " " + std::to_string(number) + " does not exist");
    }
    return number;
}

void RequireClosedDay(const PrinterCore& aCore, const char* aWhat) {
    if (aCore.state.DayOpen()) throw Refusal(kStatusNotNow, std::string(aWhat) + " needs a daily closing first");
}

// Splits two refusals: an id within the slot range whose slot is not usable is reported as not
// programmed, and any other unusable id as unknown.
int VatIdOf(const PrinterCore& aCore, const std::string& aText) {
    const int vatId = ParseDigits(aText, "VAT id");
    if (!aCore.state.IsUsableVat(vatId)) {
        if (vatId >= 1 && vatId <= aCore.state.VatSlotCount()) {
            throw Refusal(kStatusNotProgrammed, "VAT slot " + std::to_string(vatId) + " is not programmed");
        }
        throw Refusal(kStatusBadValue, "VAT id " + std::to_string(vatId) + " is unknown");
    }
    return vatId;
}

// Layout is DDMMYYhhmmss: six two-digit fields with the year taken within its century.
std::string ClockDigits(zn::TDateTime aTime) {
    const zn::DateTimeParts p = zn::DecodeDateTime(aTime);
    return ZeroPad(p.day, 2) + ZeroPad(p.month, 2) + ZeroPad(p.year % 100, 2) + ZeroPad(p.hour, 2) +
           ZeroPad(p.minute, 2) + ZeroPad(p.second, 2);
}

double MinuteOf(zn::TDateTime aTime) {
    // Converts a day-based TDateTime to whole minutes; the 1e-6 nudge keeps a time stored just
    // below a minute boundary from falling into the previous minute.
    return std::floor(aTime * 1440.0 + 1e-6);
}

DirectIoAnswer Display(PrinterCore& aCore, const std::string& aCommand, const std::string& aData) {
    // Needs at least five characters. The first three must be digits, and the text is everything
    // from index 3 except the last two characters, made printable and padded to 40. The reply
    // echoes the first two characters.
    RequireLength(aData, 5, "display");
    ParseDigits(aData.substr(0, 3), "display operator");
    aCore.state.display = PadRight(PrintableText(aData.substr(3, aData.size() - 5)), 40);
    aCore.dirty = true;
    return {aCommand, aData.substr(0, 2)};
}

DirectIoAnswer Reset(PrinterCore& aCore, const std::string& aCommand, const std::string&) {
    // Drops the journal login and any pending cursor, so further journal reads need a new login.
    aCore.journalLoggedIn = false;
    aCore.cursor = JournalCursor();
    return {aCommand, "01"};
}

DirectIoAnswer SetLotteryCode(PrinterCore& aCore, const std::string& aCommand, const std::string& aData) {
    // The parsed code is kept as pending in the printer state; the reply echoes the first two data
    // characters.
    aCore.state.pendingLotteryCode = LotteryCodeOf(aCore, aData);
    aCore.dirty = true;
    return {aCommand, aData.substr(0, 2)};
}

DirectIoAnswer RtStatus(PrinterCore& aCore, const std::string& aCommand, const std::string&) {
    const PrinterState& state = aCore.state;
    const bool rt = state.mode == FiscalMode::RT;
    std::string data = "01";
    // The single serial character at index 2 follows the leading "01".
    data += state.serial.substr(2, 1);
    data += rt ? "02" : "01";
    data += rt ? "08" : "00";             // RT sub-state: in service
    data += "0000" "0000";                // files waiting to be sent, files rejected
    data += "00000000";                   // date of the last transmission
    data += std::string(15, '0');
    data += state.TrainingMode() ? "1" : "0";
    data += "0";
    return {aCommand, data};
}

DirectIoAnswer DayData(PrinterCore& aCore, const std::string& aCommand, const std::string& aData) {
    // Only a four-character selector that starts with "24" and is all digits is accepted.
    if (aData.size() != 4 || aData.substr(0, 2) != "24") {
        throw Refusal(kStatusBadValue, "day data selector '" + aData + "' is unknown");
    }
    ParseDigits(aData, "day data selector");
    const PrinterState& state = aCore.state;
    std::string data = "24";
    data += ZeroPad(state.lastZNumber, 4);
    data += ZeroPad(state.lastDocumentNumber, 4);
    data += ZeroPad(state.day.nonFiscalDocuments, 5);
    data += ZeroPad(state.day.commercialDocuments, 9);
    // Net day total in cents, sales minus refunds minus voids, as nine digits.
    data += ZeroPad(ToCents(state.day.Sales() - state.day.Refunds() - state.day.Voids()), 9);
    return {aCommand, data};
}

DirectIoAnswer NextJournalLine(PrinterCore& aCore, const std::string& aCommand) {
    JournalCursor& cursor = aCore.cursor;
    // With no lines left the reply switches to command 3102 with just the prefix, and the cursor
    // is deactivated; that marks the end of the read.
    if (cursor.next >= cursor.lines.size()) {
        cursor.active = false;
        return {"3102", cursor.prefix};
    }
    return {aCommand, cursor.prefix + PadRight(cursor.lines[cursor.next++], kLineWidth)};
}

DirectIoAnswer ReadJournal(PrinterCore& aCore, const std::string& aCommand, const std::string& aData) {
    // Layout: index 2 is the destination (0 prints, 1 returns lines), 3 the document kind, 4-9 and
    // 10-15 the first and last day, and 16 the sequence (0 starts a read, 1 asks for the next
    // line).
    RequireLength(aData, 17, "journal read");
    if (!aCore.journalLoggedIn) throw Refusal(kStatusSequence, "journal read without login");
    const char destination = aData[2];
    const char kind = aData[3];
    const char sequence = aData[16];
    if (destination != '0' && destination != '1') throw Refusal(kStatusBadValue, "journal read destination");
    if (sequence == '1') {
        // A next-line request needs an active cursor and destination 1; printing never creates a
        // cursor.
        if (!aCore.cursor.active || destination != '1') {
            throw Refusal(kStatusSequence, "journal read of the next line without a first one");
        }
        return NextJournalLine(aCore, aCommand);
    }
    if (sequence != '0') throw Refusal(kStatusBadValue, "journal read sequence");

    unsigned kinds = 0;
    switch (kind) {
        case '1': kinds = Journal::KindBit(DocumentKind::Sale); break;
        case '2': kinds = Journal::KindBit(DocumentKind::Invoice); break;
        case '3': kinds = Journal::KindBit(DocumentKind::NonFiscal); break;
        // Kind 4 selects refunds and voids together as one bit mask.
        case '4': kinds = Journal::KindBit(DocumentKind::Refund) | Journal::KindBit(DocumentKind::Void); break;
        case '5': kinds = Journal::KindBit(DocumentKind::ZReport); break;
        default: throw Refusal(kStatusBadValue, std::string("journal document kind '") + kind + "'");
    }
    const zn::TDateTime first = ParseDayMonthYear(aData.substr(4, 6), "journal first day");
    const zn::TDateTime last = ParseDayMonthYear(aData.substr(10, 6), "journal last day");
    if (first > last) throw Refusal(kStatusBadDate, "journal period ends before it begins");
    const auto documents = aCore.state.journal.Select(kinds, first, last);
    // The first 16 request characters lead every reply of this read, including the end marker.
    const std::string prefix = aData.substr(0, 16);

    if (destination == '0') {
        aCore.RequirePrintable();
        // Printing refuses an empty period, while destination 1 with an empty period returns the
        // end marker at once.
        if (documents.empty()) throw Refusal(kStatusNoData, "no journal documents in the period");
        for (const auto* document : documents) aCore.paper.Print(CopyLines(*document));
        return {aCommand, prefix};
    }
    // A new read replaces any previous cursor, and the selected documents' lines are flattened
    // into one list in selection order.
    aCore.cursor = JournalCursor();
    aCore.cursor.active = true;
    aCore.cursor.prefix = prefix;
    for (const auto* document : documents) {
        aCore.cursor.lines.insert(aCore.cursor.lines.end(), document->lines.begin(), document->lines.end());
    }
    return NextJournalLine(aCore, aCommand);
}

DirectIoAnswer Serial(PrinterCore& aCore, const std::string& aCommand, const std::string&) {
    const std::string& serial = aCore.state.serial;
    // After "01" the serial is reordered: characters 5-10, then 3-4, then 0-1.
    return {aCommand, "01" + serial.substr(5, 6) + serial.substr(3, 2) + serial.substr(0, 2)};
}

DirectIoAnswer SetClock(PrinterCore& aCore, const std::string& aCommand, const std::string& aData) {
    RequireLength(aData, 12, "clock");
    int fields[6];
    for (size_t i = 0; i < 6; ++i) fields[i] = ParseDigits(aData.substr(i * 2, 2), "clock");
    // Data is DDMMYYhhmmss, and the two-digit year is always placed in 2000-2099.
    const int year = 2000 + fields[2];
    if (!zn::IsValidDate(year, fields[1], fields[0]) || !zn::IsValidTime(fields[3], fields[4], fields[5], 0)) {
        throw Refusal(kStatusBadDate, "'" + aData.substr(0, 12) + "' is not a date and time");
    }
    const zn::TDateTime target = zn::EncodeDateTime({year, fields[1], fields[0], fields[3], fields[4], fields[5], 0});
    PrinterState& state = aCore.state;
    const zn::TDateTime lastRecord = std::max(state.lastFiscalTime, state.lastZTime);
    // Comparison is by whole minute, so a time in the same minute as the last fiscal record or Z
    // report is still allowed.
    if (MinuteOf(target) < MinuteOf(lastRecord)) {
        throw Refusal(kStatusDateBefore, "the date is before the last fiscal record");
    }
    // While the day is open the emulated calendar day must stay the same; only the time of day may
    // move.
    if (state.DayOpen() && std::floor(target) != std::floor(aCore.Now())) {
        throw Refusal(kStatusNotNow, "the day is open: the date cannot change before the closing");
    }
    // The clock is kept as an offset from the computer's clock, so emulated time keeps running
    // after it is set.
    state.clockOffset = target - ComputerNow();
    aCore.dirty = true;
    return {aCommand, ""};
}

DirectIoAnswer ReadClock(PrinterCore& aCore, const std::string& aCommand, const std::string&) {
    return {aCommand, ClockDigits(aCore.Now())};
}

DirectIoAnswer WriteDepartment(PrinterCore& aCore, const std::string& aCommand, const std::string& aData) {
    // Description at positions 3-22, VAT id at 51-52, sales type at 68 and activity at 71-72. The
    // activity accepts 0 up to kActivityCount. All fields are validated before the closed-day
    // check, so a malformed record is refused as bad data even while the day is open.
    RequireLength(aData, 72, "department record");
    const int number = LeadingNumber(aData, kDepartmentCount, "department");
    const std::string description = Field(aData, 3, 20, "department record");
    const int vatId = VatIdOf(aCore, Field(aData, 51, 2, "department record"));
    const std::string salesType = Field(aData, 68, 1, "department record");
    if (salesType != "0" && salesType != "1") throw Refusal(kStatusBadValue, "department sales type");
    const int activity = ParseDigits(Field(aData, 71, 2, "department record"), "economic activity");
    if (activity > kActivityCount) throw Refusal(kStatusBadValue, "economic activity does not exist");
    RequireClosedDay(aCore, "a department change");
    // The array is indexed directly by the department number as given, 1 to kDepartmentCount.
    Department& department = aCore.state.departments[static_cast<size_t>(number)];
    department.description = PrintableText(Trim(description));
    department.vatId = vatId;
    department.service = salesType == "1";
    department.activity = activity;
    aCore.dirty = true;
    return {aCommand, ZeroPad(number, 2)};
}

DirectIoAnswer ReadDepartment(PrinterCore& aCore, const std::string& aCommand, const std::string& aData) {
    const int number = LeadingNumber(aData, kDepartmentCount, "department");
    const Department& d = aCore.state.departments[static_cast<size_t>(number)];
    std::string data = ZeroPad(number, 2) + PadRight(d.description, 20);
    // Fields not kept by this emulator are returned as zeros or blanks of the expected widths, so
    // later fields stay at their positions.
    data += "000000000" "000000000" "000000000" "0";  // three prices, price limit flag
    data += ZeroPad(d.vatId, 2);
    data += "000000000" "00" "00" "  ";            // amount limit, group, reserved
    data += d.service ? "1" : "0";
    data += "000";
    data += ZeroPad(d.activity, 2);
    return {aCommand, data};
}

DirectIoAnswer WriteVat(PrinterCore& aCore, const std::string& aCommand, const std::string& aData) {
    RequireLength(aData, 6, "VAT record");
    const int slot = LeadingNumber(aData, aCore.state.VatSlotCount(), "VAT slot");
    // The rate is read as four digits and stored as an integer; ReadVat returns it padded back to
    // four digits followed by "00".
    const int rate = ParseDigits(Field(aData, 3, 4, "VAT record"), "VAT rate");
    RequireClosedDay(aCore, "a VAT change");
    aCore.state.vatRates[static_cast<size_t>(slot)] = rate;
    aCore.dirty = true;
    return {aCommand, ZeroPad(slot, 2)};
}

DirectIoAnswer ReadVat(PrinterCore& aCore, const std::string& aCommand, const std::string& aData) {
    const int slot = LeadingNumber(aData, aCore.state.VatSlotCount(), "VAT slot");
    return {aCommand, ZeroPad(slot, 2) + ZeroPad(aCore.state.vatRates[static_cast<size_t>(slot)], 4) + "00"};
}

std::string SettingValue(const std::string& aData, size_t aWidth) {
    // The value is the aWidth characters after the two-digit number and must already be printable
    // text.
    RequireLength(aData, 2 + aWidth, "setting");
    const std::string value = aData.substr(2, aWidth);
    if (PrintableText(value) != value) throw Refusal(kStatusBadValue, "setting value is not printable");
    return value;
}

DirectIoAnswer WriteSetting1(PrinterCore& aCore, const std::string& aCommand, const std::string& aData) {
    const int number = LeadingNumber(aData, 99, "setting");
    aCore.state.settings1[number] = SettingValue(aData, 1);
    aCore.dirty = true;
    return {aCommand, ZeroPad(number, 2)};
}

DirectIoAnswer WriteSetting2(PrinterCore& aCore, const std::string& aCommand, const std::string& aData) {
    const int number = LeadingNumber(aData, 99, "setting");
    aCore.state.settings2[number] = SettingValue(aData, 2);
    aCore.dirty = true;
    return {aCommand, ZeroPad(number, 2)};
}

DirectIoAnswer ReadSetting1(PrinterCore& aCore, const std::string& aCommand, const std::string& aData) {
    const int number = LeadingNumber(aData, 99, "setting");
    return {aCommand, ZeroPad(number, 2) + aCore.state.Setting1(number)};
}

DirectIoAnswer ReadSetting2(PrinterCore& aCore, const std::string& aCommand, const std::string& aData) {
    const int number = LeadingNumber(aData, 99, "setting");
    return {aCommand, ZeroPad(number, 2) + aCore.state.Setting2(number)};
}

DirectIoAnswer WriteActivity(PrinterCore& aCore, const std::string& aCommand, const std::string& aData) {
    RequireLength(aData, 9, "economic activity record");
    const int number = LeadingNumber(aData, kActivityCount, "economic activity");
    const std::string code = Field(aData, 3, 6, "economic activity record");
    const std::string ventilazione = Field(aData, 9, 1, "economic activity record");
    if (PrintableText(code) != code) throw Refusal(kStatusBadValue, "economic activity code is not printable");
    if (ventilazione != "0" && ventilazione != "1") throw Refusal(kStatusBadValue, "ventilazione flag");
    RequireClosedDay(aCore, "an economic activity change");
    Activity& activity = aCore.state.activities[static_cast<size_t>(number)];
    activity.code = code;
    activity.ventilazione = ventilazione == "1";
    aCore.dirty = true;
    return {aCommand, ZeroPad(number, 2)};
}

DirectIoAnswer ReadActivity(PrinterCore& aCore, const std::string& aCommand, const std::string& aData) {
    const int number = LeadingNumber(aData, kActivityCount, "economic activity");
    const Activity& activity = aCore.state.activities[static_cast<size_t>(number)];
    // The flag after the ventilazione flag is always reported as 1, and the record ends with nine
    // blanks.
    return {aCommand, ZeroPad(number, 2) + PadRight(activity.code, 6) + (activity.ventilazione ? "1" : "0") + "1" +
                          std::string(9, ' ')};
}

DirectIoAnswer JournalLogin(PrinterCore& aCore, const std::string& aCommand, const std::string& aData) {
    RequireLength(aData, 2, "journal login");
    // Any login attempt first discards the cursor, and a wrong password also clears an earlier
    // successful login; the password is compared after trimming spaces.
    aCore.cursor = JournalCursor();
    if (Trim(aData.substr(2)) != JournalPassword()) {
        aCore.journalLoggedIn = false;
        throw Refusal(kStatusBadValue, "wrong journal password");
    }
    aCore.journalLoggedIn = true;
    return {aCommand, aData.substr(0, 2)};
}

DirectIoAnswer RefundVoidCheck(PrinterCore& aCore, const std::string& aCommand, const std::string& aData) {
    RequireLength(aData, 28, "refund and void check");
    // The first character selects the check type, 1 or 2.
    if (aData[0] != '1' && aData[0] != '2') throw Refusal(kStatusBadValue, "refund and void check type");
    // A serial longer than 11 characters shifts the fields after it: read them from the end.
    const size_t n = aData.size();
    // Fields are read from the end. With 28 characters the serial is 1-11, the date 12-19, the
    // number 20-23 and the closing 24-27.
    const int closing = ParseDigits(aData.substr(n - 4), "closing number");
    const int number = ParseDigits(aData.substr(n - 8, 4), "document number");
    const zn::TDateTime day = ParseDayMonthYear(aData.substr(n - 16, 8), "document date");
    const std::string serial = Trim(aData.substr(1, n - 17));
    const ReferenceState state = CheckReference(aCore, serial, closing, number, day);
    // The reply replaces the type character with the numeric reference state and echoes the rest
    // of the request.
    return {aCommand, std::to_string(static_cast<int>(state)) + aData.substr(1)};
}

DirectIoAnswer LotteryStatus(PrinterCore& aCore, const std::string& aCommand, const std::string& aData) {
    RequireLength(aData, 24, "lottery status");
    // Serial at 0-7, closing 8-11, number 12-15 and date 16-21; the first 22 characters are echoed
    // in the reply.
    const std::string serial = Trim(aData.substr(0, 8));
    const int closing = ParseDigits(aData.substr(8, 4), "closing number");
    const int number = ParseDigits(aData.substr(12, 4), "document number");
    const zn::TDateTime day = ParseDayMonthYear(aData.substr(16, 6), "document date");
    // "05" stays when the serial is not this printer's, or when no matching commercial document
    // has a lottery code.
    std::string state = "05";
    std::string code;
    std::string reference;
    if (serial == Trim(aCore.state.serial.substr(0, 8))) {
        const JournalDocument* document = aCore.state.journal.FindCommercial(closing, number, day);
        if (document != nullptr && !document->lotteryCode.empty()) {
            state = document->lotteryState;
            code = document->lotteryError;
            reference = document->lotteryReference;
        }
    }
    // The error code is left-padded with zeros and cut to five characters, so "12" becomes
    // "00012".
    if (code.size() < 5) code.insert(0, 5 - code.size(), '0');
    return {aCommand, aData.substr(0, 22) + state + code.substr(0, 5) + PadRight(reference, 50)};
}

// This command is only accepted inside a fiscal receipt, so here it is always refused.
DirectIoAnswer OnlyInReceipts(PrinterCore&, const std::string& aCommand, const std::string&) {
    throw Refusal(kStatusSequence, "directIO " + aCommand + " outside a fiscal receipt");
}

// Built once on first use and keyed by the command code as a string.
const std::map<std::string, Handler>& Handlers() {
    static const std::map<std::string, Handler> handlers = {
        {"1062", Display},         {"1088", Reset},          {"1090", OnlyInReceipts}, {"1135", SetLotteryCode},
        {"1138", RtStatus},        {"2050", DayData},        {"3103", ReadJournal},    {"3217", Serial},
        {"4001", SetClock},        {"4002", WriteDepartment}, {"4005", WriteVat},      {"4014", WriteSetting1},
        {"4015", WriteSetting2},   {"4037", WriteActivity},  {"4038", JournalLogin},   {"4201", ReadClock},
        {"4202", ReadDepartment},  {"4205", ReadVat},        {"4214", ReadSetting1},   {"4215", ReadSetting2},
        {"4237", ReadActivity},    {"9205", RefundVoidCheck}, {"9218", LotteryStatus},
    };
    return handlers;
}

}  // namespace

DirectIoAnswer RunDirectIo(PrinterCore& aCore, const std::string& aCommand, const std::string& aData) {
    const auto& handlers = Handlers();
    const auto it = handlers.find(aCommand);
    // An unlisted command code is refused as not provided before any handler runs.
    if (it == handlers.end()) throw Refusal(kStatusNotProvided, "directIO command '" + aCommand + "' is unknown");
    return it->second(aCore, aCommand, aData);
}

}  // namespace fpmate
