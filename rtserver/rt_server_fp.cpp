/*
 * Builds the XML fiscal receipt an RT server signs and drives the till through entry points of a
 * library loaded at construction. The constructor binds OPENTILL, SIGNRECEIPT and CLOSETILL, and
 * raises if any is absent; XREPORT is bound too but only checked when XReport runs.
 * BuildXMLReceipt starts a fresh document and appends commands under its printerFiscalReceipt
 * node: the opening, the lines through LineCommands, the payments, any trailer, and the closing.
 * SignReceipt sends the serialized node and parses the answer into fReceiptInfo, while CloseTill
 * and XReport share TillReport. fLastTaxCode carries the last product's tax code to the item
 * discounts that follow it.
 */
#include "rtserver/rt_server_fp.h"

#include <cstdio>

#include "types/error.h"
#include "types/format_number.h"
#include "documents/krpt_util.h"
#include "documents/receipt.h"
#include "documents/receipt_line_kinds.h"
#include "documents/xml_document.h"
#include "platform/bstr.h"
#include "platform/clock.h"
#include "platform/dynamic_library.h"
#include "platform/file_system.h"
#include "platform/regional_settings.h"

namespace zn {

namespace {

// Library file used when the constructor receives an empty name.
constexpr const char* kDefaultLibrary = "ZNRS_EPSRT90_20.dll";

std::string Amount(Currency aValue) { return aValue.ToFixed(2); }
// Three decimals; AddItem also formats unit prices with it, so 1.5 becomes "1.500".
std::string Quantity(Currency aValue) { return aValue.ToFixed(3); }

// Strips leading and trailing bytes up to and including the space, control characters too: " \tABC
// \n" gives "ABC", and a blank-only text gives an empty one.
std::string TrimBlanks(const std::string& aText) {
    size_t first = 0;
    size_t last = aText.size();
    while (first < last && static_cast<unsigned char>(aText[first]) <= ' ') ++first;
    while (last > first && static_cast<unsigned char>(aText[last - 1]) <= ' ') --last;
    return aText.substr(first, last - first);
}

// A reference number as four digits; empty reads as 0.
std::string ReferenceNumber(const std::string& aText) {
    // An empty text is mapped to 0 here instead of being handed to StrToInteger.
    const int32_t value = aText.empty() ? 0 : krptUtil::StrToInteger(aText);
    return FormatNumber(Currency::FromUnits(value), 4, 0, "", false);
}

// yyyymmdd: 5 March 2021 gives "20210305".
std::string CompactDate(TDateTime aValue) {
    const DateTimeParts p = DecodeDateTime(aValue);
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", p.year, p.month, p.day);
    return text;
}

// Several kinds share a code: both card kinds give "2", credit and credit on products "5", gift
// cards and vouchers "8". Change, and any kind not listed, falls through to "0", though AddTotal
// drops change lines before calling.
const char* PaymentType(znReceiptPaymentType aType) {
    switch (aType) {
        case rpt_Cash:
            return "0";
        case rpt_Cheque:
            return "1";
        case rpt_CreditCard:
        case rpt_DebitCard:
            return "2";
        case Rpt_MealVoucher:
            return "3";
        case rpt_CreditOnServices:
            return "4";
        case rpt_Credit:
        case rpt_CreditOnProducts:
            return "5";
        case Rpt_NHSCard:
            return "7";
        case Rpt_GiftCard:
        case Rpt_Voucher:
            return "8";
        case Rpt_Change:
            break;
    }
    return "0";
}

// Casts the address the library reports for aName to the entry point's function type; the
// constructor tests the result against nullptr.
template <class TEntryPoint>
TEntryPoint Bind(const tZN_DynamicLibrary& aLibrary, const char* aName) {
    return reinterpret_cast<TEntryPoint>(aLibrary.EntryPoint(aName));
}

}  // namespace

// Exact string match against the table; any code not in it falls back to "1", the same id as
// "2200".
std::string RTServerVatId(const std::string& aTaxCode) {
    static const struct {
        const char* code;
        const char* vatId;
    } kTable[] = {{"N4", "0"},  {"2200", "1"}, {"1000", "2"}, {"0400", "3"}, {"0500", "4"},
                  {"N1", "10"}, {"N2", "11"},  {"N3", "12"},  {"N5", "13"},  {"N6", "14"}};
    for (const auto& entry : kTable) {
        if (aTaxCode == entry.code) return entry.vatId;
    }
    return "1";
}

// A relative name is the current directory's file, not one the loader finds.
kRTServer_FP::kRTServer_FP(const std::string& aDLLName)
    : fDLLHandle(std::make_unique<tZN_DynamicLibrary>(
          JoinPath(CurrentDirectory(), aDLLName.empty() ? kDefaultLibrary : aDLLName))) {
    // Each required entry point is checked right after binding, so a library lacking one raises
    // before the object exists.
    fOpenTill = Bind<tRTServer_OPENTILL>(*fDLLHandle, "OPENTILL");
    if (fOpenTill == nullptr) throw Error("OPENTILL function not found in ZNRS_EPSRT90_20.dll");
    fSignReceipt = Bind<tRTServer_SIGNRECEIPT>(*fDLLHandle, "SIGNRECEIPT");
    if (fSignReceipt == nullptr) throw Error("SIGNRECEIPT function not found in ZNRS_EPSRT90_20.dll");
    fCloseTill = Bind<tRTServer_CLOSETILL>(*fDLLHandle, "CLOSETILL");
    if (fCloseTill == nullptr) throw Error("CLOSETILL function not found in ZNRS_EPSRT90_20.dll");
    fXReport = Bind<tRTServer_XREPORT>(*fDLLHandle, "XREPORT");
}

kRTServer_FP::~kRTServer_FP() = default;

// Each argument is wrapped as a BSTR for the library. A nonzero return drops the library's error
// message and leaves fTillOpened as it was.
bool kRTServer_FP::OpenTill(const std::string& aBaseAddress, int32_t aPort, const std::string& aUserName,
                            const std::string& aPassword, const std::string& aTillId) {
    const tZN_Bstr baseAddress(aBaseAddress);
    const tZN_Bstr userName(aUserName);
    const tZN_Bstr password(aPassword);
    const tZN_Bstr tillId(aTillId);
    tZN_Bstr errorMessage;
    if (fOpenTill(baseAddress.Get(), aPort, userName.Get(), password.Get(), tillId.Get(), errorMessage.Out()) != 0) {
        return false;
    }
    fTillOpened = true;
    return true;
}

bool kRTServer_FP::SignReceipt() {
    // Without a prior BuildXMLReceipt, XmlReceipt gives an empty text and that is what is sent.
    const tZN_Bstr receipt(XmlReceipt());
    tZN_Bstr answer;
    tZN_Bstr errorMessage;
    // A refused signing keeps the last answer: its text is the library's
    // business and is usually empty.
    if (fSignReceipt(receipt.Get(), answer.Out(), errorMessage.Out()) != 0) return false;
    // fReceiptInfo changes only on a zero result.
    fReceiptInfo.DeSerialize(answer.Text());
    return true;
}

// Shared by CloseTill and XReport. A nonzero result leaves fTillOpened and fTillReportInfo
// untouched; a zero one marks the till closed, after an X report as well, and parses the answer.
bool kRTServer_FP::TillReport(int16_t aResult, BSTR aAnswer) {
    if (aResult != 0) return false;
    fTillOpened = false;
    fTillReportInfo.DeSerialize(BstrToUtf8(aAnswer));
    return true;
}

bool kRTServer_FP::CloseTill() {
    tZN_Bstr answer;
    tZN_Bstr errorMessage;
    const int16_t result = fCloseTill(answer.Out(), errorMessage.Out());
    // answer is a local of this method, so the BSTR passed stays alive until TillReport has parsed
    // it.
    return TillReport(result, answer.Get());
}

bool kRTServer_FP::XReport() {
    // XREPORT is optional at load time, so its absence only raises here.
    if (fXReport == nullptr) throw Error("XREPORT function not found in ZNRS_EPSRT90_20.dll");
    tZN_Bstr answer;
    tZN_Bstr errorMessage;
    const int16_t result = fXReport(answer.Out(), errorMessage.Out());
    return TillReport(result, answer.Get());
}

std::string kRTServer_FP::XmlReceipt() const {
    // A null node, meaning no receipt built yet, gives an empty text.
    return fCommandNode ? SerializeXml(fCommandNode) : std::string();
}

// Every command is a child of printerFiscalReceipt and carries operator "01".
pugi::xml_node kRTServer_FP::AddCommand(const char* aName) {
    pugi::xml_node command = AddXmlElement(fCommandNode, aName);
    XmlSetAttribute(command, "operator", "01");
    return command;
}

void kRTServer_FP::BuildXMLReceipt(kReceipt& aReceipt) {
    // A fresh document per receipt. Clearing fLastTaxCode stops a discount from taking a previous
    // receipt's tax code; resetting fTrailerLineNumber restarts trailer indexes at 1.
    fXmlReceipt = CreateXmlDocument();
    fCommandNode = AddXmlElement(*fXmlReceipt, "printerFiscalReceipt");
    fLastTaxCode.clear();
    fTrailerLineNumber = 0;

    AddBeginFiscalReceipt(aReceipt);
    const std::string lotteryId = TrimBlanks(aReceipt.fLotteryIdCode);
    // A lottery code made only of blanks adds no command.
    if (!lotteryId.empty()) {
        XmlSetAttribute(AddCommand("printRecLotteryID"), "lotteryID", lotteryId);
    }
    // Command order follows these loops: lines, then totals, then trailer messages, then
    // endFiscalReceipt.
    for (const auto& line : aReceipt.fLines) {
        AddLine(aReceipt, *line);
    }
    for (const auto& payment : aReceipt.fPayments) {
        AddTotal(aReceipt, *payment);
    }
    // Trailer messages belong to receipts of the years before the 2018 rules.
    if (DecodeDateTime(Now()).year < 2018) {
        for (const auto& message : aReceipt.fTrailerMessages) {
            const auto* text = dynamic_cast<const kReceiptMessageTextLine*>(message.get());
            // Non-text trailer entries are skipped without using an index, so indexes run 1, 2, 3
            // over the text lines only.
            if (text == nullptr) continue;
            pugi::xml_node element = AddCommand("printRecMessage");
            XmlSetAttribute(element, "messageType", "3");
            XmlSetAttribute(element, "index", std::to_string(++fTrailerLineNumber));
            XmlSetAttribute(element, "font", "1");
            XmlSetAttribute(element, "message", text->Value());
        }
    }
    AddCommand("endFiscalReceipt");
}

void kRTServer_FP::AddBeginFiscalReceipt(const kReceipt& aReceipt) {
    pugi::xml_node begin = AddCommand("beginFiscalReceipt");
    const znReceiptType type = aReceipt.fReceiptType;
    // "1" for refund, "3" for void, "0" for anything else; only refunds and voids go on to carry
    // reference attributes.
    XmlSetAttribute(begin, "docType", type == rt_Refund ? "1" : type == rt_Void ? "3" : "0");
    if (type != rt_Refund && type != rt_Void) return;
    const znOriginalReceipt& reference = aReceipt.fOriginalReceipt;
    // A reference type not listed adds no type attributes, but refDate and refServerID are still
    // written below.
    switch (reference.ReferenceType) {
        case rrt_OriginalReceipt:
            XmlSetAttribute(begin, "refZRepNum", ReferenceNumber(reference.EJClosingNumber));
            XmlSetAttribute(begin, "refRecNum", ReferenceNumber(reference.ReceiptNumber));
            break;
        case rrt_EFTReceipt:
            XmlSetAttribute(begin, "refRefundVoidType", "POS");
            break;
        case rrt_NotAvailable:
            XmlSetAttribute(begin, "refRefundVoidType", "ND");
            break;
        case rrt_Empties:
            XmlSetAttribute(begin, "refRefundVoidType", "VR");
            break;
    }
    XmlSetAttribute(begin, "refDate", CompactDate(reference.ReceiptDateTime));
    // With a server serial, the device serial becomes refTillID; without one, the device serial
    // itself is sent as refServerID.
    if (!reference.ServerSerialNumber.empty()) {
        XmlSetAttribute(begin, "refTillID", reference.DeviceSerialNumber);
        XmlSetAttribute(begin, "refServerID", reference.ServerSerialNumber);
    } else {
        XmlSetAttribute(begin, "refServerID", reference.DeviceSerialNumber);
    }
}

void kRTServer_FP::AddItem(const char* aElement, const std::string& aDescription, const std::string& aQuantity,
                           Currency aPrice, const std::string& aTaxCode, const char* aType) {
    // justification is always "1"; the type attribute is omitted when aType is nullptr, as for
    // voucher sales.
    pugi::xml_node item = AddCommand(aElement);
    XmlSetAttribute(item, "description", aDescription);
    XmlSetAttribute(item, "quantity", aQuantity);
    XmlSetAttribute(item, "unitPrice", Quantity(aPrice));
    XmlSetAttribute(item, "vatID", RTServerVatId(aTaxCode));
    if (aType != nullptr) XmlSetAttribute(item, "type", aType);
    XmlSetAttribute(item, "justification", "1");
}

// Written right after the item it frees, as an adjustment of type "11" for that item's value.
void kRTServer_FP::AddFreeOfCharge(Currency aAmount, const std::string& aTaxCode) {
    pugi::xml_node adjustment = AddCommand("printRecItemAdjustment");
    XmlSetAttribute(adjustment, "adjustmentType", "11");
    XmlSetAttribute(adjustment, "amount", Amount(aAmount));
    XmlSetAttribute(adjustment, "vatID", RTServerVatId(aTaxCode));
}

void kRTServer_FP::AddProduct(const char* aElement, const kReceiptLineProductSale& aProduct, Currency aQuantity,
                              Currency aPrice, const char* aType) {
    // The unit price goes out with three decimals, like the quantity.
    AddItem(aElement, aProduct.Description(), Quantity(aQuantity), aPrice, aProduct.fTaxCode, aType);
    // Kept for the item discounts that follow, which take their vatID from it.
    fLastTaxCode = aProduct.fTaxCode;
    // The free amount is price times quantity: 2.50 by 3 gives "7.50".
    if (aProduct.fFreeOfCharge) AddFreeOfCharge(aPrice * aQuantity.ToDouble(), aProduct.fTaxCode);
}

// aTaxCode nullptr: no "vatID" attribute.
void kRTServer_FP::AddAdjustment(const char* aElement, const char* aType, const std::string& aDescription,
                                 Currency aAmount, const std::string* aTaxCode) {
    // LineCommands passes &fLastTaxCode for item discounts and nullptr for subtotal discounts;
    // before any product, fLastTaxCode is cleared, matches no table entry, and yields vatID "1".
    pugi::xml_node adjustment = AddCommand(aElement);
    XmlSetAttribute(adjustment, "adjustmentType", aType);
    XmlSetAttribute(adjustment, "description", aDescription);
    XmlSetAttribute(adjustment, "amount", Amount(aAmount));
    if (aTaxCode != nullptr) XmlSetAttribute(adjustment, "vatID", RTServerVatId(*aTaxCode));
}

void kRTServer_FP::AddItemAdjustment(const char* aType, Currency aAmount, const std::string& aTaxCode) {
    pugi::xml_node adjustment = AddCommand("printRecItemAdjustment");
    XmlSetAttribute(adjustment, "adjustmentType", aType);
    XmlSetAttribute(adjustment, "amount", Amount(aAmount));
    XmlSetAttribute(adjustment, "vatID", RTServerVatId(aTaxCode));
}

void kRTServer_FP::AddMessage(const std::string& aText) {
    pugi::xml_node message = AddCommand("printRecMessage");
    // messageType "4" with index always 1, unlike trailer messages, whose index counts up.
    XmlSetAttribute(message, "messageType", "4");
    XmlSetAttribute(message, "index", "1");
    XmlSetAttribute(message, "font", "1");
    XmlSetAttribute(message, "message", aText);
}

// The commands of each line class; an overload for a base class serves the
// classes derived from it, which tell themselves apart by line type.
struct kRTServer_FP::LineCommands {
    // Both references are held only for the one AddLine call that creates this object.
    kRTServer_FP& server;
    kReceipt& receipt;

