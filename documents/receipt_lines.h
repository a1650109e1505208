/*
 * Defines the receipt line classes, each storing the fields read from a request and reporting its
 * signed contribution through GetAmount. Sales add, returns and redeems subtract, discounts
 * subtract, markups add, subtotal and text lines add nothing, and free-of-charge items add zero.
 * Classes that share fields derive from one another and pass their own line type up through
 * protected constructors, so a base class can stand for its derived kinds when lines are
 * dispatched or read. Each line keeps a non-owning pointer to its receipt, which Printable
 * consults for special-character support. Lines, tax lines and payment lines are held in owning
 * lists, and the type predicates group line types for callers.
 */
#pragma once

#include <string>

#include "types/currency.h"
#include "documents/owned_list.h"
#include "documents/receipt_enums.h"

namespace zn {

class kReceipt;

// A receipt line. GetAmount is the line's signed contribution to the receipt;
// the amounts are stored as the request gives them.
class kReceiptLine {
public:
    // Lines cannot be copied; they live in a kReceiptLines list that owns them through unique_ptr
    // and are handed out by reference.
    kReceiptLine(const kReceiptLine&) = delete;
    kReceiptLine& operator=(const kReceiptLine&) = delete;
    virtual ~kReceiptLine() = default;

    // Summed by kReceipt::GetCalculatedAmount over all lines, so the sign each override returns
    // decides whether a line adds to or subtracts from the calculated total.
    virtual Currency GetAmount() const = 0;

    // Not owned; the reader passes the receipt whose list will hold the line. It may be null, and
    // then descriptions are always normalized.
    kReceipt* fOwner;
    // Fixed at construction and matched against the object's class by the line-kind dispatch,
    // which throws when the cast to the class for this type fails.
    const znReceiptLineType fLineType;
    std::string fAdditionalInfo;

protected:
    // Protected so only derived classes build lines; every public constructor passes the type that
    // matches its own class.
    kReceiptLine(kReceipt* aOwner, znReceiptLineType aLineType) : fOwner(aOwner), fLineType(aLineType) {}
    // The text as handed out: unchanged when the owner supports special
    // characters, otherwise made printable.
    std::string Printable(const std::string& aText) const;
};

class kReceiptLineProductSale : public kReceiptLine {
public:
    // Delegates to the protected constructor with its own type; ProductReturn and
    // WeightedProductSale call that constructor with theirs.
    explicit kReceiptLineProductSale(kReceipt* aOwner) : kReceiptLineProductSale(aOwner, rlt_ProductSale) {}
    // Uses fAmount alone, with no multiplying of quantity by price: a free line adds 0, otherwise
    // an Amount of 12.50 adds 12.50.
    Currency GetAmount() const override { return fFreeOfCharge ? Currency() : fAmount; }
    // Use this for output; fDescription holds the text as read and is what SetDescription
    // replaces.
    std::string Description() const { return Printable(fDescription); }
    void SetDescription(const std::string& aDescription) { fDescription = aDescription; }

    std::string fCode;
    std::string fDescription;
    Currency fQuantity;
    std::string fUOM;
    std::string fDepartment;
    std::string fTaxCode;
    Currency fPrice;
    Currency fAmount;
    bool fFreeOfCharge = false;
    znReceiptLineAttribute fAttribute = rla_Product;
    std::string fVoucherCode;

protected:
    kReceiptLineProductSale(kReceipt* aOwner, znReceiptLineType aLineType) : kReceiptLine(aOwner, aLineType) {}
};

// Shares every product field; only the sign differs.
class kReceiptLineProductReturn : public kReceiptLineProductSale {
public:
    explicit kReceiptLineProductReturn(kReceipt* aOwner) : kReceiptLineProductSale(aOwner, rlt_ProductReturn) {}
    // An Amount of 12.50 gives -12.50; a free return gives 0.
    Currency GetAmount() const override { return fFreeOfCharge ? Currency() : -fAmount; }
};

class kReceiptLineWeightedProductSale : public kReceiptLineProductSale {
public:
    explicit kReceiptLineWeightedProductSale(kReceipt* aOwner)
        : kReceiptLineProductSale(aOwner, rlt_WeightedProductSale) {}
    // Stored only; the inherited GetAmount does not subtract the tare.
    Currency fTare;
};

class kReceiptLineCollectAmount : public kReceiptLine {
public:
    explicit kReceiptLineCollectAmount(kReceipt* aOwner) : kReceiptLine(aOwner, rlt_CollectAmount) {}
    Currency GetAmount() const override { return fAmount; }
    std::string Description() const { return Printable(fDescription); }

