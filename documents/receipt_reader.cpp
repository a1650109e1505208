#include <memory>

#include "base/error.h"
#include "documents/krpt_util.h"
#include "documents/message_line_reader.h"
#include "documents/receipt.h"
#include "documents/receipt_line_kinds.h"
#include "documents/xml_document.h"

namespace zn {

namespace {

using U = krptUtil;

void ReadHeader(const XmlChildren& aNode, kReceipt& aReceipt) {
    aReceipt.fLayout = U::GetNodeValueAsString(aNode, "Layout");
    aReceipt.fDefaultLayout = aReceipt.fLayout.empty();
    if (aReceipt.fDefaultLayout) aReceipt.fLayout = "DocumentLayout";
    aReceipt.fBusinessDate = aNode.Find("BusinessDate") ? U::GetNodeValueAsDateTime(aNode, "BusinessDate")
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
void ReadFields(const XmlChildren& aNode, kReceiptLineProductSale& aLine, Currency* aTare = nullptr) {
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

// The tare of a weighted sale comes right after the amount.
void ReadFields(const XmlChildren& aNode, kReceiptLineWeightedProductSale& aLine) {
    ReadFields(aNode, aLine, &aLine.fTare);
}

// Voucher and gift-card lines: the redeem lines read no FreeOfCharge.
template <typename Line>
void ReadVoucher(const XmlChildren& aNode, Line& aLine, bool aWithFreeOfCharge) {
    aLine.fCode = U::GetNodeValueAsString(aNode, "Code");
    aLine.fDescription = U::GetNodeValueAsString(aNode, "Description");
    aLine.fDepartment = U::GetNodeValueAsString(aNode, "Department");
    aLine.fTaxCode = U::GetNodeValueAsString(aNode, "TaxCode");
    aLine.fPrice = U::GetNodeValueAsCurrency(aNode, "Price");
    if (aWithFreeOfCharge) aLine.fFreeOfCharge = U::GetNodeValueAsBoolean(aNode, "FreeOfCharge", false);
}

void ReadFields(const XmlChildren& aNode, kReceiptLineVoucherSale& aLine) { ReadVoucher(aNode, aLine, true); }
void ReadFields(const XmlChildren& aNode, kReceiptLineVoucherRedeem& aLine) { ReadVoucher(aNode, aLine, false); }
void ReadFields(const XmlChildren& aNode, kReceiptLineGiftCardSale& aLine) { ReadVoucher(aNode, aLine, true); }
void ReadFields(const XmlChildren& aNode, kReceiptLineGiftCardRedeem& aLine) { ReadVoucher(aNode, aLine, false); }

void ReadFields(const XmlChildren& aNode, kReceiptLineSubtotal& aLine) {
    aLine.fAmount = U::GetNodeValueAsCurrency(aNode, "Amount");
}

void ReadFields(const XmlChildren& aNode, kReceiptLineText& aLine) {
    aLine.fDescription = U::GetNodeValueAsString(aNode, "Description");
}

void ReadFields(const XmlChildren& aNode, kReceiptLineDiscountAmount& aLine) {
    aLine.fAmount = U::GetNodeValueAsCurrency(aNode, "Amount");
    aLine.fDescription = U::GetNodeValueAsString(aNode, "Description");
}

void ReadFields(const XmlChildren& aNode, kReceiptLineDiscountPercentage& aLine) {
    aLine.fPercentage = U::GetNodeValueAsCurrency(aNode, "Percentage");
    aLine.fAmount = U::GetNodeValueAsCurrency(aNode, "Amount");
    aLine.fDescription = U::GetNodeValueAsString(aNode, "Description");
}

void ReadFields(const XmlChildren& aNode, kReceiptLineCollectAmount& aLine) {
    aLine.fDescription = U::GetNodeValueAsString(aNode, "Description");
    aLine.fDepartment = U::GetNodeValueAsString(aNode, "Department");
    aLine.fTaxCode = U::GetNodeValueAsString(aNode, "TaxCode");
    aLine.fAmount = U::GetNodeValueAsCurrency(aNode, "Amount");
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
