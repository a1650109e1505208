/*
 * Builds the daily reading (X) and closing (Z) reports, in the RT layout or the MF layout chosen
 * by the fiscal mode, plus the daily takings XML written at an RT closing. ProcessReports checks a
 * request's report elements, then runs PrintXReport and PrintZReport. Both of these render through
 * FinancialReport, print the lines and journal them. A closing also resets the day's totals and
 * counters and advances the closing number kept in PrinterState. Every report reads the open day's
 * totals, so it must be rendered before those totals are cleared.
 */
#include "tools/fpmate-sim/reports.h"

#include <sstream>

#include "tools/fpmate-sim/print_layout.h"
#include "tools/fpmate-sim/refusal.h"

namespace fpmate {

namespace {

// Serial, a dash, then the time packed as yyyymmddThhnnss; this is the stem of a closing's file
// names.
std::string FileStamp(const std::string& aSerial, PrinterTime aTime) {
    const TimeParts p = PartsOf(aTime);
    return aSerial + "-" + ZeroPad(p.year, 4) + ZeroPad(p.month, 2) + ZeroPad(p.day, 2) + "T" + ZeroPad(p.hour, 2) +
           ZeroPad(p.minute, 2) + ZeroPad(p.second, 2);
}

std::string DayFolder(PrinterTime aTime) {
    const TimeParts p = PartsOf(aTime);
    return ZeroPad(p.year, 4) + ZeroPad(p.month, 2) + ZeroPad(p.day, 2);
}

// A VAT id that has a nature code is headed by that nature, otherwise by its rate.
std::string RateHeading(const PrinterState& aState, int aVatId) {
    const std::string nature = NatureOf(aVatId);
    return nature.empty() ? "ALIQUOTA IVA " + FormatRate(aState.RateOf(aVatId)) : "NATURA " + nature;
}

// Takes the VAT contained in a gross amount by scaling it by rate / (10000 + rate), so 10000
// stands for 100%. With a rate of 2200, a gross of 122.00 yields 22.00, leaving 100.00 taxable.
Amount VatOf(const PrinterState& aState, int aVatId, Amount aGross) {
    const int rate = aState.RateOf(aVatId);
    return ScaleToCents(aGross, rate, 10000 + rate);
}

// A short checksum of the report, printed as its fiscal seal.
std::string Seal(const std::vector<std::string>& aLines) {
    // Each byte of each line is xored into the hash and then multiplied, so any change to the text
    // changes the seal. Line boundaries add nothing, so text moved between adjacent lines hashes
    // the same.
    uint32_t hash = 2166136261u;
    for (const auto& line : aLines) {
        for (unsigned char c : line) hash = (hash ^ c) * 16777619u;
    }
    static const char* kHex = "0123456789ABCDEF";
    std::string seal;
    // Eight hex digits, most significant nibble first.
    for (int shift = 28; shift >= 0; shift -= 4) seal += kHex[(hash >> shift) & 0xF];
    return seal;
}

void AppendPayments(const DayTotals& aDay, std::vector<std::string>& aLines) {
    for (const auto& [label, amount] : aDay.payments) aLines.push_back(LeftRight(label, FormatAmount(amount)));
}

// RT layout: per-VAT sales, refunds, voids and VAT, then day totals and document counts, payments,
// and the running grand totals. The closing number line appears only on a closing.
std::vector<std::string> RtReport(const PrinterCore& aCore, bool aClosing, int aZNumber, PrinterTime aTime) {
    const PrinterState& state = aCore.state;
    const DayTotals& day = state.day;
    std::vector<std::string> lines = aCore.HeaderLines();
    lines.push_back(Center(aClosing ? "CHIUSURA GIORNALIERA" : "LETTURA GIORNALIERA"));
    if (aClosing) lines.push_back(LeftRight("AZZERAMENTO N.", ZeroPad(aZNumber, 4)));
    lines.push_back(LeftRight("DATA", FormatPrintedDateTime(aTime)));
    for (const auto& [id, totals] : day.byVat) {
        lines.push_back("");
        lines.push_back(RateHeading(state, id));
        lines.push_back(LeftRight("  VENDITE", FormatAmount(totals.sales)));
        lines.push_back(LeftRight("  RESI", FormatAmount(totals.refunds)));
        lines.push_back(LeftRight("  ANNULLI", FormatAmount(totals.voids)));
        // VAT is taken from the rate's net: sales less refunds and voids.
        lines.push_back(
            LeftRight("  IMPOSTA", FormatAmount(VatOf(state, id, totals.sales - totals.refunds - totals.voids))));
    }
    lines.push_back("");
    lines.push_back(LeftRight("TOTALE GIORNO VENDITE", FormatAmount(day.Sales())));
    lines.push_back(LeftRight("TOTALE GIORNO RESO MERCE", FormatAmount(day.Refunds())));
    lines.push_back(LeftRight("TOTALE GIORNO ANNULLAMENTI", FormatAmount(day.Voids())));
    lines.push_back(LeftRight("TOTALE SCONTI", FormatAmount(day.discounts)));
    lines.push_back(LeftRight("TOTALE MAGGIORAZIONI", FormatAmount(day.markups)));
    lines.push_back(LeftRight("TOTALE BUONI E OMAGGI", FormatAmount(day.deductions)));
    lines.push_back(LeftRight("NUMERO DOCUMENTI COMMERCIALI", std::to_string(day.commercialDocuments)));
    lines.push_back(LeftRight("NUMERO DOCUMENTI DI RESO", std::to_string(day.refundDocuments)));
    lines.push_back(LeftRight("NUMERO DOCUMENTI DI ANNULLO", std::to_string(day.voidDocuments)));
    lines.push_back(LeftRight("NUMERO DOCUMENTI GESTIONALI", std::to_string(day.nonFiscalDocuments)));
    lines.push_back("");
    AppendPayments(day, lines);
    lines.push_back("");
    lines.push_back(LeftRight("GRAN TOTALE VENDITE", FormatAmount(state.grand.sales)));
    lines.push_back(LeftRight("GRAN TOTALE RESO MERCE", FormatAmount(state.grand.refunds)));
    lines.push_back(LeftRight("GRAN TOTALE ANNULLAMENTI", FormatAmount(state.grand.voids)));
    lines.push_back(aCore.DeviceLine());
    return lines;
}

// MF layout: one net day total, a compact dd-mm-yy hh:mm date line, the taxable and VAT split per
// rate, payments, and on a closing a seal.
std::vector<std::string> MfReport(const PrinterCore& aCore, bool aClosing, int aZNumber, PrinterTime aTime) {
    const PrinterState& state = aCore.state;
    const DayTotals& day = state.day;
    const TimeParts p = PartsOf(aTime);
    std::vector<std::string> lines = aCore.HeaderLines();
    lines.push_back(Center(aClosing ? "RAPPORTO   FISCALE" : "LETTURA GIORNALIERA"));
    // year % 100 gives the two-digit year, padded so that 5 prints as 05.
    lines.push_back(ZeroPad(p.day, 2) + "-" + ZeroPad(p.month, 2) + "-" + ZeroPad(p.year % 100, 2) + "  " +
                    ZeroPad(p.hour, 2) + ":" + ZeroPad(p.minute, 2));
    lines.push_back("");
    lines.push_back(LeftRight("TOTALE GIORNO", FormatAmount(day.Sales() - day.Refunds() - day.Voids())));
    lines.push_back(LeftRight("TOTALE SCONTI", FormatAmount(day.discounts)));
    lines.push_back(LeftRight("TOTALE MAGGIORAZIONI", FormatAmount(day.markups)));
    lines.push_back(LeftRight("TOTALE BUONI E OMAGGI", FormatAmount(day.deductions)));
    lines.push_back(LeftRight("TOTALE RESI", FormatAmount(day.Refunds())));
    lines.push_back(LeftRight("SCONTRINI FISCALI", std::to_string(day.commercialDocuments)));
    lines.push_back(LeftRight("NUMERO AZZERAMENTI", std::to_string(aZNumber)));
    lines.push_back(
        LeftRight("GRAN TOTALE", FormatAmount(state.grand.sales - state.grand.refunds - state.grand.voids)));
    for (const auto& [id, totals] : day.byVat) {
        const Amount net = totals.sales - totals.refunds - totals.voids;
        const Amount vat = VatOf(state, id, net);
        lines.push_back("");
        lines.push_back(RateHeading(state, id));
        lines.push_back(LeftRight("  IMPONIBILE", FormatAmount(net - vat)));
        lines.push_back(LeftRight("  IMPOSTA", FormatAmount(vat)));
    }
    lines.push_back("");
    AppendPayments(day, lines);
    // The seal covers every line above it, header included, but not the device line appended next.
    if (aClosing) lines.push_back("SIGILLO FISCALE: " + Seal(lines));
    lines.push_back(aCore.DeviceLine());
    return lines;
}

void PrintXReport(PrinterCore& aCore) {
    JournalDocument doc;
    doc.kind = DocumentKind::XReport;
    doc.time = aCore.Now();
    // The journal entry carries the number of the closing still to come, while the report text is
    // rendered with the last closing's number.
    doc.zNumber = aCore.state.lastZNumber + 1;
    doc.training = aCore.state.TrainingMode();
    doc.lines = FinancialReport(aCore, false, aCore.state.lastZNumber, doc.time);
    aCore.paper.Print(doc.lines);
    aCore.state.journal.Append(std::move(doc));
    aCore.dirty = true;
}

// Closes the day. It renders the closing from the still-open totals, stores its files in RT mode,
// then clears the day and advances the counters. Returns the new closing number.
int PrintZReport(PrinterCore& aCore) {
    PrinterState& state = aCore.state;
    const int zNumber = state.lastZNumber + 1;
    const PrinterTime time = aCore.Now();
    JournalDocument doc;
    doc.kind = DocumentKind::ZReport;
    doc.time = time;
    doc.number = zNumber;
    doc.zNumber = zNumber;
    doc.training = state.TrainingMode();
    doc.lines = FinancialReport(aCore, true, zNumber, time);

    if (state.mode == FiscalMode::RT) {
        // Training closings go to the demo folder. Others go to a folder named by the closing date
        // as yyyymmdd, which RtDataStore recognises as a day folder.
        const std::string folder = doc.training ? RtDataStore::kDemoFolder : DayFolder(time);
        // The stem is serial-yyyymmddThhnnss_NNNN, with the closing number padded to four digits;
        // the text report and the XML share it.
        const std::string stem = FileStamp(state.serial, time) + "_" + ZeroPad(zNumber, 4);
        std::string text;
        // Every line, the last included, ends with CRLF.
        for (const auto& line : doc.lines) text += line + "\r\n";
        aCore.rtData.Write(folder, stem + "_ZREPORT.txt", text);
        aCore.rtData.Write(folder, stem + "_CORRISP.xml", DailyTakingsXml(aCore, zNumber, time));
        // Lottery codes on this closing's receipts that are waiting to be sent become sent, with a
        // reference built from the serial, closing number and receipt number. Training closings
        // leave them untouched.
        for (auto& receipt : state.journal.Documents()) {
            if (receipt.zNumber == zNumber && receipt.lotteryState == lottery::kToSend && !doc.training) {
                receipt.lotteryState = lottery::kSent;
                receipt.lotteryReference =
                    "ADE-" + state.serial + "-" + ZeroPad(zNumber, 4) + "-" + ZeroPad(receipt.number, 4);
            }
        }
    }

    // The reset comes only after the files are written. If a Write throws, the day stays open with
    // its totals, counters and lottery states unchanged, and nothing is printed or journaled.
    state.day = DayTotals();
    // Document and non-fiscal numbering restart for the new day.
    state.lastDocumentNumber = 0;
    state.lastNonFiscalNumber = 0;
    state.lastZNumber = zNumber;
    state.lastZTime = time;
    aCore.paper.Print(doc.lines);
    state.journal.Append(std::move(doc));
    aCore.dirty = true;
    return zNumber;
}

}  // namespace

std::vector<std::string> FinancialReport(const PrinterCore& aCore, bool aClosing, int aZNumber,
                                         PrinterTime aTime) {
    // Any mode other than RT gets the MF layout.
    return aCore.state.mode == FiscalMode::RT ? RtReport(aCore, aClosing, aZNumber, aTime)
                                              : MfReport(aCore, aClosing, aZNumber, aTime);
}

// Builds the open day's takings XML: a transmission block with the closing number and device
// serial, the detection time as yyyy-mm-ddThh:nn:ss, one summary per VAT id, and day totals split
// into cash and electronic payments.
std::string DailyTakingsXml(const PrinterCore& aCore, int aZNumber, PrinterTime aTime) {
    const PrinterState& state = aCore.state;
    pugi::xml_document doc;
    pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    pugi::xml_node root = doc.append_child("DatiCorrispettivi");
    root.append_attribute("versione") = "COR10";
    pugi::xml_node transmission = root.append_child("Trasmissione");
    transmission.append_child("Progressivo").text() = aZNumber;
    transmission.append_child("Formato").text() = "COR10";
    pugi::xml_node device = transmission.append_child("Dispositivo");
    device.append_child("Tipo").text() = "RT";
    device.append_child("IdDispositivo").text() = state.serial.c_str();
    root.append_child("DataOraRilevazione").text() = IsoText(aTime).c_str();

    pugi::xml_node data = root.append_child("DatiRT");
    for (const auto& [id, totals] : state.day.byVat) {
        // Taxable amounts: the VAT is taken out of the net takings, and the
        // voids and refunds are put back at their own taxable value.
        const int rate = state.RateOf(id);
        const Amount net = totals.sales - totals.refunds - totals.voids;
        const Amount vat = ScaleToCents(net, rate, 10000 + rate);
        const Amount voids = ScaleToCents(totals.voids, 10000, 10000 + rate);
        const Amount refunds = ScaleToCents(totals.refunds, 10000, 10000 + rate);
        // Worked example at rate 2200: sales 122.00 and refunds 12.20 give net 109.80, VAT 19.80
        // and refunds taxable 10.00. The taxable amount is then 109.80 − 19.80 + 10.00 = 100.00,
        // the taxable value of the gross sales.
        const Amount taxable = net - vat + voids + refunds;
        pugi::xml_node summary = data.append_child("Riepilogo");
        const std::string nature = NatureOf(id);
        if (nature.empty()) {
            pugi::xml_node iva = summary.append_child("IVA");
            iva.append_child("AliquotaIVA").text() = Amount::FromRaw(rate * 100).Fixed(2).c_str();
            iva.append_child("Imposta").text() = vat.Fixed(2).c_str();
        } else {
            summary.append_child("Natura").text() = nature.c_str();
        }
        summary.append_child("Ammontare").text() = taxable.Fixed(2).c_str();
        // Ammontare and ImportoParziale carry the same value.
        summary.append_child("ImportoParziale").text() = taxable.Fixed(2).c_str();
        summary.append_child("TotaleAmmontareAnnulli").text() = voids.Fixed(2).c_str();
        summary.append_child("TotaleAmmontareResi").text() = refunds.Fixed(2).c_str();
    }
    pugi::xml_node totals = data.append_child("Totali");
    totals.append_child("NumeroDocCommerciali").text() = state.day.commercialDocuments;
    Amount cash;
    Amount electronic;
    for (const auto& [label, amount] : state.day.payments) {
        (label == "CONTANTI" ? cash : electronic) += amount;
    }
    totals.append_child("PagatoContanti").text() = cash.Fixed(2).c_str();
    totals.append_child("PagatoElettronico").text() = electronic.Fixed(2).c_str();

    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

Answer ProcessReports(PrinterCore& aCore, const pugi::xml_node& aRoot) {
    const std::vector<pugi::xml_node> elements = ElementChildren(aRoot);
    if (elements.empty()) throw Refusal(kStatusSequence, "a report request without a report");
    // All elements are checked before any report prints, so one unknown name refuses the whole
    // request with nothing printed.
    for (const auto& element : elements) {
        const std::string name = LocalName(element);
        if (name != "printXReport" && name != "printZReport" && name != "printXZReport") {
            throw Refusal(kStatusNotProvided, "unknown report " + name);
        }
    }
    // The printer is checked only once every element is known to be a report.
    aCore.RequirePrintable();
    Answer answer;
    int zNumber = 0;
    for (const auto& element : elements) {
        const std::string name = LocalName(element);
        // printXZReport takes both branches: the reading first, then the closing. Several closing
        // elements each close a day in turn.
        if (name != "printZReport") PrintXReport(aCore);
        if (name != "printXReport") zNumber = PrintZReport(aCore);
    }
    // Only the last closing's number is answered, and only when a closing ran.
    if (zNumber > 0) answer.Add("zRepNumber", std::to_string(zNumber));
    return answer;
}

}  // namespace fpmate
