/*
 * Builds a fiscal receipt as one fpmate XML request in fRequest. BeginFiscalReceipt starts the
 * request with NewRequest: a sale, a refund or void message, or an invoice heading. The PrintRec
 * methods then append item, redeem, adjustment, total and message elements, and EndFiscalReceipt
 * appends the closing element and posts everything in one exchange. In the printer's RT mode,
 * refunds and voids first ask the printer, through directIO 9205, about the receipt they refer to.
 * fLastTaxCode carries the tax code of the last item line to the item adjustments that follow it.
 * After the send, the answer fills the last-receipt fields, or a lost answer is settled from the
 * printer's records.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "types/error.h"
#include "types/format_number.h"
#include "types/unicode.h"
#include "documents/krpt_util.h"
#include "documents/receipt.h"
#include "documents/request_documents.h"
#include "documents/xml_document.h"
#include "fpmate/answer_fields.h"
#include "fpmate/fiscal_printer_epsfpxml.h"
#include "io/http_client.h"
#include "platform/clock.h"
#include "platform/regional_settings.h"

namespace zn {

namespace {

// Used by the single send in EndFiscalReceipt, which carries the whole receipt.
constexpr int32_t kEndReceiptReadTimeout = 90000;
constexpr size_t kReferenceSerialLength = 11;
// Highest trailer message index sent; PrintRecMessageText drops later lines.
constexpr int32_t kLastTrailerLine = 99;

// Redeem line types of directIO 1090.
constexpr int32_t kRedeemCollectAmount = 0;
// Line types of the redeem lines; they go into directIO 1090 data as a two-digit field.
constexpr int32_t kRedeemFreeOfCharge = 1;
constexpr int32_t kRedeemVoucher = 2;

// Qty3 gives three decimals and is also used for unit prices; Amt2 gives two decimals for amounts;
// Cents9 passes width 9 and two decimals to FormatField, with aElement as the field's name.
std::string Qty3(Currency aValue) { return kFiscalPrinterDevice::FormatDecimal(3, aValue); }
std::string Amt2(Currency aValue) { return kFiscalPrinterDevice::FormatDecimal(2, aValue); }
std::string Cents9(std::string_view aElement, Currency aValue) { return FormatField(aElement, aValue, 9, 2); }

std::string DDMMYYYY(TDateTime aValue) { return FormatDateField("ReceiptDateTime", aValue, 4, false); }

std::string ReferenceSerial(const std::string& aSerial) {
    return FormatCodeField("DeviceSerialNumber", aSerial, kReferenceSerialLength);
}

// Reference numbers go to the printer as numbers: an empty one counts as 0,
// any other text that is not a number is refused before anything is sent.
int32_t ReferenceNumber(const std::string& aText, const std::string& aName) {
    // Text made only of blanks also counts as 0.
    if (TrimBlanks(aText).empty()) return 0;
    int32_t value = 0;
    // Negative numbers are refused as well, so "-3" raises just as "12a" does.
    if (!krptUtil::TryStrToInteger(aText, value) || value < 0) {
        throw Error("Reference " + aName + " is not a number: [" + aText + "]");
    }
    return value;
}

// Every element built through this helper carries operator "01".
kFpmateRequest& AddOperatorElement(kFpmateRequest& aRequest, const char* aName) {
    return aRequest.Add(aName).Set("operator", "01");
}

// fiscalReceiptDate d/m/yyyy and fiscalReceiptTime h:m; false when either
// cannot be read.
bool ReadReceiptDateTime(const pugi::xml_node& aAddInfo, TDateTime& aDateTime) {
    // Splits on aSeparator, and every part must parse as an integer. When find returns npos,
    // substr takes the rest of the text, so "h:m" gives two parts.
    auto split = [](const std::string& aText, char aSeparator, std::vector<int32_t>& aParts) {
        aParts.clear();
        size_t start = 0;
        while (true) {
            const size_t end = aText.find(aSeparator, start);
            int32_t value = 0;
            if (!krptUtil::TryStrToInteger(aText.substr(start, end - start), value)) return false;
            aParts.push_back(value);
            if (end == std::string::npos) return true;
            start = end + 1;
        }
    };
    std::vector<int32_t> date;
    std::vector<int32_t> time;
    if (!split(XmlNodeText(FindXmlChild(aAddInfo, "fiscalReceiptDate")), '/', date) || date.size() != 3 ||
        !split(XmlNodeText(FindXmlChild(aAddInfo, "fiscalReceiptTime")), ':', time) || time.size() != 2) {
        return false;
    }
    // The date comes day first, so date[2] is the year. Seconds are set to 0 because the answer
    // carries only hours and minutes.
    if (!IsValidDate(date[2], date[1], date[0]) || !IsValidTime(time[0], time[1], 0, 0)) return false;
    aDateTime = EncodeDate(date[2], date[1], date[0]) + EncodeTime(time[0], time[1], 0);
    return true;
}

// The printer has printed the receipt when it sends these numbers, so one that
// does not read as an integer reads as 0 and is only named in aUnread.
int32_t ReadClosingNumber(const pugi::xml_node& aAddInfo, const std::string& aName, std::string& aUnread) {
    const std::string text = XmlNodeText(FindXmlChild(aAddInfo, aName));
    int32_t value = 0;
    // An empty field returns 0 without a warning.
    if (text.empty() || krptUtil::TryStrToInteger(text, value)) return value;
    // The first unreadable field starts aUnread with "Receipt printed; ", and later ones are
    // joined with "; ".
    aUnread += (aUnread.empty() ? "Receipt printed; " : "; ") + aName + " in the printer's answer is not a number: [" +
               text + "]";
    return 0;
}

}  // namespace

// The default order of printing: item lines, then payments, then trailer messages.
void kFiscalPrinter_EPSFPXML::ResetPrintSequence() {
    ClearPrintSequence();
    AddPrintSection(fpps_Lines);
    AddPrintSection(fpps_Payments);
    AddPrintSection(fpps_TrailerMessages);
}

std::string kFiscalPrinter_EPSFPXML::FormatItemDescription(const std::string& aDescription,
                                                           const std::string& aTaxCode) const {
    // Outside an RT server the description goes unchanged.
    if (!fRTServerActive) return aDescription;
    std::string suffix;
    if (const kVat* vat = FindVat(aTaxCode)) {
        const std::string code = Utf16Left(vat->fCode, 2);
        // A positive rate gives the first two characters of the VAT code followed by "%", for
        // example "A1%". A zero or lower rate gives "*" before the code instead. A tax code
        // missing from the VAT table leaves the suffix empty, but the space is still added.
        suffix = vat->fRate > Currency() ? code + "%" : "*" + code;
    }
    // With a line length of 46, the description is fixed to 33 characters before the space and the
    // suffix.
    return FixedText(aDescription, fLineLength - 13) + " " + suffix;
}

bool kFiscalPrinter_EPSFPXML::AddRedeemLine(int32_t aLineType, const std::string& aDescription, Currency aAmount,
                                            const std::string& aDepartment, const std::string& aTaxCode,
                                            const std::string& aComment) {
    // Data layout: "01", the description fixed to fLineLength - 8 characters, the amount through
    // Cents9 with aComment as its field name, the two-digit line type, the department exactly as
    // given, and "1".
    const std::string data = "01" + FixedText(FormatItemDescription(aDescription, aTaxCode), fLineLength - 8) +
                             Cents9(aComment, aAmount) + Num2("LineType", aLineType) + aDepartment + "1";
    return AddDirectIO("1090", data, aComment);
}

void kFiscalPrinter_EPSFPXML::AddItemElement(const char* aElement, const std::string& aDescription,
                                             const std::string& aQuantity, Currency aUnitPrice,
                                             const std::string& aDepartment, const std::string& aTaxCode) {
    // Kept so that the item adjustments which follow carry this item's VAT suffix.
    fLastTaxCode = aTaxCode;
    const std::string description = FormatItemDescription(aDescription, aTaxCode);
    const std::string unitPrice = Qty3(aUnitPrice);
    const XmlAttributeText head[] = {
        {"operator", "01"}, {"description", description}, {"quantity", aQuantity}, {"unitPrice", unitPrice}};
    const XmlAttributeText tail[] = {{"department", aDepartment}, {"justification", "1"}};
    kFpmateRequest& element = fRequest.Add(aElement).Set(head);
    // vatID is set only when the tax code is in the VAT table; it always falls between the head
    // and tail attributes.
    if (const kVat* vat = FindVat(aTaxCode)) element.Set("vatID", std::to_string(vat->fIndex));
    element.Set(tail);
}

std::string kFiscalPrinter_EPSFPXML::ReadReferencedReceipt(znReceiptType aType, const znOriginalReceipt& aRef) {
    // Both numbers are checked before anything is sent, so a bad reference raises with no request
    // posted.
    const int32_t number = ReferenceNumber(aRef.ReceiptNumber, "ReceiptNumber");
    const int32_t closing = ReferenceNumber(aRef.EJClosingNumber, "EJClosingNumber");
    std::string serial = aRef.DeviceSerialNumber;
    // When the check is skipped and the serial is this printer's own, the serial goes out in lower
    // case.
    if (aRef.ExcludeFPCheck && aRef.DeviceSerialNumber == fSerialNumber) {
        serial = LocaleLowerCase(serial);
    }
    // Reference types other than an original receipt replace the serial with a fixed code fitted
    // to the serial width.
    switch (aRef.ReferenceType) {
        case rrt_EFTReceipt:
            serial = ReferenceSerial("POS");
            break;
        case rrt_NotAvailable:
            serial = ReferenceSerial("ND");
            break;
        case rrt_Empties:
            serial = ReferenceSerial("VR");
            break;
        case rrt_OriginalReceipt:
            break;
    }
    // Data layout: "1" for a refund or "2" otherwise, the serial, the receipt date, the four-digit
    // receipt number and the four-digit closing number.
    if (!aRef.ExcludeFPCheck) {
        const std::string data = std::string(aType == rt_Refund ? "1" : "2") +
                                 ReferenceSerial(serial) + DDMMYYYY(aRef.ReceiptDateTime) +
                                 Num4("ReceiptNumber", number) + Num4("EJClosingNumber", closing);
        CheckReferencedReceipt(aType, data);
    }
    // Closing number, receipt number, date and serial, separated by spaces; NewReceiptCommand puts
    // this text after "REFUND " or "VOID ".
    return Num4("EJClosingNumber", closing) + " " + Num4("ReceiptNumber", number) + " " +
           DDMMYYYY(aRef.ReceiptDateTime) + " " + serial;
}

void kFiscalPrinter_EPSFPXML::CheckReferencedReceipt(znReceiptType aType, const std::string& aData) {
    // A failed exchange also raises, whatever the reason the directIO did not succeed.
    if (!DirectIO("9205", aData, "BeginReceipt-RequestVoidRefundStatus")) {
        throw Error("Receipt not voidable.");
    }
    // Only the first character of the answer counts. '1' lets the receipt go on, and for a void it
    // restores the print sequence that BeginFiscalReceipt cleared. '2' to '6' raise. An empty
    // answer or any other character goes on with no change.
    switch (fDirectIOResponseData.empty() ? '\0' : fDirectIOResponseData[0]) {
        case '1':
            if (aType == rt_Void) ResetPrintSequence();
            break;
        case '2':
            throw Error("Receipt not found");
        case '3':
            throw Error("Receipt already refunded");
        case '4':
            throw Error("Receipt already voided");
        case '5':
            throw Error("This is a refund receipt");
        case '6':
            throw Error("This is a void receipt");
        default:
            break;
    }
}

void kFiscalPrinter_EPSFPXML::NewReceiptCommand(const kReceipt& aReceipt, bool aRTMode,
                                                const std::string& aReference) {
    // Every case begins a new fRequest through NewRequest, so the receipt always opens a fresh
    // request.
    switch (aReceipt.fReceiptType) {
        case rt_Sale:
            NewRequest(rr_FiscalReceipt, "beginFiscalReceipt").Set("operator", "01");
            break;
        case rt_Refund:
            NewRequest(rr_FiscalReceipt, "printRecMessage")
                .Set("operator", "01")
                .Set("messageType", "4")
                .Set("message", aRTMode ? "REFUND " + aReference : "PRATICA DI RESO " + aReceipt.fReceiptNumber);
            break;
        case rt_Void:
            // Raises before a request is built, so outside RT mode nothing is sent for a void.
            if (!aRTMode) throw Error("VOID is not supported in MF Mode");
            NewRequest(rr_FiscalReceipt, "printRecMessage")
                .Set("operator", "01")
                .Set("messageType", "4")
                .Set("message", "VOID " + aReference);
            break;
        case rt_InvoiceSale:
        case rt_InvoiceSaleFromReceipt:
            NewInvoiceCommand(aReceipt);
            break;
    }
}

// The customer's four heading lines, then the beginning of the invoice.
void kFiscalPrinter_EPSFPXML::NewInvoiceCommand(const kReceipt& aReceipt) {
    // The invoice number sent to the printer is the receipt number read as an integer.
    const int32_t documentNumber = krptUtil::StrToInteger(aReceipt.fReceiptNumber);
    const std::string customerLines[] = {
        aReceipt.fCustomerName,
        aReceipt.fCustomerAddress,
        aReceipt.fCustomerZipCode + " " + aReceipt.fCustomerCity + " " + aReceipt.fCustomerProvince + " " +
            aReceipt.fCustomerCountry,
        "P.Iva:" + aReceipt.fCustomerTaxCode,
    };
    for (size_t i = 0; i < 4; ++i) {
        kFpmateRequest& line =
            i == 0 ? NewRequest(rr_FiscalDocument, "printRecMessage") : fRequest.Add("printRecMessage");
        line.Set("operator", "01");
        line.Set("messageType", "6");
        line.Set("index", std::to_string(i + 1));
        line.Set("message", customerLines[i]);
    }
    kFpmateRequest& begin = AddOperatorElement(fRequest, "beginFiscalDocument");
    // rt_InvoiceSale gives a direct invoice; rt_InvoiceSaleFromReceipt gives an invoice of the
    // last receipt.
    begin.Set("documentType", aReceipt.fReceiptType == rt_InvoiceSale ? "directInvoice" : "lastReceiptInvoice");
    begin.Set("documentNumber", std::to_string(documentNumber));
}

bool kFiscalPrinter_EPSFPXML::BeginFiscalReceipt(kReceipt& aReceipt) {
    // Under an RT server the trailer numbering starts at 9, so the first trailer message gets
    // index 10.
    fTrailerLineNumber = fRTServerActive ? 9 : 0;
    if (fRTServerActive) {
        // The printer prints every signed receipt as a sale; the kind of
        // document shows in its heading lines.
        fRTSReceiptType = aReceipt.fReceiptType;
        // From here on the receipt is a sale. type below is therefore rt_Sale, and the
        // referenced-receipt check is skipped whenever an RT server is active.
        aReceipt.fReceiptType = rt_Sale;
    }
    const znReceiptType type = aReceipt.fReceiptType;
    const znOriginalReceipt& ref = aReceipt.fOriginalReceipt;

    // A void that will be checked starts with an empty print sequence; CheckReferencedReceipt
    // restores the default one when the printer accepts the void.
    if (type == rt_Void && !ref.ExcludeFPCheck) {
        ClearPrintSequence();
    } else {
        ResetPrintSequence();
    }

    // This is the printer's own fiscal mode, read apart from fRTServerActive.
    const bool rtMode = fFiscalMode == "RT";
    const std::string reference =
        (type == rt_Refund || type == rt_Void) && rtMode ? ReadReferencedReceipt(type, ref) : std::string();
    NewReceiptCommand(aReceipt, rtMode, reference);

    // The lottery code is sent only when it is not blank: "01", the code fitted to 16 characters,
    // then four spaces.
    if (!TrimBlanks(aReceipt.fLotteryIdCode).empty()) {
        AddDirectIO("1135", "01" + FormatCodeField("LotteryCode", aReceipt.fLotteryIdCode, 16) + "    ",
                    "SetLotteryCode");
    }
    if (fRTServerActive) {
        AddDocumentHeading(aReceipt);
    }
    return true;
}

bool kFiscalPrinter_EPSFPXML::EndFiscalReceipt(kReceipt& aReceipt) {
    const znReceiptType type = aReceipt.fReceiptType;
    // An invoice made from the last receipt gets no endFiscalReceipt element.
    if (type != rt_InvoiceSaleFromReceipt) {
        AddOperatorElement(fRequest, "endFiscalReceipt");
    }
    // The whole receipt is posted here, under the longer read timeout.
    const bool sent = SendRequest(kEndReceiptReadTimeout);
    if (type == rt_InvoiceSale || type == rt_InvoiceSaleFromReceipt) {
        // Invoices do not answer the count they moved.
        fKnownReceiptCount = -1;
        return sent;
    }
    if (!sent) {
        // Under an RT server a failed send is simply reported. Otherwise the receipt counts as
        // done only when the answer was lost and the settlement finds it printed.
        return !fRTServerActive && LastAnswerLost() && SettleLostReceipt(aReceipt);
    }
    const pugi::xml_node addInfo = ResponseAddInfo();
    if (addInfo) {
        fLastReceiptNumber = ReadClosingNumber(addInfo, "fiscalReceiptNumber", fReceiptReadBackWarning);
        // Without zRepNumber in the answer, the previous closing number is kept.
        if (FindXmlChild(addInfo, "zRepNumber")) {
            fLastReceiptEJClosingNumber = ReadClosingNumber(addInfo, "zRepNumber", fReceiptReadBackWarning);
        }
        // Unreadable numbers are logged, but the receipt still reports success because the printer
        // answered.
        if (!fReceiptReadBackWarning.empty()) fIOHandler->Debug(fReceiptReadBackWarning, let_error);
        if (!ReadReceiptDateTime(addInfo, fLastReceiptDateTime)) {
            // When the printer's date or time cannot be read, the local clock stands in.
            fLastReceiptDateTime = Now();
        }
        // The receipt's number within the day is the day's receipt count.
        fKnownReceiptCount = fLastReceiptNumber;
    }
    return sent;
}

bool kFiscalPrinter_EPSFPXML::PrintRecItem(kReceipt&, kReceiptLineProductSale& aLine) {
    AddItemElement("printRecItem", aLine.Description(), Qty3(aLine.fQuantity), aLine.fPrice, aLine.fDepartment,
                   aLine.fTaxCode);
    // A free-of-charge item is followed by a type 1 redeem line for quantity × price; for example,
    // 2 × 1.50 redeems 3.00 against the item.
    if (!aLine.fFreeOfCharge) return true;
    return AddRedeemLine(kRedeemFreeOfCharge, "", aLine.fQuantity * aLine.fPrice.ToDouble(), aLine.fDepartment,
                         aLine.fTaxCode, "Free Of Charge Sale");
}

bool kFiscalPrinter_EPSFPXML::PrintRecRefund(kReceipt&, kReceiptLineProductReturn& aLine) {
    AddItemElement("printRecRefund", aLine.Description(), Qty3(aLine.fQuantity), aLine.fPrice, aLine.fDepartment,
                   aLine.fTaxCode);
    if (!aLine.fFreeOfCharge) return true;
    return AddRedeemLine(kRedeemFreeOfCharge, "", aLine.fQuantity * aLine.fPrice.ToDouble(), aLine.fDepartment,
                         aLine.fTaxCode, "Free Of Charge Sale");
}

bool kFiscalPrinter_EPSFPXML::PrintRecVoucherSale(kReceipt&, kReceiptLineVoucherSale& aLine) {
    // Voucher and gift card sales always print a quantity of "1".
    AddItemElement("printRecItem", aLine.Description(), "1", aLine.fPrice, aLine.fDepartment, aLine.fTaxCode);
    if (!aLine.fFreeOfCharge) return true;
    return AddRedeemLine(kRedeemFreeOfCharge, "", aLine.fPrice, aLine.fDepartment, aLine.fTaxCode,
                         "Free Of Charge Sale");
}

bool kFiscalPrinter_EPSFPXML::PrintRecGiftCardSale(kReceipt&, kReceiptLineGiftCardSale& aLine) {
    AddItemElement("printRecItem", aLine.Description(), "1", aLine.fPrice, aLine.fDepartment, aLine.fTaxCode);
    if (!aLine.fFreeOfCharge) return true;
    return AddRedeemLine(kRedeemFreeOfCharge, "", aLine.fPrice, aLine.fDepartment, aLine.fTaxCode,
                         "Free Of Charge Sale");
}

bool kFiscalPrinter_EPSFPXML::PrintRecVoucherRedeem(kReceipt&, kReceiptLineVoucherRedeem& aLine) {
    // Redeem lines do not pass through AddItemElement, so the tax code for later adjustments is
    // set here.
    fLastTaxCode = aLine.fTaxCode;
    return AddRedeemLine(kRedeemVoucher, aLine.Description(), aLine.fPrice, aLine.fDepartment, aLine.fTaxCode,
                         "VoucherRedeem");
}

bool kFiscalPrinter_EPSFPXML::PrintRecGiftCardRedeem(kReceipt&, kReceiptLineGiftCardRedeem& aLine) {
    fLastTaxCode = aLine.fTaxCode;
    return AddRedeemLine(kRedeemVoucher, aLine.Description(), aLine.fPrice, aLine.fDepartment, aLine.fTaxCode,
                         "GiftCardRedeem");
}

bool kFiscalPrinter_EPSFPXML::PrintRecCollectAmount(kReceipt&, kReceiptLineCollectAmount& aLine) {
    // A positive amount prints as an item. Zero or a negative amount becomes a collect-amount
    // redeem line with the sign flipped, so -5.00 redeems 5.00.
    if (aLine.fAmount > Currency()) {
        AddItemElement("printRecItem", aLine.Description(), "1", aLine.fAmount, aLine.fDepartment, aLine.fTaxCode);
        return true;
    }
    fLastTaxCode = aLine.fTaxCode;
    return AddRedeemLine(kRedeemCollectAmount, aLine.Description(), -aLine.fAmount, aLine.fDepartment,
                         aLine.fTaxCode, "CollectAmount[Redeem]");
}

bool kFiscalPrinter_EPSFPXML::PrintRecText(kReceipt&, kReceiptLineText& aLine) {
    kFpmateRequest& element = AddOperatorElement(fRequest, "printRecMessage");
    // A message line in the receipt body with index 1 and font 1; it does not use the trailer
    // numbering.
    element.Set("messageType", "4");
    element.Set("index", "1");
    element.Set("font", "1");
    element.Set("message", aLine.Description());
    return true;
}

bool kFiscalPrinter_EPSFPXML::PrintRecSubtotal(kReceipt&, kReceiptLineSubtotal&) {
    // The printer works out the subtotal itself, so no amount is sent.
    AddOperatorElement(fRequest, "printRecSubtotal");
    return true;
}

bool kFiscalPrinter_EPSFPXML::AddAdjustment(const char* aElement, const char* aAdjustmentType,
                                            const std::string& aDescription, Currency aAmount) {
    kFpmateRequest& element = AddOperatorElement(fRequest, aElement);
    element.Set("adjustmentType", aAdjustmentType);
    element.Set("description", aDescription);
    element.Set("amount", Amt2(aAmount));
    return true;
}

bool kFiscalPrinter_EPSFPXML::PrintRecDiscountAmount(kReceipt&, kReceiptLineDiscountAmount& aLine) {
    // Item adjustments use type "0" for discounts and "5" for markups. The description carries the
    // VAT suffix of fLastTaxCode. The percentage variants also send fAmount, the amount and not
    // the rate.
    return AddAdjustment("printRecItemAdjustment", "0", FormatItemDescription(aLine.Description(), fLastTaxCode),
                         aLine.fAmount);
}

bool kFiscalPrinter_EPSFPXML::PrintRecDiscountPercentage(kReceipt&, kReceiptLineDiscountPercentage& aLine) {
    return AddAdjustment("printRecItemAdjustment", "0", FormatItemDescription(aLine.Description(), fLastTaxCode),
                         aLine.fAmount);
}

bool kFiscalPrinter_EPSFPXML::PrintRecMarkupAmount(kReceipt&, kReceiptLineMarkupAmount& aLine) {
    return AddAdjustment("printRecItemAdjustment", "5", FormatItemDescription(aLine.Description(), fLastTaxCode),
                         aLine.fAmount);
}

bool kFiscalPrinter_EPSFPXML::PrintRecMarkupPercentage(kReceipt&, kReceiptLineMarkupPercentage& aLine) {
    return AddAdjustment("printRecItemAdjustment", "5", FormatItemDescription(aLine.Description(), fLastTaxCode),
                         aLine.fAmount);
}

bool kFiscalPrinter_EPSFPXML::PrintRecSubtotalDiscountAmount(kReceipt&, kReceiptLineDiscountAmountOnSubTotal& aLine) {
    // Subtotal adjustments use type "1" for discounts and "6" for markups, and their descriptions
    // are not formatted.
    return AddAdjustment("printRecSubtotalAdjustment", "1", aLine.Description(), aLine.fAmount);
}

bool kFiscalPrinter_EPSFPXML::PrintRecSubtotalDiscountPercentage(kReceipt&,
                                                                 kReceiptLineDiscountPercentageOnSubTotal& aLine) {
    return AddAdjustment("printRecSubtotalAdjustment", "1", aLine.Description(), aLine.fAmount);
}

bool kFiscalPrinter_EPSFPXML::PrintRecSubtotalMarkupAmount(kReceipt&, kReceiptLineMarkupAmountOnSubTotal& aLine) {
    return AddAdjustment("printRecSubtotalAdjustment", "6", aLine.Description(), aLine.fAmount);
}

bool kFiscalPrinter_EPSFPXML::PrintRecSubtotalMarkupPercentage(kReceipt&,
                                                               kReceiptLineMarkupPercentageOnSubTotal& aLine) {
    return AddAdjustment("printRecSubtotalAdjustment", "6", aLine.Description(), aLine.fAmount);
}

bool kFiscalPrinter_EPSFPXML::PrintRecTotal(kReceipt& aReceipt, kReceiptPaymentLine& aPayment) {
    // Change lines print nothing.
    if (aPayment.fPaymentType == Rpt_Change) return true;
    // An invoiced receipt prints only its first payment line, carrying the total of all payments.
    if (aReceipt.fToBeInvoiced && &aPayment != &aReceipt.fPayments[0]) return true;
    Currency amount = aPayment.fAmount;
    if (fRTServerActive) {
        // The RT signature block goes in before each payment element that is printed.
        AddRTSignature();
    }
    std::string paymentType;
    std::string index;
    switch (aPayment.fPaymentType) {
        case rpt_Cash: paymentType = "0"; index = "00"; break;
        case rpt_Cheque: paymentType = "1"; index = "01"; break;
        case rpt_CreditCard: paymentType = "2"; index = "01"; break;
        case rpt_DebitCard: paymentType = "2"; index = "02"; break;
        case rpt_Credit: paymentType = "5"; index = "00"; break;
        case rpt_CreditOnProducts: paymentType = "5"; index = "01"; break;
        case rpt_CreditOnServices: paymentType = "5"; index = "02"; break;
        case Rpt_GiftCard: paymentType = "6"; index = "01"; break;
        case Rpt_Voucher: paymentType = "6"; index = "01"; break;
        case Rpt_MealVoucher:
            paymentType = "4";
            // With no quantity, a meal voucher uses index "01" with the full amount. Otherwise the
            // index is the whole count and the payment is the unit price; for example, quantity 3
            // gives index "03".
            if (aPayment.fQuantity.IsZero()) {
                index = "01";
            } else {
                // Dividing by kScale drops any fraction of the quantity.
                index = Num2("Quantity", static_cast<int32_t>(aPayment.fQuantity.Raw() / Currency::kScale));
                amount = aPayment.fUnitPrice;
            }
            break;
        case Rpt_NHSCard: paymentType = "5"; index = "05"; break;
        case Rpt_Change: break;
    }
    if (aReceipt.fToBeInvoiced) {
        // Replaces whatever the switch chose with payment type 5, index 03 and the total of all
        // payments.
        amount = aReceipt.fPayments.TotalAmount();
        paymentType = "5";
        index = "03";
    }
    kFpmateRequest& element = AddOperatorElement(fRequest, "printRecTotal");
    element.Set("paymentType", paymentType);
    element.Set("index", index);
    element.Set("description", aPayment.fDescription);
    element.Set("payment", Amt2(amount));
    return true;
}

bool kFiscalPrinter_EPSFPXML::PrintRecMessageText(kReceipt&, kReceiptMessageTextLine& aLine) {
    // The counter is raised first, so the indexes run 1 to 99, or 10 to 99 under an RT server.
    // Lines beyond 99 are dropped and still report success.
    if (++fTrailerLineNumber > kLastTrailerLine) return true;
    kFpmateRequest& element = AddOperatorElement(fRequest, "printRecMessage");
    element.Set("messageType", "3");
    element.Set("index", std::to_string(fTrailerLineNumber));
    element.Set("font", FontCode(aLine.fSize));
    element.Set("message", AlignText(aLine.Value(), aLine.fAlignment));
    return true;
}

bool kFiscalPrinter_EPSFPXML::PrintRecMessageBarcode(kReceipt& aReceipt, kReceiptMessageBarcodeLine& aLine) {
    // Barcodes are left out of direct invoices; all other receipts print them through
    // PrintBarcode.
    if (aReceipt.fReceiptType == rt_InvoiceSale) return true;
    return PrintBarcode(aReceipt, aLine);
}

}  // namespace zn