    std::string fDescription;
    std::string fDepartment;
    std::string fTaxCode;
    Currency fAmount;
};

class kReceiptLineVoucherSale : public kReceiptLine {
public:
    explicit kReceiptLineVoucherSale(kReceipt* aOwner) : kReceiptLineVoucherSale(aOwner, rlt_VoucherSale) {}
    // A voucher sale has no separate amount, so its price is what counts.
    Currency GetAmount() const override { return fFreeOfCharge ? Currency() : fPrice; }
    std::string Description() const { return Printable(fDescription); }

    std::string fCode;
    std::string fDescription;
    Currency fPrice;
    std::string fDepartment;
    std::string fTaxCode;
    bool fFreeOfCharge = false;

protected:
    kReceiptLineVoucherSale(kReceipt* aOwner, znReceiptLineType aLineType) : kReceiptLine(aOwner, aLineType) {}
};

// Dispatched as its own type but reusing the sale's members; the reader gives it a table without
// FreeOfCharge.
class kReceiptLineVoucherRedeem : public kReceiptLineVoucherSale {
public:
    explicit kReceiptLineVoucherRedeem(kReceipt* aOwner) : kReceiptLineVoucherSale(aOwner, rlt_VoucherRedeem) {}
    // A Price of 20 gives -20.
    Currency GetAmount() const override { return fFreeOfCharge ? Currency() : -fPrice; }
};

class kReceiptLineGiftCardSale : public kReceiptLine {
public:
    explicit kReceiptLineGiftCardSale(kReceipt* aOwner) : kReceiptLineGiftCardSale(aOwner, rlt_GiftCardSale) {}
    Currency GetAmount() const override { return fFreeOfCharge ? Currency() : fPrice; }
    std::string Description() const { return Printable(fDescription); }

    std::string fCode;
    std::string fDescription;
    Currency fPrice;
    std::string fDepartment;
    std::string fTaxCode;
    bool fFreeOfCharge = false;
    std::string fTaxMode;

protected:
    kReceiptLineGiftCardSale(kReceipt* aOwner, znReceiptLineType aLineType) : kReceiptLine(aOwner, aLineType) {}
};

class kReceiptLineGiftCardRedeem : public kReceiptLineGiftCardSale {
public:
    explicit kReceiptLineGiftCardRedeem(kReceipt* aOwner) : kReceiptLineGiftCardSale(aOwner, rlt_GiftCardRedeem) {}
    Currency GetAmount() const override { return fFreeOfCharge ? Currency() : -fPrice; }
};

class kReceiptLineSubtotal : public kReceiptLine {
public:
    explicit kReceiptLineSubtotal(kReceipt* aOwner) : kReceiptLine(aOwner, rlt_SubTotal) {}
    // Adds nothing to the calculated total; fAmount is stored but not summed.
    Currency GetAmount() const override { return Currency(); }

    Currency fAmount;
};

class kReceiptLineText : public kReceiptLine {
public:
    explicit kReceiptLineText(kReceipt* aOwner) : kReceiptLine(aOwner, rlt_Text) {}
    // Text lines carry no amount.
    Currency GetAmount() const override { return Currency(); }
    std::string Description() const { return Printable(fDescription); }
    void SetDescription(const std::string& aDescription) { fDescription = aDescription; }

    std::string fDescription;
};

class kReceiptLineDiscountAmount : public kReceiptLine {
public:
    explicit kReceiptLineDiscountAmount(kReceipt* aOwner) : kReceiptLineDiscountAmount(aOwner, rlt_DiscountAmount) {}
    // An Amount of 3 gives -3.
    Currency GetAmount() const override { return -fAmount; }
    std::string Description() const { return Printable(fDescription); }

    std::string fDescription;
    Currency fAmount;
    std::string fReasonCode;
    std::string fReasonNote;

protected:
    kReceiptLineDiscountAmount(kReceipt* aOwner, znReceiptLineType aLineType) : kReceiptLine(aOwner, aLineType) {}
};

// The percentage is informative; the amount is what counts.
class kReceiptLineDiscountPercentage : public kReceiptLine {
public:
    explicit kReceiptLineDiscountPercentage(kReceipt* aOwner)
        : kReceiptLineDiscountPercentage(aOwner, rlt_DiscountPercentage) {}
    // The percentage plays no part: Percentage 10 with Amount 5 gives -5.
    Currency GetAmount() const override { return -fAmount; }
    std::string Description() const { return Printable(fDescription); }

