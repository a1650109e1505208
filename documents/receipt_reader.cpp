/*
 * Builds a kReceipt from a request's XML. Deserialize finds the Receipt element under the root and
 * reads the header fields, the optional original-receipt reference and the headers. It then reads
 * the required Lines, Taxes and Payments sections and the optional trailer and leader messages,
 * appending each new object to the receipt's owning lists with the receipt as owner. Header, tax
 * and payment fields are looked up by child name through krptUtil, while line fields come from
 * per-class tables of member pointers filled in a single walk over the line's children. A line's
 * element name picks its class through the shared line-kind dispatch, the class picks its table
 * through FieldsOf overloads, and a missing Receipt, Lines, Taxes or Payments element throws
 * zn::Error.
 */
#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <string_view>
#include <type_traits>
#include <variant>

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
    // An empty Layout marks the default layout and is replaced by the name DocumentLayout;
    // fDefaultLayout records which case applied.
    aReceipt.fDefaultLayout = aReceipt.fLayout.empty();
    if (aReceipt.fDefaultLayout) aReceipt.fLayout = "DocumentLayout";
    // BusinessDate falls back to the receipt's DateTime only when no BusinessDate element is
    // found; when one is present, it is always the one read.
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
    // Both spellings of the element are accepted; CustomerZIPCode wins, and CustomerZipCode is
    // read only when the first gives empty text.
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
    // The reference sits under References; without an OriginalReceipt element the receipt keeps
    // its default original-receipt values.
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

// One field of a line class: the child element that carries it and the
// member it is read into.
template <class Line>
struct LineField {
    // Compared with child element names exactly, so case matters here, unlike for line element
    // names.
    std::string_view name;
    // Each alternative is a pointer to a member of one supported type; std::visit picks the
    // ReadValue and ReadMissing overloads by that type, so a new field type needs an alternative
    // here and an overload of each.
    std::variant<std::string Line::*, Currency Line::*, bool Line::*, znReceiptLineAttribute Line::*> member;
};

void ReadValue(const pugi::xml_node& aChild, std::string_view aName, std::string& aValue) {
    U::ReadChildValue(aChild, aName, aValue);
}
void ReadValue(const pugi::xml_node& aChild, std::string_view aName, Currency& aValue) {
    aValue = U::ChildValueAsCurrency(aChild, aName);
}
void ReadValue(const pugi::xml_node& aChild, std::string_view aName, bool& aValue) {
    aValue = U::ChildValueAsBoolean(aChild, aName);
}
void ReadValue(const pugi::xml_node& aChild, std::string_view aName, znReceiptLineAttribute& aValue) {
    std::string text;
    U::ReadChildValue(aChild, aName, text);
    aValue = U::DecodeLineAttribute(text);
}

// What the readers answer for a missing child, without asking the parser.
void ReadMissing(std::string& aValue) { aValue.clear(); }
void ReadMissing(Currency& aValue) { aValue = Currency(); }
void ReadMissing(bool& aValue) { aValue = false; }
// Decodes empty text, so a missing attribute gets the same value an empty Attribute element would
// decode to.
void ReadMissing(znReceiptLineAttribute& aValue) { aValue = U::DecodeLineAttribute(std::string()); }

template <class Line>
void ReadField(const pugi::xml_node& aChild, const LineField<Line>& aField, Line& aLine) {
    // aLine.*aMember names the field itself, so overload resolution on its type chooses the reader
    // and the value is written in place.
    std::visit([&](auto aMember) { ReadValue(aChild, aField.name, aLine.*aMember); }, aField.member);
}

template <class Line>
void ReadMissingField(const LineField<Line>& aField, Line& aLine) {
    std::visit([&](auto aMember) { ReadMissing(aLine.*aMember); }, aField.member);
}

// The index of the field named aName, searched from aStart round (children
// mostly come in the order of the table); the table's size when none is.
template <class Line, size_t N>
size_t FieldIndex(const std::array<LineField<Line>, N>& aFields, std::string_view aName, size_t aStart) {
    // With N of 10 and aStart of 8, the order tried is 8, 9, 0, 1 and on to 7; aStart may equal N,
    // which the modulo wraps to 0.
    for (size_t k = 0; k < N; ++k) {
        const size_t i = (aStart + k) % N;
        if (aFields[i].name == aName) return i;
    }
    return N;
}

