#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "types/currency.h"
#include "types/datetime.h"
#include "documents/receipt_enums.h"
#include "documents/xml_document.h"

namespace zn {

// Readers and codecs of the request documents. Every reader looks for the
// first direct child named exactly aNodeName; each has a fixed result when
// the child is missing and raises zn::Error ("Error in processing node ...")
// when the child's text cannot be read or converted.
class krptUtil {
public:
    krptUtil() = delete;

    static std::string GetNodeValueAsString(const pugi::xml_node& aParentNode, std::string_view aNodeName);
    static int32_t GetNodeValueAsInteger(const pugi::xml_node& aParentNode, std::string_view aNodeName);
    static Currency GetNodeValueAsCurrency(const pugi::xml_node& aParentNode, std::string_view aNodeName);
    static bool GetNodeValueAsBoolean(const pugi::xml_node& aParentNode, std::string_view aNodeName,
                                      bool aDefaultValue);
    static TDateTime GetNodeValueAsDateTime(const pugi::xml_node& aParentNode, std::string_view aNodeName);
    // The same readers over children gathered once.
    static std::string GetNodeValueAsString(const XmlChildren& aChildren, std::string_view aNodeName);
    static int32_t GetNodeValueAsInteger(const XmlChildren& aChildren, std::string_view aNodeName);
    static Currency GetNodeValueAsCurrency(const XmlChildren& aChildren, std::string_view aNodeName);
    static bool GetNodeValueAsBoolean(const XmlChildren& aChildren, std::string_view aNodeName, bool aDefaultValue);
    static TDateTime GetNodeValueAsDateTime(const XmlChildren& aChildren, std::string_view aNodeName);
    // The same readers of a child found already (not an empty node).
    static void ReadChildValue(const pugi::xml_node& aChild, std::string_view aNodeName, std::string& aValue);
    static Currency ChildValueAsCurrency(const pugi::xml_node& aChild, std::string_view aNodeName);
    static bool ChildValueAsBoolean(const pugi::xml_node& aChild, std::string_view aNodeName);

    // Conversions behind the readers; each raises zn::Error on text it rejects.
    // Integer: optional leading blanks, optional sign, decimal digits, 32-bit range.
    static int32_t StrToInteger(std::string_view aText);
    static bool TryStrToInteger(std::string_view aText, int32_t& aValue);
    // Boolean: true/false in any letter case, or a number (zero is false)
    // written with the regional decimal separator.
    static bool StrToBoolean(std::string_view aText);

    static znReceiptType DecodeReceiptType(const std::string& aValue);
    static znReceiptLineType DecodeLineType(const std::string& aValue);
    static znReceiptPaymentType DecodePaymentType(const std::string& aValue);
    static znReceiptReferenceType DecodeReferenceType(const std::string& aValue);
    static znReceiptTaxType DecodeTaxType(const std::string& aValue);
    static znReceiptLineAttribute DecodeLineAttribute(const std::string& aValue);
    static znReceiptMessageLineAlignment DecodeAlignment(const std::string& aValue);
    static znReceiptMessageBarcodeType DecodeBarcodeType(const std::string& aValue);
    static znReceiptMessageLineEffect DecodeEffect(const std::string& aValue);
    static znReceiptMessageImageSource DecodeImageSource(const std::string& aValue);
    static znEJReportType DecodeEJReportType(const std::string& aValue);
    static znEJReportDestination DecodeEJReportDestination(const std::string& aValue);
    static znEJFilesRequestType DecodeEJRequestType(const std::string& aValue);

    // Comma-separated effects; the list ends at the first empty field.
    static znReceiptMessageLineEffectSet DecodeEffects(const std::string& aEffects);

    // The text made printable: listed accented capitals and the euro sign
    // folded, "TOTALE" shortened to "TOT.", every UTF-16 unit outside 32..127
    // replaced by one blank.
    static std::string NormalizeText(const std::string& aText);
};

}  // namespace zn
