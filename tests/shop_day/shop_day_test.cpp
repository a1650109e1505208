// A whole shop day through the shared library as a host loads it, against the
// emulator: OPEN, a thousand receipts of every kind, the X and Z reports, the
// journal's Z reports, the day's RT data files and CLOSE. scripts/test also
// runs it under valgrind's memcheck, where any block the day leaves behind
// fails the run.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "types/currency.h"
#include "exports/host.h"
#include "io_base/test_channel.h"
#include "receipts/receipt_xml.h"
#include "tools/fpmate-sim/simulator.h"

namespace zn::test {
namespace {

using testing::Answer;

// Ten receipts per round of the switch below, so this gives 100 refunds and 100 voids.
constexpr int kReceipts = 1000;

// Returns the text between the first opening tag and the closing tag after it, or an empty text if
// the opening tag is absent; a missing closing tag makes substr return the rest of the fragment.
std::string Field(const std::string& aFragment, const std::string& aName) {
    const std::string open = "<" + aName + ">";
    const size_t start = aFragment.find(open);
    if (start == std::string::npos) return {};
    const size_t end = aFragment.find("</" + aName + ">", start);
    return aFragment.substr(start + open.size(), end - start - open.size());
}

// What a refund or a void quotes of the sale it takes back.
struct PrintedSale {
    std::string number;
    std::string closing;
    std::string dateTime;
    std::string serial;
};

// Builds the References block that ties a refund or a void to the printed sale by its date,
// number, journal closing number and device serial.
std::string Reference(const PrintedSale& aSale) {
    return "<References><OriginalReceipt><ReceiptDateTime>" + aSale.dateTime + "</ReceiptDateTime><ReceiptNumber>" +
           aSale.number + "</ReceiptNumber><EJClosingNumber>" + aSale.closing +
           "</EJClosingNumber><DeviceSerialNumber>" + aSale.serial +
           "</DeviceSerialNumber><ExcludeFPCheck>false</ExcludeFPCheck></OriginalReceipt></References>";
}

// Line kinds a grocery sells with: weighed goods, a percentage discount, a
// free item, a text line, a subtotal with its discount; paid by card and
// cash with change.
ReceiptXml GrocerySale(int aNumber) {
    ReceiptXml receipt;
    receipt.lines =
        "<ProductSale><Code>8001</Code><Description>PANE INTEGRALE</Description><Quantity>2</Quantity>"
        "<Department>3</Department><TaxCode>0400</TaxCode><Price>1.50</Price><Amount>3.00</Amount></ProductSale>"
        "<WeightedProductSale><Code>2301</Code><Description>MELE GOLDEN</Description><Quantity>0.735</Quantity>"
        "<UOM>kg</UOM><Department>3</Department><TaxCode>0400</TaxCode><Price>2.40</Price><Amount>1.76</Amount>"
        "</WeightedProductSale>" +
        Sale("CAFFE' MACINATO " + std::to_string(aNumber), "4.99") +
        "<DiscountPercentage><Percentage>10</Percentage><Amount>0.50</Amount><Description>SCONTO 10%</Description>"
        "</DiscountPercentage>"
        "<ProductSale><Code>9001</Code><Description>ACQUA OMAGGIO</Description><Quantity>1</Quantity>"
        "<Department>1</Department><TaxCode>2200</TaxCode><Price>0.60</Price><Amount>0.60</Amount>"
        "<FreeOfCharge>true</FreeOfCharge></ProductSale>"
        "<Text><Description>SOCIO CARTA FEDELTA " + std::to_string(aNumber) + "</Description></Text>"
        "<SubTotal><Amount>0</Amount></SubTotal>"
        "<DiscountAmountOnSubtotal><Amount>0.25</Amount><Description>ARROTONDAMENTO</Description>"
        "</DiscountAmountOnSubtotal>";
    // Payments net to 5.00 + 10.00 − 6.00 = 9.00, the same as the line amounts 3.00 + 1.76 + 4.99
    // − 0.50 − 0.25 if the free item adds nothing.
    receipt.payments = Payment("creditcard", "5.00", "DEBITO") + Payment("cash", "10.00", "CONTANTI") +
                       Payment("change", "6.00", "RESTO");
    receipt.trailer = TrailerText("GRAZIE E ARRIVEDERCI", "center") +
                      "<Barcode><Value>8001234567890</Value><Type>ean13</Type></Barcode>";
    return receipt;
}

// Markups, an amount discount, a returned item and meal vouchers beside
// other payments; the cash pays more than the rest and gets change.
ReceiptXml BarSale(int aNumber) {
    ReceiptXml receipt;
    receipt.lines = Sale("CORNETTO", "1.20", "1000", "2") + Sale("CAPPUCCINO " + std::to_string(aNumber), "1.50") +
                    "<DiscountAmount><Amount>0.40</Amount><Description>SCONTO</Description></DiscountAmount>"
                    "<MarkupAmount><Amount>0.20</Amount><Description>TAVOLO</Description></MarkupAmount>"
                    "<MarkupPercentage><Percentage>5</Percentage><Amount>0.08</Amount><Description>SERVIZIO 5%"
                    "</Description></MarkupPercentage>"
                    "<ProductReturn><Code>V1</Code><Description>RESO VUOTO</Description><Quantity>1</Quantity>"
                    "<Department>1</Department><TaxCode>2200</TaxCode><Price>0.10</Price><Amount>0.10</Amount>"
                    "</ProductReturn>";
    // Three payments totalling 8.00; the meal voucher also carries its count and unit price.
    receipt.payments = Payment("mealvoucher", "2.00", "TICKET", "<Quantity>1</Quantity><UnitPrice>2.00</UnitPrice>") +
                       Payment("debitcard", "1.00", "DEBITO") + Payment("cash", "5.00", "CONTANTI");
    return receipt;
}

class ShopDay : public ::testing::Test {
protected:
    // ZNRP_HOME is set and the simulator started before the library is loaded, so the library
    // finds both when its calls begin.
    void SetUp() override {
        setenv("ZNRP_HOME", fHome.String().c_str(), 1);
        fpmate::SimulatorOptions options;
        options.mode = fpmate::FiscalMode::RT;
        fSimulator = std::make_unique<fpmate::Simulator>(options);
        fSimulator->Start();
        fLibrary = std::make_unique<testing::LoadedLibrary>();
    }

