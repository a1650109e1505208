/*
 * Builds one fiscal document (sale receipt, refund, void, direct invoice or invoice of the last
 * receipt) from the child elements of a printer request, then records and prints it.
 * ProcessFiscalDocument checks the printer can print, feeds each element in order to a
 * FiscalDraft, and calls Commit. The draft collects amounts per VAT id in fPositive and fNegative,
 * and printed text in heading, body and trailer lists. Its phase, NotStarted, Lines, Payments,
 * Closed, enforces the order of elements. Apply only reads printer state; Commit numbers the
 * document, updates the day and grand totals, prints the lines and appends the document to the
 * journal.
 */
#include "tools/fpmate-sim/fiscal_engine.h"

#include <array>
#include <cctype>
#include <map>
#include <vector>

#include "types/unicode.h"
#include "tools/fpmate-sim/field_parsing.h"
#include "tools/fpmate-sim/print_layout.h"
#include "tools/fpmate-sim/refusal.h"

namespace fpmate {

namespace {

// ReceiptInvoice copies the last sale of the day and takes no lines of its own.
enum class DocType { Sale, Refund, Void, DirectInvoice, ReceiptInvoice };
enum class Phase { NotStarted, Lines, Payments, Closed };

// Upper bounds checked on every item, adjustment and payment; going above them gives
// kStatusBadValue or kStatusOverValue.
const zn::Currency kMaxQuantity = zn::Currency::Parse("99999.999");
const zn::Currency kMaxPrice = zn::Currency::Parse("9999999.999");
const zn::Currency kMaxAmount = zn::Currency::Parse("9999999.99");

std::string Attr(const pugi::xml_node& aNode, const char* aName) {
    return aNode.attribute(aName).as_string();
}

// Strips blanks only, not tabs. All-blank text gives "".
std::string Trim(std::string_view aText) {
    const size_t first = aText.find_first_not_of(' ');
    if (first == std::string_view::npos) return "";
    const size_t last = aText.find_last_not_of(' ');
    return std::string(aText.substr(first, last - first + 1));
}

bool StartsWith(std::string_view aText, std::string_view aPrefix) {
    return aText.substr(0, aPrefix.size()) == aPrefix;
}

// Width is counted in UTF-16 units, so an accented letter takes one column. Text already at or
// over the width is returned unchanged.
std::string PadLeftTo(const std::string& aText, size_t aWidth) {
    const size_t length = zn::Utf16Length(aText);
    return length >= aWidth ? aText : std::string(aWidth - length, ' ') + aText;
}

// Runs of blanks act as one separator, and leading or trailing blanks give no empty words.
std::vector<std::string> SplitBlanks(std::string_view aText) {
    std::vector<std::string> words;
    std::string word;
    for (char c : aText) {
        if (c == ' ') {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

zn::Currency Sum(const std::map<int, zn::Currency>& aAmounts) {
    zn::Currency sum;
    for (const auto& [id, amount] : aAmounts) sum += amount;
    return sum;
}

// The most recent item line, so an item adjustment knows which VAT id and which map to change, and
// how much may still be discounted.
struct LastLine {
    bool exists = false;
    int vatId = 0;
    bool negative = false;
    zn::Currency amount;
};

struct PaymentLine {
    std::string label;
    zn::Currency amount;
    bool cash = false;
};

struct PaymentKind {
    std::string label;
    bool cash = false;
};

// Only type 0 counts as cash. That decides whether a payment may exceed the amount due and which
// payments give change. For type 5 the label depends on aIndex. Unknown types are refused.
PaymentKind PaymentKindOf(int aType, int aIndex) {
    switch (aType) {
        case 0: return {"CONTANTI", true};
        case 1: return {"ASSEGNI", false};
        case 2: return {"PAGAMENTO ELETTRONICO", false};
        case 3: return {"TICKET", false};
        case 4: return {"BUONI PASTO", false};
        case 5:
            switch (aIndex) {
                case 1: return {"NON RISCOSSO BENI", false};
                case 2: return {"NON RISCOSSO SERVIZI", false};
                case 3: return {"NON RISCOSSO FATTURE", false};
                case 4: return {"NON RISCOSSO DCR a SSN", false};
                case 5: return {"NON RISCOSSO SSN", false};
                default: return {"NON RISCOSSO", false};
            }
        case 6: return {"BUONO MONOUSO", false};
        default: throw Refusal(kStatusBadValue, "paymentType " + std::to_string(aType) + " is unknown");
    }
}

// One fiscal document as it is read from the request: nothing of the
// printer changes until Commit.
class FiscalDraft {
public:
    FiscalDraft(PrinterCore& aCore, bool aFiscalDocument) : fCore(aCore), fFiscalDocument(aFiscalDocument) {}

    // beginFiscalReceipt is accepted only in a receipt request and beginFiscalDocument only in a
    // fiscal-document request. The other one, like endFiscalDocument in a receipt request, falls
    // through to the unknown-element refusal.
    void Apply(const pugi::xml_node& aElement) {
        const std::string name = LocalName(aElement);
        // Anything after the closing element is refused, including a second end.
        if (fPhase == Phase::Closed) throw Refusal(kStatusSequence, name + " after the end of the document");
        const bool closing = name == "endFiscalReceipt" || (fFiscalDocument && name == "endFiscalDocument");
        // An invoice of the last receipt copies that receipt; lines sent with it change nothing.
        if (fType == DocType::ReceiptInvoice && !closing) return;
        if (name == "printRecMessage") {
            Message(aElement);
        } else if (name == "beginFiscalReceipt" && !fFiscalDocument) {
            if (fPhase != Phase::NotStarted) throw Refusal(kStatusSequence, "the receipt is already open");
            fType = DocType::Sale;
            fPhase = Phase::Lines;
        } else if (name == "beginFiscalDocument" && fFiscalDocument) {
            BeginDocument(aElement);
        } else if (name == "printRecItem" || name == "printRecRefund") {
            Item(aElement, name == "printRecRefund");
        } else if (name == "printRecItemAdjustment") {
            ItemAdjustment(aElement);
        } else if (name == "printRecSubtotal") {
            RequireOpen(name);
            fBody.push_back(LeftRight("SUBTOTALE", FormatAmount(Net())));
        } else if (name == "printRecSubtotalAdjustment") {
            SubtotalAdjustment(aElement);
        } else if (name == "printRecTotal") {
            Total(aElement);
        } else if (name == "printBarCode") {
            RequireOpen(name);
            fBody.push_back(BarcodeText(aElement));
        } else if (name == "directIO") {
            EmbeddedDirectIo(aElement);
        } else if (closing) {
            End();
        } else {
            throw Refusal(kStatusNotProvided, "unknown element " + name);
        }
    }

    // An invoice of the last receipt may omit its end element, since End is called here for it.
    // zNumber is one past the last closing, the day still open. Refusals come before any state
    // changes, so a refused commit leaves the printer as it was.
    Answer Commit() {
        if (fPhase == Phase::NotStarted) throw Refusal(kStatusSequence, "the request begins no fiscal document");
        if (fType == DocType::ReceiptInvoice && fPhase != Phase::Closed) End();
        if (fPhase != Phase::Closed) throw Refusal(kStatusCloseReceipt, "the fiscal document is not closed");

        PrinterState& state = fCore.state;
        JournalDocument doc;
        doc.time = fCore.Now();
        doc.training = state.TrainingMode();
        doc.zNumber = state.lastZNumber + 1;
        doc.invoiceNumber = fInvoiceNumber;
        // The invoice counter only rises, so an explicit documentNumber below it does not move it
        // back. Non-invoices have fInvoiceNumber 0 and leave it alone.
        if (fInvoiceNumber > state.lastInvoiceNumber) state.lastInvoiceNumber = fInvoiceNumber;

        // An invoice of a receipt takes no document number and adds nothing to the totals; it only
        // marks the journal's sale as invoiced.
        if (fType == DocType::ReceiptInvoice) {
            fInvoiced->invoiced = true;
            doc.kind = DocumentKind::Invoice;
            doc.total = fInvoiced->total;
            doc.lines = InvoiceOfReceiptLines(doc, *fInvoiced);
            ++state.day.invoices;
        } else {
            // doc.total is Net, before 1090 deductions, while the amount actually paid is Due.
            doc.number = ++state.lastDocumentNumber;
            doc.total = Net();
            UpdateTotals(doc);
            doc.lines = DocumentLines(doc);
            state.lastFiscalTime = doc.time;
        }

        Answer answer;
        const zn::DateTimeParts when = zn::DecodeDateTime(doc.time);
        // Receipt invoices have number 0 and skip fiscalReceiptNumber; only invoices carry
        // fiscalDocNumber.
        if (doc.number > 0) answer.Add("fiscalReceiptNumber", std::to_string(doc.number));
        if (doc.invoiceNumber > 0) answer.Add("fiscalDocNumber", std::to_string(doc.invoiceNumber));
        answer.Add("fiscalReceiptAmount", FormatAmount(doc.total));
        // Day and month are not zero-padded, while hour and minute are padded to two digits.
        answer.Add("fiscalReceiptDate",
                   std::to_string(when.day) + "/" + std::to_string(when.month) + "/" + std::to_string(when.year));
        answer.Add("fiscalReceiptTime", ZeroPad(when.hour, 2) + ":" + ZeroPad(when.minute, 2));
        answer.Add("zRepNumber", std::to_string(doc.zNumber));

        // Printed before the document is moved into the journal, since doc is empty after the
        // move. dirty marks the state for saving.
        fCore.paper.Print(doc.lines);
        state.journal.Append(std::move(doc));
        fCore.dirty = true;
        return answer;
    }

private:
    void RequireOpen(const std::string& aWhat) const {
        if (fPhase == Phase::NotStarted) throw Refusal(kStatusSequence, aWhat + " before the document begins");
    }

    void RequireLines(const std::string& aWhat) const {
        RequireOpen(aWhat);
        if (fPhase == Phase::Payments) throw Refusal(kStatusClosePayment, aWhat + " during the payment");
    }

    // Whether printRecRefund lines subtract: only in sales and direct invoices. In a refund or
    // void they add to fPositive like items.
    bool Negative() const { return fType == DocType::Sale || fType == DocType::DirectInvoice; }

    // Net is the sum over every VAT id of positive minus negative amounts. Due also removes the
    // 1090 deductions.
    zn::Currency Net() const { return Sum(fPositive) - Sum(fNegative); }
    zn::Currency Due() const { return Net() - fDeductions; }

    std::map<int, zn::Currency> NetByVat() const {
        std::map<int, zn::Currency> net = fPositive;
        for (const auto& [id, amount] : fNegative) net[id] -= amount;
        return net;
    }

    // Takes the VAT contained in each gross amount as amount × rate / (10000 + rate). With rate
    // 2200 and 122.00 net, 122.00 × 2200 / 12200 gives 22.00.
    zn::Currency VatAmount() const {
        zn::Currency vat;
        for (const auto& [id, amount] : NetByVat()) {
            const int rate = fCore.state.RateOf(id);
            vat += ScaleToCents(amount, rate, 10000 + rate);
        }
        return vat;
    }

    // Type 1 goes to the heading before the document begins and to the body after. Types 2 and 3
    // need an open document. Type 4 opens a receipt, or in a fiscal-document request must come
    // after its begin. Type 6 fills invoice customer lines. Type 8 is refused.
    void Message(const pugi::xml_node& aNode) {
        const std::string type = Attr(aNode, "messageType");
        const std::string text = Attr(aNode, "message");
        if (type == "1") {
            (fPhase == Phase::NotStarted ? fHeading : fBody).push_back(FitLine(text));
        } else if (type == "2") {
            RequireOpen("printRecMessage");
            fBody.push_back(FitLine(text));
        } else if (type == "3") {
            RequireOpen("printRecMessage");
            const int index = ParseDigits(Attr(aNode, "index"), "printRecMessage index");
            if (index < 1 || index > 99) throw Refusal(kStatusBadValue, "trailer line index out of 1-99");
            // The index is only range-checked; trailer lines keep the order they arrive in.
            fTrailer.push_back(FitLine(text));
        } else if (type == "4") {
            if (fPhase != Phase::NotStarted) {
                fBody.push_back(FitLine(text));
            } else if (fFiscalDocument) {
                throw Refusal(kStatusSequence, "description line before beginFiscalDocument");
            } else {
                OpenFromMessage(text);
            }
        } else if (type == "6") {
            if (!fFiscalDocument || fPhase != Phase::NotStarted) {
                throw Refusal(kStatusSequence, "customer line outside the heading of an invoice");
            }
            const int index = ParseDigits(Attr(aNode, "index"), "customer line index");
            if (index < 1 || index > 4) throw Refusal(kStatusBadValue, "customer line index out of 1-4");
            // Slots 1 to 4 of a five-slot array. Slot 0 stays empty and is skipped when printing
            // because it is blank.
            fCustomer[static_cast<size_t>(index)] = FitLine(text);
        } else if (type == "8") {
            throw Refusal(kStatusSequence, "EFT-POS receipt inside a fiscal document");
        } else {
            throw Refusal(kStatusBadValue, "messageType '" + type + "' is unknown");
        }
    }

    // A description line opens a receipt by itself; in RT mode "REFUND ..." and
    // "VOID ..." open a refund or a void of the document they name.
    void OpenFromMessage(const std::string& aText) {
        const bool refund = StartsWith(aText, "REFUND ");
        if (!refund && !StartsWith(aText, "VOID ")) {
            fType = DocType::Sale;
            fPhase = Phase::Lines;
            fBody.push_back(FitLine(aText));
            return;
        }
        if (fCore.state.mode != FiscalMode::RT) {
            throw Refusal(kStatusNotProvided, std::string(refund ? "refund" : "void") + " documents need RT mode");
        }
        // Expected words are REFUND or VOID, a 4-digit closing number, a 4-digit document number,
        // an 8-digit ddmmyyyy date, and then an optional serial. A 6-digit date is refused here,
        // though ParseDayMonthYear would take it.
        const std::vector<std::string> words = SplitBlanks(aText);
        if (words.size() < 4 || words[1].size() != 4 || words[2].size() != 4 || words[3].size() != 8) {
            throw Refusal(kStatusBadValue, "malformed reference '" + aText + "'");
        }
        fRefZNumber = ParseDigits(words[1], "reference closing number");
        fRefNumber = ParseDigits(words[2], "reference document number");
        fRefDay = ParseDayMonthYear(words[3], "reference date");
        // A serial of several words is joined back with single blanks; with no extra words it
        // stays empty.
        for (size_t i = 4; i < words.size(); ++i) fRefSerial += (i > 4 ? " " : "") + words[i];

        // A serial other than this printer's is allowed without lookup. Repeating the same action
        // gives kStatusExists; doing the other action on an already refunded or voided document
        // gives kStatusNotPossible.
        switch (CheckReference(fCore, fRefSerial, fRefZNumber, fRefNumber, fRefDay)) {
            case ReferenceState::Allowed: break;
            case ReferenceState::NotFound:
                throw Refusal(kStatusNoData, "the referenced document does not exist");
            case ReferenceState::AlreadyRefunded:
                throw Refusal(refund ? kStatusExists : kStatusNotPossible, "the document is already refunded");
            case ReferenceState::AlreadyVoided:
                throw Refusal(refund ? kStatusNotPossible : kStatusExists, "the document is already voided");
            case ReferenceState::IsRefund:
            case ReferenceState::IsVoid:
                throw Refusal(kStatusNotPossible, "the referenced document is a refund or a void");
        }
        // fOriginal is set only for this printer's own documents; for another device it stays
        // null, and End and UpdateTotals then skip the original's checks and flags.
        if (fRefSerial == fCore.state.serial) {
            fOriginal = fCore.state.journal.FindCommercial(fRefZNumber, fRefNumber, fRefDay);
        }
        fType = refund ? DocType::Refund : DocType::Void;
        fPhase = Phase::Lines;
    }

    void BeginDocument(const pugi::xml_node& aNode) {
        if (fPhase != Phase::NotStarted) throw Refusal(kStatusSequence, "the fiscal document is already open");
        const std::string type = Attr(aNode, "documentType");
        // Number 0 (or none) asks the printer for the next invoice number.
        const std::string number = Attr(aNode, "documentNumber");
        // An empty or zero documentNumber takes the next number after the last invoice.
        fInvoiceNumber = number.empty() ? 0 : ParseDigits(number, "documentNumber");
        if (fInvoiceNumber == 0) fInvoiceNumber = fCore.state.lastInvoiceNumber + 1;
        if (type == "directInvoice") {
            fType = DocType::DirectInvoice;
        } else if (type == "lastReceiptInvoice") {
            fInvoiced = fCore.state.journal.LastSale();
            // The last sale must belong to the day still open, whose closing number is one past
            // the last.
            if (fInvoiced == nullptr || fInvoiced->zNumber != fCore.state.lastZNumber + 1) {
                throw Refusal(kStatusNoData, "no receipt of the day to invoice");
            }
            if (fInvoiced->invoiced) throw Refusal(kStatusExists, "the last receipt is already invoiced");
            if (fInvoiced->voided || fInvoiced->refunded) {
                throw Refusal(kStatusNotPossible, "the last receipt was voided or refunded");
            }
            fType = DocType::ReceiptInvoice;
        } else {
            throw Refusal(kStatusBadValue, "documentType '" + type + "' is unknown");
        }
        fPhase = Phase::Lines;
    }

    // An absent or zero department means department 1. An explicit vatID overrides the
    // department's own. A slot number in range that is not programmed gets kStatusNotProgrammed;
    // any other unusable id gets kStatusBadValue.
    int ResolveVat(const pugi::xml_node& aNode) const {
        const PrinterState& state = fCore.state;
        const std::string departmentText = Attr(aNode, "department");
        int department = departmentText.empty() ? 1 : ParseDigits(departmentText, "department");
        if (department == 0) department = 1;
        if (department > kDepartmentCount) {
            throw Refusal(kStatusBadValue, "department " + departmentText + " does not exist");
        }
        const std::string vatText = Attr(aNode, "vatID");
        const int vatId = vatText.empty() ? state.departments[static_cast<size_t>(department)].vatId
                                          : ParseDigits(vatText, "vatID");
        if (!state.IsUsableVat(vatId)) {
            if (vatId >= 1 && vatId <= state.VatSlotCount()) {
                throw Refusal(kStatusNotProgrammed, "VAT slot " + std::to_string(vatId) + " is not programmed");
            }
            throw Refusal(kStatusBadValue, "VAT id " + std::to_string(vatId) + " is unknown");
        }
        return vatId;
    }

    // A 5-column VAT label padded on the right, then the amount right-aligned in 7 columns. Wider
    // amounts push past the 7.
    std::string AmountColumn(int aVatId, zn::Currency aAmount) const {
        return zn::Utf16PadRight(VatLabel(fCore.state, aVatId), 5) + PadLeftTo(FormatAmount(aAmount), 7);
    }

    // An absent quantity means 1 and zero is refused. The line amount is quantity × price brought
    // to cents by MultiplyToCents, and that rounded amount is what the totals and the adjustment
    // limits use.
    void Item(const pugi::xml_node& aNode, bool aRefundLine) {
        RequireLines(LocalName(aNode));
        const std::string quantityText = Attr(aNode, "quantity");
        const zn::Currency quantity =
            quantityText.empty() ? zn::Currency::FromUnits(1) : ParseNonNegative(quantityText, "quantity");
        if (quantity.IsZero() || quantity > kMaxQuantity) throw Refusal(kStatusBadValue, "quantity out of range");
        const zn::Currency price = ParseNonNegative(Attr(aNode, "unitPrice"), "unitPrice");
        if (price > kMaxPrice) throw Refusal(kStatusBadValue, "unitPrice out of range");
        const int vatId = ResolveVat(aNode);
        const zn::Currency amount = MultiplyToCents(quantity, price);
        if (amount > kMaxAmount) throw Refusal(kStatusOverValue, "line amount above the printer's limit");

        const bool negative = aRefundLine && Negative();
        (negative ? fNegative : fPositive)[vatId] += amount;
        // The quantity line is printed only when the quantity is not exactly 1.
        if (quantity != zn::Currency::FromUnits(1)) {
            fBody.push_back(FitLine("  " + FormatQuantity(quantity) + " x " + FormatAmount(price)));
        }
        fBody.push_back(LeftRight(Attr(aNode, "description"), AmountColumn(vatId, negative ? -amount : amount)));
        // Remembers the line for item adjustments; its amount is the line amount before any
        // adjustment.
        fLast = {true, vatId, negative, amount};
        ++fItems;
    }

    // Adjustment type 0 is a discount and type 5 a markup, applied to the last item's own VAT id
    // and map. The discount limit is fLast.amount after earlier adjustments, so several discounts
    // together cannot exceed the item.
    void ItemAdjustment(const pugi::xml_node& aNode) {
        RequireLines("printRecItemAdjustment");
        if (!fLast.exists) throw Refusal(kStatusSequence, "item adjustment without an item");
        const std::string type = Attr(aNode, "adjustmentType");
        if (type != "0" && type != "5") throw Refusal(kStatusBadValue, "item adjustmentType '" + type + "'");
        const bool discount = type == "0";
        const zn::Currency amount = RoundToCents(ParseNonNegative(Attr(aNode, "amount"), "amount"));
        if (amount > kMaxAmount) throw Refusal(kStatusOverValue, "adjustment above the printer's limit");
        if (discount && amount > fLast.amount) throw Refusal(kStatusOverValue, "discount above the item amount");
        const zn::Currency change = discount ? -amount : amount;
        (fLast.negative ? fNegative : fPositive)[fLast.vatId] += change;
        fLast.amount += change;
        (discount ? fDiscounts : fMarkups) += amount;
        std::string label = Attr(aNode, "description");
        if (Trim(label).empty()) label = discount ? "SCONTO" : "MAGGIORAZIONE";
        // On a negative line the printed sign flips: a 1.00 discount on a refund line prints
        // +1.00, since it shrinks the refund.
        fBody.push_back(LeftRight(label, AmountColumn(fLast.vatId, fLast.negative ? -change : change)));
    }

    // Adjustment type 1 is a discount and type 6 a markup. The base is the positive lines only;
    // refund lines in a sale do not count. A zero amount is accepted even with no sale lines.
    void SubtotalAdjustment(const pugi::xml_node& aNode) {
        RequireLines("printRecSubtotalAdjustment");
        const std::string type = Attr(aNode, "adjustmentType");
        if (type != "1" && type != "6") throw Refusal(kStatusBadValue, "subtotal adjustmentType '" + type + "'");
        const bool discount = type == "1";
        const zn::Currency amount = RoundToCents(ParseNonNegative(Attr(aNode, "amount"), "amount"));
        if (amount > kMaxAmount) throw Refusal(kStatusOverValue, "adjustment above the printer's limit");
        const zn::Currency base = Sum(fPositive);
        if (discount && amount > base) throw Refusal(kStatusOverValue, "discount above the subtotal");
        if (base <= zn::Currency() && !amount.IsZero()) {
            throw Refusal(kStatusSequence, "subtotal adjustment without sale lines");
        }
        // Spread over the VAT ids in proportion to their amounts.
        std::vector<int> ids;
        for (const auto& [id, value] : fPositive) {
            if (!value.IsZero()) ids.push_back(id);
        }
        zn::Currency assigned;
        // Each VAT id except the last, in ascending id order, gets amount × its value / base in
        // cents, and the last takes the remainder, so the shares add up exactly. A 4.00 discount
        // over 30.00 and 10.00 (base 40.00) gives 3.00, then 4.00 − 3.00 = 1.00.
        for (size_t i = 0; i < ids.size(); ++i) {
            const zn::Currency share = i + 1 == ids.size()
                                           ? amount - assigned
                                           : ScaleToCents(amount, fPositive[ids[i]].Raw(), base.Raw());
            assigned += share;
            fPositive[ids[i]] += discount ? -share : share;
        }
        (discount ? fDiscounts : fMarkups) += amount;
        std::string label = Attr(aNode, "description");
        if (Trim(label).empty()) label = discount ? "SCONTO SUBTOTALE" : "MAGGIORAZIONE SUBTOTALE";
        fBody.push_back(LeftRight(label, FormatAmount(discount ? -amount : amount)));
    }

    // A void may be paid without lines, since End takes its amounts from the original. paymentType
    // is required, while an absent index means 0.
    void Total(const pugi::xml_node& aNode) {
        RequireOpen("printRecTotal");
        if (fItems == 0 && fType != DocType::Void) throw Refusal(kStatusSequence, "payment before any sale line");
        const int type = ParseDigits(Attr(aNode, "paymentType"), "paymentType");
        const std::string indexText = Attr(aNode, "index");
        const int index = indexText.empty() ? 0 : ParseDigits(indexText, "index");
        const PaymentKind kind = PaymentKindOf(type, index);
        zn::Currency amount = RoundToCents(ParseNonNegative(Attr(aNode, "payment"), "payment"));
        if (amount > kMaxAmount) throw Refusal(kStatusOverValue, "payment above the printer's limit");
        if (type == 4 && index > 1) {
            // Meal vouchers: the payment is the value of one, the index their number.
            amount = zn::Currency::FromRaw(amount.Raw() * index);
        }
        const zn::Currency due = Due();
        // Once the payments reach the amount due, further payments are refused; the first payment
        // is always accepted.
        if (!fPayments.empty() && fPaid >= due) throw Refusal(kStatusSequence, "the receipt is already paid");
        // Only cash may exceed the amount due, which later becomes change; the check is skipped
        // when the amount due is negative.
        if (!kind.cash && due >= zn::Currency() && fPaid + amount > due) {
            throw Refusal(kStatusOverValue, "a payment other than cash above the amount due");
        }
        // Totals are printed once, before the first payment line, so they stand above the
        // payments.
        if (!fTotalsPrinted) PrintTotals();
        fPaid += amount;
        fPayments.push_back({kind.label, amount, kind.cash});
        const std::string description = Trim(Attr(aNode, "description"));
        fBody.push_back(LeftRight(description.empty() ? kind.label : description, FormatAmount(amount)));
        // The Payments phase makes RequireLines refuse any further items or adjustments.
        fPhase = Phase::Payments;
    }

    // Only the lottery code (1135) and deductions (1090) may appear inside a document. A later
    // 1135 replaces an earlier code.
    void EmbeddedDirectIo(const pugi::xml_node& aNode) {
        const std::string command = Attr(aNode, "command");
        const std::string data = Attr(aNode, "data");
        if (command == "1135") {
            fLotteryCode = LotteryCodeOf(fCore, data);
        } else if (command == "1090") {
            Redeem(data);
        } else {
            throw Refusal(kStatusSequence, "directIO " + command + " inside a fiscal document");
        }
    }

    // Free-of-charge lines, redeemed vouchers and collected deposits: the amount
    // due shrinks while the sale itself stays taxable.
    void Redeem(const std::string& aData) {
        RequireLines("directIO 1090");
        // Only sales and direct invoices accept deductions. Record layout: description in
        // characters 3–40, amount in cents in 41–49, line type in 50–51, and from 52 up to the
        // last character excluded a department that is only checked to be digits.
        if (!Negative()) throw Refusal(kStatusSequence, "directIO 1090 in a refund or void");
        RequireLength(aData, 52, "directIO 1090");
        const std::string description = Trim(Field(aData, 3, 38, "directIO 1090"));
        // The amount is in cents: "000001250" becomes 12.50.
        const zn::Currency amount = FromCents(ParseDigits(Field(aData, 41, 9, "directIO 1090"), "1090 amount"));
        const std::string type = Field(aData, 50, 2, "directIO 1090");
        const std::string department = aData.substr(51, aData.size() - 52);
        if (!department.empty()) ParseDigits(department, "1090 department");
        std::string label;
        if (type == "00") {
            label = "ACCONTO";
        } else if (type == "01") {
            label = "OMAGGIO";
        } else if (type == "02") {
            label = "BUONO MONOUSO";
        } else {
            throw Refusal(kStatusBadValue, "1090 line type '" + type + "'");
        }
        // Deductions together may not exceed Net, so they never make Due negative.
        if (fDeductions + amount > Net()) throw Refusal(kStatusOverValue, "deduction above the receipt total");
        fDeductions += amount;
        fBody.push_back(LeftRight(description.empty() ? label : description, FormatAmount(-amount)));
    }

    // The label depends on the document type; the VAT line appears only in RT mode, and the amount
    // to pay only when there are deductions.
    void PrintTotals() {
        const char* label = fType == DocType::Refund ? "TOTALE RESO"
                            : fType == DocType::Void ? "TOTALE ANNULLATO"
                                                     : "TOTALE COMPLESSIVO";
        fBody.push_back(LeftRight(label, FormatAmount(Net())));
        if (fCore.state.mode == FiscalMode::RT) fBody.push_back(LeftRight("DI CUI IVA", FormatAmount(VatAmount())));
        if (!fDeductions.IsZero()) fBody.push_back(LeftRight("IMPORTO DA PAGARE", FormatAmount(Due())));
        fTotalsPrinted = true;
    }

    // Sales need lines, a non-negative total in RT mode, and payments covering Due when Due is
    // positive; a Due of zero needs no payment. Refunds need lines and may not exceed a known
    // original. ReceiptInvoice has nothing to check.
    void End() {
        if (fPhase == Phase::NotStarted) throw Refusal(kStatusSequence, "end of a document never begun");
        switch (fType) {
            case DocType::Sale:
            case DocType::DirectInvoice:
                if (fItems == 0) throw Refusal(kStatusSequence, "a receipt without sale lines");
                if (fCore.state.mode == FiscalMode::RT && Net() < zn::Currency()) {
                    throw Refusal(kStatusOverValue, "negative receipt total");
                }
                if (Due() > zn::Currency() && fPaid < Due()) {
                    throw Refusal(kStatusClosePayment, "the payments do not cover the total");
                }
                break;
            case DocType::Refund:
                if (fItems == 0) throw Refusal(kStatusSequence, "a refund without lines");
                if (fOriginal != nullptr && Net() > fOriginal->total) {
                    throw Refusal(kStatusOverValue, "refund above the referenced document");
                }
                break;
            case DocType::Void:
                // A void takes back the whole document the printer knows; the lines
                // count only for documents of other devices.
                if (fOriginal != nullptr) {
                    // The original's per-VAT amounts replace whatever lines were sent, so the
                    // totals follow the original document.
                    fPositive = fOriginal->byVat;
                    fNegative.clear();
                } else if (fItems == 0) {
                    throw Refusal(kStatusNoData, "void of an unknown document without lines");
                }
                break;
            case DocType::ReceiptInvoice:
                break;
        }
        if (fType != DocType::ReceiptInvoice) {
            if (!fTotalsPrinted) PrintTotals();
            const zn::Currency due = Due();
            // When more was paid than due, the difference is printed as change.
            if (due >= zn::Currency() && fPaid > due) fBody.push_back(LeftRight("RESTO", FormatAmount(fPaid - due)));
        }
        fPhase = Phase::Closed;
    }

    // In training mode the day totals still move, but the grand totals do not. Each type books its
    // amounts into its own day buckets and sets the journal kind and per-VAT amounts.
    void UpdateTotals(JournalDocument& aDoc) {
        PrinterState& state = fCore.state;
        DayTotals& day = state.day;
        const bool training = aDoc.training;
        ++day.commercialDocuments;
        switch (fType) {
            case DocType::Sale:
            case DocType::DirectInvoice: {
                for (const auto& [id, amount] : fPositive) day.byVat[id].sales += amount;
                for (const auto& [id, amount] : fNegative) day.byVat[id].refunds += amount;
                day.discounts += fDiscounts;
                day.markups += fMarkups;
                day.deductions += fDeductions;
                // The change goes back out of the cash drawer.
                zn::Currency change = Due() >= zn::Currency() && fPaid > Due() ? fPaid - Due() : zn::Currency();
                for (auto it = fPayments.rbegin(); it != fPayments.rend(); ++it) {
                    if (!it->cash || change.IsZero()) continue;
                    const zn::Currency taken = it->amount < change ? it->amount : change;
                    it->amount -= taken;
                    change -= taken;
                }
                for (const auto& payment : fPayments) day.payments[payment.label] += payment.amount;
                if (!training) {
                    state.grand.sales += Sum(fPositive);
                    state.grand.refunds += Sum(fNegative);
                }
                aDoc.kind = fType == DocType::Sale ? DocumentKind::Sale : DocumentKind::Invoice;
                if (fType == DocType::DirectInvoice) ++day.invoices;
                aDoc.byVat = NetByVat();
                // A code sent inside the document wins over the pending one. The pending code is
                // cleared after every sale or direct invoice, even when unused or in MF mode.
                const std::string lottery = fLotteryCode.empty() ? state.pendingLotteryCode : fLotteryCode;
                if (state.mode == FiscalMode::RT && !lottery.empty()) {
                    aDoc.lotteryCode = lottery;
                    aDoc.lotteryState = lottery::kToSend;
                }
                state.pendingLotteryCode.clear();
                break;
            }
            case DocType::Refund:
                // Refund lines sit in fPositive, so their amounts are booked as refunds here.
                for (const auto& [id, amount] : fPositive) day.byVat[id].refunds += amount;
                ++day.refundDocuments;
                if (!training) state.grand.refunds += Sum(fPositive);
                if (fOriginal != nullptr) fOriginal->refunded = true;
                aDoc.kind = DocumentKind::Refund;
                aDoc.byVat = fPositive;
                break;
            case DocType::Void:
                for (const auto& [id, amount] : fPositive) day.byVat[id].voids += amount;
                ++day.voidDocuments;
                if (!training) state.grand.voids += Sum(fPositive);
                if (fOriginal != nullptr) fOriginal->voided = true;
                aDoc.kind = DocumentKind::Void;
                aDoc.byVat = fPositive;
                break;
            case DocType::ReceiptInvoice:
                break;
        }
    }

    // The order is header, title by type, heading messages, RT column header, body, trailer,
    // lottery code, footer with the number, and device line. The reference text is built for every
    // type but printed only for refunds and voids.
    std::vector<std::string> DocumentLines(const JournalDocument& aDoc) const {
        const bool rt = fCore.state.mode == FiscalMode::RT;
        std::vector<std::string> lines = fCore.HeaderLines();
        const std::string reference = "N. " + ZeroPad(fRefZNumber, 4) + "-" + ZeroPad(fRefNumber, 4) + " del " +
                                      FormatPrintedDate(fRefDay);
        switch (fType) {
            case DocType::Sale:
                if (rt) {
                    lines.push_back(Center("DOCUMENTO COMMERCIALE"));
                    lines.push_back(Center("di vendita o prestazione"));
                }
                break;
            case DocType::Refund:
            case DocType::Void:
                lines.push_back(Center("DOCUMENTO COMMERCIALE"));
                lines.push_back(Center(fType == DocType::Refund ? "emesso per RESO MERCE" : "emesso per ANNULLAMENTO"));
                lines.push_back(Center("Documento di riferimento:"));
                lines.push_back(Center(reference));
                if (!fRefSerial.empty()) lines.push_back(Center(fRefSerial));
                break;
            case DocType::DirectInvoice:
                lines.push_back(Center("FATTURA N. " + std::to_string(fInvoiceNumber)));
                for (const auto& customer : fCustomer) {
                    if (!Trim(customer).empty()) lines.push_back(customer);
                }
                break;
            case DocType::ReceiptInvoice:
                break;
        }
        lines.insert(lines.end(), fHeading.begin(), fHeading.end());
        if (rt) lines.push_back(zn::Utf16PadRight("DESCRIZIONE", kLineWidth - 12) + "IVA   Prezzo");
        lines.insert(lines.end(), fBody.begin(), fBody.end());
        lines.insert(lines.end(), fTrailer.begin(), fTrailer.end());
        if (!aDoc.lotteryCode.empty()) lines.push_back(LeftRight("CODICE LOTTERIA", aDoc.lotteryCode));
        // RT mode prints the closing and document numbers as "zzzz-nnnn"; MF mode prints only the
        // receipt number.
        lines.push_back(fCore.FooterLine(aDoc.time, rt ? "DOC.N. " + ZeroPad(aDoc.zNumber, 4) + "-" +
                                                           ZeroPad(aDoc.number, 4)
                                                     : "SCONTRINO N. " + std::to_string(aDoc.number)));
        lines.push_back(fCore.DeviceLine());
        return lines;
    }

    // Lines sent with the request are ignored, so the invoice shows only the customer, heading,
    // the receipt's closing and document numbers, and its total.
    std::vector<std::string> InvoiceOfReceiptLines(const JournalDocument& aDoc,
                                                   const JournalDocument& aReceipt) const {
        std::vector<std::string> lines = fCore.HeaderLines();
        lines.push_back(Center("FATTURA N. " + std::to_string(fInvoiceNumber)));
        for (const auto& customer : fCustomer) {
            if (!Trim(customer).empty()) lines.push_back(customer);
        }
        lines.insert(lines.end(), fHeading.begin(), fHeading.end());
        lines.push_back(Center("relativa al documento " + ZeroPad(aReceipt.zNumber, 4) + "-" +
                               ZeroPad(aReceipt.number, 4)));
        lines.push_back(LeftRight("TOTALE FATTURA", FormatAmount(aReceipt.total)));
        lines.push_back(fCore.FooterLine(aDoc.time, "FATTURA N. " + std::to_string(fInvoiceNumber)));
        lines.push_back(fCore.DeviceLine());
        return lines;
    }

    PrinterCore& fCore;
    const bool fFiscalDocument;
    DocType fType = DocType::Sale;
    Phase fPhase = Phase::NotStarted;
    std::vector<std::string> fHeading;
    std::vector<std::string> fBody;
    std::vector<std::string> fTrailer;
    // Amounts per VAT id that add to the total: items, and refund lines of refunds and voids.
    std::map<int, zn::Currency> fPositive;
    // Amounts per VAT id that are subtracted: refund lines inside a sale or direct invoice.
    std::map<int, zn::Currency> fNegative;
    zn::Currency fDiscounts;
    zn::Currency fMarkups;
    // Amounts taken off the amount due by directIO 1090, without lowering the taxable total.
    zn::Currency fDeductions;
    zn::Currency fPaid;
    LastLine fLast;
    int fItems = 0;
    std::vector<PaymentLine> fPayments;
    bool fTotalsPrinted = false;
    std::string fLotteryCode;
    int fRefZNumber = 0;
    int fRefNumber = 0;
    zn::TDateTime fRefDay = 0;
    std::string fRefSerial;
    // Points into the journal; set only for this printer's own referenced document.
    JournalDocument* fOriginal = nullptr;
    std::array<std::string, 5> fCustomer;
    int fInvoiceNumber = 0;
    // The journal's last sale, set only for an invoice of the last receipt.
    JournalDocument* fInvoiced = nullptr;
};

}  // namespace

// Only in RT mode. The record needs 18 characters, with the code in characters 3–18; after
// trimming it must be non-empty and letters or digits only.
std::string LotteryCodeOf(const PrinterCore& aCore, const std::string& aData) {
    if (aCore.state.mode != FiscalMode::RT) throw Refusal(kStatusNotProvided, "lottery code in MF mode");
    RequireLength(aData, 18, "lottery code");
    const std::string code = Trim(Field(aData, 3, 16, "lottery code"));
    if (code.empty()) throw Refusal(kStatusBadValue, "empty lottery code");
    for (char c : code) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            throw Refusal(kStatusBadValue, "lottery code '" + code + "' is not alphanumeric");
        }
    }
    return code;
}

// codeType 92 prints the data attribute as a QR marker; every other code type prints the code
// attribute.
std::string BarcodeText(const pugi::xml_node& aNode) {
    if (Attr(aNode, "codeType") == "92") return Center("[QR " + Attr(aNode, "data") + "]");
    return Center("||| " + Trim(Attr(aNode, "code")) + " |||");
}

// A non-empty nature label from NatureOf takes the place of the rate.
std::string VatLabel(const PrinterState& aState, int aVatId) {
    const std::string nature = NatureOf(aVatId);
    return nature.empty() ? FormatRate(aState.RateOf(aVatId)) : nature;
}

// Kind checks come before the voided and refunded flags, so a refund document is reported as
// IsRefund even if it is flagged.
ReferenceState CheckReference(PrinterCore& aCore, const std::string& aSerial, int aZNumber, int aNumber,
                              zn::TDateTime aDay) {
    if (aSerial != aCore.state.serial) return ReferenceState::Allowed;
    const JournalDocument* document = aCore.state.journal.FindCommercial(aZNumber, aNumber, aDay);
    if (document == nullptr) return ReferenceState::NotFound;
    if (document->kind == DocumentKind::Refund) return ReferenceState::IsRefund;
    if (document->kind == DocumentKind::Void) return ReferenceState::IsVoid;
    if (document->voided) return ReferenceState::AlreadyVoided;
    if (document->refunded) return ReferenceState::AlreadyRefunded;
    return ReferenceState::Allowed;
}

// Printability is checked before any element is read. Elements are applied in document order, and
// the first Refusal stops processing before Commit.
Answer ProcessFiscalDocument(PrinterCore& aCore, const pugi::xml_node& aRoot, bool aFiscalDocument) {
    aCore.RequirePrintable();
    FiscalDraft draft(aCore, aFiscalDocument);
    for (const pugi::xml_node& element : ElementChildren(aRoot)) draft.Apply(element);
    return draft.Commit();
}

}  // namespace fpmate
