/*
 * Reads and writes the printer's VAT, economic activity and department tables and two groups of
 * numbered settings. Each slot takes one DirectIO exchange, and the answer is cut into fixed-width
 * fields. The get methods rebuild fVatTable, fEATable and fDeptTable from empty tables.
 * GetDeptTable resolves each department's VAT slot and activity number through fVatTable and
 * fEATable, so those two must be read first. Before writing, SetEATable and SetDeptTable close an
 * open day with a Z report; SetVatTable does so only when a rate must be added, and it rereads the
 * VAT table at the end.
 */
#include <memory>
#include <string>

#include "types/error.h"
#include "types/format_number.h"
#include "documents/krpt_util.h"
#include "documents/request_documents.h"
#include "fpmate/answer_fields.h"
#include "fpmate/fiscal_printer_epsfpxml.h"
#include "device/first_failure.h"
#include "io/io_handler.h"

namespace zn {

namespace {

// Highest rate slot. In RT mode GetVatTable reads slots 1 to 9, otherwise only 1 to 4. SetVatTable
// throws when the first free slot lies above this value.
constexpr int32_t kMaxVatSlot = 9;
// Number of departments GetDeptTable reads, one request each.
constexpr int32_t kDepartmentCount = 25;
// Number of economic activity slots, read one by one and, for an empty table, cleared one by one.
constexpr int32_t kActivityCount = 3;

// The zero-rate nature codes and the slot numbers that stand for them.
struct NatureCode {
    const char* code;
    int32_t index;
};
// Index 0 holds the code GetDeptTable falls back to for a department without a VAT slot. Indexes
// 10 to 14 lie above kMaxVatSlot, outside the numbered rate slots that GetVatTable reads.
constexpr NatureCode kNatureCodes[] = {{"N4", 0}, {"N1", 10}, {"N2", 11}, {"N3", 12}, {"N5", 13}, {"N6", 14}};

// Rate in percent as four digits with two implied decimals: 22.00 gives 2200.
std::string RateDigits(Currency aRate) {
    return FormatField("Rate", aRate, 4, 2);
}

// Lays out one activity record: the number as Num2 formats it, the code in six places, 1 when
// aVentilazione holds (else 0), a fixed 1 and nine spaces. GetEATable reads the code and the flag
// back in the same order.
std::string ActivityRecord(int32_t aNumber, const std::string& aCode, bool aVentilazione) {
    return Num2("Activity", aNumber) + FormatCodeField("Activity Code", aCode, 6) + (aVentilazione ? "1" : "0") +
           "1" + std::string(9, ' ');
}

}  // namespace

bool kFiscalPrinter_EPSFPXML::GetVatTable() {
    // Starts from an empty table, so after a failed exchange the table holds only the slots read
    // before the failure.
    fVatTable = std::make_unique<kVatTable>();
    const int32_t slots = fFiscalMode == "RT" ? kMaxVatSlot : 4;
    bool result = true;
    for (int32_t slot = 1; slot <= slots; ++slot) {
        // The first failed exchange stops the loop. The nature codes below are still added, and
        // the method returns false.
        if (!DirectIO("4205", Num2("VAT slot", slot), "GetVatTable")) {
            result = false;
            break;
        }
        // The field at 3, four characters wide, holds the rate in hundredths of a percent. 0000
        // marks an unprogrammed slot, which is left out of the table.
        const std::string digits = AnswerField(fDirectIOResponseData, 3, 4);
        if (digits == "0000") {
            continue;
        }
        const int32_t hundredths = AnswerInteger(fDirectIOResponseData, 3, 4);
        auto vat = std::make_unique<kVat>();
        vat->fIndex = slot;
        // The digits serve as both code and description, so a 22.00 rate is found under code 2200.
        vat->fCode = digits;
        vat->fDescription = digits;
        // Hundredths are scaled to Currency's raw units in 64 bits: 2200 times kScale/100 gives 22
        // whole units.
        vat->fRate = Currency::FromRaw(int64_t{hundredths} * (Currency::kScale / 100));
        fVatTable->Add(std::move(vat));
    }
    // The nature codes carry no rate. They are added after the numbered slots, in RT mode or
    // whenever an RT server is active.
    if (fFiscalMode == "RT" || fRTServerActive) {
        for (const NatureCode& nature : kNatureCodes) {
            auto vat = std::make_unique<kVat>();
            vat->fIndex = nature.index;
            vat->fCode = nature.code;
            vat->fDescription = nature.code;
            fVatTable->Add(std::move(vat));
        }
    }
    return result;
}

bool kFiscalPrinter_EPSFPXML::SetVatTable(kVatTable& aTable) {
    // Note follows each call whose failure the method does not act on (the first read and the
    // status query), and Finish receives the final result.
    tFirstFailure firstFailure(*fIOHandler);
    bool result = GetVatTable();
    firstFailure.Note();
    bool changeNeeded = false;
    for (const auto& vat : aTable) {
        // A change is needed when any code in aTable is missing from the printer's table, even a
        // zero-rate one that the write loop later skips.
        changeNeeded = changeNeeded || fVatTable->Get(vat->fCode) == nullptr;
    }
    if (changeNeeded) {
        bool dayOpened = false, paperEnd = false, paperNearEnd = false, coverOpen = false;
        bool fiscalReceiptOpen = false, receiptOpen = false, trainingMode = false;
        TDateTime dateTime = 0;
        std::string firmware, serial, mode;
        // Only the day-open flag is used; the other outputs exist only for the call.
        GetStatus(dayOpened, dateTime, paperEnd, paperNearEnd, coverOpen, fiscalReceiptOpen, receiptOpen,
                  trainingMode, firmware, serial, mode);
        firstFailure.Note();
        // An open day is closed with a Z report before any write, and its result decides whether
        // the writes run.
        if (dayOpened) {
            result = SendZReport();
        }
    }
    for (const auto& vat : aTable) {
        // Stops at the first failed write or failed Z report.
        if (!result) {
            break;
        }
        // Zero or negative rates are never written, and codes already present are skipped. Because
        // each written rate is added to fVatTable below, a code that appears twice in aTable is
        // written once.
        if (vat->fRate <= Currency() || fVatTable->Get(vat->fCode) != nullptr) {
            continue;
        }
        // Slots are assigned in aTable order. The written rate joins fVatTable at once, so the
        // next iteration finds its code and its slot.
        const int32_t slot = fVatTable->GetFirstAvailableIndex();
        if (slot > kMaxVatSlot) {
            throw Error("No more available VAT slots");
        }
        // The record is the slot, the rate digits (5.00 gives 0500) and a trailing 00.
        result = DirectIO("4005", Num2("VAT slot", slot) + RateDigits(vat->fRate) + "00", "SetVatTable");
        if (result) {
            auto written = std::make_unique<kVat>();
            written->fIndex = slot;
            written->fCode = vat->fCode;
            written->fDescription = vat->fDescription;
            written->fRate = vat->fRate;
            fVatTable->Add(std::move(written));
        }
    }
    if (result) {
        // Rereads the table so that fVatTable holds what the printer now reports rather than the
        // local entries added above.
        result = GetVatTable();
    }
    return firstFailure.Finish(result);
}

bool kFiscalPrinter_EPSFPXML::GetEATable() {
    fEATable = std::make_unique<kEconomicActivityTable>();
    for (int32_t number = 1; number <= kActivityCount; ++number) {
        // Any failure returns false with the table only partly filled.
        if (!DirectIO("4237", Num2("Activity", number), "GetEATable")) {
            return false;
        }
        auto activity = std::make_unique<kEconomicActivity>();
        activity->fIndex = number;
        // The six-character code at 3 and the flag at 9 follow the order ActivityRecord writes:
        // number, code, flag.
        activity->fCode = AnswerField(fDirectIOResponseData, 3, 6);
        activity->fVentilazione = AnswerField(fDirectIOResponseData, 9, 1) == "1";
        fEATable->Add(std::move(activity));
    }
    return true;
}

bool kFiscalPrinter_EPSFPXML::SetEATable(kEconomicActivityTable& aTable) {
    // The Z report's result is ignored; the writes go ahead either way.
    if (IsDayOpen()) {
        SendZReport();
    }
    // An empty table clears every one of the kActivityCount slots to a zero code with the flag
    // off.
    if (aTable.Empty()) {
        for (int32_t number = 1; number <= kActivityCount; ++number) {
            if (!DirectIO("4037", ActivityRecord(number, "000000", false), "SetDeptTable [Clear]")) {
                return false;
            }
        }
        return true;
    }
    // Otherwise only the activities given are written, each at its own fIndex. Slots absent from
    // aTable keep their content.
    for (const auto& activity : aTable) {
        if (!DirectIO("4037", ActivityRecord(activity->fIndex, activity->fCode, activity->fVentilazione),
                      "SetDeptTable")) {
            return false;
        }
    }
    return true;
}

bool kFiscalPrinter_EPSFPXML::GetDeptTable() {
    fDeptTable = std::make_unique<kDeptTable>();
    for (int32_t number = 1; number <= kDepartmentCount; ++number) {
        if (!DirectIO("4202", Num2("Department", number), "GetDeptTable")) {
            return false;
        }
        const std::string& answer = fDirectIOResponseData;
        auto department = std::make_unique<kDepartment>();
        department->fIndex = number;
        // The code is the formatted department number, not a field of the answer.
        department->fCode = Num2("Department", number);
        department->fDescription = AnswerField(answer, 3, 20);
        // Slot 0, or a slot missing from fVatTable, falls back to the code at index 0 of
        // kNatureCodes. fVatTable must already hold a table.
        const int32_t vatSlot = AnswerInteger(answer, 51, 2);
        const kVat* vat = vatSlot == 0 ? nullptr : fVatTable->GetByIndex(vatSlot);
        department->fVATCode = vat != nullptr ? vat->fCode : "N4";
        // Only 0 in the field at 68 means product; any other character means service.
        department->fSalesType = AnswerField(answer, 68, 1) == "0" ? st_Product : st_Service;
        const int32_t activityNumber = AnswerInteger(answer, 72, 2);
        // Activity 0 or an unknown number leaves fEACode as the new department has it. fEATable
        // must already hold a table.
        const kEconomicActivity* activity = activityNumber == 0 ? nullptr : fEATable->GetByIndex(activityNumber);
        if (activity != nullptr) {
            department->fEACode = activity->fCode;
        }
        fDeptTable->Add(std::move(department));
    }
    return true;
}

bool kFiscalPrinter_EPSFPXML::SetDeptTable(kDeptTable& aTable) {
    if (IsDayOpen()) {
        SendZReport();
    }
    // Both tables are reread so that the code lookups below see the printer's current slots.
    if (!GetVatTable() || !GetEATable()) {
        return false;
    }
    bool result = true;
    for (const auto& department : aTable) {
        const int32_t vatSlot = GetVatIndex(department->fVATCode);
        // An unknown code throws before this department is sent. Departments earlier in aTable
        // have already been written.
        if (vatSlot < 0) {
            throw Error("VATCode " + department->fVATCode + " not found for department " + department->fCode);
        }
        const int32_t activityNumber = GetEAIndex(department->fEACode);
        if (activityNumber < 0) {
            throw Error("EACode " + department->fEACode + " not found");
        }
        // Fixed-width record: the department number, a 20-character description, zero-filled
        // numeric fields, the VAT slot, flags, the sales type (1 for service) and the activity
        // number.
        const std::string record = Num2("Department Code", krptUtil::StrToInteger(department->fCode)) +
                                   FixedText(department->fDescription, 20) + std::string(9, '0') +
                                   std::string(9, '0') + std::string(9, '0') + "0" +
                                   Num2("Department VAT", vatSlot) + std::string(9, '0') + "00" + "00" + "  " +
                                   (department->fSalesType == st_Service ? "1" : "0") + "00" +
                                   Num2("Department Activity", activityNumber);
        // After a failed write the loop still checks the remaining departments, and can throw on
        // an unknown code, but sends nothing more.
        if (result) {
            result = DirectIO("4002", record, "SetDeptTable");
        }
    }
    return result;
}

std::string kFiscalPrinter_EPSFPXML::GetS14Value(int32_t aSetting) {
    // Returns the one-character field, or an empty string when the exchange fails.
    return DirectIO("4214", Num2("Setting", aSetting), "GetS14Value") ? AnswerField(fDirectIOResponseData, 3, 1) : "";
}

std::string kFiscalPrinter_EPSFPXML::GetS15Value(int32_t aSetting) {
    // Returns the two-character field, or an empty string when the exchange fails.
    return DirectIO("4215", Num2("Setting", aSetting), "GetS15Value") ? AnswerField(fDirectIOResponseData, 3, 2) : "";
}

bool kFiscalPrinter_EPSFPXML::SetS14Value(int32_t aSetting, const std::string& aValue) {
    // Writes only when the value differs. A failed read returns empty, so a non-empty aValue is
    // then written anyway.
    if (GetS14Value(aSetting) == aValue) {
        return true;
    }
    return DirectIO("4014", Num2("Setting", aSetting) + aValue, "SetS14Value");
}

bool kFiscalPrinter_EPSFPXML::SetS15Value(int32_t aSetting, const std::string& aValue) {
    // Same rule as SetS14Value: an equal value skips the write, and a failed read leads to a write
    // for any non-empty aValue.
    if (GetS15Value(aSetting) == aValue) {
        return true;
    }
    return DirectIO("4015", Num2("Setting", aSetting) + aValue, "SetS15Value");
}

}  // namespace zn
