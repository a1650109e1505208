/*
 * Looks up and filters the electronic journal's documents and names their kinds. One table serves
 * both directions, so DocumentKindName and ParseDocumentKind stay inverses of each other. Every
 * lookup scans the document vector in a straight line. FindCommercial starts from the oldest
 * document, while LastCommercial and LastSale start from the newest. Select keeps append order and
 * compares whole days through DayOf.
 */
#include "tools/fpmate-sim/journal.h"

#include "tools/fpmate-sim/print_layout.h"

namespace fpmate {

namespace {

constexpr std::pair<DocumentKind, const char*> kKindNames[] = {
    {DocumentKind::Sale, "sale"},           {DocumentKind::Refund, "refund"},
    {DocumentKind::Void, "void"},           {DocumentKind::Invoice, "invoice"},
    {DocumentKind::NonFiscal, "nonfiscal"}, {DocumentKind::XReport, "xreport"},
    {DocumentKind::ZReport, "zreport"},
};

}  // namespace

const char* DocumentKindName(DocumentKind aKind) {
    for (const auto& [kind, name] : kKindNames) {
        if (kind == aKind) return name;
    }
    // Reached only for a value outside the seven listed kinds.
    return "";
}

bool ParseDocumentKind(const std::string& aName, DocumentKind& aKind) {
    for (const auto& [kind, name] : kKindNames) {
        if (aName == name) {
            aKind = kind;
            return true;
        }
    }
    return false;
}

bool JournalDocument::IsCommercial() const {
    // An invoice joins the fiscal sequence only when it carries a positive number; non-fiscal
    // documents and X and Z reports never count.
    return kind == DocumentKind::Sale || kind == DocumentKind::Refund || kind == DocumentKind::Void ||
           (kind == DocumentKind::Invoice && number > 0);
}

std::vector<std::string> CopyLines(const JournalDocument& aDocument) {
    std::vector<std::string> lines = {Center("*** COPIA ***")};
    lines.insert(lines.end(), aDocument.lines.begin(), aDocument.lines.end());
    lines.push_back(Center("COPIA NON VALIDA AI FINI FISCALI"));
    return lines;
}

// Returns the first match in append order; the day test compares calendar days, so the same
// closing and number printed on another day is not found.
JournalDocument* Journal::FindCommercial(int aZNumber, int aNumber, PrinterTime aDay) {
    for (auto& document : fDocuments) {
        if (document.IsCommercial() && document.zNumber == aZNumber && document.number == aNumber &&
            SameDay(document.time, aDay)) {
            return &document;
        }
    }
    return nullptr;
}

const JournalDocument* Journal::LastCommercial() const {
    for (auto it = fDocuments.rbegin(); it != fDocuments.rend(); ++it) {
        if (it->IsCommercial()) return &*it;
    }
    return nullptr;
}

JournalDocument* Journal::LastSale() {
    for (auto it = fDocuments.rbegin(); it != fDocuments.rend(); ++it) {
        // Only the newest commercial document is considered: if it is a refund, void or invoice
        // the result is null even when an older sale exists.
        if (it->IsCommercial()) return it->kind == DocumentKind::Sale ? &*it : nullptr;
    }
    return nullptr;
}

std::vector<const JournalDocument*> Journal::Select(unsigned aKinds, PrinterTime aFirstDay,
                                                    PrinterTime aLastDay) const {
    std::vector<const JournalDocument*> out;
    // Both bounds are reduced to their day, so a document at any hour of aLastDay is included;
    // aKinds = KindBit(Sale) | KindBit(Refund) = 3 picks sales and refunds.
    const PrinterTime first = DayOf(aFirstDay);
    const PrinterTime last = DayOf(aLastDay);
    for (const auto& document : fDocuments) {
        const PrinterTime day = DayOf(document.time);
        if ((aKinds & KindBit(document.kind)) != 0 && day >= first && day <= last) out.push_back(&document);
    }
    return out;
}

}  // namespace fpmate
