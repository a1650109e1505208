#pragma once

#include <string_view>
#include <type_traits>

#include "types/error.h"
#include "documents/receipt_enums.h"
#include "documents/receipt_lines.h"

namespace zn {

// The receipt line kinds, each once: its type, the element that carries it in
// a request (compared in lower case) and its class. The request reader, the
// receipt engine and the RT server client all dispatch through here.
struct ReceiptLineKindName {
    std::string_view element;
    znReceiptLineType type;
};

inline constexpr ReceiptLineKindName kReceiptLineKindNames[] = {
    {"productsale", rlt_ProductSale},
    {"productreturn", rlt_ProductReturn},
    {"weightedproductsale", rlt_WeightedProductSale},
    {"vouchersale", rlt_VoucherSale},
    {"voucherredeem", rlt_VoucherRedeem},
    {"giftcardsale", rlt_GiftCardSale},
    {"giftcardredeem", rlt_GiftCardRedeem},
    {"subtotal", rlt_SubTotal},
    {"text", rlt_Text},
    {"discountamount", rlt_DiscountAmount},
    {"discountpercentage", rlt_DiscountPercentage},
    {"discountamountonsubtotal", rlt_DiscountAmountOnSubtotal},
    {"discountpercentageonsubtotal", rlt_DiscountPercentageOnSubTotal},
    {"markupamount", rlt_MarkupAmount},
    {"markuppercentage", rlt_MarkupPercentage},
    {"markupamountonsubtotal", rlt_MarkupAmountOnSubtotal},
    {"markuppercentageonsubtotal", rlt_MarkupPercentageOnSubTotal},
    {"collectamount", rlt_CollectAmount},
};

// Calls aWith(std::type_identity<Class>()) with the class of the line type.
template <typename F>
decltype(auto) WithReceiptLineClass(znReceiptLineType aType, F&& aWith) {
    switch (aType) {
        case rlt_ProductSale: return aWith(std::type_identity<kReceiptLineProductSale>());
        case rlt_ProductReturn: return aWith(std::type_identity<kReceiptLineProductReturn>());
        case rlt_WeightedProductSale: return aWith(std::type_identity<kReceiptLineWeightedProductSale>());
        case rlt_VoucherSale: return aWith(std::type_identity<kReceiptLineVoucherSale>());
        case rlt_VoucherRedeem: return aWith(std::type_identity<kReceiptLineVoucherRedeem>());
        case rlt_GiftCardSale: return aWith(std::type_identity<kReceiptLineGiftCardSale>());
        case rlt_GiftCardRedeem: return aWith(std::type_identity<kReceiptLineGiftCardRedeem>());
        case rlt_SubTotal: return aWith(std::type_identity<kReceiptLineSubtotal>());
        case rlt_Text: return aWith(std::type_identity<kReceiptLineText>());
        case rlt_DiscountAmount: return aWith(std::type_identity<kReceiptLineDiscountAmount>());
        case rlt_DiscountPercentage: return aWith(std::type_identity<kReceiptLineDiscountPercentage>());
        case rlt_DiscountAmountOnSubtotal: return aWith(std::type_identity<kReceiptLineDiscountAmountOnSubTotal>());
        case rlt_DiscountPercentageOnSubTotal:
            return aWith(std::type_identity<kReceiptLineDiscountPercentageOnSubTotal>());
        case rlt_MarkupAmount: return aWith(std::type_identity<kReceiptLineMarkupAmount>());
        case rlt_MarkupPercentage: return aWith(std::type_identity<kReceiptLineMarkupPercentage>());
        case rlt_MarkupAmountOnSubtotal: return aWith(std::type_identity<kReceiptLineMarkupAmountOnSubTotal>());
        case rlt_MarkupPercentageOnSubTotal:
            return aWith(std::type_identity<kReceiptLineMarkupPercentageOnSubTotal>());
        case rlt_CollectAmount: return aWith(std::type_identity<kReceiptLineCollectAmount>());
    }
    throw Error("Invalid class typecast");
}

// A line object of another class than its line type names cannot be handled.
template <class TLine>
TLine& LineAs(kReceiptLine& aLine) {
    auto* line = dynamic_cast<TLine*>(&aLine);
    if (line == nullptr) throw Error("Invalid class typecast");
    return *line;
}

// Calls aVisit with the line typed as the class of its line type; overloads
// taking a base class serve the kinds derived from it.
template <typename F>
decltype(auto) VisitReceiptLine(kReceiptLine& aLine, F&& aVisit) {
    return WithReceiptLineClass(aLine.fLineType, [&]<class TLine>(std::type_identity<TLine>) -> decltype(auto) {
        return aVisit(LineAs<TLine>(aLine));
    });
}

}  // namespace zn