    // Tears down in the reverse of SetUp's order: the library first, then the simulator, then the
    // environment variable.
    void TearDown() override {
        fLibrary.reset();
        fSimulator.reset();
        unsetenv("ZNRP_HOME");
    }

    // Every call embeds the current handle, which is 0 until OPEN has answered, plus the
    // simulator's URL with 3000 ms connect and 7000 ms read timeouts.
    std::string Request(const std::string& aDocuments, const std::string& aParameters = "") const {
        return "<Request><Driver>ZNRP_EPSFPXML_20</Driver><Handle>" + std::to_string(fHandle) +
               "</Handle><LogId>till01</LogId><Connection><Type>http</Type><URL>" + fSimulator->Url() +
               "</URL><ConnectTimeout>3000</ConnectTimeout><ReadTimeout>7000</ReadTimeout></Connection><Parameters>" +
               aParameters + "</Parameters>" + aDocuments + "</Request>";
    }

    // The answer of a call that must succeed.
    std::string Succeed(const char* aExport, const std::string& aDocuments, const std::string& aParameters = "") {
        // A failure prints the export name, the error and the whole output, so the failing receipt
        // can be identified among a thousand.
        const Answer answer = fLibrary->Call(aExport, Request(aDocuments, aParameters));
        EXPECT_EQ(answer.result, 0) << aExport << ": " << answer.error << "\n" << answer.output;
        return answer.output;
    }

    // Takes from the answer the four fields that Reference later quotes.
    PrintedSale PrintSale(const ReceiptXml& aReceipt, const std::string& aParameters = "") {
        const std::string output = Succeed("PRINTFR", aReceipt.Text(), aParameters);
        return {Field(output, "ReceiptNumber"), Field(output, "EJClosingNumber"), Field(output, "ReceiptDateTime"),
                Field(output, "DeviceSerialNumber")};
    }

