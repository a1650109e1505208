#include <memory>

#include "types/error.h"
#include "documents/krpt_util.h"
#include "documents/message_line_reader.h"
#include "documents/receipt.h"
#include "documents/xml_document.h"

namespace zn {

namespace {

using U = krptUtil;

void ReadHeader(const pugi::xml_node& aNode, kReceipt& aReceipt) {
    aReceipt.fLayout = U::GetNodeValueAsString(aNode, "Layout");
    aReceipt.fDefaultLayout = aReceipt.fLayout.empty();
    if (aReceipt.fDefaultLayout) aReceipt.fLayout = "DocumentLayout";
    aReceipt.fBusinessDate = FindXmlChild(aNode, "BusinessDate") ? U::GetNodeValueAsDateTime(aNode, "BusinessDate")
                                                                  : U::GetNodeValueAsDateTime(aNode, "DateTime");
    aReceipt.fReceiptType = U::DecodeReceiptType(U::GetNodeValueAsString(aNode, "Type"));
    aReceipt.fReceiptSubType = U::GetNodeValueAsString(aNode, "SubType");
    aReceipt.fReceiptTypeDescription = U::GetNodeValueAsString(aNode, "ReceiptTypeDescription");
    aReceipt.fExternalReference = U::GetNodeValueAsString(aNode, "ExternalReference");
    aReceipt.fStoreCode = U::GetNodeValueAsString(aNode, "StoreCode");
    aReceipt.fStoreAddress = U::GetNodeValueAsString(aNode, "StoreAddress");
    aReceipt.fStoreZipCode = U::GetNodeValueAsString(aNode, "StoreZipCode");
    aReceipt.fStoreCity = U::GetNodeValueAsString(aNode, "StoreCity");
    aReceipt.fTillCode = U::GetNodeValueAsString(aNode, "TillCode");
    aReceipt.fReceiptNumber = U::GetNodeValueAsString(aNode, "Number");
    aReceipt.fReceiptDateTime = U::GetNodeValueAsDateTime(aNode, "DateTime");
    aReceipt.fReceiptZReportNumber = U::GetNodeValueAsString(aNode, "ZReportNumber");
    aReceipt.fDeviceSerialNumber = U::GetNodeValueAsString(aNode, "DeviceSerialNumber");
    aReceipt.fInvoiceNumber = U::GetNodeValueAsString(aNode, "InvoiceNumber");
    aReceipt.fInvoiceDateTime = U::GetNodeValueAsDateTime(aNode, "InvoiceDateTime");
    aReceipt.fTotalAmount = U::GetNodeValueAsCurrency(aNode, "TotalAmount");
    aReceipt.fTipAmount = U::GetNodeValueAsCurrency(aNode, "TipAmount");
    aReceipt.fCountryCode = U::GetNodeValueAsString(aNode, "CountryCode");
    aReceipt.fFiscalAreaCode = U::GetNodeValueAsString(aNode, "FiscalAreaCode");
    aReceipt.fCompanyCode = U::GetNodeValueAsString(aNode, "CompanyCode");
    aReceipt.fCompanyTaxCode = U::GetNodeValueAsString(aNode, "CompanyTaxCode");
    aReceipt.fOperatorCode = U::GetNodeValueAsString(aNode, "OperatorCode");
    aReceipt.fReceiptBarcode = U::GetNodeValueAsString(aNode, "ReceiptBarcode");
    aReceipt.fCurrencyCode = U::GetNodeValueAsString(aNode, "CurrencyCode");
    aReceipt.fCustomerCode = U::GetNodeValueAsString(aNode, "CustomerCode");
    aReceipt.fCustomerCard = U::GetNodeValueAsString(aNode, "CustomerCard");
    aReceipt.fCustomerBusinessName = U::GetNodeValueAsString(aNode, "CustomerBusinessName");
    aReceipt.fCustomerName = U::GetNodeValueAsString(aNode, "CustomerName");
    aReceipt.fCustomerSurname = U::GetNodeValueAsString(aNode, "CustomerSurname");
    aReceipt.fCustomerAddress = U::GetNodeValueAsString(aNode, "CustomerAddress");
    aReceipt.fCustomerZipCode = U::GetNodeValueAsString(aNode, "CustomerZIPCode");
    if (aReceipt.fCustomerZipCode.empty()) aReceipt.fCustomerZipCode = U::GetNodeValueAsString(aNode, "CustomerZipCode");
    aReceipt.fCustomerCity = U::GetNodeValueAsString(aNode, "CustomerCity");
    aReceipt.fCustomerProvince = U::GetNodeValueAsString(aNode, "CustomerProvince");
    aReceipt.fCustomerCountry = U::GetNodeValueAsString(aNode, "CustomerCountry");
    aReceipt.fCustomerTaxCode = U::GetNodeValueAsString(aNode, "CustomerTaxCode");
    aReceipt.fCustomerIdNumber = U::GetNodeValueAsString(aNode, "CustomerIdNumber");
    aReceipt.fCustomerDateOfBirth = U::GetNodeValueAsDateTime(aNode, "CustomerDateOfBirth");
    aReceipt.fLotteryIdCode = U::GetNodeValueAsString(aNode, "LotteryIdCode");
    aReceipt.fToBeInvoiced = U::GetNodeValueAsBoolean(aNode, "ToBeInvoiced", false);
}

void ReadOriginalReceipt(const pugi::xml_node& aNode, znOriginalReceipt& aOriginal) {
    const pugi::xml_node original = FindXmlChild(FindXmlChild(aNode, "References"), "OriginalReceipt");
    if (!original) return;
    aOriginal.ReceiptDateTime = U::GetNodeValueAsDateTime(original, "ReceiptDateTime");
    aOriginal.ReceiptNumber = U::GetNodeValueAsString(original, "ReceiptNumber");
    aOriginal.DeviceSerialNumber = U::GetNodeValueAsString(original, "DeviceSerialNumber");
    aOriginal.ServerSerialNumber = U::GetNodeValueAsString(original, "ServerSerialNumber");
    aOriginal.EJNumber = U::GetNodeValueAsString(original, "EJNumber");
    aOriginal.EJClosingNumber = U::GetNodeValueAsString(original, "EJClosingNumber");
    aOriginal.ExcludeFPCheck = U::GetNodeValueAsBoolean(original, "ExcludeFPCheck", false);
    aOriginal.ReferenceType = U::DecodeReferenceType(U::GetNodeValueAsString(original, "ReferenceType"));
    aOriginal.InvoiceNumber = U::GetNodeValueAsString(original, "InvoiceNumber");
    aOriginal.InvoiceDateTime = U::GetNodeValueAsDateTime(original, "InvoiceDateTime");
}

// Product sale, return and weighted sale share their children; the tare
// of a weighted sale comes right after the amount.
void ReadProduct(const pugi::xml_node& aNode, kReceiptLineProductSale& aLine, Currency* aTare) {
    aLine.fCode = U::GetNodeValueAsString(aNode, "Code");
    aLine.fDescription = U::GetNodeValueAsString(aNode, "Description");
    aLine.fQuantity = U::GetNodeValueAsCurrency(aNode, "Quantity");
    aLine.fUOM = U::GetNodeValueAsString(aNode, "UOM");
    aLine.fDepartment = U::GetNodeValueAsString(aNode, "Department");
    aLine.fTaxCode = U::GetNodeValueAsString(aNode, "TaxCode");
    aLine.fPrice = U::GetNodeValueAsCurrency(aNode, "Price");
    aLine.fAmount = U::GetNodeValueAsCurrency(aNode, "Amount");
    if (aTare != nullptr) *aTare = U::GetNodeValueAsCurrency(aNode, "Tare");
    aLine.fFreeOfCharge = U::GetNodeValueAsBoolean(aNode, "FreeOfCharge", false);
    aLine.fAttribute = U::DecodeLineAttribute(U::GetNodeValueAsString(aNode, "Attribute"));
}

// Voucher and gift-card lines: the redeem lines read no FreeOfCharge.
template <typename Line>
void ReadVoucher(const pugi::xml_node& aNode, Line& aLine, bool aWithFreeOfCharge) {
    aLine.fCode = U::GetNodeValueAsString(aNode, "Code");
    aLine.fDescription = U::GetNodeValueAsString(aNode, "Description");
    aLine.fDepartment = U::GetNodeValueAsString(aNode, "Department");
    aLine.fTaxCode = U::GetNodeValueAsString(aNode, "TaxCode");
    aLine.fPrice = U::GetNodeValueAsCurrency(aNode, "Price");
    if (aWithFreeOfCharge) aLine.fFreeOfCharge = U::GetNodeValueAsBoolean(aNode, "FreeOfCharge", false);
}

void ReadAdjustmentAmount(const pugi::xml_node& aNode, kReceiptLineDiscountAmount& aLine) {
    aLine.fAmount = U::GetNodeValueAsCurrency(aNode, "Amount");
    aLine.fDescription = U::GetNodeValueAsString(aNode, "Description");
}

void ReadAdjustmentPercentage(const pugi::xml_node& aNode, kReceiptLineDiscountPercentage& aLine) {
    aLine.fPercentage = U::GetNodeValueAsCurrency(aNode, "Percentage");
    aLine.fAmount = U::GetNodeValueAsCurrency(aNode, "Amount");
    aLine.fDescription = U::GetNodeValueAsString(aNode, "Description");
}

template <typename Line>
std::unique_ptr<Line> MakeLine(kReceipt& aReceipt) {
    return std::make_unique<Line>(&aReceipt);
}

std::unique_ptr<kReceiptLine> ReadLine(const pugi::xml_node& aNode, kReceipt& aReceipt) {
    switch (U::DecodeLineType(XmlNodeName(aNode))) {
        case rlt_ProductSale: {
            auto line = MakeLine<kReceiptLineProductSale>(aReceipt);
            ReadProduct(aNode, *line, nullptr);
            return line;
        }
        case rlt_ProductReturn: {
            auto line = MakeLine<kReceiptLineProductReturn>(aReceipt);
            ReadProduct(aNode, *line, nullptr);
            return line;
        }
        case rlt_WeightedProductSale: {
            auto line = MakeLine<kReceiptLineWeightedProductSale>(aReceipt);
            ReadProduct(aNode, *line, &line->fTare);
            return line;
        }
        case rlt_VoucherSale: {
            auto line = MakeLine<kReceiptLineVoucherSale>(aReceipt);
            ReadVoucher(aNode, *line, true);
            return line;
        }
        case rlt_VoucherRedeem: {
            auto line = MakeLine<kReceiptLineVoucherRedeem>(aReceipt);
            ReadVoucher(aNode, *line, false);
            return line;
        }
        case rlt_GiftCardSale: {
            auto line = MakeLine<kReceiptLineGiftCardSale>(aReceipt);
            ReadVoucher(aNode, *line, true);
            return line;
        }
        case rlt_GiftCardRedeem: {
            auto line = MakeLine<kReceiptLineGiftCardRedeem>(aReceipt);
            ReadVoucher(aNode, *line, false);
            return line;
        }
        case rlt_SubTotal: {
            auto line = MakeLine<kReceiptLineSubtotal>(aReceipt);
            line->fAmount = U::GetNodeValueAsCurrency(aNode, "Amount");
            return line;
        }
        case rlt_Text: {
            auto line = MakeLine<kReceiptLineText>(aReceipt);
            line->fDescription = U::GetNodeValueAsString(aNode, "Description");
            return line;
        }
        case rlt_DiscountAmount: {
            auto line = MakeLine<kReceiptLineDiscountAmount>(aReceipt);
            ReadAdjustmentAmount(aNode, *line);
            return line;
        }
        case rlt_DiscountPercentage: {
            auto line = MakeLine<kReceiptLineDiscountPercentage>(aReceipt);
            ReadAdjustmentPercentage(aNode, *line);
            return line;
        }
        case rlt_DiscountAmountOnSubtotal: {
            auto line = MakeLine<kReceiptLineDiscountAmountOnSubTotal>(aReceipt);
            ReadAdjustmentAmount(aNode, *line);
            return line;
        }
        case rlt_DiscountPercentageOnSubTotal: {
            auto line = MakeLine<kReceiptLineDiscountPercentageOnSubTotal>(aReceipt);
            ReadAdjustmentPercentage(aNode, *line);
            return line;
        }
        case rlt_MarkupAmount: {
            auto line = MakeLine<kReceiptLineMarkupAmount>(aReceipt);
            ReadAdjustmentAmount(aNode, *line);
            return line;
        }
        case rlt_MarkupPercentage: {
            auto line = MakeLine<kReceiptLineMarkupPercentage>(aReceipt);
            ReadAdjustmentPercentage(aNode, *line);
            return line;
        }
        case rlt_MarkupAmountOnSubtotal: {
            auto line = MakeLine<kReceiptLineMarkupAmountOnSubTotal>(aReceipt);
            ReadAdjustmentAmount(aNode, *line);
            return line;
        }
        case rlt_MarkupPercentageOnSubTotal: {
            auto line = MakeLine<kReceiptLineMarkupPercentageOnSubTotal>(aReceipt);
            ReadAdjustmentPercentage(aNode, *line);
            return line;
        }
        case rlt_CollectAmount: {
            auto line = MakeLine<kReceiptLineCollectAmount>(aReceipt);
            line->fDescription = U::GetNodeValueAsString(aNode, "Description");
            line->fDepartment = U::GetNodeValueAsString(aNode, "Department");
            line->fTaxCode = U::GetNodeValueAsString(aNode, "TaxCode");
            line->fAmount = U::GetNodeValueAsCurrency(aNode, "Amount");
            return line;
        }
    }
    // Every decoded value is handled above.
    throw Error("LineType " + XmlNodeName(aNode) + " is invalid");
}

pugi::xml_node RequiredSection(const pugi::xml_node& aReceiptNode, const char* aName) {
    const pugi::xml_node node = FindXmlChild(aReceiptNode, aName);
    if (!node) throw Error(std::string("Unable to find ") + aName + " node ");
    return node;
}

void ReadTaxes(const pugi::xml_node& aNode, kReceipt& aReceipt) {
    for (pugi::xml_node child : aNode.children()) {
        if (XmlNodeName(child) != "Tax") continue;
        auto& tax = aReceipt.fTaxes.Add(std::make_unique<kReceiptTaxLine>(&aReceipt));
        tax.fTaxType = U::DecodeTaxType(U::GetNodeValueAsString(child, "Type"));
        tax.fTaxCode = U::GetNodeValueAsString(child, "Code");
        tax.fTaxDescription = U::GetNodeValueAsString(child, "Description");
        tax.fTaxRate = U::GetNodeValueAsCurrency(child, "Rate");
        tax.fTaxableAmount = U::GetNodeValueAsCurrency(child, "TaxableAmount");
        tax.fTaxAmount = U::GetNodeValueAsCurrency(child, "TaxAmount");
        tax.fTotalAmount = U::GetNodeValueAsCurrency(child, "TotalAmount");
    }
}

void ReadPayments(const pugi::xml_node& aNode, kReceipt& aReceipt) {
    for (pugi::xml_node child : aNode.children()) {
        if (XmlNodeName(child) != "Payment") continue;
        auto& payment = aReceipt.fPayments.Add(std::make_unique<kReceiptPaymentLine>(&aReceipt));
        payment.fPaymentType = U::DecodePaymentType(U::GetNodeValueAsString(child, "Type"));
        payment.fDescription = U::GetNodeValueAsString(child, "Description");
        payment.fAmount = U::GetNodeValueAsCurrency(child, "Amount");
        payment.fCurrency = U::GetNodeValueAsString(child, "Currency");
        payment.fQuantity = U::GetNodeValueAsCurrency(child, "Quantity");
        payment.fUnitPrice = U::GetNodeValueAsCurrency(child, "UnitPrice");
    }
}

void ReadMessages(const pugi::xml_node& aNode, kReceipt& aReceipt, kReceiptMessageLines& aLines) {
    for (pugi::xml_node child : aNode.children()) {
        const std::string name = XmlNodeName(child);
        if (name == "Barcode") {
            ReadBarcodeMessageLine(child, aLines.Add(std::make_unique<kReceiptMessageBarcodeLine>(&aReceipt)));
        } else if (name == "Text") {
            ReadTextMessageLine(child, aLines.Add(std::make_unique<kReceiptMessageTextLine>(&aReceipt)), false);
        } else if (name == "Image") {
            auto& image = aLines.Add(std::make_unique<kReceiptMessageImageLine>(&aReceipt));
            image.fAlignment = U::DecodeAlignment(U::GetNodeValueAsString(child, "Alignment"));
        }
    }
}

}  // namespace

void kReceipt::Deserialize(const pugi::xml_node& aXmlDocument) {
    const pugi::xml_node receipt = FindXmlChild(RequestRootElement(aXmlDocument), "Receipt");
    if (!receipt) throw Error("Receipt node not found");

    ReadHeader(receipt, *this);
    ReadOriginalReceipt(receipt, fOriginalReceipt);
    for (pugi::xml_node header : FindXmlChild(receipt, "Headers").children()) fHeaders.push_back(XmlNodeText(header));

    for (pugi::xml_node line : RequiredSection(receipt, "Lines").children()) fLines.Add(ReadLine(line, *this));
    ReadTaxes(RequiredSection(receipt, "Taxes"), *this);
    ReadPayments(RequiredSection(receipt, "Payments"), *this);

    if (const pugi::xml_node trailer = FindXmlChild(receipt, "TrailerMessages")) {
        ReadMessages(trailer, *this, fTrailerMessages);
    }
    if (const pugi::xml_node leader = FindXmlChild(receipt, "LeaderLines")) ReadMessages(leader, *this, fLeaderLines);
}

}  // namespace zn