// Reads each field from the first child element of its name in one walk over
// the children: one look-up a child instead of a search of the children for
// every field. The fields are fresh, and a missing one is read as missing;
// a failure is raised for the field first in the table, as reading them one
// by one in the table's order would.
template <class Line, size_t N>
void ReadFields(const pugi::xml_node& aNode, const std::array<LineField<Line>, N>& aFields,
                std::type_identity_t<Line>& aLine) {
    // Line is deduced from the table alone, so a derived line such as a voucher redeem binds to
    // aLine as its base class; read holds one bit per table index.
    static_assert(N <= 64, "one bit a field");
    uint64_t read = 0;
    // The table index of the earliest field whose read has thrown, or N while none has.
    size_t failed = N;
    std::exception_ptr failure;
    // The search starts just after the last matched field, so children that come in table order
    // match on the first comparison.
    size_t next = 0;
    // Text and CDATA children have an empty name: only elements match.
    for (pugi::xml_node child = aNode.first_child(); child; child = child.next_sibling()) {
        const size_t at = FieldIndex(aFields, child.name(), next);
        // Unknown elements and later children for a field already matched are skipped, so the
        // first child of each name wins.
        if (at == N || (read >> at & 1) != 0) continue;
        read |= uint64_t{1} << at;
        next = at + 1;
        // After a failure, only fields earlier in the table are still read, and a failure among
        // them replaces the recorded one. For example, with Price (6) failed, a later Quantity (2)
        // child is still read, and its error, if any, is the one thrown. The bit set above does no
        // harm, because a recorded failure is rethrown before missing fields are filled.
        if (at > failed) continue;
        try {
            ReadField(child, aFields[at], aLine);
        } catch (...) {
            failed = at;
            failure = std::current_exception();
        }
    }
    // The error surfaces only after the whole walk; the partly filled line is freed by its
    // unique_ptr in ReadLine as the exception passes.
    if (failure) std::rethrow_exception(failure);
    // Each field without a child gets its missing value, so every table field is assigned exactly
    // once whatever the request holds.
    for (size_t i = 0; i < N; ++i) {
        if ((read >> i & 1) == 0) ReadMissingField(aFields[i], aLine);
    }
}

// The fields of each line class, in the order they are read; a table for a
// base class serves the classes derived from it.
template <class Line>
constexpr std::array<LineField<Line>, 10> kProductFields = {{
    {"Code", &Line::fCode},
    {"Description", &Line::fDescription},
    {"Quantity", &Line::fQuantity},
    {"UOM", &Line::fUOM},
    {"Department", &Line::fDepartment},
    {"TaxCode", &Line::fTaxCode},
    {"Price", &Line::fPrice},
    {"Amount", &Line::fAmount},
    {"FreeOfCharge", &Line::fFreeOfCharge},
    {"Attribute", &Line::fAttribute},
}};

// The tare of a weighted sale comes right after the amount.
constexpr std::array<LineField<kReceiptLineWeightedProductSale>, 11> kWeightedProductFields = {{
    {"Code", &kReceiptLineWeightedProductSale::fCode},
    {"Description", &kReceiptLineWeightedProductSale::fDescription},
    {"Quantity", &kReceiptLineWeightedProductSale::fQuantity},
    {"UOM", &kReceiptLineWeightedProductSale::fUOM},
    {"Department", &kReceiptLineWeightedProductSale::fDepartment},
    {"TaxCode", &kReceiptLineWeightedProductSale::fTaxCode},
    {"Price", &kReceiptLineWeightedProductSale::fPrice},
    {"Amount", &kReceiptLineWeightedProductSale::fAmount},
    {"Tare", &kReceiptLineWeightedProductSale::fTare},
    {"FreeOfCharge", &kReceiptLineWeightedProductSale::fFreeOfCharge},
    {"Attribute", &kReceiptLineWeightedProductSale::fAttribute},
}};

