/*
 * Gives PrinterState its factory defaults and lookup rules, and turns the whole state into XML and
 * back. SaveStateXml writes one element per section: printer counters and times, both settings
 * tables, all VAT slots, all departments and activities, the day's totals, grand totals, the EFT
 * receipt and the journal. LoadStateXml starts from a default-constructed state and overwrites
 * only what the text contains. As a result, missing attributes mostly read as zero or empty, while
 * missing slots or departments keep their defaults. Amounts travel as the raw integer of
 * zn::Currency, so they come back unrounded, and times travel as decimal day numbers.
 */
#include "tools/fpmate-sim/printer_state.h"

#include <charconv>
#include <pugixml.hpp>
#include <sstream>

#include "types/error.h"

namespace fpmate {

namespace {

// LoadStateXml rejects a document whose root element has any other name.
constexpr const char* kRootName = "fpmateSimState";

// Adds one field over all VAT ids through a pointer to member, so Sales, Refunds and Voids share
// the loop; an empty map yields a default-constructed Currency.
zn::Currency SumOf(const std::map<int, RateTotals>& aTotals, zn::Currency RateTotals::*aField) {
    zn::Currency sum;
    for (const auto& [id, totals] : aTotals) sum += totals.*aField;
    return sum;
}

// Stores the raw integer rather than a formatted amount, so GetCurrency restores it with FromRaw
// without any rounding.
void SetCurrency(pugi::xml_node aNode, const char* aName, zn::Currency aValue) {
    aNode.append_attribute(aName) = std::to_string(aValue.Raw()).c_str();
}

// Times are day numbers written as short decimal text, which GetDouble parses back.
void SetTime(pugi::xml_node aNode, const char* aName, zn::TDateTime aValue) {
    aNode.append_attribute(aName) = zn::ShortestDecimalText(aValue).c_str();
}

// A missing attribute, or one on an absent element, yields raw 0.
zn::Currency GetCurrency(pugi::xml_node aNode, const char* aName) {
    return zn::Currency::FromRaw(aNode.attribute(aName).as_llong());
}

// from_chars leaves value at 0 when the text does not start with a number, so missing or bad
// attributes read as 0; unlike stream parsing, it ignores the locale.
double GetDouble(pugi::xml_node aNode, const char* aName) {
    const std::string text = aNode.attribute(aName).as_string();
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

}  // namespace

// Maps VAT ids that carry no rate to nature codes: 0 gives "N4", and 10 to 14 give "N1", "N2",
// "N3", "N5" and "N6". Slot ids 1 to 9, and any other id, give empty.
std::string NatureOf(int aVatId) {
    switch (aVatId) {
        case 0: return "N4";
        case 10: return "N1";
        case 11: return "N2";
        case 12: return "N3";
        case 13: return "N5";
        case 14: return "N6";
        default: return "";
    }
}

// Computed from byVat on every call; nothing caches these sums.
zn::Currency DayTotals::Sales() const { return SumOf(byVat, &RateTotals::sales); }
zn::Currency DayTotals::Refunds() const { return SumOf(byVat, &RateTotals::refunds); }
zn::Currency DayTotals::Voids() const { return SumOf(byVat, &RateTotals::voids); }

PrinterState::PrinterState() {
    // Slots 1 to 4 default to 22%, 10%, 4% and 5% in hundredths of a percent. The other slots stay
    // 0, which marks them empty.
    vatRates[1] = 2200;
    vatRates[2] = 1000;
    vatRates[3] = 400;
    vatRates[4] = 500;
    // Index 0 stays unused. Descriptions get two digits, so 7 gives "REPARTO 07" and 12 gives
    // "REPARTO 12"; departments 1 to 4 use the slot of their own number, the rest slot 1.
    for (int i = 1; i <= kDepartmentCount; ++i) {
        departments[i].description = "REPARTO " + std::string(i < 10 ? "0" : "") + std::to_string(i);
        departments[i].vatId = i <= 4 ? i : 1;
    }
}

// On only when the first settings table holds exactly "1" under kTrainingSetting; an unset entry
// reads "0".
bool PrinterState::TrainingMode() const {
    return Setting1(kTrainingSetting) == "1";
}

// Nature ids are usable in either mode. A slot id must lie within the mode's slot count and hold a
// nonzero rate, so MF mode refuses slots 5 to 9 even when they are programmed.
bool PrinterState::IsUsableVat(int aVatId) const {
    if (!NatureOf(aVatId).empty()) return true;
    return aVatId >= 1 && aVatId <= VatSlotCount() && vatRates[aVatId] != 0;
}

// Bounded by all nine RT slots whatever the mode; ids outside them, natures included, give rate 0.
int PrinterState::RateOf(int aVatId) const {
    return aVatId >= 1 && aVatId <= kRtVatSlots ? vatRates[aVatId] : 0;
}

// Unset numbers read as "0" here and as "00" in Setting2, so callers always get text.
std::string PrinterState::Setting1(int aNumber) const {
    const auto it = settings1.find(aNumber);
    return it == settings1.end() ? "0" : it->second;
}

std::string PrinterState::Setting2(int aNumber) const {
    const auto it = settings2.find(aNumber);
    return it == settings2.end() ? "00" : it->second;
}

std::string SaveStateXml(const PrinterState& aState) {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child(kRootName);
    root.append_attribute("version") = 1;

    // The printer's counters, times, flags and pending texts are attributes of one printer
    // element.
    pugi::xml_node printer = root.append_child("printer");
    printer.append_attribute("serial") = aState.serial.c_str();
    // Saved as text; LoadStateXml takes anything other than "MF" as RT.
    printer.append_attribute("mode") = aState.mode == FiscalMode::RT ? "RT" : "MF";
    SetTime(printer, "clockOffset", aState.clockOffset);
    printer.append_attribute("lastZNumber") = aState.lastZNumber;
    printer.append_attribute("lastDocumentNumber") = aState.lastDocumentNumber;
    printer.append_attribute("lastNonFiscalNumber") = aState.lastNonFiscalNumber;
    printer.append_attribute("lastInvoiceNumber") = aState.lastInvoiceNumber;
    SetTime(printer, "lastZTime", aState.lastZTime);
    SetTime(printer, "lastFiscalTime", aState.lastFiscalTime);
    printer.append_attribute("drawerOpen") = aState.drawerOpen;
    printer.append_attribute("display") = aState.display.c_str();
    printer.append_attribute("pendingLotteryCode") = aState.pendingLotteryCode.c_str();
    printer.append_attribute("eftTransactions") = aState.eftTransactions;

    pugi::xml_node settings = root.append_child("settings");
    // Both tables share the settings element: "one" entries for settings1 and "two" entries for
    // settings2, each with number n and value v.
    for (const auto& [number, value] : aState.settings1) {
        pugi::xml_node s = settings.append_child("one");
        s.append_attribute("n") = number;
        s.append_attribute("v") = value.c_str();
    }
    for (const auto& [number, value] : aState.settings2) {
        pugi::xml_node s = settings.append_child("two");
        s.append_attribute("n") = number;
        s.append_attribute("v") = value.c_str();
    }

    pugi::xml_node vat = root.append_child("vat");
    // All nine slots are written whatever the mode, with empty ones at rate 0.
    for (int i = 1; i <= kRtVatSlots; ++i) {
        pugi::xml_node slot = vat.append_child("slot");
        slot.append_attribute("n") = i;
        slot.append_attribute("rate") = aState.vatRates[i];
    }

    pugi::xml_node departments = root.append_child("departments");
    // Every department and activity is written, skipping index 0, and each carries its n so the
    // load can put it back in place.
    for (int i = 1; i <= kDepartmentCount; ++i) {
        const Department& d = aState.departments[i];
        pugi::xml_node node = departments.append_child("department");
        node.append_attribute("n") = i;
        node.append_attribute("description") = d.description.c_str();
        node.append_attribute("vatId") = d.vatId;
        node.append_attribute("service") = d.service;
        node.append_attribute("activity") = d.activity;
    }

    pugi::xml_node activities = root.append_child("activities");
    for (int i = 1; i <= kActivityCount; ++i) {
        pugi::xml_node node = activities.append_child("activity");
        node.append_attribute("n") = i;
        node.append_attribute("code") = aState.activities[i].code.c_str();
        node.append_attribute("ventilazione") = aState.activities[i].ventilazione;
    }

    pugi::xml_node day = root.append_child("day");
    SetCurrency(day, "discounts", aState.day.discounts);
    SetCurrency(day, "markups", aState.day.markups);
    SetCurrency(day, "deductions", aState.day.deductions);
    day.append_attribute("commercial") = aState.day.commercialDocuments;
    day.append_attribute("refunds") = aState.day.refundDocuments;
    day.append_attribute("voids") = aState.day.voidDocuments;
    day.append_attribute("invoices") = aState.day.invoices;
    day.append_attribute("nonFiscal") = aState.day.nonFiscalDocuments;
    // byVat is keyed by VAT id, slots and natures alike, and each id becomes one rate element.
    for (const auto& [id, totals] : aState.day.byVat) {
        pugi::xml_node rate = day.append_child("rate");
        rate.append_attribute("vat") = id;
        SetCurrency(rate, "sales", totals.sales);
        SetCurrency(rate, "refunds", totals.refunds);
        SetCurrency(rate, "voids", totals.voids);
    }
    for (const auto& [label, amount] : aState.day.payments) {
        pugi::xml_node payment = day.append_child("payment");
        payment.append_attribute("label") = label.c_str();
        SetCurrency(payment, "amount", amount);
    }

    pugi::xml_node grand = root.append_child("grand");
    SetCurrency(grand, "sales", aState.grand.sales);
    SetCurrency(grand, "refunds", aState.grand.refunds);
    SetCurrency(grand, "voids", aState.grand.voids);

    pugi::xml_node eft = root.append_child("eft");
    // Each EFT receipt line becomes the text of its own element, in order.
    for (const auto& line : aState.eftReceipt) eft.append_child("line").text() = line.c_str();

    pugi::xml_node journal = root.append_child("journal");
    // Documents are written in the order Documents returns them, and the load appends them back in
    // that same order.
    for (const auto& d : aState.journal.Documents()) {
        pugi::xml_node node = journal.append_child("document");
        node.append_attribute("kind") = DocumentKindName(d.kind);
        node.append_attribute("number") = d.number;
        node.append_attribute("zNumber") = d.zNumber;
        SetTime(node, "time", d.time);
        SetCurrency(node, "total", d.total);
        node.append_attribute("refunded") = d.refunded;
        node.append_attribute("voided") = d.voided;
        node.append_attribute("invoiced") = d.invoiced;
        node.append_attribute("training") = d.training;
        node.append_attribute("invoiceNumber") = d.invoiceNumber;
        node.append_attribute("lotteryCode") = d.lotteryCode.c_str();
        node.append_attribute("lotteryState") = d.lotteryState.c_str();
        node.append_attribute("lotteryError") = d.lotteryError.c_str();
        node.append_attribute("lotteryReference") = d.lotteryReference.c_str();
        for (const auto& [id, amount] : d.byVat) {
            pugi::xml_node v = node.append_child("vat");
            v.append_attribute("id") = id;
            SetCurrency(v, "amount", amount);
        }
        for (const auto& line : d.lines) node.append_child("line").text() = line.c_str();
    }

    std::ostringstream out;
    // Indents with two spaces and writes UTF-8; the flag used on load keeps line elements whose
    // text is only spaces.
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

// Reads text in the layout SaveStateXml writes back into a fresh PrinterState.
PrinterState LoadStateXml(const std::string& aText) {
    pugi::xml_document doc;
    // parse_ws_pcdata_single keeps whitespace-only text that is an element's only child, so a
    // printed line of blanks loads as blanks instead of empty.
    const pugi::xml_parse_result parsed = doc.load_buffer(aText.data(), aText.size(), pugi::parse_default | pugi::parse_ws_pcdata_single,
                                                          pugi::encoding_utf8);
    // Unparsable text or a wrong root raises zn::Error, which the Printer constructor lets through
    // to its caller.
    if (!parsed) throw zn::Error(std::string("State file is not valid XML: ") + parsed.description());
    const pugi::xml_node root = doc.child(kRootName);
    if (!root) throw zn::Error("State file has no state");

    // Starting from defaults means absent sections keep factory values; for example, a file
    // without a vat element still has slot 1 at 22%.
    PrinterState state;
    const pugi::xml_node printer = root.child("printer");
    // A missing serial falls back to the default one; the Printer validates it afterwards, not
    // this function.
    state.serial = printer.attribute("serial").as_string(state.serial.c_str());
    state.mode = std::string(printer.attribute("mode").as_string("RT")) == "MF" ? FiscalMode::MF : FiscalMode::RT;
    // A missing offset or time reads as 0 through GetDouble.
    state.clockOffset = GetDouble(printer, "clockOffset");
    state.lastZNumber = printer.attribute("lastZNumber").as_int();
    state.lastDocumentNumber = printer.attribute("lastDocumentNumber").as_int();
    state.lastNonFiscalNumber = printer.attribute("lastNonFiscalNumber").as_int();
    state.lastInvoiceNumber = printer.attribute("lastInvoiceNumber").as_int();
    state.lastZTime = GetDouble(printer, "lastZTime");
    state.lastFiscalTime = GetDouble(printer, "lastFiscalTime");
    state.drawerOpen = printer.attribute("drawerOpen").as_bool();
    state.display = printer.attribute("display").as_string();
    state.pendingLotteryCode = printer.attribute("pendingLotteryCode").as_string();
    state.eftTransactions = printer.attribute("eftTransactions").as_int();

    // Repeated numbers overwrite, so the last element wins, and numbers are not range checked.
    for (pugi::xml_node s : root.child("settings").children("one")) {
        state.settings1[s.attribute("n").as_int()] = s.attribute("v").as_string();
    }
    for (pugi::xml_node s : root.child("settings").children("two")) {
        state.settings2[s.attribute("n").as_int()] = s.attribute("v").as_string();
    }
    for (pugi::xml_node slot : root.child("vat").children("slot")) {
        const int n = slot.attribute("n").as_int();
        // Slot numbers outside 1 to 9 are skipped, which keeps the array index in bounds.
        if (n >= 1 && n <= kRtVatSlots) state.vatRates[n] = slot.attribute("rate").as_int();
    }
    for (pugi::xml_node node : root.child("departments").children("department")) {
        const int n = node.attribute("n").as_int();
        // Department numbers outside 1 to 25 are skipped for the same reason.
        if (n < 1 || n > kDepartmentCount) continue;
        Department& d = state.departments[n];
        d.description = node.attribute("description").as_string();
        // A department element without vatId gets 0, not the constructor's default.
        d.vatId = node.attribute("vatId").as_int();
        d.service = node.attribute("service").as_bool();
        d.activity = node.attribute("activity").as_int();
    }
    for (pugi::xml_node node : root.child("activities").children("activity")) {
        const int n = node.attribute("n").as_int();
        if (n < 1 || n > kActivityCount) continue;
        state.activities[n].code = node.attribute("code").as_string();
        state.activities[n].ventilazione = node.attribute("ventilazione").as_bool();
    }

    // A missing day or grand element reads every total and count as zero, because attributes of an
    // empty node give 0.
    const pugi::xml_node day = root.child("day");
    state.day.discounts = GetCurrency(day, "discounts");
    state.day.markups = GetCurrency(day, "markups");
    state.day.deductions = GetCurrency(day, "deductions");
    state.day.commercialDocuments = day.attribute("commercial").as_int();
    state.day.refundDocuments = day.attribute("refunds").as_int();
    state.day.voidDocuments = day.attribute("voids").as_int();
    state.day.invoices = day.attribute("invoices").as_int();
    state.day.nonFiscalDocuments = day.attribute("nonFiscal").as_int();
    for (pugi::xml_node rate : day.children("rate")) {
        // operator[] creates the entry, so a rate element adds its VAT id to the day even with all
        // amounts zero; a repeated id keeps the last values.
        RateTotals& totals = state.day.byVat[rate.attribute("vat").as_int()];
        totals.sales = GetCurrency(rate, "sales");
        totals.refunds = GetCurrency(rate, "refunds");
        totals.voids = GetCurrency(rate, "voids");
    }
    for (pugi::xml_node payment : day.children("payment")) {
        // Payments are keyed by label, so a repeated label keeps the last amount.
        state.day.payments[payment.attribute("label").as_string()] = GetCurrency(payment, "amount");
    }

    const pugi::xml_node grand = root.child("grand");
    state.grand.sales = GetCurrency(grand, "sales");
    state.grand.refunds = GetCurrency(grand, "refunds");
    state.grand.voids = GetCurrency(grand, "voids");

    // A line element without text gives an empty string.
    for (pugi::xml_node line : root.child("eft").children("line")) state.eftReceipt.push_back(line.text().get());

    for (pugi::xml_node node : root.child("journal").children("document")) {
        JournalDocument d;
        // Documents whose kind ParseDocumentKind does not accept are dropped rather than failing
        // the whole load.
        if (!ParseDocumentKind(node.attribute("kind").as_string(), d.kind)) continue;
        d.number = node.attribute("number").as_int();
        d.zNumber = node.attribute("zNumber").as_int();
        d.time = GetDouble(node, "time");
        d.total = GetCurrency(node, "total");
        d.refunded = node.attribute("refunded").as_bool();
        d.voided = node.attribute("voided").as_bool();
        d.invoiced = node.attribute("invoiced").as_bool();
        d.training = node.attribute("training").as_bool();
        d.invoiceNumber = node.attribute("invoiceNumber").as_int();
        d.lotteryCode = node.attribute("lotteryCode").as_string();
        d.lotteryState = node.attribute("lotteryState").as_string();
        d.lotteryError = node.attribute("lotteryError").as_string();
        d.lotteryReference = node.attribute("lotteryReference").as_string();
        // Amounts per VAT id; a repeated id keeps the last amount.
        for (pugi::xml_node v : node.children("vat")) d.byVat[v.attribute("id").as_int()] = GetCurrency(v, "amount");
        for (pugi::xml_node line : node.children("line")) d.lines.push_back(line.text().get());
        state.journal.Append(std::move(d));
    }
    return state;
}

}  // namespace fpmate
