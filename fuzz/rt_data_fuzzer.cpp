// The RT data readers: the first byte picks the reader, the rest is the
// sequence of pages the printer's web server answers (folder listings, then
// Z report texts or daily takings documents), separated by kAnswerSeparator;
// for the Z report reader of the journal, the report text itself.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "types/datetime.h"
#include "types/unicode.h"
#include "device/receipt_printer_handler.h"
#include "fpmate/fiscal_printer_epsfpxml.h"
#include "fuzz_support.h"
#include "rtdata/fp_rt_data.h"
#include "scripted_http_session.h"

namespace {

using namespace zn;

constexpr const char* kRequest =
    "<Request><Driver>ZNRP_EPSFPXML_20</Driver><LogId>fuzz</LogId>"
    "<Connection><Type>http</Type><URL>http://printer.invalid</URL></Connection></Request>";

void SetUp(kFPRTData& aReader) {
    aReader.SetAddress("http://printer.invalid");
    aReader.SetSerialNumber("99MEX012345");
}

// One calendar day: the three fixed folders and the day's folder are listed.
TDateTime DayStart() { return EncodeDateTime({2024, 1, 30, 0, 0, 0, 0}); }
TDateTime DayEnd() { return EncodeDateTime({2024, 1, 30, 23, 59, 59, 0}); }

void ReadTotals(std::string_view aPages) {
    fuzz::SetScriptedAnswers(aPages);
    kFPRTData reader;
    SetUp(reader);
    std::vector<std::string> lines;
    Currency sales, refunds, voids, gtSales, gtRefunds, gtVoids;
    int32_t receipts = 0;
    reader.GetRTData(DayStart(), DayEnd(), lines, sales, refunds, voids, gtSales, gtRefunds, gtVoids, receipts);
}

void DownloadFiles(std::string_view aPages) {
    fuzz::SetScriptedAnswers(aPages);
    kFPRTData reader;
    SetUp(reader);
    int32_t count = 0;
    reader.GetRTFiles(DayStart(), DayEnd(), fuzz::ScratchFolder() + "/rt-files", count);
}

void ParseZReportText(std::string_view aText) {
    kReceiptPrinterHandler handler;
    handler.Deserialize(kRequest, {});
    kFiscalPrinter_EPSFPXML device(handler);
    // The journal's text comes from a printer answer, which is valid UTF-8.
    device.ParseDailyReport(Utf16ToUtf8(Utf8ToUtf16(aText)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    if (aSize == 0) {
        return 0;
    }
    const std::string_view data(reinterpret_cast<const char*>(aData + 1), aSize - 1);
    fuzz::ScratchFolder();
    fuzz::ExpectOnlyErrors([&] {
        switch (aData[0] % 3) {
            case 0:
                ReadTotals(data);
                break;
            case 1:
                DownloadFiles(data);
                break;
            case 2:
                ParseZReportText(data);
                break;
        }
    });
    fuzz::TidyScratchFolder();
    return 0;
}