    std::string fDescription;
    Currency fPercentage;
    Currency fAmount;
    std::string fReasonCode;
    std::string fReasonNote;

protected:
    kReceiptLineDiscountPercentage(kReceipt* aOwner, znReceiptLineType aLineType) : kReceiptLine(aOwner, aLineType) {}
};

// Adds no members; it differs from its base only in its line type, which decides how the line is
// dispatched.
class kReceiptLineDiscountAmountOnSubTotal : public kReceiptLineDiscountAmount {
public:
    explicit kReceiptLineDiscountAmountOnSubTotal(kReceipt* aOwner)
        : kReceiptLineDiscountAmount(aOwner, rlt_DiscountAmountOnSubtotal) {}

protected:
    kReceiptLineDiscountAmountOnSubTotal(kReceipt* aOwner, znReceiptLineType aLineType)
        : kReceiptLineDiscountAmount(aOwner, aLineType) {}
};

class kReceiptLineDiscountPercentageOnSubTotal : public kReceiptLineDiscountPercentage {
public:
    explicit kReceiptLineDiscountPercentageOnSubTotal(kReceipt* aOwner)
        : kReceiptLineDiscountPercentage(aOwner, rlt_DiscountPercentageOnSubTotal) {}

protected:
    kReceiptLineDiscountPercentageOnSubTotal(kReceipt* aOwner, znReceiptLineType aLineType)
        : kReceiptLineDiscountPercentage(aOwner, aLineType) {}
};

// Markups are the discounts with the opposite sign.
class kReceiptLineMarkupAmount : public kReceiptLineDiscountAmount {
public:
    explicit kReceiptLineMarkupAmount(kReceipt* aOwner) : kReceiptLineDiscountAmount(aOwner, rlt_MarkupAmount) {}
    // Overrides the inherited negation: an Amount of 3 gives +3.
    Currency GetAmount() const override { return fAmount; }
};

class kReceiptLineMarkupPercentage : public kReceiptLineDiscountPercentage {
public:
    explicit kReceiptLineMarkupPercentage(kReceipt* aOwner)
        : kReceiptLineDiscountPercentage(aOwner, rlt_MarkupPercentage) {}
    Currency GetAmount() const override { return fAmount; }
};

// Derives through the on-subtotal discount, so it is also a kReceiptLineDiscountAmount and is read
// with that class's fields.
class kReceiptLineMarkupAmountOnSubTotal : public kReceiptLineDiscountAmountOnSubTotal {
public:
    explicit kReceiptLineMarkupAmountOnSubTotal(kReceipt* aOwner)
        : kReceiptLineDiscountAmountOnSubTotal(aOwner, rlt_MarkupAmountOnSubtotal) {}
    Currency GetAmount() const override { return fAmount; }
};

class kReceiptLineMarkupPercentageOnSubTotal : public kReceiptLineDiscountPercentageOnSubTotal {
public:
    explicit kReceiptLineMarkupPercentageOnSubTotal(kReceipt* aOwner)
        : kReceiptLineDiscountPercentageOnSubTotal(aOwner, rlt_MarkupPercentageOnSubTotal) {}
    Currency GetAmount() const override { return fAmount; }
};

class kReceiptLines : public kOwnedList<kReceiptLine> {};

// Line categories by line type.
constexpr bool IsItemLine(znReceiptLineType aType) { return aType <= rlt_GiftCardRedeem || aType == rlt_CollectAmount; }
// The four discount and markup types that are not on subtotal; no type satisfies both this and
// IsSubtotalAdjustment.
constexpr bool IsItemAdjustment(znReceiptLineType aType) {
    return aType == rlt_DiscountAmount || aType == rlt_DiscountPercentage || aType == rlt_MarkupAmount ||
           aType == rlt_MarkupPercentage;
}
constexpr bool IsSubtotalAdjustment(znReceiptLineType aType) {
    return aType == rlt_DiscountAmountOnSubtotal || aType == rlt_DiscountPercentageOnSubTotal ||
           aType == rlt_MarkupAmountOnSubtotal || aType == rlt_MarkupPercentageOnSubTotal;
}

// One tax summary taken from the request; its amounts are stored as read, not computed from the
// lines.
class kReceiptTaxLine {
public:
    explicit kReceiptTaxLine(kReceipt* aOwner) : fOwner(aOwner) {}

    kReceipt* fOwner;
    znReceiptTaxType fTaxType = tt_VAT;
    std::string fTaxCode;
    std::string fTaxDescription;
    Currency fTaxRate;
    Currency fTaxableAmount;
    Currency fTaxAmount;
    Currency fTotalAmount;
};

class kReceiptTaxLines : public kOwnedList<kReceiptTaxLine> {};

// A payment line is itself a list of tax lines; nothing fills that list.
class kReceiptPaymentLine : public kReceiptTaxLines {
public:
    // Not copyable, because the tax list it inherits owns its items.
    explicit kReceiptPaymentLine(kReceipt* aOwner) : fOwner(aOwner) {}

    kReceipt* fOwner;
    // Change payments are left out of kReceiptPaymentLines::TotalAmount.
    znReceiptPaymentType fPaymentType = rpt_Cash;
    std::string fDescription;
    Currency fAmount;
    std::string fCurrency;
    Currency fQuantity;
    Currency fUnitPrice;
};

class kReceiptPaymentLines : public kOwnedList<kReceiptPaymentLine> {
public:
    // Every payment but the change given back.
    Currency TotalAmount() const;
};

}  // namespace zn
