/*
 * Checks the krptUtil helpers that read typed values from named child elements, turn text into
 * booleans, map tokens to enum values and rewrite text for printing. The Readers fixture wraps
 * each fragment in one root and keeps the parsed tree alive while its nodes are in use. ErrorOf
 * turns a raised Error into its message so failures can be compared as strings. Table rows stream
 * their input, so a failing row is named and the other rows still run.
 */
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <type_traits>

#include "types/error.h"
#include "types/unicode.h"
#include "documents/krpt_util.h"
#include "documents/receipt.h"
#include "documents/receipt_line_kinds.h"
#include "documents/xml_document.h"
#include "platform/regional_settings.h"

namespace zn {
namespace {

// Message of the error the call raises, or "" when it raises none.
std::string ErrorOf(const std::function<void()>& aCall) {
    // Only Error is caught; any other exception escapes and fails the test that called ErrorOf.
    try {
        aCall();
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

class Readers : public ::testing::Test {
protected:
    // Reassigning fDocument frees the tree from the previous Parse, so a node returned earlier
    // must not be used after the next call.
    pugi::xml_node Parse(const std::string& aChildren) {
        // The single root lets a case list several sibling elements and find each one as a child
        // of one node.
        fDocument = ParseXmlDocument("<r>" + aChildren + "</r>");
        return XmlDocumentElement(*fDocument);
    }
    std::unique_ptr<pugi::xml_document> fDocument;
};

// Lookups match the element name exactly, take the first of several same-named children and see
// only direct children, so "quantity" and the nested Deep are not found. A missing element yields
// its type's empty value, or the given default for booleans, instead of raising.
TEST_F(Readers, MissingOtherCaseAndSecondChildren) {
    const pugi::xml_node r = Parse("<quantity>5</quantity><Code>A</Code><Code>B</Code><x><Deep>7</Deep></x>");
    EXPECT_EQ(krptUtil::GetNodeValueAsCurrency(r, "Quantity"), Currency());
    EXPECT_EQ(krptUtil::GetNodeValueAsInteger(r, "Quantity"), 0);
    EXPECT_EQ(krptUtil::GetNodeValueAsString(r, "Quantity"), "");
    EXPECT_TRUE(krptUtil::GetNodeValueAsBoolean(r, "Quantity", true));
    EXPECT_FALSE(krptUtil::GetNodeValueAsBoolean(r, "Quantity", false));
    EXPECT_EQ(krptUtil::GetNodeValueAsDateTime(r, "Quantity"), 0.0);
    EXPECT_EQ(krptUtil::GetNodeValueAsString(r, "Code"), "A");
    EXPECT_EQ(krptUtil::GetNodeValueAsInteger(r, "Deep"), 0);
}

// Raw() counts ten-thousandths, so "12.5" gives 125000. Empty text reads as zero, and surrounding
// spaces and an exponent are accepted. Digits past the fourth place are rounded: 1.23456 gives
// 12346. 0.00005 and 0.00015 are half and one and a half raw units, and they give 0 and 2, the
// even neighbour each time.
TEST_F(Readers, CurrencyTexts) {
    const struct {
        const char* element;
        int64_t raw;
    } cases[] = {
        {"<TotalAmount/>", 0},
        {"<TotalAmount></TotalAmount>", 0},
        {"<TotalAmount> 12.5 </TotalAmount>", 125000},
        {"<TotalAmount>1.23456</TotalAmount>", 12346},
        {"<TotalAmount>1e2</TotalAmount>", 1000000},
        {"<TotalAmount>0.00005</TotalAmount>", 0},
        {"<TotalAmount>0.00015</TotalAmount>", 2},
        {"<TotalAmount>-3</TotalAmount>", -30000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(krptUtil::GetNodeValueAsCurrency(Parse(c.element), "TotalAmount").Raw(), c.raw) << c.element;
    }
}

// Every reader wraps a failure as "Error in processing node <name> as <kind>.", then CRLF, then
// the converter's own message; rows ending in CRLF fix only that first line. A comma decimal, a
// thousands separator and an oversized amount are refused as currency. Integers refuse letters,
// fractions, a trailing space and values outside 32 bits. An empty boolean element raises instead
// of taking the default.
TEST_F(Readers, FailuresCarryTheFirstLineThenTheCaughtMessage) {
    const struct {
        const char* element;
        std::function<void(const pugi::xml_node&)> read;
        const char* message;
    } cases[] = {
        {"<Quantity>1,5</Quantity>", [](auto n) { krptUtil::GetNodeValueAsCurrency(n, "Quantity"); },
         "Error in processing node Quantity as currency.\r\n"},
        {"<Quantity>1,250.00</Quantity>", [](auto n) { krptUtil::GetNodeValueAsCurrency(n, "Quantity"); },
         "Error in processing node Quantity as currency.\r\n"},
        {"<Quantity>99999999999999999</Quantity>", [](auto n) { krptUtil::GetNodeValueAsCurrency(n, "Quantity"); },
         "Error in processing node Quantity as currency.\r\n"},
        {"<Size>12a</Size>", [](auto n) { krptUtil::GetNodeValueAsInteger(n, "Size"); },
         "Error in processing node Size as integer.\r\n"},
        {"<Size>2147483648</Size>", [](auto n) { krptUtil::GetNodeValueAsInteger(n, "Size"); },
         "Error in processing node Size as integer.\r\n"},
        {"<Size>-2147483649</Size>", [](auto n) { krptUtil::GetNodeValueAsInteger(n, "Size"); },
         "Error in processing node Size as integer.\r\n"},
        {"<Size>1.0</Size>", [](auto n) { krptUtil::GetNodeValueAsInteger(n, "Size"); },
         "Error in processing node Size as integer.\r\n"},
        {"<Size>12 </Size>", [](auto n) { krptUtil::GetNodeValueAsInteger(n, "Size"); },
         "Error in processing node Size as integer.\r\n"},
        {"<HRI/>", [](auto n) { krptUtil::GetNodeValueAsBoolean(n, "HRI", true); },
         "Error in processing node HRI as boolean.\r\n"},
        {"<HRI>yes</HRI>", [](auto n) { krptUtil::GetNodeValueAsBoolean(n, "HRI", true); },
         "Error in processing node HRI as boolean.\r\n"},
        {"<DateTime/>", [](auto n) { krptUtil::GetNodeValueAsDateTime(n, "DateTime"); },
         "Error in processing node DateTime as datetime.\r\nDateTime Format invalid: []"},
        {"<DateTime>2024-02-30T10:00:00</DateTime>", [](auto n) { krptUtil::GetNodeValueAsDateTime(n, "DateTime"); },
         "Error in processing node DateTime as datetime.\r\nDateTime Format invalid: [2024-02-30T10:00:00]"},
        {"<DateTime>2024-03-01</DateTime>", [](auto n) { krptUtil::GetNodeValueAsDateTime(n, "DateTime"); },
         "Error in processing node DateTime as datetime.\r\nDateTime Format invalid: [2024-03-01]"},
        {"<Code><a>x</a></Code>", [](auto n) { krptUtil::GetNodeValueAsString(n, "Code"); },
         "Error in processing node Code as string.\r\nElement Code holds child elements instead of a text"},
        {"<Amount><v>1</v></Amount>", [](auto n) { krptUtil::GetNodeValueAsCurrency(n, "Amount"); },
         "Error in processing node Amount as currency.\r\nElement Amount holds child elements instead of a text"},
        {"<A_x25_s>%s</A_x25_s>", [](auto n) { krptUtil::GetNodeValueAsInteger(n, "A_x25_s"); },
         "Error in processing node A_x25_s as integer.\r\n'%s' is not a valid integer value"},
    };
    for (const auto& c : cases) {
        const pugi::xml_node r = Parse(c.element);
        const std::string message = ErrorOf([&] { c.read(r); });
        const std::string expected = c.message;
        if (expected.ends_with("\r\n")) {
            // The conversion's own wording follows; only the first line is fixed.
            EXPECT_TRUE(message.starts_with(expected)) << c.element << " -> " << message;
            // Requires text after the first line, so the converter's message was appended, not
            // dropped.
            EXPECT_GT(message.size(), expected.size()) << c.element;
        } else {
            // Full-text rows include a value of "%s", which must appear literally, so inputs are
            // copied into messages and not used as formats.
            EXPECT_EQ(message, expected) << c.element;
        }
    }
}

// Integers accept a leading space, a plus sign and INT32_MIN, and an empty element reads as 0,
// unlike the empty boolean above. Booleans take true and false in any letter case, or a number
// where non-zero means true, so "2" is true and "-00" is false.
TEST_F(Readers, IntegerBooleanAndDateTimeValues) {
    const pugi::xml_node r = Parse(
        "<A> 42</A><B>-2147483648</B><C>+7</C><D/><T1>TRUE</T1><T2>False</T2><T3>1</T3><T4>0</T4><T5>2</T5>"
        "<T6>-00</T6><D1>2024-03-01T09:15:00</D1>");
    EXPECT_EQ(krptUtil::GetNodeValueAsInteger(r, "A"), 42);
    EXPECT_EQ(krptUtil::GetNodeValueAsInteger(r, "B"), INT32_MIN);
    EXPECT_EQ(krptUtil::GetNodeValueAsInteger(r, "C"), 7);
    EXPECT_EQ(krptUtil::GetNodeValueAsInteger(r, "D"), 0);
    const bool expected[] = {true, false, true, false, true, false};
    for (int i = 0; i < 6; ++i) {
        const std::string name = "T" + std::to_string(i + 1);
        // The default passed is the opposite of the expected value, so returning the default
        // instead of parsing fails the row.
        EXPECT_EQ(krptUtil::GetNodeValueAsBoolean(r, name, !expected[i]), expected[i]) << name;
    }
    EXPECT_EQ(FormatISODateTime(krptUtil::GetNodeValueAsDateTime(r, "D1")), "2024-03-01T09:15:00");
}

// Numeric boolean text uses the regional decimal separator. With a comma, "0,5" and "1e-3" are
// true and " -0,000 " is false, while "0.5" and "1.000" are refused, so the thousands separator is
// not accepted. Spaces around a number are trimmed, but " true" is refused. Default settings read
// "0.5" and refuse "0,5".
TEST(BooleanText, NumbersUseTheRegionalDecimalSeparator) {
    RegionalSettings italian;
    italian.decimalSeparator = ",";
    italian.thousandSeparator = ".";
    SetRegionalSettingsForTesting(italian);
    EXPECT_TRUE(krptUtil::StrToBoolean("0,5"));
    EXPECT_FALSE(krptUtil::StrToBoolean(" -0,000 "));
    EXPECT_TRUE(krptUtil::StrToBoolean("1e-3"));
    EXPECT_THROW(krptUtil::StrToBoolean("0.5"), Error);
    EXPECT_THROW(krptUtil::StrToBoolean("1.000"), Error);
    RegionalSettings english;
    SetRegionalSettingsForTesting(english);
    EXPECT_TRUE(krptUtil::StrToBoolean("0.5"));
    EXPECT_THROW(krptUtil::StrToBoolean("0,5"), Error);
    EXPECT_THROW(krptUtil::StrToBoolean(""), Error);
    EXPECT_THROW(krptUtil::StrToBoolean("tru"), Error);
    EXPECT_THROW(krptUtil::StrToBoolean(" true"), Error);
    // The settings are process-wide and are restored here so later tests don't parse with a comma.
    // EXPECT_ checks don't return early, so this line runs after failed checks too.
    ResetRegionalSettings();
}

// Every kind's element decodes to its type, and the class made for that type
// carries the same type, so a line is never handed out as another class.
TEST(ReceiptLineKinds, ElementTypeAndClassAgree) {
    // Each line gets a pointer to this receipt and is destroyed at the end of its loop pass,
    // before the receipt.
    kReceipt receipt;
    for (const auto& kind : kReceiptLineKindNames) {
        EXPECT_EQ(krptUtil::DecodeLineType(std::string(kind.element)), kind.type) << kind.element;
        // A generic lambda that builds whichever TLine it is instantiated with.
        // WithReceiptLineClass gets the kind and this lambda, so the fLineType check below shows
        // which class was picked.
        const auto make = [&]<class TLine>(std::type_identity<TLine>) -> std::unique_ptr<kReceiptLine> {
            return std::make_unique<TLine>(&receipt);
        };
        const std::unique_ptr<kReceiptLine> line = WithReceiptLineClass(kind.type, make);
        EXPECT_EQ(line->fLineType, kind.type) << kind.element;
    }
    // The table must hold one entry per value from 0 through rlt_CollectAmount, so no kind is left
    // without an element name.
    EXPECT_EQ(std::size(kReceiptLineKindNames), static_cast<size_t>(rlt_CollectAmount) + 1);
}

// Tokens match in any letter case but are not trimmed. Failures read "<label> <token> is invalid"
// with the token copied verbatim, so an empty token leaves two spaces. Labels can differ from the
// decoder's name, as "Image Source" and "ReferenceType" show.
TEST(Decoders, TokensInAnyCaseAndTheirMessages) {
    EXPECT_EQ(krptUtil::DecodePaymentType("CreditCard"), rpt_CreditCard);
    EXPECT_EQ(krptUtil::DecodePaymentType("change"), Rpt_Change);
    EXPECT_EQ(krptUtil::DecodeReceiptType("REFUND"), rt_Refund);
    EXPECT_EQ(krptUtil::DecodeReceiptType("InvoiceSaleFromReceipt"), rt_InvoiceSaleFromReceipt);
    EXPECT_EQ(krptUtil::DecodeLineType("productSale"), rlt_ProductSale);
    EXPECT_EQ(krptUtil::DecodeLineType("MARKUPPERCENTAGEONSUBTOTAL"), rlt_MarkupPercentageOnSubTotal);
    EXPECT_EQ(krptUtil::DecodeLineType("CollectAmount"), rlt_CollectAmount);
    EXPECT_EQ(krptUtil::DecodeTaxType("SalesTax"), tt_SalesTax);
    EXPECT_EQ(krptUtil::DecodeAlignment("Center"), la_center);
    EXPECT_EQ(krptUtil::DecodeBarcodeType("Interleaved2of5"), bt_Interleaved2Of5);
    EXPECT_EQ(krptUtil::DecodeImageSource("FileSystem"), is_FileSystem);
    EXPECT_EQ(krptUtil::DecodeEJReportType("CreditNote"), ejrt_CreditNote);
    EXPECT_EQ(krptUtil::DecodeEJReportDestination("Memory"), rd_Memory);
    EXPECT_EQ(krptUtil::DecodeEJRequestType("XML"), ej_xml);

    const struct {
        std::function<void()> decode;
        const char* message;
    } failures[] = {
        {[] { krptUtil::DecodePaymentType("credit card"); }, "PaymentType credit card is invalid"},
        {[] { krptUtil::DecodeReceiptType(""); }, "ReceiptType  is invalid"},
        {[] { krptUtil::DecodeReceiptType(" sale"); }, "ReceiptType  sale is invalid"},
        {[] { krptUtil::DecodeLineType("Item"); }, "LineType Item is invalid"},
        {[] { krptUtil::DecodeTaxType("Vat "); }, "TaxType Vat  is invalid"},
        {[] { krptUtil::DecodeAlignment("none"); }, "Alignment none is invalid"},
        {[] { krptUtil::DecodeBarcodeType("QR"); }, "BarcodeType QR is invalid"},
        {[] { krptUtil::DecodeEffect("Blink"); }, "Effect Blink is invalid"},
        {[] { krptUtil::DecodeImageSource("url"); }, "Image Source url is invalid"},
        {[] { krptUtil::DecodeEJReportType("X"); }, "ReportType X is invalid"},
        {[] { krptUtil::DecodeEJReportDestination("screen"); }, "ReportDestination screen is invalid"},
        {[] { krptUtil::DecodeEJRequestType("zip"); }, "ReferenceType zip is invalid"},
        {[] { krptUtil::DecodeLineType("%s%d"); }, "LineType %s%d is invalid"},
        {[] { krptUtil::DecodeLineType("TEXT\xC3\x80"); }, "LineType TEXT\xC3\x80 is invalid"},
    };
    for (const auto& f : failures) EXPECT_EQ(ErrorOf(f.decode), f.message);
}

// These two decoders never raise. Any unknown reference type, the empty one included, becomes
// rrt_OriginalReceipt. For line attributes, only "product" in any letter case gives rla_Product,
// and everything else, even with a leading space, gives rla_Service.
TEST(Decoders, FallbacksNeverRaise) {
    EXPECT_EQ(krptUtil::DecodeReferenceType("EFTReceipt"), rrt_EFTReceipt);
    EXPECT_EQ(krptUtil::DecodeReferenceType("Empties"), rrt_Empties);
    EXPECT_EQ(krptUtil::DecodeReferenceType("NotAvailable"), rrt_NotAvailable);
    EXPECT_EQ(krptUtil::DecodeReferenceType("whatever"), rrt_OriginalReceipt);
    EXPECT_EQ(krptUtil::DecodeReferenceType(""), rrt_OriginalReceipt);
    EXPECT_EQ(krptUtil::DecodeLineAttribute("PRODUCT"), rla_Product);
    EXPECT_EQ(krptUtil::DecodeLineAttribute(""), rla_Service);
    EXPECT_EQ(krptUtil::DecodeLineAttribute(" product"), rla_Service);
}

// Names are split on commas, matched in any letter case, and their bits are ORed together. An
// empty item ends the list, so "bold,,italic" keeps only bold and ",bold" gives 0, while a
// trailing comma is harmless. Items are not trimmed, so " italic" raises with its space in the
// message.
TEST(Decoders, EffectLists) {
    EXPECT_EQ(krptUtil::DecodeEffects(""), 0);
    EXPECT_EQ(krptUtil::DecodeEffects("bold,italic"), EffectBit(le_bold) | EffectBit(le_italic));
    EXPECT_EQ(krptUtil::DecodeEffects("bold,,italic"), EffectBit(le_bold));
    EXPECT_EQ(krptUtil::DecodeEffects("bold,"), EffectBit(le_bold));
    EXPECT_EQ(krptUtil::DecodeEffects(",bold"), 0);
    EXPECT_EQ(krptUtil::DecodeEffects("Condensed,DOUBLESIZE"), EffectBit(le_condensed) | EffectBit(le_doublesize));
    EXPECT_EQ(ErrorOf([] { krptUtil::DecodeEffects("bold, italic"); }), "Effect  italic is invalid");
}

// NormalizeText turns UTF-8 into printable single-byte text. Capital accented letters fold to
// their base letter, and a small accented letter becomes a space. Tab, CR and LF become spaces;
// 0x7F stays and 0x80 becomes a space. Capital "TOTALE" shortens to "TOT." after folding, so TOTAL
// followed by an accented capital E shortens too. A character beyond 16 bits gives two spaces.
TEST(NormalizeText, FoldsShortensAndBlanks) {
    const struct {
        std::u16string in;
        std::string out;
    } cases[] = {
        {u"CAFF\u00C8", "CAFFE"},
        {u"caff\u00E8", "caff "},
        {u"SUBTOTALE 5\u20AC", "SUBTOT. 5E"},
        {u"TOTAL\u00C8", "TOT."},
        {u"TOTALETOTALE", "TOT.TOT."},
        {u"totale", "totale"},
        {u"a\tb\r\n", "a b  "},
        {u"\u00C0\u00D9\u00C8\u00C9\u00D2\u00D6\u00C7\u00CF\u00CC\u20AC", "AUEEOOCIIE"},
        {u"x\x7F\x80y", "x\x7F y"},
        {u"\U0001F600!", "  !"},
        {u"a\xD800z", "a z"},
        {u"caff\u00E8 TOTALE", "caff  TOT."},
        {u"SUB TOTALE", "SUB TOT."},
        {u"TOTAL 7~\x7F", "TOTAL 7~\x7F"},
        {u"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(krptUtil::NormalizeText(Utf16ToUtf8(c.in)), c.out) << c.out;
}

}  // namespace
}  // namespace zn