// Voucher and gift-card lines: the redeem lines read no FreeOfCharge.
template <class Line>
constexpr std::array<LineField<Line>, 6> kSoldVoucherFields = {{
    {"Code", &Line::fCode},
    {"Description", &Line::fDescription},
    {"Department", &Line::fDepartment},
    {"TaxCode", &Line::fTaxCode},
    {"Price", &Line::fPrice},
    {"FreeOfCharge", &Line::fFreeOfCharge},
}};

template <class Line>
constexpr std::array<LineField<Line>, 5> kRedeemedVoucherFields = {{
    {"Code", &Line::fCode},
    {"Description", &Line::fDescription},
    {"Department", &Line::fDepartment},
    {"TaxCode", &Line::fTaxCode},
    {"Price", &Line::fPrice},
}};

constexpr std::array<LineField<kReceiptLineSubtotal>, 1> kSubtotalFields = {{
    {"Amount", &kReceiptLineSubtotal::fAmount},
}};

constexpr std::array<LineField<kReceiptLineText>, 1> kTextFields = {{
    {"Description", &kReceiptLineText::fDescription},
}};

// Serves every discount and markup amount kind, on subtotal or not, since all of them derive from
// kReceiptLineDiscountAmount.
constexpr std::array<LineField<kReceiptLineDiscountAmount>, 2> kDiscountAmountFields = {{
    {"Amount", &kReceiptLineDiscountAmount::fAmount},
    {"Description", &kReceiptLineDiscountAmount::fDescription},
}};

// Likewise for every percentage kind; the percentage is stored beside the amount that GetAmount
// uses.
constexpr std::array<LineField<kReceiptLineDiscountPercentage>, 3> kDiscountPercentageFields = {{
    {"Percentage", &kReceiptLineDiscountPercentage::fPercentage},
    {"Amount", &kReceiptLineDiscountPercentage::fAmount},
    {"Description", &kReceiptLineDiscountPercentage::fDescription},
}};

constexpr std::array<LineField<kReceiptLineCollectAmount>, 4> kCollectAmountFields = {{
    {"Description", &kReceiptLineCollectAmount::fDescription},
    {"Department", &kReceiptLineCollectAmount::fDepartment},
    {"TaxCode", &kReceiptLineCollectAmount::fTaxCode},
    {"Amount", &kReceiptLineCollectAmount::fAmount},
}};

// Overload resolution takes the most derived class listed: a weighted sale gets its own table, a
// product return gets the product table, and each discount or markup kind gets the DiscountAmount
// or DiscountPercentage table.
const auto& FieldsOf(const kReceiptLineProductSale&) { return kProductFields<kReceiptLineProductSale>; }
const auto& FieldsOf(const kReceiptLineWeightedProductSale&) { return kWeightedProductFields; }
const auto& FieldsOf(const kReceiptLineVoucherSale&) { return kSoldVoucherFields<kReceiptLineVoucherSale>; }
// Instantiated for the sale class, whose members the redeem line inherits; ReadFields then reads
// the redeem line through that base.
const auto& FieldsOf(const kReceiptLineVoucherRedeem&) { return kRedeemedVoucherFields<kReceiptLineVoucherSale>; }
const auto& FieldsOf(const kReceiptLineGiftCardSale&) { return kSoldVoucherFields<kReceiptLineGiftCardSale>; }
const auto& FieldsOf(const kReceiptLineGiftCardRedeem&) { return kRedeemedVoucherFields<kReceiptLineGiftCardSale>; }
const auto& FieldsOf(const kReceiptLineSubtotal&) { return kSubtotalFields; }
const auto& FieldsOf(const kReceiptLineText&) { return kTextFields; }
const auto& FieldsOf(const kReceiptLineDiscountAmount&) { return kDiscountAmountFields; }
const auto& FieldsOf(const kReceiptLineDiscountPercentage&) { return kDiscountPercentageFields; }
const auto& FieldsOf(const kReceiptLineCollectAmount&) { return kCollectAmountFields; }

