/*
 * Reads typed values out of XML request nodes, maps the request vocabularies onto enums and makes
 * text printable for the receipt device. Each reader finds a child by name and, when the child
 * exists, converts its text inside ReadChild, which rewraps any conversion failure with the node
 * name and value kind; a missing child gives a fixed default instead. Most decoders fold the input
 * to the locale's lower case and look it up in a small token table, raising an error built from a
 * "%s" message on a miss. NormalizeText skips its work for plain ASCII; otherwise it folds listed
 * accented capitals through UTF-16 before mapping units to printable bytes.
 */
#include "documents/krpt_util.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "types/error.h"
#include "types/integer_text.h"
#include "types/unicode.h"
#include <iterator>
#include <limits>
#include <type_traits>
#include "documents/receipt_line_kinds.h"
#include "documents/xml_document.h"
#include "platform/regional_settings.h"

namespace zn {

namespace {

// Pairs of lower-case token and value, searched in order, so a token listed twice yields its first
// value.
template <typename T>
using TokenTable = std::initializer_list<std::pair<std::string_view, T>>;

// The message with its "%s" replaced by aInsert (taken literally).
std::string FormatMessage(std::string_view aFormat, std::string_view aInsert) {
    std::string out(aFormat);
    // Only the first "%s" is replaced, and the search runs before the insert, so a "%s" inside
    // aInsert stays literal; a message without "%s" comes back unchanged.
    const size_t at = out.find("%s");
    if (at != std::string::npos) out.replace(at, 2, aInsert);
    return out;
}

template <typename T>
bool LookUp(const std::string& aValue, TokenTable<T> aTable, T& aResult) {
    // Only the input is folded, to the locale's lower case, so tokens must already be lower case:
    // "InvoiceSale" matches "invoicesale", while a token written "Sale" could never match.
    const std::string lowered = LocaleLowerCase(aValue);
    for (const auto& [token, value] : aTable) {
        if (lowered == token) {
            aResult = value;
            return true;
        }
    }
    return false;
}

template <typename T>
T Decode(const std::string& aValue, TokenTable<T> aTable, std::string_view aMessage) {
    T result{};
    // The initial T{} never escapes, because a miss throws first; for example, "Refundd" gives
    // "ReceiptType Refundd is invalid".
    if (!LookUp(aValue, aTable, result)) throw Error(FormatMessage(aMessage, aValue));
    return result;
}

// Runs a conversion of the child's text, turning any failure into the
// reader's message followed by the caught one.
template <typename F>
auto ReadChild(const pugi::xml_node& aChild, std::string_view aNodeName, std::string_view aKind, F aConvert)
    -> decltype(aConvert(std::string_view())) {
    try {
        std::string joined;
        return aConvert(XmlNodeTextView(aChild, joined));
    } catch (const std::exception& e) {
        throw Error(FormatMessage("Error in processing node %s as ", aNodeName) + std::string(aKind) + ".\r\n" +
                    e.what());
    }
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Only A to Z are folded, so "TRUE" and "True" equal "true" while other bytes must match exactly;
// a length mismatch fails before any byte is compared.
bool EqualsIgnoringAsciiCase(std::string_view aText, std::string_view aLowerWord) {
    if (aText.size() != aLowerWord.size()) return false;
    for (size_t i = 0; i < aText.size(); ++i) {
        char c = aText[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
        if (c != aLowerWord[i]) return false;
    }
    return true;
}

char RegionalDecimalSeparator() {
    const std::string separator = GetRegionalSettings().decimalSeparator;
    // An empty regional setting falls back to '.', and a separator longer than one byte
    // contributes only its first byte.
    return separator.empty() ? '.' : separator[0];
}

// Reads a floating-point number with the given decimal separator and tells
// whether it is non-zero; false when the text is not a number.
bool ReadNumberIsNonZero(std::string_view aText, char aSeparator, bool& aNonZero) {
    size_t i = 0;
    const size_t n = aText.size();
    while (i < n && IsBlank(aText[i])) ++i;
    // Only space and tab are skipped around the number, and a lone sign such as "-" fails later
    // because it has no digit.
    if (i < n && (aText[i] == '+' || aText[i] == '-')) ++i;
    bool anyDigit = false;
    aNonZero = false;
    while (i < n && IsDigit(aText[i])) {
        anyDigit = true;
        aNonZero = aNonZero || aText[i] != '0';
        ++i;
    }
    // Digits on either side of the separator are enough: with ',' as separator, ",5" and "5," are
    // numbers, but "," alone is not.
    if (i < n && aText[i] == aSeparator) {
        ++i;
        while (i < n && IsDigit(aText[i])) {
            anyDigit = true;
            aNonZero = aNonZero || aText[i] != '0';
            ++i;
        }
    }
    if (!anyDigit) return false;
    // Exponent digits never change aNonZero, since a zero mantissa stays zero at any power: "0e5"
    // is false and "2e-3" is true, while "1e" and "1e+" fail.
    if (i < n && (aText[i] == 'e' || aText[i] == 'E')) {
        ++i;
        if (i < n && (aText[i] == '+' || aText[i] == '-')) ++i;
        if (i >= n || !IsDigit(aText[i])) return false;
        while (i < n && IsDigit(aText[i])) ++i;
    }
    while (i < n && IsBlank(aText[i])) ++i;
    // Any other leftover character rejects the whole text: with ',' as separator, "0.5" stops at
    // the '.' and fails here.
    return i == n;
}

// The readers' conversions of a child found (or not) by name.
std::string StringOf(const pugi::xml_node& aChild, std::string_view aNodeName) {
    // A missing child and a child with empty text both give an empty string, so callers cannot
    // tell them apart.
    if (!aChild) return {};
    return ReadChild(aChild, aNodeName, "string", [](std::string_view aText) { return std::string(aText); });
}

int32_t IntegerOf(const pugi::xml_node& aChild, std::string_view aNodeName) {
    if (!aChild) return 0;
    // Empty text reads as 0 without reaching StrToInteger, the same result as a missing child.
    return ReadChild(aChild, aNodeName, "integer",
                     [](std::string_view aText) { return aText.empty() ? 0 : krptUtil::StrToInteger(aText); });
}

// Empty text gives the default Currency instead of a parse error.
Currency CurrencyOfText(std::string_view aText) { return aText.empty() ? Currency() : Currency::Parse(aText); }

Currency CurrencyOf(const pugi::xml_node& aChild, std::string_view aNodeName) {
    if (!aChild) return Currency();
    return ReadChild(aChild, aNodeName, "currency", CurrencyOfText);
}

bool BooleanOf(const pugi::xml_node& aChild, std::string_view aNodeName, bool aDefaultValue) {
    // Only a missing child yields aDefaultValue; a present child with empty text reaches
    // StrToBoolean, which throws because it finds no digit.
    if (!aChild) return aDefaultValue;
    return ReadChild(aChild, aNodeName, "boolean", krptUtil::StrToBoolean);
}

TDateTime DateTimeOf(const pugi::xml_node& aChild, std::string_view aNodeName) {
    // Empty text gets no special case here; it goes to ParseISODateTime unchanged.
    if (!aChild) return 0;
    return ReadChild(aChild, aNodeName, "datetime", [](std::string_view aText) { return ParseISODateTime(aText); });
}

bool IsPrintableAscii(char aByte) {
    const auto code = static_cast<unsigned char>(aByte);
    // Accepts 32 to 127, the same range PrintableUnits keeps, which lets NormalizeText return such
    // text untouched when it also lacks "TOTALE".
    return code >= 32 && code < 0x80;
}

// "TOTALE" shortened to "TOT.", every unit outside 32..127 one blank.
template <typename Char>
std::string PrintableUnits(std::basic_string_view<Char> aUnits) {
    // Built from plain char literals, so one pattern serves both char and char16_t units.
    constexpr Char kTotal[] = {'T', 'O', 'T', 'A', 'L', 'E'};
    const std::basic_string_view<Char> total(kTotal, std::size(kTotal));
    std::string out;
    out.reserve(aUnits.size());
    for (size_t i = 0; i < aUnits.size();) {
        // The match is case-sensitive and runs before the blank mapping, so "TOTALE:" becomes
        // "TOT.:" and "Totale" stays as it is. Near the end of the text, substr returns a shorter
        // tail that simply compares unequal.
        if (aUnits[i] == 'T' && aUnits.substr(i, total.size()) == total) {
            out += "TOT.";
            i += total.size();
            continue;
        }
        // The unsigned cast makes a byte such as 0xE9 count as 233, which is above 127, instead of
        // a negative char.
        const auto c = static_cast<std::make_unsigned_t<Char>>(aUnits[i++]);
        // Each unit outside the range becomes one blank, so a character outside the BMP, stored as
        // a surrogate pair, becomes two blanks.
        out += (c < 32 || c > 127) ? ' ' : static_cast<char>(c);
    }
    return out;
}

}  // namespace

// The zn:: qualifier reaches the free function; unqualified, the name would find this member and
// recurse.
bool krptUtil::TryStrToInteger(std::string_view aText, int32_t& aValue) { return zn::TryStrToInteger(aText, aValue); }

int32_t krptUtil::StrToInteger(std::string_view aText) { return zn::StrToInteger(aText); }

bool krptUtil::StrToBoolean(std::string_view aText) {
    if (EqualsIgnoringAsciiCase(aText, "true")) return true;
    if (EqualsIgnoringAsciiCase(aText, "false")) return false;
    // "TRUE" gives true and "False" gives false; otherwise the number decides, so with ',' as
    // separator "0,00" is false, "-3" is true and "1.5" throws.
    bool nonZero = false;
    if (!ReadNumberIsNonZero(aText, RegionalDecimalSeparator(), nonZero)) {
        throw Error("'" + std::string(aText) + "' is not a valid boolean value");
    }
    return nonZero;
}

// These parent-node readers search with FindXmlChild on every call, while the XmlChildren
// overloads below look in children collected beforehand; both then share the same conversions.
std::string krptUtil::GetNodeValueAsString(const pugi::xml_node& aParentNode, std::string_view aNodeName) {
    return StringOf(FindXmlChild(aParentNode, aNodeName), aNodeName);
}

int32_t krptUtil::GetNodeValueAsInteger(const pugi::xml_node& aParentNode, std::string_view aNodeName) {
    return IntegerOf(FindXmlChild(aParentNode, aNodeName), aNodeName);
}

Currency krptUtil::GetNodeValueAsCurrency(const pugi::xml_node& aParentNode, std::string_view aNodeName) {
    return CurrencyOf(FindXmlChild(aParentNode, aNodeName), aNodeName);
}

bool krptUtil::GetNodeValueAsBoolean(const pugi::xml_node& aParentNode, std::string_view aNodeName,
                                     bool aDefaultValue) {
    return BooleanOf(FindXmlChild(aParentNode, aNodeName), aNodeName, aDefaultValue);
}

TDateTime krptUtil::GetNodeValueAsDateTime(const pugi::xml_node& aParentNode, std::string_view aNodeName) {
    return DateTimeOf(FindXmlChild(aParentNode, aNodeName), aNodeName);
}

std::string krptUtil::GetNodeValueAsString(const XmlChildren& aChildren, std::string_view aNodeName) {
    return StringOf(aChildren.Find(aNodeName), aNodeName);
}

int32_t krptUtil::GetNodeValueAsInteger(const XmlChildren& aChildren, std::string_view aNodeName) {
    return IntegerOf(aChildren.Find(aNodeName), aNodeName);
}

Currency krptUtil::GetNodeValueAsCurrency(const XmlChildren& aChildren, std::string_view aNodeName) {
    return CurrencyOf(aChildren.Find(aNodeName), aNodeName);
}

bool krptUtil::GetNodeValueAsBoolean(const XmlChildren& aChildren, std::string_view aNodeName, bool aDefaultValue) {
    return BooleanOf(aChildren.Find(aNodeName), aNodeName, aDefaultValue);
}

TDateTime krptUtil::GetNodeValueAsDateTime(const XmlChildren& aChildren, std::string_view aNodeName) {
    return DateTimeOf(aChildren.Find(aNodeName), aNodeName);
}

void krptUtil::ReadChildValue(const pugi::xml_node& aChild, std::string_view aNodeName, std::string& aValue) {
    // aValue changes only after the text has been read, so a failed read leaves its earlier
    // content in place.
    ReadChild(aChild, aNodeName, "string", [&](std::string_view aText) { aValue.assign(aText); });
}

Currency krptUtil::ChildValueAsCurrency(const pugi::xml_node& aChild, std::string_view aNodeName) {
    return ReadChild(aChild, aNodeName, "currency", CurrencyOfText);
}

// No default applies here: empty child text reaches StrToBoolean and fails like any other
// non-number.
bool krptUtil::ChildValueAsBoolean(const pugi::xml_node& aChild, std::string_view aNodeName) {
    return ReadChild(aChild, aNodeName, "boolean", StrToBoolean);
}

znReceiptType krptUtil::DecodeReceiptType(const std::string& aValue) {
    return Decode<znReceiptType>(aValue,
                                 {{"sale", rt_Sale},
                                  {"refund", rt_Refund},
                                  {"void", rt_Void},
                                  {"invoicesale", rt_InvoiceSale},
                                  {"invoicesalefromreceipt", rt_InvoiceSaleFromReceipt}},
                                 "ReceiptType %s is invalid");
}

// Uses the same folding as LookUp but over the shared line-kind table, whose element names must be
// lower case to match; the first matching kind wins.
znReceiptLineType krptUtil::DecodeLineType(const std::string& aValue) {
    const std::string lowered = LocaleLowerCase(aValue);
    for (const auto& kind : kReceiptLineKindNames) {
        if (lowered == kind.element) return kind.type;
    }
    throw Error(FormatMessage("LineType %s is invalid", aValue));
}

znReceiptPaymentType krptUtil::DecodePaymentType(const std::string& aValue) {
    return Decode<znReceiptPaymentType>(aValue,
                                        {{"cash", rpt_Cash},
                                         {"cheque", rpt_Cheque},
                                         {"creditcard", rpt_CreditCard},
                                         {"debitcard", rpt_DebitCard},
                                         {"credit", rpt_Credit},
                                         {"creditonproducts", rpt_CreditOnProducts},
                                         {"creditonservices", rpt_CreditOnServices},
                                         {"giftcard", Rpt_GiftCard},
                                         {"voucher", Rpt_Voucher},
                                         {"mealvoucher", Rpt_MealVoucher},
                                         {"nhscard", Rpt_NHSCard},
                                         {"change", Rpt_Change}},
                                        "PaymentType %s is invalid");
}

znReceiptReferenceType krptUtil::DecodeReferenceType(const std::string& aValue) {
    // Never raises: text outside the table, including empty text, reads as rrt_OriginalReceipt,
    // and "OriginalReceipt" itself reaches that value only through this fallback.
    znReceiptReferenceType result = rrt_OriginalReceipt;
    LookUp<znReceiptReferenceType>(
        aValue, {{"eftreceipt", rrt_EFTReceipt}, {"empties", rrt_Empties}, {"notavailable", rrt_NotAvailable}},
        result);
    return result;
}

znReceiptTaxType krptUtil::DecodeTaxType(const std::string& aValue) {
    return Decode<znReceiptTaxType>(aValue, {{"vat", tt_VAT}, {"salestax", tt_SalesTax}}, "TaxType %s is invalid");
}

znReceiptLineAttribute krptUtil::DecodeLineAttribute(const std::string& aValue) {
    // Most lines name no attribute: they need no case folding.
    if (aValue.empty()) return rla_Service;
    // Only "product", in any letter case, reads as a product; every other value, misspellings
    // included, reads as a service.
    return LocaleLowerCase(aValue) == "product" ? rla_Product : rla_Service;
}

znReceiptMessageLineAlignment krptUtil::DecodeAlignment(const std::string& aValue) {
    return Decode<znReceiptMessageLineAlignment>(
        aValue, {{"left", la_left}, {"right", la_right}, {"center", la_center}}, "Alignment %s is invalid");
}

znReceiptMessageBarcodeType krptUtil::DecodeBarcodeType(const std::string& aValue) {
    return Decode<znReceiptMessageBarcodeType>(aValue,
                                               {{"ean13", bt_EAN13},
                                                {"ean8", bt_EAN8},
                                                {"code39", bt_CODE39},
                                                {"code128", bt_CODE128},
                                                {"qrcode", bt_QRCODE},
                                                {"upca", bt_UPCA},
                                                {"upce", bt_UPCE},
                                                {"interleaved2of5", bt_Interleaved2Of5}},
                                               "BarcodeType %s is invalid");
}

znReceiptMessageLineEffect krptUtil::DecodeEffect(const std::string& aValue) {
    return Decode<znReceiptMessageLineEffect>(aValue,
                                              {{"bold", le_bold},
                                               {"italic", le_italic},
                                               {"underline", le_underline},
                                               {"doubleheight", le_doubleheight},
                                               {"doublewidth", le_doublewidth},
                                               {"doublesize", le_doublesize},
                                               {"invertcolors", le_invertcolors},
                                               {"condensed", le_condensed}},
                                              "Effect %s is invalid");
}

znReceiptMessageImageSource krptUtil::DecodeImageSource(const std::string& aValue) {
    return Decode<znReceiptMessageImageSource>(aValue, {{"filesystem", is_FileSystem}, {"resource", is_Resource}},
                                               "Image Source %s is invalid");
}

znEJReportType krptUtil::DecodeEJReportType(const std::string& aValue) {
    return Decode<znEJReportType>(aValue,
                                  {{"zreport", ejrt_ZReport},
                                   {"fiscalreceipt", ejrt_FiscalReceipt},
                                   {"nonfiscalreceipt", ejrt_NonFiscalReceipt},
                                   {"invoice", ejrt_Invoice},
                                   {"creditnote", ejrt_CreditNote}},
                                  "ReportType %s is invalid");
}

znEJReportDestination krptUtil::DecodeEJReportDestination(const std::string& aValue) {
    return Decode<znEJReportDestination>(aValue, {{"printer", rd_Printer}, {"memory", rd_Memory}},
                                         "ReportDestination %s is invalid");
}

znEJFilesRequestType krptUtil::DecodeEJRequestType(const std::string& aValue) {
    return Decode<znEJFilesRequestType>(aValue, {{"xml", ej_xml}}, "ReferenceType %s is invalid");
}

znReceiptMessageLineEffectSet krptUtil::DecodeEffects(const std::string& aEffects) {
    znReceiptMessageLineEffectSet effects = 0;
    size_t start = 0;
    while (start < aEffects.size()) {
        size_t comma = aEffects.find(',', start);
        if (comma == std::string::npos) comma = aEffects.size();
        // An empty field ends the list without error: "bold,,italic" yields only bold, ",bold"
        // yields nothing, and the trailing comma in "bold," is harmless.
        if (comma == start) break;
        // Fields are not trimmed, so "bold, italic" throws "Effect  italic is invalid" because of
        // the leading blank.
        effects |= EffectBit(DecodeEffect(aEffects.substr(start, comma - start)));
        start = comma + 1;
    }
    return effects;
}

std::string krptUtil::NormalizeText(const std::string& aText) {
    // Most texts are printable ASCII without "TOTALE": they stay as they are.
    if (std::ranges::all_of(aText, IsPrintableAscii) && aText.find("TOTALE") == std::string::npos) return aText;
    // ASCII text has none of the folded characters: its bytes are its units.
    if (std::ranges::all_of(aText, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        // This line is reached for ASCII that holds a control byte or "TOTALE"; for example,
        // "TOTALE\t5" becomes "TOT. 5".
        return PrintableUnits(std::string_view(aText));
    }
    std::u16string text = Utf8ToUtf16(aText);
    for (char16_t& c : text) {
        // Only these capitals and the euro sign are folded; lower-case accented letters such as
        // U+00E9 stay above 127 and become blanks.
        switch (c) {
            case u'\u00C0': c = u'A'; break;
            case u'\u00D9': c = u'U'; break;
            case u'\u00C8':
            case u'\u00C9':
            case u'\u20AC': c = u'E'; break;
            case u'\u00D2':
            case u'\u00D6': c = u'O'; break;
            case u'\u00C7': c = u'C'; break;
            case u'\u00CF':
            case u'\u00CC': c = u'I'; break;
            default: break;
        }
    }
    // Folding runs before the "TOTALE" search, so "TOTAL" followed by U+00C9 is also shortened to
    // "TOT.".
    return PrintableUnits(std::u16string_view(text));
}

}  // namespace zn
