/*
 * End-to-end invoice tests through PrinterSession. Each test builds a request with ReceiptXml,
 * prints it, and searches the fiscal documents posted to the printer for expected XML fragments.
 * kHeading is the customer block that must come right before the opening. They compare a direct
 * invoice with an invoice of the last receipt, and check that a non-numeric invoice number is
 * refused before anything is sent.
 */
#include <gtest/gtest.h>

#include <string>

#include "receipts/receipt_xml.h"
#include "receipts/session.h"

namespace zn::test {
namespace {

const std::string kCustomer =
    "<InvoiceNumber>F-17</InvoiceNumber><InvoiceDateTime>2024-03-25T10:30:00</InvoiceDateTime>"
    "<CustomerName>ACME SRL</CustomerName><CustomerAddress>VIA ROMA 1</CustomerAddress>"
    "<CustomerZIPCode>20100</CustomerZIPCode><CustomerCity>MILANO</CustomerCity>"
    "<CustomerProvince>MI</CustomerProvince><CustomerCountry>IT</CustomerCountry>"
    "<CustomerTaxCode>01234567890</CustomerTaxCode>";

// Four type-6 messages built from the name, the address, the ZIP code, city, province and country
// joined by spaces, and the tax code with its prefix.
const std::string kHeading =
    R"(<printerFiscalDocument><printRecMessage operator="01" messageType="6" index="1" message="ACME SRL"/>)"
    R"(<printRecMessage operator="01" messageType="6" index="2" message="VIA ROMA 1"/>)"
    R"(<printRecMessage operator="01" messageType="6" index="3" message="20100 MILANO MI IT"/>)"
    R"(<printRecMessage operator="01" messageType="6" index="4" message="P.Iva:01234567890"/>)";

using Invoices = PrinterSession;

// Number "0017" goes out as documentNumber="17". The trailer barcode is dropped, so the document
// ends with the text message and endFiscalReceipt. InvoiceNumber and InvoiceDateTime are echoed
// back from the header.
TEST_F(Invoices, DirectInvoiceHasTheCustomerHeadingAndNoBarcode) {
    ReceiptXml invoice = SimpleSale("12.50");
    invoice.type = "invoicesale";
    invoice.header = "<Number>0017</Number>" + kCustomer;
    invoice.trailer = TrailerText("GRAZIE") + "<Barcode><Value>12345670</Value><Type>ean8</Type></Barcode>";
    const testing::Answer answer = PrintReceipt(invoice.Text());
    ASSERT_EQ(answer.result, 0) << answer.output << answer.error;
    const auto documents = PostedDocuments();
    ASSERT_EQ(documents.size(), 1u);
    const std::string& document = documents[0];
    EXPECT_NE(document.find(kHeading + R"(<beginFiscalDocument operator="01" documentType="directInvoice" )"
                                       R"(documentNumber="17"/><printRecItem )"),
              std::string::npos)
        << document;
    EXPECT_NE(document.find(R"(message="GRAZIE"/><endFiscalReceipt operator="01"/></printerFiscalDocument>)"),
              std::string::npos)
        << document;
    EXPECT_EQ(document.find("printBarCode"), std::string::npos);
    EXPECT_EQ(Field(answer.output, "InvoiceNumber"), "F-17");
    EXPECT_EQ(Field(answer.output, "InvoiceDateTime"), "2024-03-25T10:30:00");
    EXPECT_EQ(fSimulator->Journal().back().kind, "invoice");
}

// A sale is printed first so that a last receipt exists. Clearing the proxy leaves only the
// invoice's document, which here does carry the barcode and has no endFiscalReceipt.
TEST_F(Invoices, InvoiceOfTheLastReceiptSendsNoClosingElement) {
    ASSERT_EQ(PrintReceipt(SimpleSale("8.00").Text()).result, 0);
    ReceiptXml invoice = SimpleSale("8.00");
    invoice.type = "invoicesalefromreceipt";
    invoice.header = "<Number>18</Number>" + kCustomer;
    invoice.trailer = "<Barcode><Value>12345670</Value><Type>ean8</Type></Barcode>";
    fProxy->Clear();
    const testing::Answer answer = PrintReceipt(invoice.Text());
    ASSERT_EQ(answer.result, 0) << answer.output << answer.error;
    const std::string document = PostedDocuments().at(0);
    EXPECT_NE(document.find(kHeading + R"(<beginFiscalDocument operator="01" documentType="lastReceiptInvoice" )"
                                       R"(documentNumber="18"/>)"),
              std::string::npos)
        << document;
    EXPECT_NE(document.find("printBarCode"), std::string::npos);
    EXPECT_EQ(document.find("endFiscalReceipt"), std::string::npos);
    EXPECT_EQ(fSimulator->Journal().back().kind, "invoice");
    EXPECT_EQ(Field(answer.output, "Error"), "False");
}

// "F17" fails with -1 and an error naming the value, and the proxy sees no exchange at all.
TEST_F(Invoices, InvoiceNumberMustBeANumber) {
    ReceiptXml invoice = SimpleSale();
    invoice.type = "invoicesale";
    invoice.header = "<Number>F17</Number>" + kCustomer;
    const testing::Answer answer = PrintReceipt(invoice.Text());
    EXPECT_EQ(answer.result, -1);
    EXPECT_NE(answer.error.find("F17"), std::string::npos) << answer.error;
    EXPECT_TRUE(fProxy->Exchanges().empty());
}

}  // namespace
}  // namespace zn::test
