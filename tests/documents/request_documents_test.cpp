/*
 * Tests how request document classes are read from XML. Each test places an element inside a
 * Request envelope after a Driver name, parses it with ParseXmlDocument, and calls Deserialize on
 * a new object of the class under test. The tests pin three things: the exact Error messages for
 * missing nodes and invalid tokens, the defaults that absent or malformed fields fall back to, and
 * how receipt lines are tied to their section and owner. The table tests also check lookups by
 * code and by printer slot index.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "types/error.h"
#include "documents/request_documents.h"
#include "documents/xml_document.h"

namespace zn {
namespace {

// Every document sits after the Driver element, so each Deserialize sees the same envelope. An
// empty argument gives a Request that holds only the Driver.
std::string Request(const std::string& aDocument) {
    return "<Request><Driver><Name>ZNRP_EPSFPXML_20</Name></Driver>" + aDocument + "</Request>";
}

// Builds a default-constructed T and deserializes it from the whole parsed request. Any Error from
// parsing or reading reaches the caller.
template <typename T>
std::unique_ptr<T> Read(const std::string& aDocument) {
    auto object = std::make_unique<T>();
    const auto xml = ParseXmlDocument(Request(aDocument));
    object->Deserialize(*xml);
    return object;
}

// Returns the message of the Error thrown while reading, or an empty string when reading succeeds.
// Only Error is caught, so any other exception still fails the test.
template <typename T>
std::string ReadError(const std::string& aDocument) {
    try {
        Read<T>(aDocument);
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

// Turns a TDateTime back into ISO text, so date fields can be compared as strings.
std::string Iso(TDateTime aValue) { return FormatISODateTime(aValue); }

TEST(RequestDocuments, MissingElementsAndRequiredTokens) {
    // Each case pairs a read with its expected message, and an empty message means the read must
    // succeed. Element names are case-sensitive: a lowercase nfreceipt is not found.
    // kEconomicActivityTable reports DeptTable because it reads that element. XReport and ZReport
    // accept a request with no element at all. The double blank in messages such as "ReportType
    // is invalid" is the empty token printed between the words.
    const struct {
        std::function<std::string()> read;
        const char* message;
    } cases[] = {
        {[] { return ReadError<kNFReceipt>("<nfreceipt/>"); }, "NFReceipt node not found"},
        {[] { return ReadError<kCustomerDisplay>(""); }, "Display node not found"},
        {[] { return ReadError<kDrawer>(""); }, "Drawer node not found"},
        {[] { return ReadError<kEJReport>(""); }, "EJReport node not found"},
        {[] { return ReadError<kVatTable>(""); }, "VATTable node not found"},
        {[] { return ReadError<kDeptTable>(""); }, "DeptTable node not found"},
        {[] { return ReadError<kEconomicActivityTable>(""); }, "DeptTable node not found"},
        {[] { return ReadError<kPaymentReceipt>(""); }, "Payment node not found"},
        {[] { return ReadError<kReceiptReference>(""); }, "ReceiptReference node not found"},
        {[] { return ReadError<kEJFilesRequest>(""); }, "EJRequest node not found"},
        {[] { return ReadError<kXReport>(""); }, ""},
        {[] { return ReadError<kZReport>(""); }, ""},
        {[] { return ReadError<kEJReport>("<EJReport/>"); }, "ReportType  is invalid"},
        {[] { return ReadError<kEJReport>("<EJReport><ReportType>ZReport</ReportType></EJReport>"); },
         "ReportDestination  is invalid"},
        {[] {
             // Start and end numbers do not replace the dates. Missing dates still fail, and the
             // empty value shows inside the brackets.
             return ReadError<kEJReport>(
                 "<EJReport><ReportType>zreport</ReportType><ReportDestination>Printer</ReportDestination>"
                 "<StartNumber>1</StartNumber><EndNumber>3</EndNumber></EJReport>");
         },
         "DateTime Format invalid: []"},
        {[] {
             // A well-formed but impossible day such as February 30 is rejected, so the date check
             // goes beyond the text pattern.
             return ReadError<kEJReport>(
                 "<EJReport><ReportType>zreport</ReportType><ReportDestination>Printer</ReportDestination>"
                 "<StartDate>2024-01-01T00:00:00</StartDate><EndDate>2024-02-30T00:00:00</EndDate></EJReport>");
         },
         "DateTime Format invalid: [2024-02-30T00:00:00]"},
        {[] { return ReadError<kReceiptReference>("<ReceiptReference/>"); }, "ReceiptType  is invalid"},
        {[] {
             // A datetime read through the node reader wraps the inner message with the node name
             // and a CRLF. In the EJReport cases the bare message is kept.
             return ReadError<kReceiptReference>(
                 "<ReceiptReference><ReceiptType>Sale</ReceiptType><ReceiptDateTime>x</ReceiptDateTime>"
                 "</ReceiptReference>");
         },
         "Error in processing node ReceiptDateTime as datetime.\r\nDateTime Format invalid: [x]"},
        {[] { return ReadError<kEJFilesRequest>("<EJRequest><RequestType>zip</RequestType></EJRequest>"); },
         "ReferenceType zip is invalid"},
        {[] { return ReadError<kPaymentReceipt>("<Payment><PrintLocation>eft</PrintLocation></Payment>"); },
         "Payment Location eft invalid. Allowed values are: ECR,EFT."},
        {[] { return ReadError<kPaymentReceipt>("<Payment><PrintLocation> EFT</PrintLocation></Payment>"); },
         "Payment Location  EFT invalid. Allowed values are: ECR,EFT."},
        {[] { return ReadError<kCustomerDisplay>("<Display><Lines><Text><Value>x</Value></Text></Lines></Display>"); },
         "Alignment  is invalid"},
        {[] {
             // An image line with an alignment still needs a valid Source; a missing Source is
             // reported with an empty name.
             return ReadError<kNFReceipt>(
                 "<NFReceipt><Lines><Image><Alignment>left</Alignment><Value>a.bmp</Value></Image></Lines>"
                 "</NFReceipt>");
         },
         "Image Source  is invalid"},
        {[] {
             // Effects are split at commas and not trimmed, so " italic" is rejected with its
             // leading blank, while lowercase "bold" before it passes.
             return ReadError<kNFReceipt>(
                 "<NFReceipt><Lines><Text><Alignment>left</Alignment><Effects>bold, italic</Effects></Text>"
                 "</Lines></NFReceipt>");
         },
         "Effect  italic is invalid"},
        {[] { return ReadError<kDrawer>("<Drawer><Number>one</Number></Drawer>"); },
         "Error in processing node Number as integer.\r\n'one' is not a valid integer value"},
    };
    // Each read runs inside its own lambda, so one case's exception cannot stop the remaining
    // cases.
    for (const auto& c : cases) EXPECT_EQ(c.read(), c.message);
}

TEST(RequestDocuments, NonFiscalReceiptSectionsAndOwners) {
    const auto nf = Read<kNFReceipt>(
        "<NFReceipt><StoreCode>S</StoreCode><TillCode>T</TillCode><Number>3</Number>"
        "<DateTime>2024-03-01T09:15:00</DateTime><CountryCode>IT</CountryCode><CompanyCode>C</CompanyCode>"
        "<CompanyTaxCode>CT</CompanyTaxCode><OperatorCode>op</OperatorCode>"
        "<Header><Lines><Text><Value>caff\xC3\xA8</Value><Alignment>center</Alignment><Size>3</Size>"
        "<Effects>Bold,DoubleHeight</Effects></Text></Lines></Header>"
        "<Lines><Barcode><Value>1</Value><Type>ean13</Type><HRI>0</HRI></Barcode><Other/></Lines>"
        "<Footer><Lines><Image><Alignment>right</Alignment><Value>logo.bmp</Value><Source>FileSystem</Source>"
        "</Image></Lines></Footer></NFReceipt>");
    // No layout is given in the XML, so these are the defaults that a non-fiscal receipt keeps.
    EXPECT_EQ(nf->fLayout, "DocumentLayout");
    EXPECT_TRUE(nf->fDefaultLayout);
    EXPECT_EQ(nf->fStoreCode, "S");
    EXPECT_EQ(nf->fReceiptNumber, "3");
    EXPECT_EQ(Iso(nf->fReceiptDateTime), "2024-03-01T09:15:00");
    EXPECT_EQ(nf->fCompanyTaxCode, "CT");
    EXPECT_EQ(nf->fOperatorCode, "op");

    ASSERT_EQ(nf->fHeaderLines.Count(), 1u);
    // A reference dynamic_cast throws std::bad_cast if the line is of another kind, which fails
    // the test instead of reading a wrong object.
    auto& text = dynamic_cast<kReceiptMessageTextLine&>(nf->fHeaderLines[0]);
    EXPECT_EQ(text.fSection, rs_lead);
    // Header lines point back to the non-fiscal receipt through fNFOwner and leave fOwner null.
    EXPECT_EQ(text.fNFOwner, nf.get());
    EXPECT_EQ(text.fOwner, nullptr);
    EXPECT_EQ(text.fSize, 3);
    // Named effects are OR-ed into one bit mask, one EffectBit per name.
    EXPECT_EQ(text.fEffects, EffectBit(le_bold) | EffectBit(le_doubleheight));
    // With fSupportSpecialChars false, the two-byte character comes out as a single blank. Setting
    // the flag after deserializing changes the result, so Value reads the flag through fNFOwner on
    // each call.
    EXPECT_EQ(text.Value(), "caff ");
    nf->fSupportSpecialChars = true;
    EXPECT_EQ(text.Value(), "caff\xC3\xA8");

    // The unknown <Other/> line is dropped, which leaves only the barcode in the body.
    ASSERT_EQ(nf->fLines.Count(), 1u);
    auto& barcode = dynamic_cast<kReceiptMessageBarcodeLine&>(nf->fLines[0]);
    EXPECT_EQ(barcode.fSection, rs_body);
    // HRI 0 reads as false. fQRCodeMinVersion is absent from the XML, so 1 is its default.
    EXPECT_FALSE(barcode.fHRI);
    EXPECT_EQ(barcode.fQRCodeMinVersion, 1);

    ASSERT_EQ(nf->fFooterLines.Count(), 1u);
    auto& image = dynamic_cast<kReceiptMessageImageLine&>(nf->fFooterLines[0]);
    // The three sections map to rs_lead for the header, rs_body for the lines and rs_trail for the
    // footer.
    EXPECT_EQ(image.fSection, rs_trail);
    EXPECT_EQ(image.Value(), "logo.bmp");
    EXPECT_EQ(image.fSource, is_FileSystem);
    EXPECT_EQ(image.fAlignment, la_right);
}

TEST(RequestDocuments, DisplayDrawerAndReports) {
    const auto display = Read<kCustomerDisplay>(
        "<Display><Clear>true</Clear><Lines><Text><Value>TOTALE 5\xE2\x82\xAC</Value><Alignment>Left</Alignment>"
        "<Size>9</Size><Effects>bogus</Effects></Text><Barcode><Type>x</Type></Barcode></Lines></Display>");
    // Size 9 falls back to 0, and the unknown effect "bogus" raises no error on a display line.
    // The barcode is dropped, so a display keeps only text lines.
    EXPECT_TRUE(display->fClear);
    ASSERT_EQ(display->fLines.Count(), 1u);
    auto& line = dynamic_cast<kReceiptMessageTextLine&>(display->fLines[0]);
    // Display lines have neither owner set.
    EXPECT_EQ(line.fOwner, nullptr);
    EXPECT_EQ(line.fNFOwner, nullptr);
    EXPECT_EQ(line.fSize, 0);
    // The display rewrites text: TOTALE becomes TOT. and the escaped multibyte sign becomes E.
    EXPECT_EQ(line.Value(), "TOT. 5E");

    EXPECT_EQ(Read<kDrawer>("<Drawer><Number>2</Number></Drawer>")->fNumber, 2);
    // A missing Number reads as 0 rather than raising.
    EXPECT_EQ(Read<kDrawer>("<Drawer/>")->fNumber, 0);

    const auto x = Read<kXReport>("<XReport><StoreCode>S</StoreCode><TillCode>T</TillCode></XReport>");
    EXPECT_EQ(x->fStoreCode, "S");
    EXPECT_EQ(x->fTillCode, "T");
    // kZReport does not take an XReport element: it finds nothing, raises nothing and leaves
    // fStoreCode empty.
    const auto z = Read<kZReport>("<XReport><StoreCode>S</StoreCode></XReport>");
    EXPECT_EQ(z->fStoreCode, "");
}

TEST(RequestDocuments, JournalRequests) {
    const auto ej = Read<kEJReport>(
        "<EJReport><ReportType>FiscalReceipt</ReportType><ReportDestination>memory</ReportDestination>"
        "<StartDate>2024-03-01T00:00:00</StartDate><EndDate>2024-03-02T23:59:59</EndDate>"
        "<StartNumber>12a</StartNumber><EndNumber> 40</EndNumber></EJReport>");
    // Report type and destination tokens match without regard to case, as "memory" gives rd_Memory
    // and "zreport" passed earlier.
    EXPECT_EQ(ej->fReportType, ejrt_FiscalReceipt);
    EXPECT_EQ(ej->fDestination, rd_Memory);
    EXPECT_EQ(Iso(ej->fStartDate), "2024-03-01T00:00:00");
    EXPECT_EQ(Iso(ej->fEndDate), "2024-03-02T23:59:59");
    // "12a" falls back to 0 and " 40" with a leading blank gives 40. These numbers are parsed
    // leniently and do not raise as the Drawer Number does.
    EXPECT_EQ(ej->fStartNumber, 0);
    EXPECT_EQ(ej->fEndNumber, 40);

    const auto files = Read<kEJFilesRequest>(
        "<EJRequest><RequestType>XML</RequestType><StartDate/><EndDate>2024-03-02T00:00:00</EndDate>"
        "<OutputDir>/tmp/out</OutputDir></EJRequest>");
    EXPECT_EQ(files->fReqType, ej_xml);
    // An empty StartDate leaves 0.0 here, whereas a missing date raised an error in EJReport.
    EXPECT_EQ(files->fStartDate, 0.0);
    EXPECT_EQ(Iso(files->fEndDate), "2024-03-02T00:00:00");
    EXPECT_EQ(files->fOutputDir, "/tmp/out");

    const auto reference = Read<kReceiptReference>(
        "<ReceiptReference><ReceiptType>Refund</ReceiptType><EJNumber>5</EJNumber><ReceiptDateTime/>"
        "<ReceiptNumber>0001-0002</ReceiptNumber><DeviceSerialNumber>99ME</DeviceSerialNumber></ReceiptReference>");
    EXPECT_EQ(reference->fReceiptType, rt_Refund);
    EXPECT_EQ(reference->fEJNumber, "5");
    // An absent closing number stays empty. An empty ReceiptDateTime gives 0.0, while the text x
    // raised an error.
    EXPECT_EQ(reference->fEJClosingNumber, "");
    EXPECT_EQ(reference->fReceiptDateTime, 0.0);
    EXPECT_EQ(reference->fReceiptNumber, "0001-0002");
    EXPECT_EQ(reference->fDeviceSerialNumber, "99ME");
}

TEST(RequestDocuments, PaymentRequest) {
    const auto payment = Read<kPaymentReceipt>(
        "<Payment><Copies>-2</Copies><StoreCode>S</StoreCode><TillCode>T</TillCode><Reference>R</Reference>"
        "<Amount>12.34</Amount><Currency>EUR</Currency><ReceiptId>id</ReceiptId><PrintLocation>EFT</PrintLocation>"
        "</Payment>");
    // A negative Copies value reads as 0, as does a missing one.
    EXPECT_EQ(payment->fCopies, 0);
    EXPECT_EQ(payment->fReference, "R");
    EXPECT_EQ(payment->fAmount, Currency::Parse("12.34"));
    EXPECT_EQ(payment->fCurrency, "EUR");
    EXPECT_EQ(payment->fReceiptId, "id");
    EXPECT_EQ(payment->fPrintLocation, pl_EFT);
    EXPECT_TRUE(payment->fReceiptLines.empty());

    const auto defaults = Read<kPaymentReceipt>("<Payment><PrintLocation/></Payment>");
    EXPECT_EQ(defaults->fCopies, 0);
    // An empty PrintLocation defaults to pl_ECR, whereas a wrong token raises.
    EXPECT_EQ(defaults->fPrintLocation, pl_ECR);
    EXPECT_EQ(Read<kPaymentReceipt>("<Payment><Copies>3</Copies><PrintLocation>ECR</PrintLocation></Payment>")
                  ->fCopies,
              3);
}

TEST(RequestDocuments, VatTableAndLookUps) {
    auto table = Read<kVatTable>(
        "<VATTable><Vat><Code>A</Code><Description>22%</Description><Rate>22</Rate></Vat>"
        "<Anything><Code>B</Code><Rate>10</Rate></Anything><Vat><Code>C</Code><Rate>0</Rate></Vat>"
        "<Vat><Code>a</Code><Rate>4</Rate></Vat></VATTable>");
    // Every child element becomes an entry whatever its name, so <Anything> is counted.
    ASSERT_EQ(table->Count(), 4u);
    EXPECT_EQ((*table)[0].fIndex, 0);
    EXPECT_EQ((*table)[0].fDescription, "22%");
    // Codes are matched case-sensitively, so "A" and "a" are separate entries. Rate 22 reads as 22
    // whole units.
    EXPECT_EQ(table->Get("A")->fRate, Currency::FromUnits(22));
    EXPECT_EQ(table->Get("a")->fRate, Currency::FromUnits(4));
    EXPECT_EQ(table->Get("D"), nullptr);
    // Entry 0 is read with fIndex 0, and the first available index is then 1.
    EXPECT_EQ(table->GetFirstAvailableIndex(), 1);

    // As after a printer read: rates 22, 10, 0 and 4 in slots 1, 2, 3 and 0.
    (*table)[0].fIndex = 1;
    (*table)[1].fIndex = 2;
    (*table)[2].fIndex = 3;
    // The expected 3 is the slot given to entry C, whose rate is 0.
    EXPECT_EQ(table->GetFirstAvailableIndex(), 3);
    EXPECT_EQ(table->GetByIndex(2)->fCode, "B");
    EXPECT_EQ(table->GetByIndex(0)->fCode, "a");
    // A slot that no entry holds gives nullptr.
    EXPECT_EQ(table->GetByIndex(7), nullptr);
}

TEST(RequestDocuments, DepartmentsAndActivitiesFromOneElement) {
    const std::string element =
        "<DeptTable><Dept><Code>R1</Code><Description>Food</Description><VATCode>22</VATCode>"
        "<SalesType>SERVICE</SalesType><EACode>01</EACode><EADescription>Bar</EADescription>"
        "<EAVATMode>1</EAVATMode></Dept>"
        "<Dept><Code>R2</Code><SalesType>Service Only</SalesType><EACode>02</EACode>"
        "<EADescription>Shop</EADescription><EAVATMode>true</EAVATMode></Dept>"
        "<Dept><Code>R3</Code><EACode>01</EACode><EADescription>Ignored</EADescription><EAVATMode>0</EAVATMode>"
        "</Dept><Dept><Code>R4</Code><EACode/></Dept>stray text</DeptTable>";
    const auto departments = Read<kDeptTable>(element);
    // Only Dept elements count; the stray text adds no entry.
    ASSERT_EQ(departments->Count(), 4u);
    // "SERVICE" matches st_Service regardless of case. "Service Only" and a missing SalesType both
    // fall back to st_Product.
    EXPECT_EQ((*departments)[0].fSalesType, st_Service);
    EXPECT_EQ((*departments)[1].fSalesType, st_Product);
    EXPECT_EQ((*departments)[3].fSalesType, st_Product);
    // VATCode is kept as text and is not checked against any VAT table.
    EXPECT_EQ((*departments)[0].fVATCode, "22");
    EXPECT_EQ((*departments)[0].fEACode, "01");
    EXPECT_EQ((*departments)[0].fIndex, 0);
    EXPECT_EQ(departments->Get("R3")->fEACode, "01");
    EXPECT_EQ(departments->Get("r3"), nullptr);

    const auto activities = Read<kEconomicActivityTable>(element);
    // Activities come from the departments' EACode values. A repeated code keeps its first
    // description, so R3's "Ignored" is dropped, and R4's empty code is skipped, which leaves 2.
    ASSERT_EQ(activities->Count(), 2u);
    // Activity indexes start at 1 in order of first appearance.
    EXPECT_EQ((*activities)[0].fIndex, 1);
    EXPECT_EQ((*activities)[0].fCode, "01");
    EXPECT_EQ((*activities)[0].fDescription, "Bar");
    // EAVATMode "1" reads as true, while the word "true" reads as false.
    EXPECT_TRUE((*activities)[0].fVentilazione);
    EXPECT_EQ((*activities)[1].fIndex, 2);
    EXPECT_EQ((*activities)[1].fCode, "02");
    EXPECT_FALSE((*activities)[1].fVentilazione);
    EXPECT_EQ(activities->GetByIndex(2)->fDescription, "Shop");
    EXPECT_EQ(activities->Get("01")->fDescription, "Bar");
}

}  // namespace
}  // namespace zn