    void operator()(kReceiptLineProductSale& aLine) {
        // Line type picks sale or refund element; a service attribute gives type "S", anything
        // else "B".
        server.AddProduct(aLine.fLineType == rlt_ProductSale ? "printRecItem" : "printRecRefund", aLine,
                          aLine.fQuantity, aLine.fPrice, aLine.fAttribute == rla_Service ? "S" : "B");
    }
    void operator()(kReceiptLineWeightedProductSale& aLine) {
        const std::string uom = LocaleLowerCase(aLine.fUOM);
        kReceiptLineText weighing(&receipt);
        // Quantity 1.250 kg at 2.00 with currency code EUR gives " 1.250 kg x EUR 2.00/kg",
        // numbers in regional format; the product follows as one unit priced at the line amount.
        weighing.fDescription = " " + FormatRegionalNumber(aLine.fQuantity, 3) + " " + uom + " x " +
                                receipt.fCurrencyCode + " " + FormatRegionalNumber(aLine.fPrice, 2) + "/" + uom;
        server.AddMessage(weighing.Description());
        server.AddProduct("printRecItem", aLine, Currency::FromUnits(1), aLine.fAmount, "B");
    }
    void operator()(kReceiptLineVoucherSale& aLine) {
        // Voucher sales carry no type attribute, unlike gift card sales.
        server.AddItem("printRecItem", aLine.Description(), "1", aLine.fPrice, aLine.fTaxCode, nullptr);
        if (aLine.fFreeOfCharge) server.AddFreeOfCharge(aLine.fPrice, aLine.fTaxCode);
    }
    // Redeems become item adjustments of type "12" for the line price, with the line's own tax
    // code.
    void operator()(kReceiptLineVoucherRedeem& aLine) { server.AddItemAdjustment("12", aLine.fPrice, aLine.fTaxCode); }
    void operator()(kReceiptLineGiftCardSale& aLine) {
        server.AddItem("printRecItem", aLine.Description(), "1", aLine.fPrice, aLine.fTaxCode, "B");
        if (aLine.fFreeOfCharge) server.AddFreeOfCharge(aLine.fPrice, aLine.fTaxCode);
    }
    void operator()(kReceiptLineGiftCardRedeem& aLine) {
        server.AddItemAdjustment("12", aLine.fPrice, aLine.fTaxCode);
    }
    void operator()(kReceiptLineSubtotal&) { server.AddCommand("printRecSubtotal"); }
    void operator()(kReceiptLineText& aLine) { server.AddMessage(aLine.Description()); }
    void operator()(kReceiptLineDiscountAmount& aLine) {
        // rlt_DiscountAmount gives type "0"; any other line type handled by this overload gives
        // "5". The percentage overload follows the same rule.
        server.AddAdjustment("printRecItemAdjustment", aLine.fLineType == rlt_DiscountAmount ? "0" : "5",
                             aLine.Description(), aLine.fAmount, &server.fLastTaxCode);
    }
    void operator()(kReceiptLineDiscountPercentage& aLine) {
        server.AddAdjustment("printRecItemAdjustment", aLine.fLineType == rlt_DiscountPercentage ? "0" : "5",
                             aLine.Description(), aLine.fAmount, &server.fLastTaxCode);
    }
    void operator()(kReceiptLineDiscountAmountOnSubTotal& aLine) {
        // Subtotal adjustments use "1" or "6" and carry no vatID.
        server.AddAdjustment("printRecSubtotalAdjustment",
                             aLine.fLineType == rlt_DiscountAmountOnSubtotal ? "1" : "6", aLine.Description(),
                             aLine.fAmount, nullptr);
    }
    void operator()(kReceiptLineDiscountPercentageOnSubTotal& aLine) {
        server.AddAdjustment("printRecSubtotalAdjustment",
                             aLine.fLineType == rlt_DiscountPercentageOnSubTotal ? "1" : "6", aLine.Description(),
                             aLine.fAmount, nullptr);
    }
    void operator()(kReceiptLineCollectAmount& aLine) {
        // A positive amount becomes a sold item; zero or negative becomes adjustment "10" with the
        // sign flipped, so -5.00 is sent as "5.00".
        if (aLine.fAmount > Currency()) {
            server.AddItem("printRecItem", aLine.Description(), "1", aLine.fAmount, aLine.fTaxCode, "B");
        } else {
            server.AddItemAdjustment("10", -aLine.fAmount, aLine.fTaxCode);
        }
    }
};

void kRTServer_FP::AddLine(kReceipt& aReceipt, kReceiptLine& aLine) {
    VisitReceiptLine(aLine, LineCommands{*this, aReceipt});
}

void kRTServer_FP::AddTotal(const kReceipt& aReceipt, const kReceiptPaymentLine& aPayment) {
    // Change lines produce no printRecTotal.
    if (aPayment.fPaymentType == Rpt_Change) return;
    pugi::xml_node total = AddCommand("printRecTotal");
    // On a receipt to be invoiced every payment goes out as "6", whatever its kind.
    XmlSetAttribute(total, "paymentType", aReceipt.fToBeInvoiced ? "6" : PaymentType(aPayment.fPaymentType));
    XmlSetAttribute(total, "description", aPayment.fDescription);
    XmlSetAttribute(total, "payment", Amount(aPayment.fAmount));
    if (aPayment.fPaymentType == Rpt_MealVoucher) {
        // Integer division keeps only the whole part of fQuantity: 2.5 vouchers are sent as "2".
        XmlSetAttribute(total, "quantity", std::to_string(aPayment.fQuantity.Raw() / Currency::kScale));
        XmlSetAttribute(total, "unitPrice", Amount(aPayment.fUnitPrice));
    }
}

}  // namespace zn
