// Every export that talks to the printer against every kind of fault the
// printer or the network can show: the export answers -1 with the fault's
// text, the same device answers the next calls, and its log tells the whole
// story.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "types/datetime.h"
#include "fpmate/fpmate_fixture.h"

namespace zn::fpmate_test {
namespace {

using ::testing::StartsWith;

// An export with a request that succeeds on a healthy printer.
struct ExportUnderTest {
    const char* label;  // the export, and what the faults are aimed at when it has several cases
    const char* name;
    const char* section;  // its log section
    // Text of the exchange the faults are aimed at: a command of the fpmate
    // service, or the path of a data-file page.
    const char* aim;
    std::string documents;  // @SERIAL@, @TODAY@, @LATER@ and @DIR@ are filled in
    std::string parameters;
    bool needsReceipt = false;  // a fiscal receipt must be printed first
    // Data-file pages are read over plain GETs: what failed is named in the
    // log, the host gets this text.
    const char* dataFilesError = "";
};

const std::string kSale =
    "<Receipt><Type>sale</Type><Lines>"
    "<ProductSale><Code>7001</Code><Description>CORNETTO</Description><Quantity>2</Quantity>"
    "<Department>1</Department><TaxCode>1000</TaxCode><Price>1.20</Price><Amount>2.40</Amount></ProductSale>"
    "</Lines><Taxes/><Payments><Payment><Type>cash</Type><Description>CONTANTI</Description>"
    "<Amount>2.40</Amount></Payment></Payments></Receipt>";

const std::vector<ExportUnderTest>& Exports() {
    static const std::vector<ExportUnderTest> exports = {
        {"PRINTFR", "PRINTFR", "PrintReceipt", "<printerFiscalReceipt>", kSale, ""},
        {"PRINTXR", "PRINTXR", "PrintXReport", "<printXReport", "<XReport><StoreCode>001</StoreCode></XReport>", ""},
        {"PRINTZR", "PRINTZR", "PrintZReport", "<printZReport", "<ZReport><StoreCode>001</StoreCode></ZReport>", ""},
        {"PRINTNFR", "PRINTNFR", "PrintNFReceipt", "<printerNonFiscal>",
         "<NFReceipt><Lines><Text><Value>BUONGIORNO</Value><Alignment>center</Alignment></Text>"
         "<Barcode><Value>https://example.com/m</Value><Type>qrcode</Type></Barcode></Lines></NFReceipt>",
         ""},
        {"REPRINTFR", "REPRINTFR", "ReprintReceipt", "<printDuplicateReceipt",
         "<ReceiptReference><ReceiptType>sale</ReceiptType><ReceiptNumber>0</ReceiptNumber></ReceiptReference>", "",
         true},
        {"DISPLAY", "DISPLAY", "WriteDisplay", "command=\"1062\"",
         "<Display><Clear>true</Clear><Lines><Text><Value>Benvenuti</Value><Alignment>center</Alignment></Text>"
         "</Lines></Display>",
         ""},
        {"OPENDR", "OPENDR", "OpenDrawer", "<openDrawer", "<Drawer><Number>1</Number></Drawer>", ""},
        {"GETDRSTATUS", "GETDRSTATUS", "GetDrawerStatus", "<queryPrinterStatus", "<Drawer><Number>1</Number></Drawer>", ""},
        {"GETSTATUS", "GETSTATUS", "GetStatus", "<queryPrinterStatus", "", ""},
        {"SETDATETIME", "SETDATETIME", "SetDateTime", "command=\"4001\"", "", "<DateTime>@LATER@</DateTime>"},
        {"SET", "SET", "Set", "command=\"4014\"", "", "<TrainingMode>true</TrainingMode>"},
        {"EJREPORT", "EJREPORT", "EJReport", "command=\"3103\"",
         "<EJReport><ReportType>fiscalreceipt</ReportType><ReportDestination>memory</ReportDestination>"
         "<StartDate>@TODAY@T00:00:00</StartDate><EndDate>@TODAY@T23:59:59</EndDate></EJReport>",
         "", true},
        {"GETVATTABLE", "GETVATTABLE", "GetVATTable", "command=\"4205\"", "", ""},
        {"SETVATTABLE", "SETVATTABLE", "SetVATTable", "command=\"4005\"",
         "<VATTable><VAT><Code>0730</Code><Description>IVA 7,3</Description><Rate>7.3</Rate></VAT></VATTable>", ""},
        {"GETDEPTTABLE", "GETDEPTTABLE", "GetDeptTable", "command=\"4202\"", "", ""},
        {"GETDEPTTABLE_activities", "GETDEPTTABLE", "GetDeptTable", "command=\"4237\"", "", ""},
        {"SETDEPTTABLE", "SETDEPTTABLE", "SetDeptTable", "command=\"4002\"",
         "<DeptTable><Department><Code>01</Code><Description>PANE</Description><VATCode>0400</VATCode>"
         "<SalesType>Product</SalesType></Department></DeptTable>",
         ""},
        {"PAY", "PAY", "Pay", "<authorizeSales", "<Payment><Amount>12.50</Amount><Copies>1</Copies></Payment>", ""},
        {"GETLOTTERYRCPTSTATUS", "GETLOTTERYRCPTSTATUS", "GetLotteryRcptStatus", "command=\"9218\"",
         "<ReceiptReference><ReceiptType>sale</ReceiptType><DeviceSerialNumber>@SERIAL@</DeviceSerialNumber>"
         "<EJClosingNumber>1</EJClosingNumber><ReceiptNumber>1</ReceiptNumber>"
         "<ReceiptDateTime>@TODAY@T10:00:00</ReceiptDateTime></ReceiptReference>",
         ""},
        {"GETEJFILES", "GETEJFILES", "GetEJFiles", "/www/dati-rt/",
         "<EJRequest><RequestType>xml</RequestType><StartDate>@TODAY@T00:00:00</StartDate>"
         "<EndDate>@TODAY@T23:59:59</EndDate><OutputDir>@DIR@</OutputDir></EJRequest>",
         "", false, "Download of the RT data files failed after 0 file(s)"},
        // The Z reports of an RT printer come from its data files.
        {"EJREPORT_zreports", "EJREPORT", "EJReport", "/www/dati-rt/",
         "<EJReport><ReportType>zreport</ReportType><ReportDestination>memory</ReportDestination>"
         "<StartDate>@TODAY@T00:00:00</StartDate><EndDate>@TODAY@T23:59:59</EndDate></EJReport>",
         "", false, "Reading of the RT data files failed"},
        {"OPEN", "OPEN", "Open", "command=\"4214\"", "", ""},
    };
    return exports;
}

bool IsDataFiles(const ExportUnderTest& aExport) {
    return std::string(aExport.aim).starts_with("/www/");
}

const ExportUnderTest& ExportLabelled(const std::string& aLabel) {
    for (const ExportUnderTest& e : Exports()) {
        if (aLabel == e.label) return e;
    }
    throw std::runtime_error("no export " + aLabel);
}

// How the printer or the network fails one exchange.
enum class Failure {
    Refused,         // nothing listens: the printer is off
    Stall,           // no answer within the read timeout
    StallMidAnswer,  // the answer stops half-way and nothing follows
    Unauthorized,    // 401 to every credential
    ServerError,     // HTTP 500
    Closed,          // connection closed before any answer
    Reset,           // connection reset in the middle of the answer
    Truncated,       // an answer cut short
    Malformed,       // an answer that is no XML document
    NoResponse,      // well-formed, but without a response element
    Refusal,         // success="false" with a status of the printer's table
};

struct FaultCase {
    std::string exportLabel;
    Failure failure;
    int status = 0;  // Refusal
    std::string code = "PRINTER_ERROR";
};

// The text of an element as the fragment escapes it.
std::string XmlText(std::string aEscaped) {
    const std::pair<const char*, const char*> entities[] = {
        {"&apos;", "'"}, {"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
    for (const auto& [entity, character] : entities) {
        for (size_t at = aEscaped.find(entity); at != std::string::npos; at = aEscaped.find(entity, at + 1)) {
            aEscaped.replace(at, std::string_view(entity).size(), character);
        }
    }
    return aEscaped;
}

std::string FailureName(Failure aFailure) {
    switch (aFailure) {
        case Failure::Refused: return "Refused";
        case Failure::Stall: return "Stall";
        case Failure::StallMidAnswer: return "StallMidAnswer";
        case Failure::Unauthorized: return "Unauthorized";
        case Failure::ServerError: return "ServerError";
        case Failure::Closed: return "Closed";
        case Failure::Reset: return "Reset";
        case Failure::Truncated: return "Truncated";
        case Failure::Malformed: return "Malformed";
        case Failure::NoResponse: return "NoResponse";
        case Failure::Refusal: return "Refusal";
    }
    return "?";
}

std::string CaseName(const ::testing::TestParamInfo<FaultCase>& aInfo) {
    std::string name = aInfo.param.exportLabel + "_" + FailureName(aInfo.param.failure);
    if (aInfo.param.failure == Failure::Refusal) {
        name += aInfo.param.status < 0 ? "_minus" + std::to_string(-aInfo.param.status)
                                       : "_" + std::to_string(aInfo.param.status);
    }
    return name;
}

// The printer's error table, as the host must read it.
struct PrinterStatus {
    int status;
    const char* text;
};
const PrinterStatus kStatuses[] = {
    {2, "CARTA SCONTRINO"},    {3, "OFFLINE"},           {7, "SLIP KO"},
    {8, "TASTO ERRATO"},       {9, "DATA INFERIORE"},    {10, "DATA ERRATA"},
    {11, "SEQUENZA ERRATA"},   {12, "DATI INESISTENTI"}, {13, "VALORE ERRATO"},
    {14, "PROG MATRICOLA"},    {15, "GIA ESISTENTE"},    {16, "NON PREVISTO"},
    {17, "IMPOSSIBILE ORA"},   {18, "NON POSSIBILE"},    {19, "SCRITTA INVALIDA"},
    {20, "SUPERA VALORE"},     {21, "SUPERA LIMITE"},    {22, "NON PROGRAMMATO"},
    {23, "CHIUDI SCONTRINO"},  {24, "CHIUDI PAGAMENTO"}, {25, "MANCA OPERATORE"},
    {26, "CASSA INFERIORE"},   {27, "OLTRE PROGRAMMAZIONE"}, {28, "P.C. NON CONNESSO"},
    {29, "MANCA MODULO"},      {30, "CHECKSUM ERRATO"},  {34, "MANCA ATTIVAZIONE"},
    {35, "SLIP:CONNESSIONE ?"}, {37, "RIMUOVERE MODULO"}, {38, "EFT-POS in ERRORE"},
    {0, "ERRORE SCONOSCIUTO"}, {1, "ERRORE SCONOSCIUTO"}, {4, "ERRORE SCONOSCIUTO"},
    {31, "ERRORE SCONOSCIUTO"}, {36, "ERRORE SCONOSCIUTO"}, {39, "ERRORE SCONOSCIUTO"},
    {-1, "ERRORE SCONOSCIUTO"},
};

std::string StatusText(int aStatus) {
    for (const PrinterStatus& s : kStatuses) {
        if (s.status == aStatus) return s.text;
    }
    return "ERRORE SCONOSCIUTO";
}

// An answer the driver cannot read as XML at all.
const char* kNotXml = "<html><body><h1>fpmate</h1><p>Servizio non disponibile<br></body></html>";
// Well-formed, but no response in it.
const char* kWithoutResponse =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">"
    "<s:Body><s:Fault><faultcode>s:Server</faultcode></s:Fault></s:Body></s:Envelope>";

class FaultMatrix : public FpmateEndToEnd, public ::testing::WithParamInterface<FaultCase> {
protected:
    // Faults of the connection must reach the driver unproxied.
    void SetUp() override {
        fDirect = true;
        FpmateEndToEnd::SetUp();
    }

    std::string Documents(const std::string& aTemplate) const {
        std::string text = aTemplate;
        const auto fill = [&](const std::string& aName, const std::string& aValue) {
            for (size_t at = text.find(aName); at != std::string::npos; at = text.find(aName, at + aValue.size())) {
                text.replace(at, aName.size(), aValue);
            }
        };
        fill("@SERIAL@", fSim->SerialNumber());
        fill("@TODAY@", fpmate::IsoText(fSim->Clock()).substr(0, 10));
        fill("@LATER@", fpmate::IsoText(fSim->Clock() + std::chrono::hours(1)));
        fill("@DIR@", fHome.String() + "/ej");
        return text;
    }

    Answer CallExport(const ExportUnderTest& aExport, int aHandle) {
        return Call(aExport.name, Request(aHandle, Documents(aExport.documents), Documents(aExport.parameters)));
    }

    void Inject(const FaultCase& aCase, const ExportUnderTest& aExport) {
        fpmate::Fault fault;
        fault.match = aExport.aim;
        switch (aCase.failure) {
            case Failure::Refused:
                fSim->Stop();
                return;
            case Failure::Stall:
                fault.kind = fpmate::FaultKind::Delay;
                fault.delayMs = 60000;
                break;
            case Failure::StallMidAnswer:
                fault.kind = fpmate::FaultKind::Stall;
                fault.bytes = 60;
                fault.delayMs = 60000;
                break;
            case Failure::Unauthorized:
                fault.kind = fpmate::FaultKind::Unauthorized;
                fault.count = 1000;  // the retry with the built-in credential too
                break;
            case Failure::ServerError:
                fault.kind = fpmate::FaultKind::HttpStatus;
                fault.httpStatus = 500;
                break;
            case Failure::Closed:
                fault.kind = fpmate::FaultKind::CloseConnection;
                break;
            case Failure::Reset:
                fault.kind = fpmate::FaultKind::Reset;
                fault.bytes = 60;
                break;
            case Failure::Truncated:
                fault.kind = fpmate::FaultKind::MalformedXml;
                break;
            case Failure::Malformed:
                fault.kind = fpmate::FaultKind::Answer;
                fault.body = kNotXml;
                break;
            case Failure::NoResponse:
                fault.kind = fpmate::FaultKind::Answer;
                fault.body = kWithoutResponse;
                break;
            case Failure::Refusal:
                fault.kind = fpmate::FaultKind::PrinterError;
                fault.printerStatus = aCase.status;
                fault.code = aCase.code;
                break;
        }
        fSim->InjectFault(fault);
    }

    void Clear(const FaultCase& aCase) {
        if (aCase.failure == Failure::Refused) {
            fSim->Start();
        }
        fSim->ClearFaults();
    }

    // The error text the host must get, and the line the log must show.
    struct Expected {
        std::string error;
        bool errorIsPrefix = false;
        std::string logLine;
    };

    static Expected ExpectedOf(const FaultCase& aCase, const ExportUnderTest& aExport) {
        if (IsDataFiles(aExport)) {
            Expected expected{aExport.dataFilesError, false, ""};
            switch (aCase.failure) {
                case Failure::Refused: expected.logLine = "HTTP Error:7 - "; break;
                case Failure::Stall:
                case Failure::StallMidAnswer: expected.logLine = "HTTP Error:28 - "; break;
                case Failure::Unauthorized: expected.logLine = "HTTP Error:401 - "; break;
                case Failure::ServerError: expected.logLine = "HTTP Error:500 - "; break;
                case Failure::Closed: expected.logLine = "HTTP Error:52 - "; break;
                case Failure::Reset: expected.logLine = "HTTP Error:"; break;
                default: break;
            }
            return expected;
        }
        // A receipt or closing whose answer was lost is settled from the
        // printer's records: a receipt dropped unrun was not printed; no
        // closing ran on a day without receipts, so the count cannot tell.
        const std::string name = aExport.name;
        if (aCase.failure == Failure::Closed && name == "PRINTFR") {
            return {"Receipt not printed: ", true, "HTTP Error:52 - "};
        }
        if ((aCase.failure == Failure::Closed || aCase.failure == Failure::Reset) && name == "PRINTZR") {
            return {"Daily closing outcome unknown: ", true, "HTTP Error:"};
        }
        switch (aCase.failure) {
            case Failure::Refused: return {"Unknown - Couldn't connect to server [7]", false, "HTTP Error:7 - "};
            case Failure::Stall:
            case Failure::StallMidAnswer: return {"Unknown - Timeout was reached [28]", false, "HTTP Error:28 - "};
            case Failure::Unauthorized: return {"Unauthorized", false, "HTTP Error:401 - Unauthorized"};
            case Failure::ServerError: return {"Internal Server Error", false, "HTTP Error:500 - Internal Server Error"};
            case Failure::Closed:
                return {"Unknown - Server returned nothing (no headers, no data) [52]", false, "HTTP Error:52 - "};
            // The peer's close or its reset, as the system reports the break.
            case Failure::Reset: return {"Unknown - ", true, "HTTP Error:"};
            case Failure::Truncated: return {"XML parse error at line 1, column ", true, "<elementList>printerStatus</elem"};
            case Failure::Malformed: return {"XML parse error at line 1, column ", true, kNotXml};
            case Failure::NoResponse: return {" - ERRORE SCONOSCIUTO", false, "<faultcode>s:Server</faultcode>"};
            case Failure::Refusal:
                return {aCase.code + " - " + StatusText(aCase.status), false,
                        "success=\"false\" code=\"" + aCase.code + "\" status=\"" + std::to_string(aCase.status) + "\""};
        }
        return {};
    }
};

TEST_P(FaultMatrix, AnswersTheFaultAndStaysUsable) {
    const FaultCase& c = GetParam();
    const ExportUnderTest& e = ExportLabelled(c.exportLabel);
    const int handle = Open();
    if (e.needsReceipt) {
        const Answer sale = Call("PRINTFR", handle, kSale);
        ASSERT_EQ(sale.result, 0) << sale.error;
    }

    Inject(c, e);
    const Answer failed = CallExport(e, handle);
    // OPEN answers its handle whatever its printer exchanges meet; the failure
    // shows in the log and in the next calls.
    const bool opening = std::string(e.name) == "OPEN";
    if (!opening) {
        EXPECT_EQ(failed.result, -1) << failed.output;
        EXPECT_EQ(Field(failed.output, "Error"), "True");
        const Expected expected = ExpectedOf(c, e);
        if (expected.errorIsPrefix) {
            EXPECT_THAT(failed.error, StartsWith(expected.error));
        } else {
            EXPECT_EQ(failed.error, expected.error);
        }
        EXPECT_EQ(XmlText(Field(failed.output, "ErrorText")), failed.error);
    } else {
        EXPECT_EQ(failed.result, 0) << failed.error;
        EXPECT_EQ(Field(failed.output, "Handle"), std::to_string(handle));
    }
    const std::string logFile = Field(failed.output, "LogFileName");
    EXPECT_FALSE(logFile.empty());
    Clear(c);

    // The same device answers the same call, then its status.
    const Answer again = CallExport(e, handle);
    EXPECT_EQ(again.result, 0) << again.error;
    const Answer status = Call("GETSTATUS", handle);
    EXPECT_EQ(status.result, 0) << status.error;

    const std::string title = std::string(60, '-') + " ";
    std::vector<std::string> story = {title + e.section};
    const std::string faultLine = ExpectedOf(c, e).logLine;
    if (!faultLine.empty()) story.push_back(faultLine);
    story.push_back(title + e.section);
    story.push_back(title + "GetStatus");
    ExpectLogStory(logFile, story);
    if (c.failure == Failure::Reset) {
        EXPECT_THAT(ReadText(logFile), ::testing::ContainsRegex("HTTP Error:(18|56) - "));
    }
}

// A printer that ran a request and lost the connection before answering must
// not get the request again: a receipt would be printed twice.
class LostAnswer : public FpmateEndToEnd {
protected:
    void SetUp() override {
        fDirect = true;
        FpmateEndToEnd::SetUp();
    }
};

TEST_F(LostAnswer, IsNeverSentAgain) {
    const int handle = Open();
    fpmate::Fault fault;
    fault.kind = fpmate::FaultKind::CloseConnection;
    fault.afterProcessing = true;
    fault.match = "<printerFiscalReceipt>";
    fSim->InjectFault(fault);
    const Answer sale = Call("PRINTFR", handle, kSale);
    // The printer's records settle it as printed.
    EXPECT_EQ(sale.result, 0) << sale.error;
    EXPECT_EQ(Field(sale.output, "ReceiptNumber"), "1");
    EXPECT_EQ(fSim->Totals().dayCommercialDocuments, 1);
    ExpectLogStory(Field(sale.output, "LogFileName"), {"HTTP Error:52 - ", "Receipt settled as printed: "});
}

std::vector<FaultCase> FastCases() {
    std::vector<FaultCase> cases;
    for (const ExportUnderTest& e : Exports()) {
        const bool dataFiles = IsDataFiles(e);
        for (Failure failure : {Failure::Refused, Failure::Unauthorized, Failure::ServerError, Failure::Closed,
                                Failure::Reset, Failure::Truncated, Failure::Malformed, Failure::NoResponse}) {
            if (dataFiles && (failure == Failure::Truncated || failure == Failure::Malformed ||
                              failure == Failure::NoResponse)) {
                continue;  // a data file is any text
            }
            if (failure == Failure::Reset && std::string(e.name) == "PRINTFR") {
                continue;  // the receipt ran and is settled as printed: documents_in_doubt_test
            }
            cases.push_back({e.label, failure});
        }
    }
    return cases;
}

// Each status of the printer's table once, the exports taking turns, so every
// export meets several refusals.
std::vector<FaultCase> RefusalCases() {
    std::vector<FaultCase> cases;
    std::vector<const ExportUnderTest*> posting;
    for (const ExportUnderTest& e : Exports()) {
        if (!IsDataFiles(e)) posting.push_back(&e);
    }
    size_t turn = 0;
    for (const PrinterStatus& s : kStatuses) {
        cases.push_back({posting[turn++ % posting.size()]->label, Failure::Refusal, s.status});
    }
    // A refusal without a code.
    cases.push_back({"GETSTATUS", Failure::Refusal, 16, ""});
    return cases;
}

// A stall costs the whole read timeout: one query, one print, one table write
// and the data files.
std::vector<FaultCase> StallCases() {
    return {{"GETSTATUS", Failure::Stall},      {"PRINTNFR", Failure::Stall},
            {"SETVATTABLE", Failure::StallMidAnswer}, {"GETEJFILES", Failure::StallMidAnswer},
            {"OPENDR", Failure::StallMidAnswer}};
}

INSTANTIATE_TEST_SUITE_P(Transport, FaultMatrix, ::testing::ValuesIn(FastCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(PrinterRefusal, FaultMatrix, ::testing::ValuesIn(RefusalCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Stall, FaultMatrix, ::testing::ValuesIn(StallCases()), CaseName);

}  // namespace
}  // namespace zn::fpmate_test
