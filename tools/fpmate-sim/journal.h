#pragma once

#include <map>
#include <string>
#include <vector>

#include "types/currency.h"
#include "types/datetime.h"

namespace fpmate {

enum class DocumentKind { Sale, Refund, Void, Invoice, NonFiscal, XReport, ZReport };

const char* DocumentKindName(DocumentKind aKind);
bool ParseDocumentKind(const std::string& aName, DocumentKind& aKind);

// Lottery transmission states a receipt can be in (answers of 9218).
namespace lottery {
constexpr const char* kSent = "00";
constexpr const char* kToSend = "01";
constexpr const char* kRejected = "03";
}  // namespace lottery

// One document of the electronic journal, with what the printer needs to
// answer later questions about it (refund and void checks, reprints).
struct JournalDocument {
    DocumentKind kind = DocumentKind::Sale;
    int number = 0;   // fiscal number within the closing; non-fiscal and Z reports have their own
    int zNumber = 0;  // closing the document belongs to
    zn::TDateTime time = 0;
    std::vector<std::string> lines;
    zn::Currency total;
    std::map<int, zn::Currency> byVat;  // gross amount per VAT id
    bool refunded = false;
    bool voided = false;
    bool invoiced = false;
    bool training = false;
    int invoiceNumber = 0;
    std::string lotteryCode;
    std::string lotteryState;
    std::string lotteryError;
    std::string lotteryReference;

    // A sale, refund, void or direct invoice: documents numbered in the fiscal sequence.
    bool IsCommercial() const;
};

class Journal {
public:
    void Append(JournalDocument aDocument) { fDocuments.push_back(std::move(aDocument)); }
    const std::vector<JournalDocument>& Documents() const { return fDocuments; }
    std::vector<JournalDocument>& Documents() { return fDocuments; }

    // The commercial document with that closing and number printed on that day.
    JournalDocument* FindCommercial(int aZNumber, int aNumber, zn::TDateTime aDay);
    const JournalDocument* LastCommercial() const;
    JournalDocument* LastSale();
    // Documents of the kinds given (as a set of DocumentKind bits) printed from
    // aFirstDay to aLastDay, both whole days included.
    std::vector<const JournalDocument*> Select(unsigned aKinds, zn::TDateTime aFirstDay, zn::TDateTime aLastDay) const;

    static unsigned KindBit(DocumentKind aKind) { return 1u << static_cast<unsigned>(aKind); }

private:
    std::vector<JournalDocument> fDocuments;
};

bool SameDay(zn::TDateTime aFirst, zn::TDateTime aSecond);

// A reprint of a journal document, marked as a copy.
std::vector<std::string> CopyLines(const JournalDocument& aDocument);

}  // namespace fpmate
