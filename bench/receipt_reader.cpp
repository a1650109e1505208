/*
 * Measures how long it takes to parse a generated sale request of 1000 product lines and fill a
 * receipt model from it. The run is repeated nine times, only the aggregate timings are reported
 * in milliseconds, and throughput is given as request bytes per second.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "documents/receipt.h"
#include "documents/xml_document.h"

namespace {

// A PRINTFR request: the driver section and a receipt of aLines sale lines.
std::string ReceiptRequest(int aLines) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?><Request><Driver><Name>ZNRP_EPSFPXML_20</Name><Handle>1</Handle>"
        "<LogId>bench</LogId><Connection><Type>http</Type><URL>http://127.0.0.1:8080</URL></Connection>"
        "<Parameters><Parameter><Name>HexLog</Name><Value>false</Value></Parameter></Parameters></Driver>"
        "<Receipt><Type>Sale</Type><StoreCode>S001</StoreCode><TillCode>T01</TillCode><Number>1234</Number>"
        "<DateTime>2024-03-01T09:15:00</DateTime><OperatorCode>op1</OperatorCode><Lines>";
    for (int i = 0; i < aLines; ++i) {
        text += "<ProductSale><Code>" + std::to_string(100000 + i) +
                "</Code><Description>ARTICOLO DI PROVA CAFF\xC3\x88</Description><Quantity>1.000</Quantity>"
                "<UOM>pz</UOM><Department>1</Department><TaxCode>22</TaxCode><Price>1.25</Price>"
                "<Amount>1.25</Amount><Attribute>product</Attribute></ProductSale>";
    }
    // The single cash payment of 1250.00 equals 1000 lines at 1.25 each, which matches the line
    // count the benchmark asks for.
    text += "</Lines><Taxes><Tax><Type>VAT</Type><Code>22</Code><Rate>22</Rate></Tax></Taxes>"
            "<Payments><Payment><Type>Cash</Type><Amount>1250.00</Amount></Payment></Payments>"
            "<TrailerMessages><Text><Value>Grazie</Value><Alignment>center</Alignment></Text></TrailerMessages>"
            "</Receipt></Request>";
    return text;
}

// Parse the request and read the receipt model, as PRINTFR does.
void BM_ReadReceipt1000Lines(benchmark::State& aState) {
    // The request is built once, outside the timed loop, so assembling the string is not part of
    // the measured time.
    const std::string request = ReceiptRequest(1000);
    for (auto _ : aState) {
        const auto document = zn::ParseXmlDocument(request);
        zn::kReceipt receipt;
        receipt.Deserialize(*document);
        // Reading the calculated amount uses the deserialized receipt, and DoNotOptimize stops the
        // compiler from discarding that work.
        benchmark::DoNotOptimize(receipt.GetCalculatedAmount());
    }
    // Each iteration counts the whole request text once, so the reported rate is request bytes
    // parsed per second.
    aState.SetBytesProcessed(static_cast<int64_t>(aState.iterations()) * static_cast<int64_t>(request.size()));
}
BENCHMARK(BM_ReadReceipt1000Lines)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace
