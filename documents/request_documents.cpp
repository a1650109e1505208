/*
 * Fills the request document objects from a parsed XML tree. Each Deserialize finds its own
 * element under the request root, then copies child values into fields through the krptUtil
 * readers. Most look the element up with DocumentElement, which throws when it is missing; the X
 * and Z reports return quietly instead. Receipt and display lines are appended to owned lists, and
 * each line's type follows its child element's name. The VAT, department and economic activity
 * tables add one entry per element child and share linear lookups by code or by index.
 */
#include "documents/request_documents.h"

#include <memory>

#include "types/error.h"
#include "documents/krpt_util.h"
#include "documents/message_line_reader.h"
#include "documents/receipt.h"
#include "documents/xml_document.h"
#include "platform/regional_settings.h"

namespace zn {

namespace {

using U = krptUtil;

// Raises an Error naming the element when the request root has no such element child, so no caller
// goes on to read fields from an empty node.
pugi::xml_node DocumentElement(const pugi::xml_node& aXmlDocument, const char* aName) {
    const pugi::xml_node node = FindXmlChild(RequestRootElement(aXmlDocument), aName);
    if (!node) throw Error(std::string(aName) + " node not found");
    return node;
}

// An empty Layout value marks the document as using the default layout and stores the fixed name
// "DocumentLayout" in its place, so fLayout is never left empty.
void ReadLayout(const pugi::xml_node& aNode, std::string& aLayout, bool& aDefaultLayout) {
    aLayout = U::GetNodeValueAsString(aNode, "Layout");
    aDefaultLayout = aLayout.empty();
    if (aDefaultLayout) aLayout = "DocumentLayout";
}

// Walks the container's children in document order and appends one line for each Text, Barcode or
// Image child, tagged with aSection and owned by aReceipt; any other child name is skipped. A null
// container (for example a missing Header) has no children, so it adds no lines.
void ReadNFLines(const pugi::xml_node& aContainer, kNFReceipt& aReceipt, kReceiptMessageLines& aLines,
                 znReceiptSection aSection) {
    for (pugi::xml_node child : aContainer.children()) {
        const std::string name = XmlNodeName(child);
        if (name == "Text") {
            auto& line = aLines.Add(std::make_unique<kReceiptMessageTextLine>(&aReceipt));
            line.fSection = aSection;
            ReadTextMessageLine(child, line, true);
        } else if (name == "Barcode") {
            auto& line = aLines.Add(std::make_unique<kReceiptMessageBarcodeLine>(&aReceipt));
            line.fSection = aSection;
            ReadBarcodeMessageLine(child, line);
        } else if (name == "Image") {
            auto& line = aLines.Add(std::make_unique<kReceiptMessageImageLine>(&aReceipt));
            line.fSection = aSection;
            line.fAlignment = U::DecodeAlignment(U::GetNodeValueAsString(child, "Alignment"));
            line.fValue = U::GetNodeValueAsString(child, "Value");
            line.fSource = U::DecodeImageSource(U::GetNodeValueAsString(child, "Source"));
        }
    }
}

// Table entries are the element children; stray text between them is no entry.
template <typename F>
void ForEachElement(const pugi::xml_node& aNode, F aVisit) {
    for (pugi::xml_node child : aNode.children()) {
        if (child.type() == pugi::node_element) aVisit(child);
    }
}

// Linear scan that returns the first entry whose fCode matches exactly, or nullptr. With duplicate
// codes, the later entries are never found.
template <typename Table>
auto FindByCode(const Table& aTable, const std::string& aCode) -> decltype(&aTable[0]) {
    for (const auto& entry : aTable) {
        if (entry->fCode == aCode) return entry.get();
    }
    return nullptr;
}

// Same scan as FindByCode but on fIndex, so the first entry carrying that index wins.
template <typename Table>
auto FindByIndex(const Table& aTable, int32_t aIndex) -> decltype(&aTable[0]) {
    for (const auto& entry : aTable) {
        if (entry->fIndex == aIndex) return entry.get();
    }
    return nullptr;
}

}  // namespace

void kNFReceipt::Deserialize(const pugi::xml_node& aXmlDocument) {
    const pugi::xml_node node = DocumentElement(aXmlDocument, "NFReceipt");
    ReadLayout(node, fLayout, fDefaultLayout);
    fStoreCode = U::GetNodeValueAsString(node, "StoreCode");
    fTillCode = U::GetNodeValueAsString(node, "TillCode");
    fReceiptNumber = U::GetNodeValueAsString(node, "Number");
    fReceiptDateTime = U::GetNodeValueAsDateTime(node, "DateTime");
    fCountryCode = U::GetNodeValueAsString(node, "CountryCode");
    fCompanyCode = U::GetNodeValueAsString(node, "CompanyCode");
    fCompanyTaxCode = U::GetNodeValueAsString(node, "CompanyTaxCode");
    fOperatorCode = U::GetNodeValueAsString(node, "OperatorCode");
    // Header and footer lines sit under their own Lines child, while body lines sit directly under
    // the receipt's Lines. A missing Header or Footer yields a null node and therefore no lines.
    ReadNFLines(FindXmlChild(FindXmlChild(node, "Header"), "Lines"), *this, fHeaderLines, rs_lead);
    ReadNFLines(FindXmlChild(node, "Lines"), *this, fLines, rs_body);
    ReadNFLines(FindXmlChild(FindXmlChild(node, "Footer"), "Lines"), *this, fFooterLines, rs_trail);
}

void kCustomerDisplay::Deserialize(const pugi::xml_node& aXmlDocument) {
    const pugi::xml_node node = DocumentElement(aXmlDocument, "Display");
    fClear = U::GetNodeValueAsBoolean(node, "Clear", false);
    // Only Text children become display lines. They have no owning receipt and take only Value and
    // Alignment.
    for (pugi::xml_node child : FindXmlChild(node, "Lines").children()) {
        if (XmlNodeName(child) != "Text") continue;
        auto& line = fLines.Add(std::make_unique<kReceiptMessageTextLine>());
        line.fValue = U::GetNodeValueAsString(child, "Value");
        line.fAlignment = U::DecodeAlignment(U::GetNodeValueAsString(child, "Alignment"));
    }
}

void kDrawer::Deserialize(const pugi::xml_node& aXmlDocument) {
    fNumber = U::GetNodeValueAsInteger(DocumentElement(aXmlDocument, "Drawer"), "Number");
}

void kEJReport::Deserialize(const pugi::xml_node& aXmlDocument) {
    const pugi::xml_node node = DocumentElement(aXmlDocument, "EJReport");
    fReportType = U::DecodeEJReportType(U::GetNodeValueAsString(node, "ReportType"));
    fDestination = U::DecodeEJReportDestination(U::GetNodeValueAsString(node, "ReportDestination"));
    fStartDate = ParseISODateTime(U::GetNodeValueAsString(node, "StartDate"));
    fEndDate = ParseISODateTime(U::GetNodeValueAsString(node, "EndDate"));
    // A StartNumber or EndNumber that TryStrToInteger rejects is stored as 0, not as whatever the
    // failed attempt left behind.
    if (!U::TryStrToInteger(U::GetNodeValueAsString(node, "StartNumber"), fStartNumber)) fStartNumber = 0;
    if (!U::TryStrToInteger(U::GetNodeValueAsString(node, "EndNumber"), fEndNumber)) fEndNumber = 0;
}

void kVatTable::Deserialize(const pugi::xml_node& aXmlDocument) {
    // One kVat for each element child, in order. fIndex stays 0 here, and duplicate codes are
    // kept.
    ForEachElement(DocumentElement(aXmlDocument, "VATTable"), [this](const pugi::xml_node& aChild) {
        auto& vat = Add(std::make_unique<kVat>());
        vat.fCode = U::GetNodeValueAsString(aChild, "Code");
        vat.fDescription = U::GetNodeValueAsString(aChild, "Description");
        vat.fRate = U::GetNodeValueAsCurrency(aChild, "Rate");
    });
}

kVat* kVatTable::Get(const std::string& aCode) const { return FindByCode(*this, aCode); }

kVat* kVatTable::GetByIndex(int32_t aIndex) const { return FindByIndex(*this, aIndex); }

// Rates equal to zero do not count. For example, entries with index 1 at rate 10, index 3 at rate
// 0 and index 2 at rate 22 give a highest index of 2, so the result is 3 even though a zero-rate
// entry already holds index 3.
int32_t kVatTable::GetFirstAvailableIndex() const {
    int32_t highest = 0;
    for (const auto& vat : *this) {
        if (!vat->fRate.IsZero() && vat->fIndex > highest) highest = vat->fIndex;
    }
    return highest + 1;
}

void kDeptTable::Deserialize(const pugi::xml_node& aXmlDocument) {
    ForEachElement(DocumentElement(aXmlDocument, "DeptTable"), [this](const pugi::xml_node& aChild) {
        auto& department = Add(std::make_unique<kDepartment>());
        department.fCode = U::GetNodeValueAsString(aChild, "Code");
        department.fDescription = U::GetNodeValueAsString(aChild, "Description");
        department.fVATCode = U::GetNodeValueAsString(aChild, "VATCode");
        // The comparison is made after lowercasing, so "Service" and "SERVICE" both give
        // st_Service; any other value, empty included, gives st_Product.
        department.fSalesType =
            LocaleLowerCase(U::GetNodeValueAsString(aChild, "SalesType")) == "service" ? st_Service : st_Product;
        department.fEACode = U::GetNodeValueAsString(aChild, "EACode");
    });
}

kDepartment* kDeptTable::Get(const std::string& aCode) const { return FindByCode(*this, aCode); }

kDepartment* kDeptTable::GetByIndex(int32_t aIndex) const { return FindByIndex(*this, aIndex); }

void kEconomicActivityTable::Deserialize(const pugi::xml_node& aXmlDocument) {
    // Reads the same DeptTable element as kDeptTable, one child per department.
    ForEachElement(DocumentElement(aXmlDocument, "DeptTable"), [this](const pugi::xml_node& aChild) {
        const std::string code = U::GetNodeValueAsString(aChild, "EACode");
        // Departments with no EACode are skipped. For a repeated code, the first department seen
        // supplies the description and the VAT mode.
        if (code.empty() || Get(code) != nullptr) return;
        auto activity = std::make_unique<kEconomicActivity>();
        // Indices follow order of first appearance. For example, EACodes A, B, A, C on an empty
        // table give A=1, B=2, C=3.
        activity->fIndex = static_cast<int32_t>(Count()) + 1;
        activity->fCode = code;
        activity->fDescription = U::GetNodeValueAsString(aChild, "EADescription");
        // Only the exact text "1" turns fVentilazione on.
        activity->fVentilazione = U::GetNodeValueAsString(aChild, "EAVATMode") == "1";
        Add(std::move(activity));
    });
}

kEconomicActivity* kEconomicActivityTable::Get(const std::string& aCode) const { return FindByCode(*this, aCode); }

kEconomicActivity* kEconomicActivityTable::GetByIndex(int32_t aIndex) const { return FindByIndex(*this, aIndex); }

void kPaymentReceipt::Deserialize(const pugi::xml_node& aXmlDocument) {
    const pugi::xml_node node = DocumentElement(aXmlDocument, "Payment");
    fCopies = U::GetNodeValueAsInteger(node, "Copies");
    // A negative copy count is clamped to 0.
    if (fCopies < 0) fCopies = 0;
    fStoreCode = U::GetNodeValueAsString(node, "StoreCode");
    fTillCode = U::GetNodeValueAsString(node, "TillCode");
    fReference = U::GetNodeValueAsString(node, "Reference");
    fAmount = U::GetNodeValueAsCurrency(node, "Amount");
    fCurrency = U::GetNodeValueAsString(node, "Currency");
    fReceiptId = U::GetNodeValueAsString(node, "ReceiptId");
    const std::string location = U::GetNodeValueAsString(node, "PrintLocation");
    // The match is exact and case-sensitive. An empty value keeps the current fPrintLocation
    // (pl_ECR by default). Any other value throws, but the fields read above it keep their new
    // values.
    if (location == "ECR") {
        fPrintLocation = pl_ECR;
    } else if (location == "EFT") {
        fPrintLocation = pl_EFT;
    } else if (!location.empty()) {
        throw Error("Payment Location " + location + " invalid. Allowed values are: ECR,EFT.");
    }
}

void kReceiptReference::Deserialize(const pugi::xml_node& aXmlDocument) {
    const pugi::xml_node node = DocumentElement(aXmlDocument, "ReceiptReference");
    fReceiptType = U::DecodeReceiptType(U::GetNodeValueAsString(node, "ReceiptType"));
    // Each of these optional fields is overwritten only when its element is present, so an absent
    // element keeps the earlier value. ReceiptNumber below, by contrast, is always assigned.
    if (FindXmlChild(node, "EJNumber")) fEJNumber = U::GetNodeValueAsString(node, "EJNumber");
    if (FindXmlChild(node, "EJClosingNumber")) fEJClosingNumber = U::GetNodeValueAsString(node, "EJClosingNumber");
    // The date is parsed only when the text is not empty; otherwise fReceiptDateTime keeps its
    // value, 0 on a fresh object.
    if (!U::GetNodeValueAsString(node, "ReceiptDateTime").empty()) {
        fReceiptDateTime = U::GetNodeValueAsDateTime(node, "ReceiptDateTime");
    }
    fReceiptNumber = U::GetNodeValueAsString(node, "ReceiptNumber");
    if (FindXmlChild(node, "DeviceSerialNumber")) {
        fDeviceSerialNumber = U::GetNodeValueAsString(node, "DeviceSerialNumber");
    }
}

void kEJFilesRequest::Deserialize(const pugi::xml_node& aXmlDocument) {
    const pugi::xml_node node = DocumentElement(aXmlDocument, "EJRequest");
    fReqType = U::DecodeEJRequestType(U::GetNodeValueAsString(node, "RequestType"));
    // A date is parsed only when its text is present, so an empty StartDate or EndDate leaves the
    // field at 0.
    if (!U::GetNodeValueAsString(node, "StartDate").empty()) fStartDate = U::GetNodeValueAsDateTime(node, "StartDate");
    if (!U::GetNodeValueAsString(node, "EndDate").empty()) fEndDate = U::GetNodeValueAsDateTime(node, "EndDate");
    fOutputDir = U::GetNodeValueAsString(node, "OutputDir");
}

void kXReport::Deserialize(const pugi::xml_node& aXmlDocument) {
    // Looks the element up directly rather than through DocumentElement, so a request without
    // XReport leaves both codes unchanged instead of throwing.
    const pugi::xml_node node = FindXmlChild(RequestRootElement(aXmlDocument), "XReport");
    if (!node) return;
    fStoreCode = U::GetNodeValueAsString(node, "StoreCode");
    fTillCode = U::GetNodeValueAsString(node, "TillCode");
}

void kZReport::Deserialize(const pugi::xml_node& aXmlDocument) {
    // Same optional handling as kXReport, here for the ZReport element.
    const pugi::xml_node node = FindXmlChild(RequestRootElement(aXmlDocument), "ZReport");
    if (!node) return;
    fStoreCode = U::GetNodeValueAsString(node, "StoreCode");
    fTillCode = U::GetNodeValueAsString(node, "TillCode");
}

}  // namespace zn
