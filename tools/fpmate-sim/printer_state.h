#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "types/currency.h"
#include "types/datetime.h"
#include "tools/fpmate-sim/journal.h"
#include "tools/fpmate-sim/sim_types.h"

namespace fpmate {

constexpr int kDepartmentCount = 25;
constexpr int kActivityCount = 3;
constexpr int kRtVatSlots = 9;
constexpr int kMfVatSlots = 4;
constexpr int kTrainingSetting = 1;

// The nature code of a VAT id without a slot ("N4" for 0), empty for a slot.
std::string NatureOf(int aVatId);

struct Department {
    std::string description;
    int vatId = 1;
    bool service = false;
    int activity = 0;
};

struct Activity {
    std::string code = "000000";
    bool ventilazione = false;
};

// Gross amounts of one VAT id.
struct RateTotals {
    zn::Currency sales;
    zn::Currency refunds;
    zn::Currency voids;
};

struct DayTotals {
    std::map<int, RateTotals> byVat;
    zn::Currency discounts;
    zn::Currency markups;
    zn::Currency deductions;  // free-of-charge lines, redeemed vouchers, collected deposits
    std::map<std::string, zn::Currency> payments;
    int commercialDocuments = 0;
    int refundDocuments = 0;
    int voidDocuments = 0;
    int invoices = 0;
    int nonFiscalDocuments = 0;

    zn::Currency Sales() const;
    zn::Currency Refunds() const;
    zn::Currency Voids() const;
};

struct GrandTotals {
    zn::Currency sales;
    zn::Currency refunds;
    zn::Currency voids;
};

// Everything a printer remembers across requests and restarts.
struct PrinterState {
    std::string serial = "99MEY123456";
    FiscalMode mode = FiscalMode::RT;
    double clockOffset = 0;  // days added to the computer's clock
    std::map<int, std::string> settings1;
    std::map<int, std::string> settings2;
    std::array<int, kRtVatSlots + 1> vatRates{};  // hundredths of a percent, 0 = empty slot
    std::array<Department, kDepartmentCount + 1> departments;
    std::array<Activity, kActivityCount + 1> activities;
    int lastZNumber = 0;
    int lastDocumentNumber = 0;  // within the open closing
    int lastNonFiscalNumber = 0;
    int lastInvoiceNumber = 0;
    zn::TDateTime lastZTime = 0;
    zn::TDateTime lastFiscalTime = 0;
    DayTotals day;
    GrandTotals grand;
    bool drawerOpen = false;
    std::string display;
    std::string pendingLotteryCode;
    std::vector<std::string> eftReceipt;
    int eftTransactions = 0;
    Journal journal;

    PrinterState();

    int VatSlotCount() const { return mode == FiscalMode::RT ? kRtVatSlots : kMfVatSlots; }
    bool TrainingMode() const;
    bool DayOpen() const { return day.commercialDocuments > 0; }
    // A VAT id a sale line may use: a programmed slot or a nature.
    bool IsUsableVat(int aVatId) const;
    int RateOf(int aVatId) const;
    std::string Setting1(int aNumber) const;
    std::string Setting2(int aNumber) const;
};

std::string SaveStateXml(const PrinterState& aState);
// Raises zn::Error when the text is not a saved state.
PrinterState LoadStateXml(const std::string& aText);

}  // namespace fpmate
