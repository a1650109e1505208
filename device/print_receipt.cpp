#include "types/error.h"
#include "device/fiscal_printer_device.h"
#include "device/fiscal_processor_caller.h"
#include "device/receipt_image.h"
#include "device/receipt_printer_handler.h"
#include "documents/receipt.h"
#include "documents/request_documents.h"
#include "device/results.h"
#include "types/ascii_case.h"
#include "platform/clock.h"
#include "rtserver/rt_server_fp.h"

namespace zn {

namespace {

// A line object of another class than its line type names cannot be printed.
template <class TLine>
TLine& LineAs(kReceiptLine& aLine) {
    auto* line = dynamic_cast<TLine*>(&aLine);
    if (line == nullptr) {
        throw Error("Invalid class typecast");
    }
    return *line;
}

bool PrintLine(kFiscalPrinterDevice& aDevice, kReceipt& aReceipt, kReceiptLine& aLine) {
    switch (aLine.fLineType) {
        case rlt_ProductSale:
            return aDevice.PrintRecItem(aReceipt, LineAs<kReceiptLineProductSale>(aLine));
        case rlt_ProductReturn:
            return aDevice.PrintRecRefund(aReceipt, LineAs<kReceiptLineProductReturn>(aLine));
        case rlt_WeightedProductSale:
            return aDevice.PrintRecWeightedItem(aReceipt, LineAs<kReceiptLineWeightedProductSale>(aLine));
        case rlt_VoucherSale:
            return aDevice.PrintRecVoucherSale(aReceipt, LineAs<kReceiptLineVoucherSale>(aLine));
        case rlt_VoucherRedeem:
            return aDevice.PrintRecVoucherRedeem(aReceipt, LineAs<kReceiptLineVoucherRedeem>(aLine));
        case rlt_GiftCardSale:
            return aDevice.PrintRecGiftCardSale(aReceipt, LineAs<kReceiptLineGiftCardSale>(aLine));
        case rlt_GiftCardRedeem:
            return aDevice.PrintRecGiftCardRedeem(aReceipt, LineAs<kReceiptLineGiftCardRedeem>(aLine));
        case rlt_SubTotal:
            return aDevice.PrintRecSubtotal(aReceipt, LineAs<kReceiptLineSubtotal>(aLine));
        case rlt_Text:
            return aDevice.PrintRecText(aReceipt, LineAs<kReceiptLineText>(aLine));
        case rlt_DiscountAmount:
            return aDevice.PrintRecDiscountAmount(aReceipt, LineAs<kReceiptLineDiscountAmount>(aLine));
        case rlt_DiscountPercentage:
            return aDevice.PrintRecDiscountPercentage(aReceipt, LineAs<kReceiptLineDiscountPercentage>(aLine));
        case rlt_DiscountAmountOnSubtotal:
            return aDevice.PrintRecSubtotalDiscountAmount(aReceipt,
                                                          LineAs<kReceiptLineDiscountAmountOnSubTotal>(aLine));
        case rlt_DiscountPercentageOnSubTotal:
            return aDevice.PrintRecSubtotalDiscountPercentage(
                aReceipt, LineAs<kReceiptLineDiscountPercentageOnSubTotal>(aLine));
        case rlt_MarkupAmount:
            return aDevice.PrintRecMarkupAmount(aReceipt, LineAs<kReceiptLineMarkupAmount>(aLine));
        case rlt_MarkupPercentage:
            return aDevice.PrintRecMarkupPercentage(aReceipt, LineAs<kReceiptLineMarkupPercentage>(aLine));
        case rlt_MarkupAmountOnSubtotal:
            return aDevice.PrintRecSubtotalMarkupAmount(aReceipt, LineAs<kReceiptLineMarkupAmountOnSubTotal>(aLine));
        case rlt_MarkupPercentageOnSubTotal:
            return aDevice.PrintRecSubtotalMarkupPercentage(aReceipt,
                                                            LineAs<kReceiptLineMarkupPercentageOnSubTotal>(aLine));
        case rlt_CollectAmount:
            return aDevice.PrintRecCollectAmount(aReceipt, LineAs<kReceiptLineCollectAmount>(aLine));
    }
    return true;
}

bool PrintSection(kFiscalPrinterDevice& aDevice, kReceipt& aReceipt, znFiscalPrinterPrintSection aSection) {
    switch (aSection) {
        case fpps_Lines:
            for (const auto& line : aReceipt.fLines) {
                if (!PrintLine(aDevice, aReceipt, *line)) return false;
            }
            return true;
        case fpps_Payments:
            for (const auto& payment : aReceipt.fPayments) {
                if (!aDevice.PrintRecTotal(aReceipt, *payment)) throw Error("Error while processing Payments");
            }
            return true;
        case fpps_TrailerMessages:
            for (const auto& message : aReceipt.fTrailerMessages) {
                bool ok = true;
                if (auto* text = dynamic_cast<kReceiptMessageTextLine*>(message.get())) {
                    ok = aDevice.PrintRecMessageText(aReceipt, *text);
                } else if (auto* barcode = dynamic_cast<kReceiptMessageBarcodeLine*>(message.get())) {
                    ok = aDevice.PrintRecMessageBarcode(aReceipt, *barcode);
                }
                if (!ok) return false;
            }
            return true;
    }
    return true;
}

bool IsOn(const kReceiptPrinterHandler& aHandler, const std::string& aParameter) {
    return AsciiLowerCase(aHandler.GetParameter(aParameter)) == "true";
}

}  // namespace

void kFiscalPrinterDevice::Pub_PrintReceipt(kReceiptPrinterHandler& aHandler, _int_PRINTFR_result& aResult) {
    BeginOperation("PrintReceipt", aResult);
    bool ok = ReadinessTest();
    if (aHandler.fReceipt->fTotalAmount.IsZero()) {
        aHandler.fReceipt->fTotalAmount = aHandler.fReceipt->GetCalculatedAmount();
    }
    bool signedNow = false;
    if (fRTServerActive) {
        OpenRTServerTill(aHandler);
        fRTServer->BuildXMLReceipt(*aHandler.fReceipt);
        fIOHandler->Debug("RTServer:SignReceipt", let_info);
        signedNow = fRTServer->SignReceipt();
        if (signedNow) {
            fRTServerReceiptInfo = fRTServer->ReceiptInfo();
        } else {
            ok = false;
        }
    }
    if (fProcessor->fActive) {
        // The processor answers the request to print instead, also when it
        // fails; the receipt is read again from that text.
        if (!fProcessor->ProcessReceipt(fXmlString, fXmlString)) {
            aResult.Error = true;
            aResult.ErrorText = fProcessor->fErrorMessage;
            return;
        }
        aHandler.ClearReceipt();
        aHandler.Deserialize(fXmlString, {dt_Receipt});
    }
    kReceipt& receipt = *aHandler.fReceipt;
    if (ok) {
        ok = BeginFiscalReceipt(receipt);
    }
    if (ok) {
        // BeginFiscalReceipt may have changed the sequence for this receipt.
        const std::vector<znFiscalPrinterPrintSection> sequence = fPrintSequence;
        for (const auto section : sequence) {
            if (!ok) break;
            ok = PrintSection(*this, receipt, section);
        }
    }
    fReceiptReadBackWarning.clear();
    if (ok) {
        EndFiscalReceipt(receipt);
    }
    if (fRTServerActive) {
        RTServerReceiptResult(signedNow, aResult);
        return;
    }
    if (fIOHandler->ErrorFound()) {
        aResult.ReceiptNumber.clear();
        aResult.ReceiptDateTime = 0;
        EndOperation(aResult);
        return;
    }
    GetLastDocumentInfo(aResult.ReceiptDateTime, aResult.ReceiptNumber, aResult.EJNumber, aResult.EJClosingNumber,
                        aResult.DeviceSerialNumber);
    aResult.InvoiceNumber = receipt.fInvoiceNumber;
    aResult.InvoiceDateTime = receipt.fInvoiceDateTime;
    // The receipt is printed by now: a text or picture that cannot be had
    // must not turn the sale into a failure the host would print again.
    const bool wantImage = IsOn(aHandler, "GetReceiptImage");
    if (wantImage || IsOn(aHandler, "GetReceiptText")) {
        kReceiptReference reference;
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
    if (wantImage && !aResult.ReceiptText.empty()) {
        try {
            aResult.ReceiptImage = RenderReceiptImage(aResult.ReceiptText);
        } catch (const Error& e) {
            fIOHandler->Debug("ReceiptImage: " + std::string(e.what()), let_error);
        }
    }
    aResult.Error = false;
    aResult.ErrorText = fReceiptReadBackWarning;
}

void kFiscalPrinterDevice::RTServerReceiptResult(bool aSigned, _int_PRINTFR_result& aResult) {
    // A refused signing is a failure even when an earlier receipt left its
    // numbers behind: nothing was registered or printed for this one.
    if (!aSigned || fRTServerReceiptInfo.fRTnDoc == 0) {
        aResult.Error = true;
        aResult.ErrorText = "Errore nella generazione del documento commerciale.";
        return;
    }
    aResult.ReceiptDateTime = Now();
    aResult.ReceiptNumber = std::to_string(fRTServerReceiptInfo.fRTnDoc);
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