// The line type of each element name, decoded once for a run of lines of
// one kind: decoding folds the case of the name with the user's locale.
class LineTypeDecoder {
public:
    // Consecutive elements with the same name reuse the last decoded type; any other name is
    // decoded afresh and cached.
    znReceiptLineType TypeOf(const pugi::xml_node& aNode) {
        // Compared without a copy; a text node has an empty name, which no
        // line kind has.
        if (fDecoded && fName == aNode.name()) return fType;
        // The name is cached only after DecodeLineType returns, so a throw leaves the previous
        // name and type still paired.
        const std::string name = XmlNodeName(aNode);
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

// The lambda is instantiated for every class in the dispatch switch, so each line class needs a
// FieldsOf overload that accepts it; the line gets the receipt as owner and stays owned by the
// unique_ptr until the list takes it.
std::unique_ptr<kReceiptLine> ReadLine(const pugi::xml_node& aNode, znReceiptLineType aType, kReceipt& aReceipt) {
    return WithReceiptLineClass(aType, [&]<class TLine>(std::type_identity<TLine>) -> std::unique_ptr<kReceiptLine> {
        auto line = std::make_unique<TLine>(&aReceipt);
        ReadFields(aNode, FieldsOf(*line), *line);
        return line;
    });
}

void ReadLines(const pugi::xml_node& aNode, kReceipt& aReceipt) {
    LineTypeDecoder types;
    // Every child node of Lines becomes a line, in document order; one decoder spans the loop, so
    // a run of same-named lines is decoded once.
    for (pugi::xml_node line : aNode.children()) aReceipt.fLines.Add(ReadLine(line, types.TypeOf(line), aReceipt));
}

pugi::xml_node RequiredSection(const pugi::xml_node& aReceiptNode, const char* aName) {
    const pugi::xml_node node = FindXmlChild(aReceiptNode, aName);
    // A missing required section stops Deserialize with an error that names the section, such as
    // Taxes.
    if (!node) throw Error(std::string("Unable to find ") + aName + " node ");
    return node;
}

void ReadTaxes(const pugi::xml_node& aNode, kReceipt& aReceipt) {
    XmlChildren fields;
    for (pugi::xml_node child : aNode.children()) {
        // Only children named exactly Tax become tax lines; the XmlChildren object is reused and
        // regathered for each one.
        if (XmlNodeName(child) != "Tax") continue;
        // The line joins the receipt before its fields are read, so a read that throws leaves it
        // in fTaxes partly filled.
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
        // Same pattern as for taxes: only Payment children are read, and each is added before its
        // fields are read.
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
        // Barcode, Text and Image children become message lines in document order, owned by aLines
        // with the receipt as owner; other names are skipped.
        if (name == "Barcode") {
            ReadBarcodeMessageLine(child, aLines.Add(std::make_unique<kReceiptMessageBarcodeLine>(&aReceipt)));
        } else if (name == "Text") {
            // Text messages here are read without Effects, which keep their default.
            ReadTextMessageLine(child, aLines.Add(std::make_unique<kReceiptMessageTextLine>(&aReceipt)), false);
        } else if (name == "Image") {
            auto& image = aLines.Add(std::make_unique<kReceiptMessageImageLine>(&aReceipt));
            // Only Alignment is read for an image, taken from the Image element's own child.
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
    // Headers is optional; each child's text is appended to fHeaders in order.
    for (pugi::xml_node header : FindXmlChild(receipt, "Headers").children()) fHeaders.push_back(XmlNodeText(header));

    // The required sections are checked as they are reached, so a missing Taxes throws after the
    // lines have already been appended.
    ReadLines(RequiredSection(receipt, "Lines"), *this);
    ReadTaxes(RequiredSection(receipt, "Taxes"), *this);
    ReadPayments(RequiredSection(receipt, "Payments"), *this);

    // Trailer messages are read before leader lines; each is optional, and its list stays empty
    // when its element is absent.
    if (const pugi::xml_node trailer = FindXmlChild(receipt, "TrailerMessages")) {
        ReadMessages(trailer, *this, fTrailerMessages);
    }
    if (const pugi::xml_node leader = FindXmlChild(receipt, "LeaderLines")) ReadMessages(leader, *this, fLeaderLines);
}

}  // namespace zn
