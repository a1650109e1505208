/*
 * Defines the EPSFPXML printer's receipt-building entry points: opening and closing a fiscal
 * receipt, one method per kind of receipt line, subtotals, discounts, markups, payment and
 * trailing messages. Every one of them throws zn::Error. None reads its arguments or touches
 * printer state, so a call sends nothing to the device. The bool each one declares is never
 * returned, and a caller sees only the exception, whose text starts with the method's own name.
 */
#include "base/error.h"
#include "fpmate/fiscal_printer_epsfpxml.h"

// The fiscal receipt commands are not built yet: each one refuses instead of
// pretending a receipt was printed.

namespace zn {

// The receipt argument is unnamed and unused. The thrown message names the method, so a log shows
// which step of the receipt sequence was refused.
bool kFiscalPrinter_EPSFPXML::BeginFiscalReceipt(kReceipt&) {
    throw Error("BeginFiscalReceipt not implemented");
}

// Closing throws just as opening does, so a caller that somehow got this far still gets an
// exception rather than a closed receipt.
bool kFiscalPrinter_EPSFPXML::EndFiscalReceipt(kReceipt&) {
    throw Error("EndFiscalReceipt not implemented");
}

// Sale lines are refused without looking at any amount, quantity or VAT field of the line.
bool kFiscalPrinter_EPSFPXML::PrintRecItem(kReceipt&, kReceiptLineProductSale&) {
    throw Error("PrintRecItem not implemented");
}

bool kFiscalPrinter_EPSFPXML::PrintRecRefund(kReceipt&, kReceiptLineProductReturn&) {
    throw Error("PrintRecRefund not implemented");
}

bool kFiscalPrinter_EPSFPXML::PrintRecVoucherSale(kReceipt&, kReceiptLineVoucherSale&) {
    throw Error("PrintRecVoucherSale not implemented");
}

bool kFiscalPrinter_EPSFPXML::PrintRecVoucherRedeem(kReceipt&, kReceiptLineVoucherRedeem&) {
    throw Error("PrintRecVoucherRedeem not implemented");
}

bool kFiscalPrinter_EPSFPXML::PrintRecGiftCardSale(kReceipt&, kReceiptLineGiftCardSale&) {
    throw Error("PrintRecGiftCardSale not implemented");
}

bool kFiscalPrinter_EPSFPXML::PrintRecGiftCardRedeem(kReceipt&, kReceiptLineGiftCardRedeem&) {
    throw Error("PrintRecGiftCardRedeem not implemented");
}

bool kFiscalPrinter_EPSFPXML::PrintRecCollectAmount(kReceipt&, kReceiptLineCollectAmount&) {
    throw Error("PrintRecCollectAmount not implemented");
}

bool kFiscalPrinter_EPSFPXML::PrintRecText(kReceipt&, kReceiptLineText&) {
    throw Error("PrintRecText not implemented");
}

bool kFiscalPrinter_EPSFPXML::PrintRecSubtotal(kReceipt&, kReceiptLineSubtotal&) {
    throw Error("PrintRecSubtotal not implemented");
}

bool kFiscalPrinter_EPSFPXML::PrintRecDiscountAmount(kReceipt&, kReceiptLineDiscountAmount&) {
    throw Error("PrintRecDiscountAmount not implemented");
}

bool kFiscalPrinter_EPSFPXML::PrintRecDiscountPercentage(kReceipt&, kReceiptLineDiscountPercentage&) {
    throw Error("PrintRecDiscountPercentage not implemented");
}

bool kFiscalPrinter_EPSFPXML::PrintRecSubtotalDiscountAmount(kReceipt&, kReceiptLineDiscountAmountOnSubTotal&) {
    throw Error("PrintRecSubtotalDiscountAmount not implemented");
}

bool kFiscalPrinter_EPSFPXML::PrintRecSubtotalDiscountPercentage(kReceipt&,
                                                                 kReceiptLineDiscountPercentageOnSubTotal&) {
    throw Error("PrintRecSubtotalDiscountPercentage not implemented");
}

bool kFiscalPrinter_EPSFPXML::PrintRecMarkupAmount(kReceipt&, kReceiptLineMarkupAmount&) {
    throw Error("PrintRecMarkupAmount not implemented");
}

bool kFiscalPrinter_EPSFPXML::PrintRecMarkupPercentage(kReceipt&, kReceiptLineMarkupPercentage&) {
    throw Error("PrintRecMarkupPercentage not implemented");
}

bool kFiscalPrinter_EPSFPXML::PrintRecSubtotalMarkupAmount(kReceipt&, kReceiptLineMarkupAmountOnSubTotal&) {
    throw Error("PrintRecSubtotalMarkupAmount not implemented");
}

bool kFiscalPrinter_EPSFPXML::PrintRecSubtotalMarkupPercentage(kReceipt&, kReceiptLineMarkupPercentageOnSubTotal&) {
    throw Error("PrintRecSubtotalMarkupPercentage not implemented");
}

// Payment lines also end in the thrown Error, so no total or change is reported back.
bool kFiscalPrinter_EPSFPXML::PrintRecTotal(kReceipt&, kReceiptPaymentLine&) {
    throw Error("PrintRecTotal not implemented");
}

bool kFiscalPrinter_EPSFPXML::PrintRecMessageText(kReceipt&, kReceiptMessageTextLine&) {
    throw Error("PrintRecMessageText not implemented");
}

bool kFiscalPrinter_EPSFPXML::PrintRecMessageBarcode(kReceipt&, kReceiptMessageBarcodeLine&) {
    throw Error("PrintRecMessageBarcode not implemented");
}

}  // namespace zn
