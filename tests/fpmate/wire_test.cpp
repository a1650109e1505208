// What the driver puts on the wire: the posted text byte for byte against
// fixtures, the service URL with its timeout, and the HTTP headers.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "fpmate_fixture.h"

namespace zn::fpmate_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Reads a fixture from the fpmate folder under ZN_TEST_DATA as raw bytes, so the comparisons below
// are byte for byte, line endings included.
std::string Fixture(const std::string& aName) {
    return ReadText(std::string(ZN_TEST_DATA) + "/fpmate/" + aName);
}

using FpmateWire = FpmateEndToEnd;

TEST_F(FpmateWire, StatusQuery) {
    const int handle = Open();
    // Clear drops the exchanges of OPEN itself, so exactly the status request is left to check.
    fProxy->Clear();
    ASSERT_EQ(Call("GETDRSTATUS", handle, "<Drawer/>").result, 0);
    const std::vector<Exchange> exchanges = fProxy->Exchanges();
    ASSERT_EQ(exchanges.size(), 1u);
    EXPECT_EQ(exchanges[0].body, Fixture("status_query.xml"));
}

TEST_F(FpmateWire, DepartmentRecord) {
    const int handle = Open();
    fProxy->Clear();
    const Answer answer = Call("SETDEPTTABLE", handle,
                               "<DeptTable>"
                               "<Department><Code>01</Code><Description>PANE</Description><VATCode>0400</VATCode>"
                               "<EACode>471100</EACode><EADescription>Alimentari</EADescription></Department>"
                               "<Department><Code>2</Code><Description>CAFFE &amp; BAR</Description>"
                               "<VATCode>1000</VATCode><SalesType>Service</SalesType><EACode>561030</EACode>"
                               "<EADescription>Bar</EADescription><EAVATMode>1</EAVATMode></Department>"
                               "</DeptTable>");
    ASSERT_EQ(answer.result, 0) << answer.error;
    // Each department's record is posted with command 4002; only the second one, whose description
    // holds an escaped ampersand, is compared against the fixture.
    const std::vector<std::string> records = fProxy->Posted("command=\"4002\"");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1], Fixture("department_4002.xml"));
    // The activities are written first, one record each, then read back.
    EXPECT_THAT(fProxy->Posted("command=\"4037\""),
                ElementsAre(HasSubstr("data=\"014711000" "1" + std::string(9, ' ') + "\" comment=\"SetDeptTable\""),
                            HasSubstr("data=\"025610301" "1" + std::string(9, ' ') + "\" comment=\"SetDeptTable\"")));
}

TEST_F(FpmateWire, DisplayWrite) {
    const int handle = Open();
    fProxy->Clear();
    ASSERT_EQ(Call("DISPLAY", handle,
                   "<Display><Lines><Text><Value>AB</Value><Alignment>center</Alignment></Text>"
                   "<Text><Value>Totale 12,50</Value><Alignment>right</Alignment></Text>"
                   "</Lines></Display>")
                  .result,
              0);
    // Exactly one WriteDisplay post is expected for both lines, and it must match the fixture.
    EXPECT_THAT(fProxy->Posted("WriteDisplay"), ElementsAre(Fixture("display_1062.xml")));
}

TEST_F(FpmateWire, NonFiscalDocumentWithBarcodes) {
    const int handle = Open();
    fProxy->Clear();
    // Barcode values carry leading and trailing spaces and an escaped ampersand; the single
    // non-fiscal post must equal barcodes.xml as a whole.
    const Answer answer = Call("PRINTNFR", handle,
                               "<NFReceipt><Lines>"
                               "<Text><Value>MENU</Value><Size>2</Size><Alignment>center</Alignment></Text>"
                               "<Barcode><Value> https://example.com/m?a=1&amp;b=2 </Value><Type>QRCODE</Type></Barcode>"
                               "<Barcode><Value>8001234567890</Value><Type>ean13</Type></Barcode>"
                               "<Barcode><Value> 1234567890123</Value><Type>code128</Type></Barcode>"
                               "<Barcode><Value> CODE39 </Value><Type>code39</Type></Barcode>"
                               "</Lines></NFReceipt>");
    ASSERT_EQ(answer.result, 0) << answer.error;
    EXPECT_THAT(fProxy->Posted("printerNonFiscal"), ElementsAre(Fixture("barcodes.xml")));
}

// The timeout in the URL is the sum of the connection's two timeouts: 5000 + 7000 gives 12000 and
// 5500 + 7999 gives 13499. With only ReadTimeout 3000, the sum 8000 means a connect timeout of
// 5000 counts where none is given.
TEST_F(FpmateWire, ServiceUrlCarriesTheTimeoutSum) {
    const struct {
        const char* connection;
        const char* query;
    } cases[] = {{"<ConnectTimeout>5000</ConnectTimeout><ReadTimeout>7000</ReadTimeout>", "timeout=12000"},
                 {"<ConnectTimeout>5500</ConnectTimeout><ReadTimeout>7999</ReadTimeout>", "timeout=13499"},
                 {"<ReadTimeout>3000</ReadTimeout>", "timeout=8000"}};
    for (const auto& c : cases) {
        // Each case opens its own handle, closed at tear-down, and passes the same connection to
        // OPENDR so the URL reflects it.
        const int handle = Open(c.connection);
        fProxy->Clear();
        ASSERT_EQ(Call("OPENDR", Request(handle, "<Drawer/>", "", c.connection)).result, 0);
        const std::vector<Exchange> exchanges = fProxy->Exchanges();
        ASSERT_EQ(exchanges.size(), 1u);
        EXPECT_EQ(exchanges[0].target, std::string("/cgi-bin/fpmate.cgi?devid=local_printer&") + c.query);
        EXPECT_EQ(exchanges[0].contentType, "text/xml; charset=UTF-8");
        EXPECT_EQ(exchanges[0].userAgent, "Zenal QBX Driver");
        // No credentials were configured, so no Authorization header goes out.
        EXPECT_EQ(exchanges[0].authorization, "");
    }
}

TEST_F(FpmateWire, PaymentUnderItsLongReadTimeout) {
    const int handle = Open();
    fProxy->Clear();
    ASSERT_EQ(Call("PAY", handle, "<Payment><Amount>7.5</Amount></Payment>").result, 0);
    ASSERT_EQ(Call("OPENDR", handle, "<Drawer/>").result, 0);
    const std::vector<Exchange> exchanges = fProxy->Exchanges();
    ASSERT_EQ(exchanges.size(), 2u);
    // The payment request alone carries the long timeout of 181000; the drawer request right after
    // it is back to 8000, so the longer value does not stay on the handle.
    EXPECT_EQ(exchanges[0].target, "/cgi-bin/fpmate.cgi?devid=local_printer&timeout=181000");
    // The amount 7.5 goes out with two decimals, as 7.50.
    EXPECT_THAT(exchanges[0].body, HasSubstr("<authorizeSales operator=\"01\" amount=\"7.50\"/>"));
    EXPECT_EQ(exchanges[1].target, "/cgi-bin/fpmate.cgi?devid=local_printer&timeout=8000");
}

}  // namespace
}  // namespace zn::fpmate_test