    testing::TempFolder fHome;
    std::unique_ptr<fpmate::Simulator> fSimulator;
    std::unique_ptr<testing::LoadedLibrary> fLibrary;
    int fHandle = 0;
};

TEST_F(ShopDay, AThousandReceiptsFromOpeningToClosing) {
    const std::string open = Succeed("OPEN", "", "<LocalPassword>80716</LocalPassword>");
    // The handle from OPEN is stored in fHandle, which Request puts into every later call.
    fHandle = std::stoi(Field(open, "Handle"));
    ASSERT_NE(fHandle, 0);

    int refunds = 0;
    int voids = 0;
    std::vector<PrintedSale> toTakeBack;
    // The loop stops at the first failure, so one broken receipt does not produce a thousand more
    // failures.
    for (int i = 0; i < kReceipts && !HasFailure(); ++i) {
        switch (i % 10) {
            // At i % 10 == 6 the front entry is the grocery sale printed at i % 10 == 0 of the
            // same round, since the list was cleared at step 7 of the round before.
            case 6: {
                ReceiptXml refund = SimpleSale("4.49");
                refund.type = "refund";
                refund.references = Reference(toTakeBack.front());
                Succeed("PRINTFR", refund.Text());
                ++refunds;
                break;
            }
            // Voids the bar sale printed at i % 10 == 1, then clears the list so the next round
            // starts over.
            case 7: {
                ReceiptXml cancel = SimpleSale("9.00");
                cancel.type = "void";
                cancel.references = Reference(toTakeBack.back());
                Succeed("PRINTFR", cancel.Text());
                toTakeBack.clear();
                ++voids;
                break;
            }
            // The picture is asked for only at i = 8, 108, 208 and so on, ten times in the day;
            // the check below expects the text field in every case.
            case 8: {
                // The receipt's printed text, and now and then its picture.
                const std::string parameter = i % 100 == 8 ? "<GetReceiptImage>true</GetReceiptImage>"
                                                           : "<GetReceiptText>true</GetReceiptText>";
                const std::string output = Succeed("PRINTFR", BarSale(i).Text(), parameter);
                EXPECT_FALSE(Field(output, "ReceiptText").empty()) << i;
                if (i % 100 == 8) {
                    EXPECT_FALSE(Field(output, "ReceiptImage").empty()) << i;
                }
                break;
            }
            default: {
                // Even steps print grocery sales and odd steps bar sales; only steps 0 and 1 are
                // kept to be taken back.
                const PrintedSale sale = PrintSale(i % 2 == 0 ? GrocerySale(i) : BarSale(i));
                if (i % 10 < 2) toTakeBack.push_back(sale);
                break;
            }
        }
        // After every hundredth receipt (i = 99, 199, …) a status query runs between receipts.
        if (i % 100 == 99) Succeed("GETSTATUS", "");
    }
    // The totals below are only meaningful if every receipt went through.
    ASSERT_FALSE(HasFailure());

    const fpmate::SimulatorTotals totals = fSimulator->Totals();
    // Every iteration prints one document, refunds and voids included, so the day's commercial
    // count must equal kReceipts.
    EXPECT_EQ(totals.dayCommercialDocuments, kReceipts);
    EXPECT_EQ(totals.dayRefundDocuments, refunds);
    EXPECT_EQ(totals.dayVoidDocuments, voids);

    Succeed("PRINTXR", "<XReport><StoreCode>001</StoreCode><TillCode>01</TillCode></XReport>");
    const std::string closing = Succeed("PRINTZR", "<ZReport><StoreCode>001</StoreCode><TillCode>01</TillCode></ZReport>");
    // Both sides are compared as text with two decimals, so the library's parse and the
    // simulator's own sum must agree to the cent.
    EXPECT_EQ(Currency::Parse(Field(closing, "DayTotalAmount")).ToFixed(2), totals.daySales.Fixed(2)) << closing;

    // The first ten characters of the Z report's date-time are its date, used to span the whole
    // day in the journal and file requests.
    const std::string today = Field(closing, "ZReportDateTime").substr(0, 10);
    const std::string journal =
        Succeed("EJREPORT", "<EJReport><ReportType>zreport</ReportType><ReportDestination>memory</ReportDestination>"
                            "<StartDate>" + today + "T00:00:00</StartDate><EndDate>" + today +
                            "T23:59:59</EndDate></EJReport>");
    EXPECT_NE(journal.find("<Line>"), std::string::npos) << journal;

    // The files go under the temporary home, so they disappear with the fixture's folder.
    const std::filesystem::path files = fHome.Path() / "rt-data";
    const std::string downloaded =
        Succeed("GETEJFILES", "<EJRequest><RequestType>xml</RequestType><StartDate>" + today +
                                  "T00:00:00</StartDate><EndDate>" + today + "T23:59:59</EndDate><OutputDir>" +
                                  files.string() + "</OutputDir></EJRequest>");
    // A count of "0" fails the test; an absent field gives an empty text, which passes this check.
    EXPECT_NE(Field(downloaded, "FilesCount"), "0");

    // Closes the handle opened at the start of the day.
    Succeed("CLOSE", "");
}

}  // namespace
}  // namespace zn::test
