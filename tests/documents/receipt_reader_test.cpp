/*
 * Reads receipt requests end to end: a request string is parsed into an XML tree,
 * kReceipt::Deserialize fills a fresh receipt from it, and the tests check the header fields,
 * lines, taxes, payments and message lines that come out. Request() puts the given children inside
 * Request/Receipt after a fixed driver block, and kEmptySections adds the three sections the
 * reader requires. ReadError keeps only the first Error's message, so the error table pins down
 * both the wording and which check fires first. Other tests cover defaults, letter case, duplicate
 * fields, signed amounts, printable text, partial state after a failure and very large or deep
 * input.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "types/error.h"
#include "types/unicode.h"
#include "documents/receipt.h"
#include "documents/xml_document.h"

namespace zn {
namespace {

// The driver block sits beside Receipt under Request, and the reader is still expected to find
// Receipt there.
const char* const kDriver =
    "<Driver><Name>ZNRP_EPSFPXML_20</Name><Handle>1</Handle><Connection><Type>http</Type></Connection></Driver>";

std::string Request(const std::string& aReceiptChildren) {
    return std::string("<Request>") + kDriver + "<Receipt>" + aReceiptChildren + "</Receipt></Request>";
}

// The required sections, empty.
const char* const kEmptySections = "<Lines/><Taxes/><Payments/>";

// The parsed tree is a local and is destroyed on return, so every value the tests inspect
// afterwards is held by the receipt itself.
std::unique_ptr<kReceipt> Read(const std::string& aRequest) {
    auto receipt = std::make_unique<kReceipt>();
    const auto document = ParseXmlDocument(aRequest);
    // If this raises, the half-filled receipt is discarded with it; ReadSoFarStaysAfterAFailure
    // keeps its own receipt so it can look at that state.
    receipt->Deserialize(*document);
    return receipt;
}

std::string ReadError(const std::string& aRequest) {
    try {
        Read(aRequest);
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

// Datetimes are compared as ISO text so a mismatch prints readable values.
std::string Iso(TDateTime aValue) { return FormatISODateTime(aValue); }

// Every header field is set once, References and Headers included, and then read back. Numbers
// such as Number and ZReportNumber stay strings, amounts become Currency, and the given Layout
// clears fDefaultLayout.
TEST(ReceiptReader, HeaderReferencesAndHeaders) {
    const auto r = Read(Request(
        "<Type>InvoiceSale</Type><SubType>s</SubType><ReceiptTypeDescription>d</ReceiptTypeDescription>"
        "<ExternalReference>x</ExternalReference><StoreCode>S1</StoreCode><StoreAddress>Via Roma 1</StoreAddress>"
        "<StoreZipCode>00100</StoreZipCode><StoreCity>Roma</StoreCity><TillCode>T1</TillCode><Number>42</Number>"
        "<BusinessDate>2024-02-29T00:00:00</BusinessDate><DateTime>2024-03-01T09:15:00</DateTime>"
        "<ZReportNumber>7</ZReportNumber><DeviceSerialNumber>99MEY000001</DeviceSerialNumber>"
        "<InvoiceNumber>F1</InvoiceNumber><InvoiceDateTime>2024-03-02T10:00:00</InvoiceDateTime>"
        "<TotalAmount>12.50</TotalAmount><TipAmount>1</TipAmount><CountryCode>IT</CountryCode>"
        "<FiscalAreaCode>FA</FiscalAreaCode><CompanyCode>C</CompanyCode><CompanyTaxCode>CT</CompanyTaxCode>"
        "<OperatorCode>op</OperatorCode><ReceiptBarcode>rb</ReceiptBarcode><CurrencyCode>EUR</CurrencyCode>"
        "<CustomerCode>cc</CustomerCode><CustomerCard>card</CustomerCard><CustomerBusinessName>ACME"
        "</CustomerBusinessName><CustomerName>Name1</CustomerName><CustomerSurname>Surname1</CustomerSurname>"
        "<CustomerAddress>a</CustomerAddress><CustomerZIPCode>20100</CustomerZIPCode>"
        "<CustomerZipCode>00100</CustomerZipCode><CustomerCity>Milano</CustomerCity>"
        "<CustomerProvince>MI</CustomerProvince><CustomerCountry>IT</CustomerCountry>"
        "<CustomerTaxCode>TAXCODE1</CustomerTaxCode><CustomerIdNumber>id</CustomerIdNumber>"
        "<CustomerDateOfBirth>1980-05-06T00:00:00</CustomerDateOfBirth><LotteryIdCode>L0TT3RY</LotteryIdCode>"
        "<ToBeInvoiced>true</ToBeInvoiced><Layout>Mine</Layout>"
        "<References><OriginalReceipt><ReceiptDateTime>2024-01-05T08:00:00</ReceiptDateTime>"
        "<ReceiptNumber>0005-0012</ReceiptNumber><DeviceSerialNumber>D</DeviceSerialNumber>"
        "<ServerSerialNumber>SS</ServerSerialNumber><EJNumber>12</EJNumber><EJClosingNumber>5</EJClosingNumber>"
        "<ExcludeFPCheck>1</ExcludeFPCheck><ReferenceType>EFTReceipt</ReferenceType><InvoiceNumber>I</InvoiceNumber>"
        "<InvoiceDateTime>2024-01-06T08:00:00</InvoiceDateTime><ExternalReference>ignored</ExternalReference>"
        "</OriginalReceipt></References>"
        "<Headers><H>first</H><Other/><X>third</X>free text</Headers>" +
        std::string(kEmptySections)));
    EXPECT_EQ(r->fLayout, "Mine");
    EXPECT_FALSE(r->fDefaultLayout);
    EXPECT_EQ(r->fReceiptType, rt_InvoiceSale);
    EXPECT_EQ(r->fReceiptSubType, "s");
    EXPECT_EQ(r->fReceiptTypeDescription, "d");
    EXPECT_EQ(r->fExternalReference, "x");
    EXPECT_EQ(r->fStoreAddress, "Via Roma 1");
    EXPECT_EQ(r->fStoreZipCode, "00100");
    EXPECT_EQ(r->fReceiptNumber, "42");
    EXPECT_EQ(Iso(r->fBusinessDate), "2024-02-29T00:00:00");
    EXPECT_EQ(Iso(r->fReceiptDateTime), "2024-03-01T09:15:00");
    EXPECT_EQ(r->fReceiptZReportNumber, "7");
    EXPECT_EQ(Iso(r->fInvoiceDateTime), "2024-03-02T10:00:00");
    EXPECT_EQ(r->fTotalAmount, Currency::Parse("12.5"));
    EXPECT_EQ(r->fTipAmount, Currency::FromUnits(1));
    // CustomerZIPCode, spelled with capitals, is what is read when it has text; the
    // CustomerZipCode that follows does not replace it.
    EXPECT_EQ(r->fCustomerZipCode, "20100");
    EXPECT_EQ(Iso(r->fCustomerDateOfBirth), "1980-05-06T00:00:00");
    EXPECT_EQ(r->fLotteryIdCode, "L0TT3RY");
    EXPECT_TRUE(r->fToBeInvoiced);
    // fSupportSpecialChars is not taken from the request.
    EXPECT_FALSE(r->fSupportSpecialChars);

    const znOriginalReceipt& o = r->fOriginalReceipt;
    EXPECT_EQ(Iso(o.ReceiptDateTime), "2024-01-05T08:00:00");
    EXPECT_EQ(o.ReceiptNumber, "0005-0012");
    EXPECT_EQ(o.ServerSerialNumber, "SS");
    EXPECT_EQ(o.EJClosingNumber, "5");
    // "1" counts as true, as any non-zero number does.
    EXPECT_TRUE(o.ExcludeFPCheck);
    EXPECT_EQ(o.ReferenceType, rrt_EFTReceipt);
    EXPECT_EQ(o.InvoiceNumber, "I");
    // ExternalReference inside OriginalReceipt is present in the request but not read.
    EXPECT_EQ(o.ExternalReference, "");
    EXPECT_EQ(Iso(o.InvoiceDateTime), "2024-01-06T08:00:00");

    // Each child of Headers gives one entry, in order and whatever its name. An empty element
    // gives "", and the trailing text node is kept as a header too.
    EXPECT_EQ(r->fHeaders, (std::vector<std::string>{"first", "", "third", "free text"}));
}

// With only Type and DateTime given, the defaults show. Type matches in any letter case, and the
// layout is "DocumentLayout" with fDefaultLayout set. A missing BusinessDate takes the receipt
// DateTime, and an empty CustomerZIPCode falls back to CustomerZipCode. References without
// OriginalReceipt leave the original-receipt fields at their defaults.
TEST(ReceiptReader, DefaultsAndFallbacks) {
    const auto r = Read(Request("<Type>REFUND</Type><DateTime>2024-03-01T09:15:00</DateTime><CustomerZIPCode/>"
                                "<CustomerZipCode>00100</CustomerZipCode><References><Other/></References>" +
                                std::string(kEmptySections)));
    EXPECT_EQ(r->fReceiptType, rt_Refund);
    EXPECT_EQ(r->fLayout, "DocumentLayout");
    EXPECT_TRUE(r->fDefaultLayout);
    EXPECT_EQ(r->fBusinessDate, r->fReceiptDateTime);
    EXPECT_EQ(Iso(r->fBusinessDate), "2024-03-01T09:15:00");
    EXPECT_EQ(r->fCustomerZipCode, "00100");
    EXPECT_EQ(r->fOriginalReceipt.ReceiptNumber, "");
    // Equals the value DecodeReferenceType falls back to, though no ReferenceType element was
    // given.
    EXPECT_EQ(r->fOriginalReceipt.ReferenceType, rrt_OriginalReceipt);
    EXPECT_FALSE(r->fToBeInvoiced);
    EXPECT_TRUE(r->fLines.Empty());
    EXPECT_TRUE(r->fTaxes.Empty());
    EXPECT_TRUE(r->fPayments.Empty());
    EXPECT_TRUE(r->fHeaders.empty());
}

// Line element names match in any letter case, and each one produces the class for its kind, in
// document order, with fOwner pointing back at the receipt. The elements are listed so that line i
// has type value i.
TEST(ReceiptReader, EveryLineTypeInAnyLetterCase) {
    const auto r = Read(Request(
        "<Type>sale</Type><Lines>"
        "<productSale><Code>P1</Code><Description>Pane</Description><Quantity>2</Quantity><UOM>pz</UOM>"
        "<Department>1</Department><TaxCode>22</TaxCode><Price>1.5</Price><Amount>3</Amount>"
        "<FreeOfCharge>false</FreeOfCharge><Attribute>Product</Attribute><Tare>9</Tare></productSale>"
        "<PRODUCTRETURN><Amount>1</Amount></PRODUCTRETURN>"
        "<WeightedProductSale><Quantity>0.350</Quantity><Amount>2.10</Amount><Tare>0.010</Tare>"
        "</WeightedProductSale>"
        "<VoucherSale><Code>V</Code><Price>10</Price><FreeOfCharge>true</FreeOfCharge></VoucherSale>"
        "<VoucherRedeem><Price>4</Price><FreeOfCharge>true</FreeOfCharge></VoucherRedeem>"
        "<GiftCardSale><Price>20</Price></GiftCardSale>"
        "<GiftCardRedeem><Price>5</Price></GiftCardRedeem>"
        "<SubTotal><Amount>99</Amount></SubTotal>"
        "<Text><Description>note</Description></Text>"
        "<DiscountAmount><Amount>1</Amount><Description>sc</Description></DiscountAmount>"
        "<DiscountPercentage><Percentage>10</Percentage><Amount>1.50</Amount></DiscountPercentage>"
        "<DiscountAmountOnSubtotal><Amount>0.25</Amount></DiscountAmountOnSubtotal>"
        "<DiscountPercentageOnSubTotal><Percentage>5</Percentage><Amount>0.5</Amount>"
        "</DiscountPercentageOnSubTotal>"
        "<MarkupAmount><Amount>0.10</Amount></MarkupAmount>"
        "<MarkupPercentage><Amount>0.20</Amount></MarkupPercentage>"
        "<MarkupAmountOnSubtotal><Amount>0.30</Amount></MarkupAmountOnSubtotal>"
        "<MarkupPercentageOnSubTotal><Amount>0.40</Amount></MarkupPercentageOnSubTotal>"
        "<collectamount><Description>c</Description><Department>2</Department><TaxCode>10</TaxCode>"
        "<Amount>7</Amount></collectamount>"
        "</Lines><Taxes/><Payments/>"));
    // ASSERT stops the test here on a wrong count, so the indexes below stay in range.
    ASSERT_EQ(r->fLines.Count(), 18u);
    for (size_t i = 0; i < r->fLines.Count(); ++i) {
        EXPECT_EQ(r->fLines[i].fLineType, static_cast<znReceiptLineType>(i < 17 ? i : 17));
        EXPECT_EQ(r->fLines[i].fOwner, r.get());
    }
    // GetAmount gives each kind its sign: sales, markups and collected amounts count up, while
    // returns, redeems and every discount count down. A free-of-charge voucher sale gives 0, and
    // SubTotal and Text give 0 even though the subtotal holds 99. ToGeneral drops trailing zeros,
    // so 2.10 reads as "2.1".
    const struct {
        size_t index;
        const char* amount;
    } amounts[] = {{0, "3"},     {1, "-1"},    {2, "2.1"},  {3, "0"},     {4, "-4"},    {5, "20"},
                   {6, "-5"},    {7, "0"},     {8, "0"},    {9, "-1"},    {10, "-1.5"}, {11, "-0.25"},
                   {12, "-0.5"}, {13, "0.1"},  {14, "0.2"}, {15, "0.3"},  {16, "0.4"}, {17, "7"}};
    for (const auto& a : amounts) EXPECT_EQ(r->fLines[a.index].GetAmount().ToGeneral(), a.amount) << a.index;

    auto& sale = dynamic_cast<kReceiptLineProductSale&>(r->fLines[0]);
    EXPECT_EQ(sale.fCode, "P1");
    EXPECT_EQ(sale.Description(), "Pane");
    EXPECT_EQ(sale.fQuantity, Currency::FromUnits(2));
    EXPECT_EQ(sale.fUOM, "pz");
    EXPECT_EQ(sale.fDepartment, "1");
    EXPECT_EQ(sale.fTaxCode, "22");
    EXPECT_EQ(sale.fPrice, Currency::Parse("1.5"));
    // Attribute "Product" maps to rla_Product; the return line below has no Attribute and falls
    // back to rla_Service.
    EXPECT_EQ(sale.fAttribute, rla_Product);
    EXPECT_EQ(dynamic_cast<kReceiptLineProductSale&>(r->fLines[1]).fAttribute, rla_Service);
    EXPECT_EQ(dynamic_cast<kReceiptLineWeightedProductSale&>(r->fLines[2]).fTare, Currency::Parse("0.01"));
    EXPECT_TRUE(dynamic_cast<kReceiptLineVoucherSale&>(r->fLines[3]).fFreeOfCharge);
    EXPECT_FALSE(dynamic_cast<kReceiptLineVoucherRedeem&>(r->fLines[4]).fFreeOfCharge) << "not read for redeems";
    EXPECT_EQ(dynamic_cast<kReceiptLineSubtotal&>(r->fLines[7]).fAmount, Currency::FromUnits(99));
    EXPECT_EQ(dynamic_cast<kReceiptLineText&>(r->fLines[8]).Description(), "note");
    EXPECT_EQ(dynamic_cast<kReceiptLineDiscountPercentage&>(r->fLines[10]).fPercentage, Currency::FromUnits(10));
    auto& collect = dynamic_cast<kReceiptLineCollectAmount&>(r->fLines[17]);
    EXPECT_EQ(collect.fTaxCode, "10");
    EXPECT_EQ(collect.Description(), "c");
    // The markup-on-subtotal line is also a kReceiptLineDiscountAmountOnSubTotal, so code that
    // casts to the discount class also matches these markups.
    EXPECT_NE(dynamic_cast<kReceiptLineMarkupAmountOnSubTotal*>(&r->fLines[15]), nullptr);
    EXPECT_NE(dynamic_cast<kReceiptLineDiscountAmountOnSubTotal*>(&r->fLines[15]), nullptr);
}

// Within a line, fields are found by name in any order, and text nodes and unknown elements are
// passed over. For a repeated name only the first is read, so the second Price "bad" never raises.
// An empty Description gives "", a missing Quantity gives zero, and a missing Attribute gives
// rla_Service.
TEST(ReceiptReader, LineFieldsInAnyOrderTheFirstOfEachName) {
    const auto r = Read(Request(
        "<Type>sale</Type><Lines>"
        "<ProductSale>text<Amount>3</Amount><Other>x</Other><Price>2</Price><Price>bad</Price><Code>A</Code>"
        "<Code>B</Code><Description/><Attribute>PRODUCT</Attribute><Attribute>service</Attribute></ProductSale>"
        "<WeightedProductSale><Tare>1</Tare><Tare>2</Tare><Quantity>0.5</Quantity></WeightedProductSale>"
        "</Lines><Taxes/><Payments/>"));
    ASSERT_EQ(r->fLines.Count(), 2u);
    auto& sale = dynamic_cast<kReceiptLineProductSale&>(r->fLines[0]);
    EXPECT_EQ(sale.fCode, "A");
    EXPECT_EQ(sale.fPrice, Currency::FromUnits(2));
    EXPECT_EQ(sale.fAmount, Currency::FromUnits(3));
    EXPECT_EQ(sale.fDescription, "");
    EXPECT_EQ(sale.fQuantity, Currency());
    EXPECT_EQ(sale.fAttribute, rla_Product);
    auto& weighted = dynamic_cast<kReceiptLineWeightedProductSale&>(r->fLines[1]);
    EXPECT_EQ(weighted.fTare, Currency::FromUnits(1));
    EXPECT_EQ(weighted.fQuantity, Currency::Parse("0.5"));
    EXPECT_EQ(weighted.fAttribute, rla_Service);
}

// GetCalculatedAmount adds the signed line amounts: 10 - 3 - 1 + 0.50 = 6.50. The subtotal and
// text lines add nothing, and the free-of-charge sale of 5 adds 0. The payment total is 20, so the
// Change payment of 2.50 is not part of it.
TEST(ReceiptModel, AmountsTotalsAndPrintableTexts) {
    const auto r = Read(Request(
        "<Type>sale</Type><Lines>"
        "<ProductSale><Description>caff\xC3\xA8 TOTALE</Description><Amount>10.00</Amount></ProductSale>"
        "<ProductReturn><Amount>3.00</Amount></ProductReturn>"
        "<DiscountAmount><Amount>1.00</Amount></DiscountAmount>"
        "<MarkupAmount><Amount>0.50</Amount></MarkupAmount>"
        "<SubTotal><Amount>99.00</Amount></SubTotal><Text/>"
        "<ProductSale><Amount>5.00</Amount><FreeOfCharge>TRUE</FreeOfCharge></ProductSale>"
        "</Lines><Taxes/><Payments>"
        "<Payment><Type>Cash</Type><Amount>20.00</Amount></Payment>"
        "<Payment><Type>Change</Type><Amount>2.50</Amount></Payment>"
        "</Payments>"));
    EXPECT_EQ(r->GetCalculatedAmount(), Currency::Parse("6.50"));
    EXPECT_EQ(r->fPayments.TotalAmount(), Currency::FromUnits(20));

    auto& sale = dynamic_cast<kReceiptLineProductSale&>(r->fLines[0]);
    EXPECT_EQ(sale.Description(), "caff  TOT.");
    // The flag is checked on each Description() call, so switching it after reading changes the
    // next result. With the flag off the text is normalized; with it on, the stored text comes
    // back unchanged.
    r->fSupportSpecialChars = true;
    EXPECT_EQ(sale.Description(), "caff\xC3\xA8 TOTALE");
    // SetDescription stores its argument unchanged; normalizing happens only when reading through
    // Description().
    sale.SetDescription("TOTALE");
    EXPECT_EQ(sale.fDescription, "TOTALE");
}

// Only elements named exactly Tax and Payment are read, so the lower-case tax and payment and
// their bad Type values are skipped without an error. In TrailerMessages the unknown Skipped
// element is passed over as well, leaving four lines from five children.
TEST(ReceiptReader, TaxesPaymentsAndMessages) {
    const auto r = Read(Request(
        "<Type>sale</Type><Lines/>"
        "<Taxes><Tax><Type>VAT</Type><Code>22</Code><Description>IVA 22</Description><Rate>22</Rate>"
        "<TaxableAmount>10</TaxableAmount><TaxAmount>2.2</TaxAmount><TotalAmount>12.2</TotalAmount></Tax>"
        "<tax><Type>nonsense</Type></tax><Other/></Taxes>"
        "<Payments><Payment><Type>MealVoucher</Type><Description>Ticket</Description><Amount>14</Amount>"
        "<Currency>EUR</Currency><Quantity>2</Quantity><UnitPrice>7</UnitPrice></Payment>"
        "<payment><Type>x</Type></payment></Payments>"
        "<TrailerMessages><Text><Value>Grazie \xE2\x82\xAC</Value><Size>2</Size><Alignment>Center</Alignment>"
        "<Effects>bold</Effects></Text>"
        "<Barcode><Value>123</Value><Type>QRCode</Type><QRCodeMinVersion>0</QRCodeMinVersion></Barcode>"
        "<Barcode><Value>4</Value><Type>EAN8</Type><HRI>false</HRI><QRCodeMinVersion>7</QRCodeMinVersion>"
        "</Barcode><Image><Alignment>left</Alignment><Value>logo.bmp</Value></Image><Skipped/></TrailerMessages>"
        "<LeaderLines><Barcode><Type>code39</Type><QRCodeMinVersion>-5</QRCodeMinVersion></Barcode></LeaderLines>"));
    ASSERT_EQ(r->fTaxes.Count(), 1u);
    const kReceiptTaxLine& tax = r->fTaxes[0];
    EXPECT_EQ(tax.fTaxType, tt_VAT);
    EXPECT_EQ(tax.fTaxCode, "22");
    EXPECT_EQ(tax.fTaxDescription, "IVA 22");
    EXPECT_EQ(tax.fTaxRate, Currency::FromUnits(22));
    EXPECT_EQ(tax.fTaxAmount, Currency::Parse("2.2"));
    EXPECT_EQ(tax.fTotalAmount, Currency::Parse("12.2"));

    ASSERT_EQ(r->fPayments.Count(), 1u);
    const kReceiptPaymentLine& payment = r->fPayments[0];
    EXPECT_EQ(payment.fPaymentType, Rpt_MealVoucher);
    EXPECT_EQ(payment.fDescription, "Ticket");
    EXPECT_EQ(payment.fCurrency, "EUR");
    EXPECT_EQ(payment.fQuantity, Currency::FromUnits(2));
    EXPECT_EQ(payment.fUnitPrice, Currency::FromUnits(7));
    EXPECT_TRUE(payment.Empty());

    ASSERT_EQ(r->fTrailerMessages.Count(), 4u);
    auto& text = dynamic_cast<kReceiptMessageTextLine&>(r->fTrailerMessages[0]);
    // Value() normalizes the same way Description() does, so the multi-byte symbol prints as E.
    EXPECT_EQ(text.Value(), "Grazie E");
    EXPECT_EQ(text.fSize, 2);
    EXPECT_EQ(text.fAlignment, la_center);
    EXPECT_EQ(text.fEffects, 0) << "effects are not read for fiscal receipts";
    EXPECT_EQ(text.fSection, rs_lead);
    EXPECT_EQ(text.fOwner, r.get());
    auto& qr = dynamic_cast<kReceiptMessageBarcodeLine&>(r->fTrailerMessages[1]);
    EXPECT_EQ(qr.fBarcodeType, bt_QRCODE);
    // HRI defaults to true when the element is missing.
    EXPECT_TRUE(qr.fHRI);
    // A QRCodeMinVersion below 1 is raised to 1, as with 0 here and -5 in the leader line, while 7
    // is kept.
    EXPECT_EQ(qr.fQRCodeMinVersion, 1);
    auto& ean = dynamic_cast<kReceiptMessageBarcodeLine&>(r->fTrailerMessages[2]);
    EXPECT_FALSE(ean.fHRI);
    EXPECT_EQ(ean.fQRCodeMinVersion, 7);
    auto& image = dynamic_cast<kReceiptMessageImageLine&>(r->fTrailerMessages[3]);
    // Alignment matches in any letter case, as "left" shows.
    EXPECT_EQ(image.fAlignment, la_left);
    EXPECT_EQ(image.Value(), "") << "fiscal image lines read only their alignment";

    ASSERT_EQ(r->fLeaderLines.Count(), 1u);
    auto& leader = dynamic_cast<kReceiptMessageBarcodeLine&>(r->fLeaderLines[0]);
    // Leader lines use the same readers, and "code39" matches in any letter case.
    EXPECT_EQ(leader.fBarcodeType, bt_CODE39);
    EXPECT_EQ(leader.fQRCodeMinVersion, 1);
}

// The first raised message shows the order in which checks run. Receipt must be a direct child of
// a root named exactly Request. Dates are read before Type is decoded and TotalAmount before
// ToBeInvoiced; then come References, Headers, Lines, Taxes, Payments and the message sections. A
// missing section is reported only when its turn comes, with a trailing space in the message.
// Inside a line the reader's field order counts, not the document's, so a bad Quantity is reported
// though a bad Amount precedes it. A stray text node among lines is decoded as type "#text".
TEST(ReceiptReader, FirstErrorFollowsTheReadingOrder) {
    const std::string sections = kEmptySections;
    const struct {
        std::string request;
        std::string message;
    } cases[] = {
        {std::string("<Request>") + kDriver + "</Request>", "Receipt node not found"},
        {"<Receipt><Type>sale</Type>" + sections + "</Receipt>", "Receipt node not found"},
        {std::string("<Request>") + kDriver + "<Other><Receipt/></Other></Request>", "Receipt node not found"},
        {std::string("<Request><receipt><Type>sale</Type>") + sections + "</receipt></Request>",
         "Receipt node not found"},
        {Request(sections), "ReceiptType  is invalid"},
        {Request("<Type> sale</Type>" + sections), "ReceiptType  sale is invalid"},
        {Request("<Type>x</Type><BusinessDate>2024-02-30T00:00:00</BusinessDate>"),
         "Error in processing node BusinessDate as datetime.\r\nDateTime Format invalid: [2024-02-30T00:00:00]"},
        {Request("<DateTime>yesterday</DateTime><Type>x</Type>"),
         "Error in processing node DateTime as datetime.\r\nDateTime Format invalid: [yesterday]"},
        {Request("<Type>sale</Type><TotalAmount>1,5</TotalAmount><ToBeInvoiced>maybe</ToBeInvoiced>"),
         "Error in processing node TotalAmount as currency.\r\n'1,5' is not a valid currency value"},
        {Request("<Type>sale</Type><ToBeInvoiced>maybe</ToBeInvoiced><References><OriginalReceipt>"
                 "<ReceiptDateTime>bad</ReceiptDateTime></OriginalReceipt></References>"),
         "Error in processing node ToBeInvoiced as boolean.\r\n'maybe' is not a valid boolean value"},
        {Request("<Type>sale</Type><References><OriginalReceipt><ReceiptDateTime>bad</ReceiptDateTime>"
                 "</OriginalReceipt></References><Headers><H><b/></H></Headers>"),
         "Error in processing node ReceiptDateTime as datetime.\r\nDateTime Format invalid: [bad]"},
        {Request("<Type>sale</Type><Headers><H><b/></H></Headers><Lines><Item/></Lines>"),
         "Element H holds child elements instead of a text"},
        {Request("<Type>sale</Type><Taxes/><Payments/>"), "Unable to find Lines node "},
        {Request("<Type>sale</Type><Lines><Item/></Lines>"), "LineType Item is invalid"},
        {Request("<Type>sale</Type><Lines>stray<ProductSale/></Lines><Taxes/><Payments/>"),
         "LineType #text is invalid"},
        {Request("<Type>sale</Type><Lines><ProductSale><Quantity>1,5</Quantity></ProductSale></Lines>"),
         "Error in processing node Quantity as currency.\r\n'1,5' is not a valid currency value"},
        {Request("<Type>sale</Type><Lines><ProductSale><Amount><v>1</v></Amount></ProductSale></Lines>"),
         "Error in processing node Amount as currency.\r\nElement Amount holds child elements instead of a text"},
        {Request("<Type>sale</Type><Lines><ProductSale><Amount>x</Amount><Quantity>1,5</Quantity></ProductSale>"
                 "</Lines>"),
         "Error in processing node Quantity as currency.\r\n'1,5' is not a valid currency value"},
        {Request("<Type>sale</Type><Lines><ProductSale><Price>1</Price><Price>x</Price></ProductSale><Bogus/>"
                 "</Lines>"),
         "LineType Bogus is invalid"},
        {Request("<Type>sale</Type><Lines/><Payments/>"), "Unable to find Taxes node "},
        {Request("<Type>sale</Type><Lines/><Taxes><Tax/></Taxes>"), "TaxType  is invalid"},
        {Request("<Type>sale</Type><Lines/><Taxes><Tax><Type>vat</Type></Tax></Taxes>"),
         "Unable to find Payments node "},
        {Request("<Type>sale</Type><Lines/><Taxes/><Payments><Payment><Type>credit card</Type></Payment>"
                 "</Payments><TrailerMessages><Text/></TrailerMessages>"),
         "PaymentType credit card is invalid"},
        {Request("<Type>sale</Type>" + sections +
                 "<LeaderLines><Barcode/></LeaderLines><TrailerMessages><Text><Value>x</Value></Text>"
                 "</TrailerMessages>"),
         "Alignment  is invalid"},
        {Request("<Type>sale</Type>" + sections + "<LeaderLines><Barcode><Type>QR</Type></Barcode></LeaderLines>"),
         "BarcodeType QR is invalid"},
        {Request("<Type>sale</Type>" + sections + "<LeaderLines><Image/></LeaderLines>"), "Alignment  is invalid"},
    };
    // The request is streamed so a failing row can be recognised.
    for (const auto& c : cases) EXPECT_EQ(ReadError(c.request), c.message) << c.request;
}

// Deserialize fills the receipt as it reads and leaves it as it is on failure, so the type, the
// number and the Text line read before Bogus all remain.
TEST(ReceiptReader, ReadSoFarStaysAfterAFailure) {
    auto receipt = std::make_unique<kReceipt>();
    const auto document = ParseXmlDocument(
        Request("<Type>void</Type><Number>9</Number><Lines><Text/><Bogus/></Lines><Taxes/><Payments/>"));
    // The receipt is owned here, not by Read, so it survives the exception.
    EXPECT_THROW(receipt->Deserialize(*document), Error);
    EXPECT_EQ(receipt->fReceiptType, rt_Void);
    EXPECT_EQ(receipt->fReceiptNumber, "9");
    EXPECT_EQ(receipt->fLines.Count(), 1u);
}

TEST(ReceiptReader, LargeRequests) {
    // Ten thousand lines of 0.01 must add up to exactly 100 units, so summing many small
    // fixed-point amounts may not drift.
    constexpr int kLines = 10000;
    std::string lines;
    for (int i = 0; i < kLines; ++i) {
        lines += "<ProductSale><Code>" + std::to_string(i) +
                 "</Code><Description>Articolo</Description><Quantity>1</Quantity><Price>0.01</Price>"
                 "<Amount>0.01</Amount></ProductSale>";
    }
    const auto many = Read(Request("<Type>sale</Type><Lines>" + lines + "</Lines><Taxes/><Payments/>"));
    EXPECT_EQ(many->fLines.Count(), static_cast<size_t>(kLines));
    EXPECT_EQ(many->GetCalculatedAmount(), Currency::FromUnits(100));

    // A several-megabyte description of multi-byte characters.
    std::string text;
    // One million two-byte sequences make a description of two million bytes.
    for (int i = 0; i < 1000000; ++i) text += "\xC3\xA8";
    const auto big = Read(Request("<Type>sale</Type><Lines><Text><Description>" + text +
                                  "</Description></Text></Lines><Taxes/><Payments/>"));
    const auto& line = dynamic_cast<kReceiptLineText&>(big->fLines[0]);
    // The stored description keeps every byte.
    EXPECT_EQ(line.fDescription.size(), text.size());
    // Description() gives one space per character, not per byte, so normalizing walks whole
    // characters.
    EXPECT_EQ(line.Description(), std::string(1000000, ' '));
}

// A hundred thousand nested elements inside Description are expected to give the same
// child-elements error as a single nested element, not a crash.
TEST(ReceiptReader, DeeplyNestedLineContentIsAnErrorNotACrash) {
    constexpr int kDepth = 100000;
    std::string nested;
    for (int i = 0; i < kDepth; ++i) nested += "<d>";
    for (int i = 0; i < kDepth; ++i) nested += "</d>";
    EXPECT_EQ(ReadError(Request("<Type>sale</Type><Lines><Text><Description>" + nested +
                                "</Description></Text></Lines><Taxes/><Payments/>")),
              "Error in processing node Description as string.\r\n"
              "Element Description holds child elements instead of a text");
}

// Host text arrives as UTF-16 and goes through Utf16ToUtf8 before parsing. An unpaired surrogate
// and a tab written as a character reference each come out of Description() as one space. A raw
// byte 2 in the request, by contrast, makes reading fail with a message naming that character
// code.
TEST(ReceiptReader, ControlCharactersAndUnpairedSurrogatesFromTheHost) {
    // What the host's wide text becomes on its way in.
    const std::u16string wide =
        u"<Request><Receipt><Type>sale</Type><Lines><Text><Description>A\xD800" "B&#9;C</Description></Text>"
        u"</Lines><Taxes/><Payments/></Receipt></Request>";
    const auto r = Read(Utf16ToUtf8(wide));
    EXPECT_EQ(dynamic_cast<kReceiptLineText&>(r->fLines[0]).Description(), "A B C");

    EXPECT_NE(ReadError(Request("<Type>sale</Type><Lines><Text><Description>a\x02</Description></Text></Lines>"
                                "<Taxes/><Payments/>"))
                  .find("Invalid character (code 2)"),
              std::string::npos);
}

}  // namespace
}  // namespace zn
