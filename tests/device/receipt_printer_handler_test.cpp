/*
 * Tests for kReceiptPrinterHandler::Deserialize, which reads the driver and device handle on every
 * call but fills a document only when its type is in the requested set. Each document test parses
 * kAllDocuments or a bare request into a fresh handler and then inspects the handler's document
 * fields. A requested document that is missing from the request raises an Error naming its node,
 * and that error is raised only after the driver section has been read. The remaining tests cover
 * the connection timeout being reset on each reading, ClearReceipt handing out an empty receipt,
 * and the bit layout of the document type set.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "types/error.h"
#include "device/receipt_printer_handler.h"
#include "documents/receipt.h"
#include "documents/request_documents.h"

namespace zn {
namespace {

// One request carrying every document, each with a value that shows it was read.
const std::string kAllDocuments =
    "<Request><Driver>D</Driver><Handle>1</Handle>"
    "<Receipt><Type>sale</Type><Number>R7</Number><Lines/><Taxes/><Payments/></Receipt>"
    "<NFReceipt><Layout>NF</Layout></NFReceipt>"
    "<Display><Clear>true</Clear></Display>"
    "<Drawer><Number>2</Number></Drawer>"
    "<EJReport><ReportType>invoice</ReportType><ReportDestination>memory</ReportDestination>"
    "<StartDate>2024-01-01T00:00:00</StartDate><EndDate>2024-01-02T00:00:00</EndDate></EJReport>"
    "<VATTable><VAT><Code>A</Code><Rate>22</Rate></VAT></VATTable>"
    "<DeptTable><Department><Code>1</Code><EACode>01</EACode></Department></DeptTable>"
    "<Payment><Amount>9.5</Amount></Payment>"
    "<ReceiptReference><ReceiptType>refund</ReceiptType><ReceiptNumber>0001-0002</ReceiptNumber>"
    "</ReceiptReference>"
    "<EJRequest><RequestType>xml</RequestType><OutputDir>/out</OutputDir></EJRequest>"
    "<XReport><StoreCode>SX</StoreCode></XReport>"
    "<ZReport><StoreCode>SZ</StoreCode></ZReport>"
    "</Request>";

// Which documents of a handler hold something read from the request.
std::vector<std::string> ReadDocuments(const kReceiptPrinterHandler& aHandler) {
    // Each pair holds a document name and whether that document's field has the value
    // kAllDocuments gives it, so a document left at its defaults fails its check.
    const std::vector<std::pair<std::string, bool>> documents = {
        {"Receipt", aHandler.fReceipt->fReceiptNumber == "R7"},
        {"NFReceipt", aHandler.fNFReceipt->fLayout == "NF"},
        {"Display", aHandler.fCustomerDisplay->fClear},
        {"Drawer", aHandler.fDrawer->fNumber == 2},
        {"EJReport", aHandler.fEJReport->fReportType == ejrt_Invoice},
        {"VATTable", aHandler.fVATTable->Count() == 1},
        {"EATable", aHandler.fEATable->Count() == 1},
        {"DeptTable", aHandler.fDeptTable->Count() == 1},
        {"Payment", aHandler.fPaymentReceipt->fAmount == Currency::Parse("9.5")},
        {"ReceiptReference", aHandler.fReceiptReference->fReceiptNumber == "0001-0002"},
        {"EJRequest", aHandler.fEJFilesRequest->fOutputDir == "/out"},
        {"XReport", aHandler.fXReport->fStoreCode == "SX"},
        {"ZReport", aHandler.fZReport->fStoreCode == "SZ"},
    };
    // Names are collected in table order, so every expected list in the tests must follow this
    // same order.
    std::vector<std::string> read;
    for (const auto& [name, wasRead] : documents) {
        if (wasRead) {
            read.push_back(name);
        }
    }
    return read;
}

// The empty set reads no document, while the driver and handle are still read. Asking for
// dt_DeptTable is expected to fill the EA table as well as the department table, even though the
// request has no EATable node.
TEST(ReceiptPrinterHandler, ReadsOnlyTheDocumentsItIsAskedFor) {
    const struct {
        znReceiptHandlerDocumentTypes types;
        std::vector<std::string> read;
    } cases[] = {
        {{}, {}},
        {{dt_Receipt}, {"Receipt"}},
        {{dt_NFReceipt}, {"NFReceipt"}},
        {{dt_Display}, {"Display"}},
        {{dt_Drawer}, {"Drawer"}},
        {{dt_EJReport}, {"EJReport"}},
        {{dt_VatTable}, {"VATTable"}},
        {{dt_DeptTable}, {"EATable", "DeptTable"}},
        {{dt_Pay}, {"Payment"}},
        {{dt_ReceiptReference}, {"ReceiptReference"}},
        {{dt_EJFilesRequest}, {"EJRequest"}},
        {{dt_XReport}, {"XReport"}},
        {{dt_ZReport}, {"ZReport"}},
        {{dt_Drawer, dt_Pay, dt_ZReport}, {"Drawer", "Payment", "ZReport"}},
    };
    // A fresh handler for each case keeps documents read in one case from showing up in the next.
    for (const auto& c : cases) {
        kReceiptPrinterHandler handler;
        handler.Deserialize(kAllDocuments, c.types);
        EXPECT_EQ(handler.fDriver, "D");
        EXPECT_EQ(handler.fDeviceHandle, 1);
        // Streaming Bits() labels a failing case with the set of types that was requested.
        EXPECT_EQ(ReadDocuments(handler), c.read) << c.types.Bits();
    }
}

// The request holds only a Driver node, so each requested document in the table is missing, and
// Deserialize must throw an Error whose text names that node.
TEST(ReceiptPrinterHandler, MissingDocumentsMatterOnlyWhenAskedFor) {
    const std::string request = "<Request><Driver>D</Driver></Request>";
    const struct {
        znReceiptHandlerDocumentType type;
        const char* message;
    } cases[] = {
        {dt_Receipt, "Receipt node not found"},
        {dt_NFReceipt, "NFReceipt node not found"},
        {dt_Display, "Display node not found"},
        {dt_Drawer, "Drawer node not found"},
        {dt_EJReport, "EJReport node not found"},
        {dt_VatTable, "VATTable node not found"},
        {dt_DeptTable, "DeptTable node not found"},
        {dt_Pay, "Payment node not found"},
        {dt_ReceiptReference, "ReceiptReference node not found"},
        {dt_EJFilesRequest, "EJRequest node not found"},
    };
    for (const auto& c : cases) {
        kReceiptPrinterHandler handler;
        try {
            handler.Deserialize(request, {c.type});
            // This line runs only when Deserialize returns without throwing, which counts as a
            // failure for that case.
            ADD_FAILURE() << c.message;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        // The driver section was read before the failing document.
        EXPECT_EQ(handler.fDriver, "D");
    }
    kReceiptPrinterHandler handler;
    // XReport and ZReport are missing here as well, yet requesting them does not throw.
    EXPECT_NO_THROW(handler.Deserialize(request, {dt_XReport, dt_ZReport}));
}

// The second reading carries no ConnectTimeout and yields 1000 rather than the earlier 5000, so
// the timeout is reset at the start of every reading instead of being kept.
TEST(ReceiptPrinterHandler, EveryReadingStartsFromTheDefaultConnectTimeout) {
    kReceiptPrinterHandler handler;
    handler.Deserialize("<R><Connection><Type>http</Type><ConnectTimeout>5000</ConnectTimeout></Connection></R>", {});
    EXPECT_EQ(handler.fConnection.ConnectTimeOut(), 5000);
    handler.Deserialize("<R><Connection><Type>http</Type></Connection></R>", {});
    EXPECT_EQ(handler.fConnection.ConnectTimeOut(), 1000);
}

TEST(ReceiptPrinterHandler, ClearReceiptGivesAFreshReceipt) {
    kReceiptPrinterHandler handler;
    handler.Deserialize(kAllDocuments, {dt_Receipt});
    ASSERT_EQ(handler.fReceipt->fReceiptNumber, "R7");
    // After ClearReceipt the receipt's number is empty, so none of the values read earlier carry
    // over.
    handler.ClearReceipt();
    EXPECT_EQ(handler.fReceipt->fReceiptNumber, "");
    // The rewritten receipt reads into the fresh one.
    handler.Deserialize(kAllDocuments, {dt_Receipt});
    EXPECT_EQ(handler.fReceipt->fReceiptNumber, "R7");
}

TEST(ReceiptPrinterHandler, DocumentTypeSet) {
    constexpr znReceiptHandlerDocumentTypes none;
    EXPECT_EQ(none.Bits(), 0);
    constexpr znReceiptHandlerDocumentTypes some{dt_Receipt, dt_ZReport};
    // Per this expectation, dt_Receipt is bit 0 and dt_ZReport is bit 11. A default-constructed
    // set has no bits set.
    EXPECT_EQ(some.Bits(), (1 << 0) | (1 << 11));
    EXPECT_TRUE(some.Contains(dt_ZReport));
    EXPECT_FALSE(some.Contains(dt_XReport));
}

}  // namespace
}  // namespace zn
