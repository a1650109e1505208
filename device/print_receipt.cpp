/*
 * Prints a fiscal receipt on the device and fills the result returned to the host.
 * Pub_PrintReceipt runs fixed steps in order: a readiness test, filling in the total, optional RT
 * server signing, an optional processor rewrite of the receipt, and a check for an earlier
 * printing. It then calls BeginFiscalReceipt, prints the sections in the configured sequence, and
 * calls EndFiscalReceipt. PrintSection hands each receipt line to the device call for its class
 * through LinePrinter. The numbers in the result come either from the RT server's receipt info or
 * from the device's last document, with optional receipt text and image added.
 */
#include "types/error.h"
#include "device/fiscal_printer_device.h"
#include "device/fiscal_processor_caller.h"
#include "device/receipt_image.h"
#include "device/receipt_printer_handler.h"
#include "documents/receipt.h"
#include "documents/receipt_line_kinds.h"
#include "documents/request_documents.h"
#include "device/results.h"
#include "types/ascii_case.h"
#include "platform/clock.h"
#include "rtserver/rt_server_fp.h"

namespace zn {

namespace {

// The device operation that prints each line class.
struct LinePrinter {
    // Both members are references, so a LinePrinter must not outlive the device and receipt;
    // PrintLine builds it only as a temporary.
    kFiscalPrinterDevice& device;
    kReceipt& receipt;

