#include <memory>

#include "types/error.h"
#include "documents/krpt_util.h"
#include "documents/message_line_reader.h"
#include "documents/receipt.h"
#include "documents/receipt_line_kinds.h"
#include "documents/xml_document.h"

namespace zn {

namespace {

using U = krptUtil;

void ReadHeader(const XmlChildren& aFields, kReceipt& aReceipt) {
    aReceipt.fLayout = U::GetNodeValueAsString(aFields, "Layout");
    aReceipt.fDefaultLayout = aReceipt.fLayout.empty();
    if (aReceipt.fDefaultLayout) aReceipt.fLayout = "DocumentLayout";
    aReceipt.fBusinessDate = aFields.Find("BusinessDate") ? U::GetNodeValueAsDateTime(aFields, "BusinessDate")
                                                          : U::GetNodeValueAsDateTime(aFields, "DateTime");
    aReceipt.fReceiptType = U::DecodeReceiptType(U::GetNodeValueAsString(aFields, "Type"));
    aReceipt.fReceiptSubType = U::GetNodeValueAsString(aFields, "SubType");
    aReceipt.fReceiptTypeDescription = U::GetNodeValueAsString(aFields, "ReceiptTypeDescription");
    aReceipt.fExternalReference = U::GetNodeValueAsString(aFields, "ExternalReference");
    aReceipt.fStoreCode = U::GetNodeValueAsString(aFields, "StoreCode");
    aReceipt.fStoreAddress = U::GetNodeValueAsString(aFields, "StoreAddress");
    aReceipt.fStoreZipCode = U::GetNodeValueAsString(aFields, "StoreZipCode");
    aReceipt.fStoreCity = U::GetNodeValueAsString(aFields, "StoreCity");
    aReceipt.fTillCode = U::GetNodeValueAsString(aFields, "TillCode");
    aReceipt.fReceiptNumber = U::GetNodeValueAsString(aFields, "Number");
    aReceipt.fReceiptDateTime = U::GetNodeValueAsDateTime(aFields, "DateTime");
    aReceipt.fReceiptZReportNumber = U::GetNodeValueAsString(aFields, "ZReportNumber");
    aReceipt.fDeviceSerialNumber = U::GetNodeValueAsString(aFields, "DeviceSerialNumber");
    aReceipt.fInvoiceNumber = U::GetNodeValueAsString(aFields, "InvoiceNumber");
    aReceipt.fInvoiceDateTime = U::GetNodeValueAsDateTime(aFields, "InvoiceDateTime");
    aReceipt.fTotalAmount = U::GetNodeValueAsCurrency(aFields, "TotalAmount");
    aReceipt.fTipAmount = U::GetNodeValueAsCurrency(aFields, "TipAmount");
    aReceipt.fCountryCode = U::GetNodeValueAsString(aFields, "CountryCode");
    aReceipt.fFiscalAreaCode = U::GetNodeValueAsString(aFields, "FiscalAreaCode");
    aReceipt.fCompanyCode = U::GetNodeValueAsString(aFields, "CompanyCode");
    aReceipt.fCompanyTaxCode = U::GetNodeValueAsString(aFields, "CompanyTaxCode");
    aReceipt.fOperatorCode = U::GetNodeValueAsString(aFields, "OperatorCode");
    aReceipt.fReceiptBarcode = U::GetNodeValueAsString(aFields, "ReceiptBarcode");
    aReceipt.fCurrencyCode = U::GetNodeValueAsString(aFields, "CurrencyCode");
    aReceipt.fCustomerCode = U::GetNodeValueAsString(aFields, "CustomerCode");
    aReceipt.fCustomerCard = U::GetNodeValueAsString(aFields, "CustomerCard");
    aReceipt.fCustomerBusinessName = U::GetNodeValueAsString(aFields, "CustomerBusinessName");
    aReceipt.fCustomerName = U::GetNodeValueAsString(aFields, "CustomerName");
    aReceipt.fCustomerSurname = U::GetNodeValueAsString(aFields, "CustomerSurname");
    aReceipt.fCustomerAddress = U::GetNodeValueAsString(aFields, "CustomerAddress");
    aReceipt.fCustomerZipCode = U::GetNodeValueAsString(aFields, "CustomerZIPCode");
    if (aReceipt.fCustomerZipCode.empty()) {
        aReceipt.fCustomerZipCode = U::GetNodeValueAsString(aFields, "CustomerZipCode");
    }
    aReceipt.fCustomerCity = U::GetNodeValueAsString(aFields, "CustomerCity");
    aReceipt.fCustomerProvince = U::GetNodeValueAsString(aFields, "CustomerProvince");
    aReceipt.fCustomerCountry = U::GetNodeValueAsString(aFields, "CustomerCountry");
    aReceipt.fCustomerTaxCode = U::GetNodeValueAsString(aFields, "CustomerTaxCode");
    aReceipt.fCustomerIdNumber = U::GetNodeValueAsString(aFields, "CustomerIdNumber");
    aReceipt.fCustomerDateOfBirth = U::GetNodeValueAsDateTime(aFields, "CustomerDateOfBirth");
    aReceipt.fLotteryIdCode = U::GetNodeValueAsString(aFields, "LotteryIdCode");
    aReceipt.fToBeInvoiced = U::GetNodeValueAsBoolean(aFields, "ToBeInvoiced", false);
}

void ReadOriginalReceipt(const pugi::xml_node& aNode, znOriginalReceipt& aOriginal) {
    const pugi::xml_node originalNode = FindXmlChild(FindXmlChild(aNode, "References"), "OriginalReceipt");
    if (!originalNode) return;
    const XmlChildren original(originalNode);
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

// The fields of each line class; an overload for a base class serves the
// classes derived from it.
void ReadFields(const XmlChildren& aFields, kReceiptLineProductSale& aLine, Currency* aTare = nullptr) {
    aLine.fCode = U::GetNodeValueAsString(aFields, "Code");
    aLine.fDescription = U::GetNodeValueAsString(aFields, "Description");
    aLine.fQuantity = U::GetNodeValueAsCurrency(aFields, "Quantity");
    aLine.fUOM = U::GetNodeValueAsString(aFields, "UOM");
    aLine.fDepartment = U::GetNodeValueAsString(aFields, "Department");
    aLine.fTaxCode = U::GetNodeValueAsString(aFields, "TaxCode");
    aLine.fPrice = U::GetNodeValueAsCurrency(aFields, "Price");
    aLine.fAmount = U::GetNodeValueAsCurrency(aFields, "Amount");
    if (aTare != nullptr) *aTare = U::GetNodeValueAsCurrency(aFields, "Tare");
    aLine.fFreeOfCharge = U::GetNodeValueAsBoolean(aFields, "FreeOfCharge", false);
    aLine.fAttribute = U::DecodeLineAttribute(U::GetNodeValueAsString(aFields, "Attribute"));
}

// The tare of a weighted sale comes right after the amount.
void ReadFields(const XmlChildren& aFields, kReceiptLineWeightedProductSale& aLine) {
    ReadFields(aFields, aLine, &aLine.fTare);
}

// Voucher and gift-card lines: the redeem lines read no FreeOfCharge.
template <typename Line>
void ReadVoucher(const XmlChildren& aFields, Line& aLine, bool aWithFreeOfCharge) {
    aLine.fCode = U::GetNodeValueAsString(aFields, "Code");
    aLine.fDescription = U::GetNodeValueAsString(aFields, "Description");
    aLine.fDepartment = U::GetNodeValueAsString(aFields, "Department");
    aLine.fTaxCode = U::GetNodeValueAsString(aFields, "TaxCode");
    aLine.fPrice = U::GetNodeValueAsCurrency(aFields, "Price");
    if (aWithFreeOfCharge) aLine.fFreeOfCharge = U::GetNodeValueAsBoolean(aFields, "FreeOfCharge", false);
}

void ReadFields(const XmlChildren& aFields, kReceiptLineVoucherSale& aLine) { ReadVoucher(aFields, aLine, true); }
void ReadFields(const XmlChildren& aFields, kReceiptLineVoucherRedeem& aLine) { ReadVoucher(aFields, aLine, false); }
void ReadFields(const XmlChildren& aFields, kReceiptLineGiftCardSale& aLine) { ReadVoucher(aFields, aLine, true); }
void ReadFields(const XmlChildren& aFields, kReceiptLineGiftCardRedeem& aLine) { ReadVoucher(aFields, aLine, false); }

void ReadFields(const XmlChildren& aFields, kReceiptLineSubtotal& aLine) {
    aLine.fAmount = U::GetNodeValueAsCurrency(aFields, "Amount");
}

void ReadFields(const XmlChildren& aFields, kReceiptLineText& aLine) {
    aLine.fDescription = U::GetNodeValueAsString(aFields, "Description");
}

void ReadFields(const XmlChildren& aFields, kReceiptLineDiscountAmount& aLine) {
    aLine.fAmount = U::GetNodeValueAsCurrency(aFields, "Amount");
    aLine.fDescription = U::GetNodeValueAsString(aFields, "Description");
}

void ReadFields(const XmlChildren& aFields, kReceiptLineDiscountPercentage& aLine) {
    aLine.fPercentage = U::GetNodeValueAsCurrency(aFields, "Percentage");
    aLine.fAmount = U::GetNodeValueAsCurrency(aFields, "Amount");
    aLine.fDescription = U::GetNodeValueAsString(aFields, "Description");
}

void ReadFields(const XmlChildren& aFields, kReceiptLineCollectAmount& aLine) {
    aLine.fDescription = U::GetNodeValueAsString(aFields, "Description");
    aLine.fDepartment = U::GetNodeValueAsString(aFields, "Department");
    aLine.fTaxCode = U::GetNodeValueAsString(aFields, "TaxCode");
    aLine.fAmount = U::GetNodeValueAsCurrency(aFields, "Amount");
}

// The line type of each element name, decoded once for a run of lines of
// one kind: decoding folds the case of the name with the user's locale.
class LineTypeDecoder {
public:
    znReceiptLineType TypeOf(const pugi::xml_node& aNode) {
        const std::string name = XmlNodeName(aNode);
        if (fDecoded && name == fName) return fType;
        fType = U::DecodeLineType(name);
        fName = name;
        fDecoded = true;
        return fType;
    }

private:
    bool fDecoded = false;
    std::string fName;
    znReceiptLineType fType = rlt_ProductSale;
};

// aFields is scratch space, kept from line to line.
std::unique_ptr<kReceiptLine> ReadLine(const pugi::xml_node& aNode, znReceiptLineType aType, kReceipt& aReceipt,
                                       XmlChildren& aFields) {
    return WithReceiptLineClass(aType, [&]<class TLine>(std::type_identity<TLine>) -> std::unique_ptr<kReceiptLine> {
        auto line = std::make_unique<TLine>(&aReceipt);
        aFields.Gather(aNode);
        ReadFields(aFields, *line);
        return line;
    });
}

void ReadLines(const pugi::xml_node& aNode, kReceipt& aReceipt) {
    LineTypeDecoder types;
    XmlChildren fields;
    for (pugi::xml_node line : aNode.children()) {
        aReceipt.fLines.Add(ReadLine(line, types.TypeOf(line), aReceipt, fields));
    }
}

pugi::xml_node RequiredSection(const pugi::xml_node& aReceiptNode, const char* aName) {
    const pugi::xml_node node = FindXmlChild(aReceiptNode, aName);
    if (!node) throw Error(std::string("Unable to find ") + aName + " node ");
    return node;
}

void ReadTaxes(const pugi::xml_node& aNode, kReceipt& aReceipt) {
    XmlChildren fields;
    for (pugi::xml_node child : aNode.children()) {
        if (XmlNodeName(child) != "Tax") continue;
        auto& tax = aReceipt.fTaxes.Add(std::make_unique<kReceiptTaxLine>(&aReceipt));
        fields.Gather(child);
        tax.fTaxType = U::DecodeTaxType(U::GetNodeValueAsString(fields, "Type"));
        tax.fTaxCode = U::GetNodeValueAsString(fields, "Code");
        tax.fTaxDescription = U::GetNodeValueAsString(fields, "Description");
        tax.fTaxRate = U::GetNodeValueAsCurrency(fields, "Rate");
        tax.fTaxableAmount = U::GetNodeValueAsCurrency(fields, "TaxableAmount");
        tax.fTaxAmount = U::GetNodeValueAsCurrency(fields, "TaxAmount");
        tax.fTotalAmount = U::GetNodeValueAsCurrency(fields, "TotalAmount");
    }
}

void ReadPayments(const pugi::xml_node& aNode, kReceipt& aReceipt) {
    XmlChildren fields;
    for (pugi::xml_node child : aNode.children()) {
        if (XmlNodeName(child) != "Payment") continue;
        auto& payment = aReceipt.fPayments.Add(std::make_unique<kReceiptPaymentLine>(&aReceipt));
        fields.Gather(child);
        payment.fPaymentType = U::DecodePaymentType(U::GetNodeValueAsString(fields, "Type"));
        payment.fDescription = U::GetNodeValueAsString(fields, "Description");
        payment.fAmount = U::GetNodeValueAsCurrency(fields, "Amount");
        payment.fCurrency = U::GetNodeValueAsString(fields, "Currency");
        payment.fQuantity = U::GetNodeValueAsCurrency(fields, "Quantity");
        payment.fUnitPrice = U::GetNodeValueAsCurrency(fields, "UnitPrice");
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

    ReadHeader(XmlChildren(receipt), *this);
    ReadOriginalReceipt(receipt, fOriginalReceipt);
    for (pugi::xml_node header : FindXmlChild(receipt, "Headers").children()) fHeaders.push_back(XmlNodeText(header));

    ReadLines(RequiredSection(receipt, "Lines"), *this);
    ReadTaxes(RequiredSection(receipt, "Taxes"), *this);
    ReadPayments(RequiredSection(receipt, "Payments"), *this);

    if (const pugi::xml_node trailer = FindXmlChild(receipt, "TrailerMessages")) {
        ReadMessages(trailer, *this, fTrailerMessages);
    }
    if (const pugi::xml_node leader = FindXmlChild(receipt, "LeaderLines")) ReadMessages(leader, *this, fLeaderLines);
}

}  // namespace zn
