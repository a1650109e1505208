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
#include "platform/clock.h"
#include "platform/regional_settings.h"

namespace zn {

namespace {

constexpr int32_t kEndReceiptReadTimeout = 90000;
constexpr size_t kReferenceSerialLength = 11;
constexpr int32_t kLastTrailerLine = 99;

// Redeem line types of directIO 1090.
constexpr int32_t kRedeemCollectAmount = 0;
constexpr int32_t kRedeemFreeOfCharge = 1;
constexpr int32_t kRedeemVoucher = 2;

std::string Qty3(Currency aValue) { return kFiscalPrinterDevice::FormatDecimal(3, aValue); }
std::string Amt2(Currency aValue) { return kFiscalPrinterDevice::FormatDecimal(2, aValue); }
std::string Cents9(Currency aValue) { return FormatNumber(aValue, 9, 2, "", false); }

std::string DDMMYYYY(TDateTime aValue) {
    const DateTimeParts parts = DecodeDateTime(aValue);
    char text[16];
    std::snprintf(text, sizeof text, "%02d%02d%04d", parts.day, parts.month, parts.year);
    return text;
}

// Blank-padded to aLength; a longer text stays whole.
std::string PadAtLeast(const std::string& aText, size_t aLength) {
    return Utf16Length(aText) < aLength ? Utf16PadRight(aText, aLength) : aText;
}

// Reference numbers go to the printer as numbers: an empty one counts as 0,
// any other text that is not a number is refused before anything is sent.
int32_t ReferenceNumber(const std::string& aText, const std::string& aName) {
    if (TrimBlanks(aText).empty()) return 0;
    int32_t value = 0;
    if (!krptUtil::TryStrToInteger(aText, value) || value < 0) {
        throw Error("Reference " + aName + " is not a number: [" + aText + "]");
    }
    return value;
}

pugi::xml_node AddOperatorElement(pugi::xml_node aParent, const char* aName) {
    pugi::xml_node element = AddXmlElement(aParent, aName);
    XmlSetAttribute(element, "operator", "01");
    return element;
}

// fiscalReceiptDate d/m/yyyy and fiscalReceiptTime h:m; false when either
// cannot be read.
bool ReadReceiptDateTime(const pugi::xml_node& aAddInfo, TDateTime& aDateTime) {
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
    if (!IsValidDate(date[2], date[1], date[0]) || !IsValidTime(time[0], time[1], 0, 0)) return false;
    aDateTime = EncodeDate(date[2], date[1], date[0]) + EncodeTime(time[0], time[1], 0);
    return true;
}

// The printer has printed the receipt when it sends these numbers, so one that
// does not read as an integer reads as 0 and is only named in aUnread.
int32_t ReadClosingNumber(const pugi::xml_node& aAddInfo, const std::string& aName, std::string& aUnread) {
    const std::string text = XmlNodeText(FindXmlChild(aAddInfo, aName));
    int32_t value = 0;
    if (text.empty() || krptUtil::TryStrToInteger(text, value)) return value;
    aUnread += (aUnread.empty() ? "Receipt printed; " : "; ") + aName + " in the printer's answer is not a number: [" +
               text + "]";
    return 0;
}

}  // namespace

void kFiscalPrinter_EPSFPXML::ResetPrintSequence() {
    ClearPrintSequence();
    AddPrintSection(fpps_Lines);
    AddPrintSection(fpps_Payments);
    AddPrintSection(fpps_TrailerMessages);
}

std::string kFiscalPrinter_EPSFPXML::FormatItemDescription(const std::string& aDescription,
                                                           const std::string& aTaxCode) const {
    if (!fRTServerActive) return aDescription;
    std::string suffix;
    if (const kVat* vat = FindVat(aTaxCode)) {
        const std::string code = Utf16Left(vat->fCode, 2);
        suffix = vat->fRate > Currency() ? code + "%" : "*" + code;
    }
    return FixedText(aDescription, fLineLength - 13) + " " + suffix;
}

bool kFiscalPrinter_EPSFPXML::AddRedeemLine(int32_t aLineType, const std::string& aDescription, Currency aAmount,
                                            const std::string& aDepartment, const std::string& aTaxCode,
                                            const std::string& aComment) {
    const std::string data = "01" + FixedText(FormatItemDescription(aDescription, aTaxCode), fLineLength - 8) +
                             Cents9(aAmount) + Num2(aLineType) + aDepartment + "1";
    return AddDirectIO("1090", data, aComment);
}

pugi::xml_node kFiscalPrinter_EPSFPXML::AddItemElement(const char* aElement, const std::string& aDescription,
                                                       const std::string& aQuantity, Currency aUnitPrice,
                                                       const std::string& aDepartment, const std::string& aTaxCode) {
    fLastTaxCode = aTaxCode;
    pugi::xml_node element = AddOperatorElement(fCommandNode, aElement);
    XmlSetAttribute(element, "description", FormatItemDescription(aDescription, aTaxCode));
    XmlSetAttribute(element, "quantity", aQuantity);
    XmlSetAttribute(element, "unitPrice", Qty3(aUnitPrice));
    if (const kVat* vat = FindVat(aTaxCode)) {
        XmlSetAttribute(element, "vatID", std::to_string(vat->fIndex));
    }
    XmlSetAttribute(element, "department", aDepartment);
    XmlSetAttribute(element, "justification", "1");
    return element;
}

bool kFiscalPrinter_EPSFPXML::BeginFiscalReceipt(kReceipt& aReceipt) {
    const znOriginalReceipt& ref = aReceipt.fOriginalReceipt;
    std::string serial = ref.DeviceSerialNumber;

    fTrailerLineNumber = fRTServerActive ? 9 : 0;
    if (fRTServerActive) {
        // The printer prints every signed receipt as a sale; the kind of
        // document shows in its heading lines.
        fRTSReceiptType = aReceipt.fReceiptType;
        aReceipt.fReceiptType = rt_Sale;
    }
    const znReceiptType type = aReceipt.fReceiptType;

    if (type == rt_Void && !ref.ExcludeFPCheck) {
        ClearPrintSequence();
    } else {
        ResetPrintSequence();
    }

    const bool rtMode = fFiscalMode == "RT";
    int32_t referenceNumber = 0;
    int32_t referenceClosing = 0;
    if ((type == rt_Refund || type == rt_Void) && rtMode) {
        referenceNumber = ReferenceNumber(ref.ReceiptNumber, "ReceiptNumber");
        referenceClosing = ReferenceNumber(ref.EJClosingNumber, "EJClosingNumber");
        if (ref.ExcludeFPCheck && ref.DeviceSerialNumber == fSerialNumber) {
            serial = LocaleLowerCase(serial);
        }
        switch (ref.ReferenceType) {
            case rrt_EFTReceipt:
                serial = PadAtLeast("POS", kReferenceSerialLength);
                break;
            case rrt_NotAvailable:
                serial = PadAtLeast("ND", kReferenceSerialLength);
                break;
            case rrt_Empties:
                serial = PadAtLeast("VR", kReferenceSerialLength);
                break;
            case rrt_OriginalReceipt:
                break;
        }
        if (!ref.ExcludeFPCheck) {
            const std::string data = std::string(type == rt_Refund ? "1" : "2") +
                                     PadAtLeast(serial, kReferenceSerialLength) + DDMMYYYY(ref.ReceiptDateTime) +
                                     Num4(referenceNumber) + Num4(referenceClosing);
            if (!DirectIO("9205", data, "BeginReceipt-RequestVoidRefundStatus")) {
                throw Error("Receipt not voidable.");
            }
            switch (fDirectIOResponseData.empty() ? '\0' : fDirectIOResponseData[0]) {
                case '1':
                    if (type == rt_Void) ResetPrintSequence();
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
    }

    const auto referenceMessage = [&](const char* aKind) {
        return std::string(aKind) + " " + Num4(referenceClosing) + " " + Num4(referenceNumber) + " " +
               DDMMYYYY(ref.ReceiptDateTime) + " " + serial;
    };
    pugi::xml_node command;
    switch (type) {
        case rt_Sale:
            command = NewRequest(rr_FiscalReceipt, "beginFiscalReceipt");
            XmlSetAttribute(command, "operator", "01");
            break;
        case rt_Refund:
            command = NewRequest(rr_FiscalReceipt, "printRecMessage");
            XmlSetAttribute(command, "operator", "01");
            XmlSetAttribute(command, "messageType", "4");
            XmlSetAttribute(command, "message", rtMode ? referenceMessage("REFUND")
                                                       : "PRATICA DI RESO " + aReceipt.fReceiptNumber);
            break;
        case rt_Void:
            if (!rtMode) throw Error("VOID is not supported in MF Mode");
            command = NewRequest(rr_FiscalReceipt, "printRecMessage");
            XmlSetAttribute(command, "operator", "01");
            XmlSetAttribute(command, "messageType", "4");
            XmlSetAttribute(command, "message", referenceMessage("VOID"));
            break;
        case rt_InvoiceSale:
        case rt_InvoiceSaleFromReceipt: {
            const int32_t documentNumber = krptUtil::StrToInteger(aReceipt.fReceiptNumber);
            const std::string customerLines[] = {
                aReceipt.fCustomerName,
                aReceipt.fCustomerAddress,
                aReceipt.fCustomerZipCode + " " + aReceipt.fCustomerCity + " " + aReceipt.fCustomerProvince + " " +
                    aReceipt.fCustomerCountry,
                "P.Iva:" + aReceipt.fCustomerTaxCode,
            };
            command = NewRequest(rr_FiscalDocument, "printRecMessage");
            const pugi::xml_node root = command.parent();
            for (size_t i = 0; i < 4; ++i) {
                pugi::xml_node line = i == 0 ? command : AddXmlElement(root, "printRecMessage");
                XmlSetAttribute(line, "operator", "01");
                XmlSetAttribute(line, "messageType", "6");
                XmlSetAttribute(line, "index", std::to_string(i + 1));
                XmlSetAttribute(line, "message", customerLines[i]);
            }
            pugi::xml_node begin = AddOperatorElement(root, "beginFiscalDocument");
            XmlSetAttribute(begin, "documentType",
                            type == rt_InvoiceSale ? "directInvoice" : "lastReceiptInvoice");
            XmlSetAttribute(begin, "documentNumber", std::to_string(documentNumber));
            break;
        }
    }
    fCommandNode = command.parent();

    if (!TrimBlanks(aReceipt.fLotteryIdCode).empty()) {
        AddDirectIO("1135", "01" + FixedText(aReceipt.fLotteryIdCode, 16) + "    ", "SetLotteryCode");
    }
    if (fRTServerActive) {
        AddDocumentHeading(aReceipt);
    }
    return true;
}

bool kFiscalPrinter_EPSFPXML::EndFiscalReceipt(kReceipt& aReceipt) {
    const znReceiptType type = aReceipt.fReceiptType;
    if (type != rt_InvoiceSaleFromReceipt) {
        AddOperatorElement(fCommandNode, "endFiscalReceipt");
    }
    const bool sent = SendRequest(kEndReceiptReadTimeout);
    if (!sent || type == rt_InvoiceSale || type == rt_InvoiceSaleFromReceipt) {
        return sent;
    }
    const pugi::xml_node addInfo = ResponseAddInfo();
    if (addInfo) {
        fLastReceiptNumber = ReadClosingNumber(addInfo, "fiscalReceiptNumber", fReceiptReadBackWarning);
        if (FindXmlChild(addInfo, "zRepNumber")) {
            fLastReceiptEJClosingNumber = ReadClosingNumber(addInfo, "zRepNumber", fReceiptReadBackWarning);
        }
        if (!fReceiptReadBackWarning.empty()) fIOHandler->Debug(fReceiptReadBackWarning, let_error);
        if (!ReadReceiptDateTime(addInfo, fLastReceiptDateTime)) {
            fLastReceiptDateTime = Now();
        }
    }
    return sent;
}

bool kFiscalPrinter_EPSFPXML::PrintRecItem(kReceipt&, kReceiptLineProductSale& aLine) {
    AddItemElement("printRecItem", aLine.Description(), Qty3(aLine.fQuantity), aLine.fPrice, aLine.fDepartment,
                   aLine.fTaxCode);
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
    if (aLine.fAmount > Currency()) {
        AddItemElement("printRecItem", aLine.Description(), "1", aLine.fAmount, aLine.fDepartment, aLine.fTaxCode);
        return true;
    }
    fLastTaxCode = aLine.fTaxCode;
    return AddRedeemLine(kRedeemCollectAmount, aLine.Description(), -aLine.fAmount, aLine.fDepartment,
                         aLine.fTaxCode, "CollectAmount[Redeem]");
}

bool kFiscalPrinter_EPSFPXML::PrintRecText(kReceipt&, kReceiptLineText& aLine) {
    pugi::xml_node element = AddOperatorElement(fCommandNode, "printRecMessage");
    XmlSetAttribute(element, "messageType", "4");
    XmlSetAttribute(element, "index", "1");
    XmlSetAttribute(element, "font", "1");
    XmlSetAttribute(element, "message", aLine.Description());
    return true;
}

bool kFiscalPrinter_EPSFPXML::PrintRecSubtotal(kReceipt&, kReceiptLineSubtotal&) {
    AddOperatorElement(fCommandNode, "printRecSubtotal");
    return true;
}

bool kFiscalPrinter_EPSFPXML::AddAdjustment(const char* aElement, const char* aAdjustmentType,
                                            const std::string& aDescription, Currency aAmount) {
    pugi::xml_node element = AddOperatorElement(fCommandNode, aElement);
    XmlSetAttribute(element, "adjustmentType", aAdjustmentType);
    XmlSetAttribute(element, "description", aDescription);
    XmlSetAttribute(element, "amount", Amt2(aAmount));
    return true;
}

bool kFiscalPrinter_EPSFPXML::PrintRecDiscountAmount(kReceipt&, kReceiptLineDiscountAmount& aLine) {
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
    if (aPayment.fPaymentType == Rpt_Change) return true;
    if (aReceipt.fToBeInvoiced && &aPayment != &aReceipt.fPayments[0]) return true;
    Currency amount = aPayment.fAmount;
    if (fRTServerActive) {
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
            if (aPayment.fQuantity.IsZero()) {
                index = "01";
            } else {
                index = Num2(static_cast<int32_t>(aPayment.fQuantity.Raw() / Currency::kScale));
                amount = aPayment.fUnitPrice;
            }
            break;
        case Rpt_NHSCard: paymentType = "5"; index = "05"; break;
        case Rpt_Change: break;
    }
    if (aReceipt.fToBeInvoiced) {
        amount = aReceipt.fPayments.TotalAmount();
        paymentType = "5";
        index = "03";
    }
    pugi::xml_node element = AddOperatorElement(fCommandNode, "printRecTotal");
    XmlSetAttribute(element, "paymentType", paymentType);
    XmlSetAttribute(element, "index", index);
    XmlSetAttribute(element, "description", aPayment.fDescription);
    XmlSetAttribute(element, "payment", Amt2(amount));
    return true;
}

bool kFiscalPrinter_EPSFPXML::PrintRecMessageText(kReceipt&, kReceiptMessageTextLine& aLine) {
    if (++fTrailerLineNumber > kLastTrailerLine) return true;
    pugi::xml_node element = AddOperatorElement(fCommandNode, "printRecMessage");
    XmlSetAttribute(element, "messageType", "3");
    XmlSetAttribute(element, "index", std::to_string(fTrailerLineNumber));
    XmlSetAttribute(element, "font", FontCode(aLine.fSize));
    XmlSetAttribute(element, "message", AlignText(aLine.Value(), aLine.fAlignment));
    return true;
}

bool kFiscalPrinter_EPSFPXML::PrintRecMessageBarcode(kReceipt& aReceipt, kReceiptMessageBarcodeLine& aLine) {
    if (aReceipt.fReceiptType == rt_InvoiceSale) return true;
    return PrintBarcode(aReceipt, aLine);
}

}  // namespace zn