    bool operator()(kReceiptLineProductSale& aLine) { return device.PrintRecItem(receipt, aLine); }
    bool operator()(kReceiptLineProductReturn& aLine) { return device.PrintRecRefund(receipt, aLine); }
    bool operator()(kReceiptLineWeightedProductSale& aLine) { return device.PrintRecWeightedItem(receipt, aLine); }
    bool operator()(kReceiptLineVoucherSale& aLine) { return device.PrintRecVoucherSale(receipt, aLine); }
    bool operator()(kReceiptLineVoucherRedeem& aLine) { return device.PrintRecVoucherRedeem(receipt, aLine); }
    bool operator()(kReceiptLineGiftCardSale& aLine) { return device.PrintRecGiftCardSale(receipt, aLine); }
    bool operator()(kReceiptLineGiftCardRedeem& aLine) { return device.PrintRecGiftCardRedeem(receipt, aLine); }
    bool operator()(kReceiptLineSubtotal& aLine) { return device.PrintRecSubtotal(receipt, aLine); }
    bool operator()(kReceiptLineText& aLine) { return device.PrintRecText(receipt, aLine); }
    bool operator()(kReceiptLineDiscountAmount& aLine) { return device.PrintRecDiscountAmount(receipt, aLine); }
    bool operator()(kReceiptLineDiscountPercentage& aLine) {
        return device.PrintRecDiscountPercentage(receipt, aLine);
    }
    bool operator()(kReceiptLineDiscountAmountOnSubTotal& aLine) {
        return device.PrintRecSubtotalDiscountAmount(receipt, aLine);
    }
    bool operator()(kReceiptLineDiscountPercentageOnSubTotal& aLine) {
        return device.PrintRecSubtotalDiscountPercentage(receipt, aLine);
    }
    bool operator()(kReceiptLineMarkupAmount& aLine) { return device.PrintRecMarkupAmount(receipt, aLine); }
    bool operator()(kReceiptLineMarkupPercentage& aLine) { return device.PrintRecMarkupPercentage(receipt, aLine); }
    bool operator()(kReceiptLineMarkupAmountOnSubTotal& aLine) {
        return device.PrintRecSubtotalMarkupAmount(receipt, aLine);
    }
    bool operator()(kReceiptLineMarkupPercentageOnSubTotal& aLine) {
        return device.PrintRecSubtotalMarkupPercentage(receipt, aLine);
    }
    bool operator()(kReceiptLineCollectAmount& aLine) { return device.PrintRecCollectAmount(receipt, aLine); }
};

bool PrintLine(kFiscalPrinterDevice& aDevice, kReceipt& aReceipt, kReceiptLine& aLine) {
    // VisitReceiptLine picks the LinePrinter overload for the line's class, and its bool is the
    // line's outcome.
    return VisitReceiptLine(aLine, LinePrinter{aDevice, aReceipt});
}

// Lines and trailer messages stop at the first failed print and return false, while a failed
// payment throws instead.
bool PrintSection(kFiscalPrinterDevice& aDevice, kReceipt& aReceipt, znFiscalPrinterPrintSection aSection) {
    switch (aSection) {
        case fpps_Lines:
            for (const auto& line : aReceipt.fLines) {
                if (!PrintLine(aDevice, aReceipt, *line)) return false;
            }
            return true;
        case fpps_Payments:
            for (const auto& payment : aReceipt.fPayments) {
                // The throw leaves Pub_PrintReceipt before EndFiscalReceipt, so the receipt is not
                // closed.
                if (!aDevice.PrintRecTotal(aReceipt, *payment)) throw Error("Error while processing Payments");
            }
            return true;
        case fpps_TrailerMessages:
            for (const auto& message : aReceipt.fTrailerMessages) {
                bool ok = true;
                // Message classes other than text and barcode are skipped and count as printed.
                if (auto* text = dynamic_cast<kReceiptMessageTextLine*>(message.get())) {
                    ok = aDevice.PrintRecMessageText(aReceipt, *text);
                } else if (auto* barcode = dynamic_cast<kReceiptMessageBarcodeLine*>(message.get())) {
                    ok = aDevice.PrintRecMessageBarcode(aReceipt, *barcode);
                }
                if (!ok) return false;
            }
            return true;
    }
    // Reached only for a section value outside the named cases, which is treated as printed.
    return true;
}

bool IsOn(const kReceiptPrinterHandler& aHandler, const std::string& aParameter) {
    // Case is ignored, so "TRUE" also counts; any other value, including an empty one, means off.
    return AsciiLowerCase(aHandler.GetParameter(aParameter)) == "true";
}

}  // namespace

void kFiscalPrinterDevice::Pub_PrintReceipt(kReceiptPrinterHandler& aHandler, _int_PRINTFR_result& aResult) {
    BeginOperation("PrintReceipt", aResult);
    // A failed readiness test does not stop here: signing and processing still run, and only the
    // printing steps are skipped.
    bool ok = ReadinessTest();
    // A zero total is taken as not given and is computed from the receipt's own lines.
    if (aHandler.fReceipt->fTotalAmount.IsZero()) {
        aHandler.fReceipt->fTotalAmount = aHandler.fReceipt->GetCalculatedAmount();
    }
    bool signedNow = false;
    if (fRTServerActive) {
        // signedNow is kept apart from ok because RTServerReceiptResult needs it even when ok is
        // false for another reason.
        signedNow = SignRTServerReceipt(aHandler);
        ok = ok && signedNow;
    }
    // On failure, ProcessReceipt has already written Error and ErrorText, and nothing else is
    // filled.
    if (fProcessor->fActive && !ProcessReceipt(aHandler, aResult)) return;
    // The reference is taken only after ProcessReceipt, which clears and re-reads the handler's
    // receipt.
    kReceipt& receipt = *aHandler.fReceipt;
    if (ok && ReceiptPrintedEarlier(receipt)) {
        // Answered from the earlier printing: nothing more goes to the printer.
        ok = false;
    } else if (ok) {
        // BeginFiscalReceipt must come first, because it may change the sequence that
        // PrintReceiptSections reads.
        ok = BeginFiscalReceipt(receipt) && PrintReceiptSections(receipt);
    }
    fReceiptReadBackWarning.clear();
    // The receipt is closed only when every section printed.
    if (ok) {
        EndFiscalReceipt(receipt);
    }
    // With an RT server, the result comes from the server's receipt info, not from the device's
    // last document.
    if (fRTServerActive) {
        RTServerReceiptResult(signedNow, aResult);
        return;
    }
    if (fIOHandler->ErrorFound()) {
        // On a device error, the number and time are blanked so the host sees no receipt.
        aResult.ReceiptNumber.clear();
        aResult.ReceiptDateTime = 0;
        EndOperation(aResult);
        return;
    }
    // A receipt found printed earlier also ends here, answered with whatever GetLastDocumentInfo
    // reports.
    GetLastDocumentInfo(aResult.ReceiptDateTime, aResult.ReceiptNumber, aResult.EJNumber, aResult.EJClosingNumber,
                        aResult.DeviceSerialNumber);
    aResult.InvoiceNumber = receipt.fInvoiceNumber;
    aResult.InvoiceDateTime = receipt.fInvoiceDateTime;
    // This must follow GetLastDocumentInfo, because the content is looked up by the numbers just
    // stored in the result.
    AddPrintedReceiptContent(aHandler, aResult);
    aResult.Error = false;
    // Whatever was stored in fReceiptReadBackWarning after it was cleared travels back as a
    // warning with a successful result.
    aResult.ErrorText = fReceiptReadBackWarning;
}

bool kFiscalPrinterDevice::SignRTServerReceipt(kReceiptPrinterHandler& aHandler) {
    OpenRTServerTill(aHandler);
    fRTServer->BuildXMLReceipt(*aHandler.fReceipt);
    fIOHandler->Debug("RTServer:SignReceipt", let_info);
    // On refusal, fRTServerReceiptInfo keeps the previous receipt's values, which is why
    // RTServerReceiptResult checks aSigned as well.
    if (!fRTServer->SignReceipt()) return false;
    fRTServerReceiptInfo = fRTServer->ReceiptInfo();
    return true;
}

bool kFiscalPrinterDevice::ProcessReceipt(kReceiptPrinterHandler& aHandler, _int_PRINTFR_result& aResult) {
    // The processor answers the request to print instead, also when it
    // fails; the receipt is read again from that text.
    if (!fProcessor->ProcessReceipt(fXmlString, fXmlString)) {
        aResult.Error = true;
        aResult.ErrorText = fProcessor->fErrorMessage;
        return false;
    }
    aHandler.ClearReceipt();
    // Only receipt documents (dt_Receipt) are read back from the processor's answer.
    aHandler.Deserialize(fXmlString, {dt_Receipt});
    return true;
}

bool kFiscalPrinterDevice::PrintReceiptSections(kReceipt& aReceipt) {
    // BeginFiscalReceipt may have changed the sequence for this receipt.
    const std::vector<znFiscalPrinterPrintSection> sequence = fPrintSequence;
    for (const auto section : sequence) {
        if (!PrintSection(*this, aReceipt, section)) return false;
    }
    return true;
}

void kFiscalPrinterDevice::AddPrintedReceiptContent(const kReceiptPrinterHandler& aHandler,
                                                    _int_PRINTFR_result& aResult) {
    // The receipt is printed by now: a text or picture that cannot be had
    // must not turn the sale into a failure the host would print again.
    const bool wantImage = IsOn(aHandler, "GetReceiptImage");
    // An image is drawn from the text, so asking for the image alone still fetches the text.
    if (wantImage || IsOn(aHandler, "GetReceiptText")) {
        kReceiptReference reference;
        // The reference is built from the numbers already placed in the result, typed as a sale.
        reference.fReceiptType = rt_Sale;
        reference.fReceiptDateTime = aResult.ReceiptDateTime;
        reference.fReceiptNumber = aResult.ReceiptNumber;
        reference.fEJNumber = aResult.EJNumber;
        reference.fEJClosingNumber = aResult.EJClosingNumber;
        reference.fDeviceSerialNumber = aResult.DeviceSerialNumber;
        try {
            GetReceiptContent(reference, aResult.ReceiptText);
        } catch (const Error& e) {
            aResult.ReceiptText.clear();
            fIOHandler->Debug("ReceiptText: " + std::string(e.what()), let_error);
        }
    }
    // The image is rendered only from text that was obtained; if rendering fails, ReceiptImage is
    // left untouched and the text is kept.
    if (wantImage && !aResult.ReceiptText.empty()) {
        try {
            aResult.ReceiptImage = RenderReceiptImage(aResult.ReceiptText);
        } catch (const Error& e) {
            fIOHandler->Debug("ReceiptImage: " + std::string(e.what()), let_error);
        }
    }
}

void kFiscalPrinterDevice::RTServerReceiptResult(bool aSigned, _int_PRINTFR_result& aResult) {
    // A refused signing is a failure even when an earlier receipt left its
    // numbers behind: nothing was registered or printed for this one.
    if (!aSigned || fRTServerReceiptInfo.fRTnDoc == 0) {
        aResult.Error = true;
        aResult.ErrorText = "Errore nella generazione del documento commerciale.";
        return;
    }
    // The time is the local clock at answer time, since the server info carries no time here.
    aResult.ReceiptDateTime = Now();
    aResult.ReceiptNumber = std::to_string(fRTServerReceiptInfo.fRTnDoc);
    // The EJ number is fixed at "0", and the server's Z report number is passed as the closing
    // number.
    aResult.EJNumber = "0";
    aResult.EJClosingNumber = std::to_string(fRTServerReceiptInfo.fRTzRep);
    aResult.DeviceSerialNumber = fRTServerReceiptInfo.fRTTillId;
    aResult.ServerSerialNumber = fRTServerReceiptInfo.fRTServerSerialNumber;
    aResult.Error = false;
    aResult.ErrorText.clear();
    // The server registered the sale; only its copy on paper is missing.
    if (fIOHandler->ErrorFound()) {
        aResult.ErrorText = fIOHandler->ErrorMessage();
        aResult.MessageText =
            "La transazione di vendita è stata registrata correttamente ma non è stato possibile stamparla.";
    }
}

}  // namespace zn
