// Answers no printer should give and requests the printer cannot take: a
// message, never a crash, and the device still serves the next call.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "fpmate_fixture.h"

namespace zn::fpmate_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class FpmateBadInput : public FpmateEndToEnd {
protected:
    // The device answers a plain status read again.
    void ExpectUsable(int aHandle) {
        // Rewrites added by AnswerData stay in place until cleared, so they are dropped first;
        // otherwise this status read would get the same altered answer as the case under test.
        fProxy->ClearRewrites();
        const Answer status = Call("GETSTATUS", aHandle);
        EXPECT_EQ(status.result, 0) << status.error;
        // Comparing the serial number with the simulator's shows that the answer was parsed, not
        // just that some answer came back.
        EXPECT_EQ(Field(status.output, "SerialNumber"), fSim->SerialNumber());
    }

    // Answers to requests holding aNeedle get aData as their responseData.
    void AnswerData(const std::string& aNeedle, const std::string& aData, int aTimes = -1) {
        // The lambda keeps its own copy of aData, so the caller's string may go away before the
        // rewrite runs; aTimes goes to RewriteAnswers unchanged.
        fProxy->RewriteAnswers(
            aNeedle, [aData](const std::string& aAnswer) { return WithResponseData(aAnswer, aData); }, aTimes);
    }
};

TEST_F(FpmateBadInput, PrinterThatDoesNotAnswerInTime) {
    fDirect = true;
    const int handle = Open();
    fpmate::Fault silence;
    silence.kind = fpmate::FaultKind::Delay;
    silence.delayMs = 7600;
    // The fault is set after Open(), so the handle is obtained before the printer goes quiet; a
    // delay of 7600 ms is longer than a 7000 ms read timeout.
    fSim->InjectFault(silence);
    // The read timeout (7 s at least) ends the exchange.
    const Answer answer = Call("OPENDR", handle, "<Drawer/>");
    EXPECT_EQ(answer.result, -1);
    EXPECT_EQ(answer.error, "Unknown - Timeout was reached [28]");
    // The same failure must also appear in the log file named by the answer's LogFileName field.
    EXPECT_THAT(LogWith(Field(answer.output, "LogFileName"), "HTTP Error:28 - "), HasSubstr("HTTP Error:28 - "));
    ExpectUsable(handle);
}

TEST_F(FpmateBadInput, AnswerWithoutAddInfo) {
    const int handle = Open();
    // An empty needle is held by every request, so every answer loses its addInfo element until
    // ExpectUsable clears the rewrite; the greedy ".*" removes everything from the first opening
    // tag to the last closing tag on a line.
    fProxy->RewriteAnswers("", [](const std::string& aAnswer) {
        return std::regex_replace(aAnswer, std::regex("<addInfo>.*</addInfo>"), "");
    });
    // Each export is answered by a different printer command, and the error names that command, so
    // three calls check three separate parsing paths.
    Answer answer = Call("DISPLAY", handle, "<Display><Lines><Text><Value>x</Value><Alignment>left</Alignment></Text>"
                                            "</Lines></Display>");
    EXPECT_EQ(answer.result, -1);
    EXPECT_EQ(answer.error, "Printer answer to WriteDisplay without addInfo");
    answer = Call("GETDRSTATUS", handle, "<Drawer/>");
    EXPECT_EQ(answer.result, -1);
    EXPECT_EQ(answer.error, "Printer answer to queryPrinterStatus without addInfo");
    answer = Call("GETSTATUS", handle);
    EXPECT_EQ(answer.result, -1);
    EXPECT_EQ(answer.error, "Printer answer to GetStatus-RTStatus without addInfo");
    ExpectUsable(handle);
}

TEST_F(FpmateBadInput, NonNumericFixedWidthFields) {
    const int handle = Open();
    // Each case pairs the command whose answer is replaced, the replacement responseData, the
    // export that reads it and the error text expected for it.
    const struct {
        const char* needle;
        std::string data;
        const char* exportName;
        const char* error;
    } cases[] = {
        {"command=\"2050\"", "240001000000000ABCDEFGHI000000000", "GETSTATUS", "'ABCDEFGHI' is not a valid integer value"},
        {"command=\"2050\"", "2400", "GETSTATUS", "'' is not a valid integer value"},
        {"command=\"1138\"", "01307", "GETSTATUS", "Unknown RTMain Value:07"},
        {"command=\"4205\"", "0122X0", "GETVATTABLE", "'22X0' is not a valid integer value"},
        {"command=\"4202\"", "01PANE" + std::string(44, ' ') + "x1", "GETDEPTTABLE", "'x1' is not a valid integer value"},
    };
    // ExpectUsable at the end of each pass clears the rewrite, so each case sees only its own
    // altered answer.
    for (const auto& c : cases) {
        AnswerData(c.needle, c.data);
        const Answer answer = Call(c.exportName, handle);
        EXPECT_EQ(answer.result, -1) << c.data;
        EXPECT_EQ(answer.error, c.error) << c.data;
        EXPECT_EQ(Field(answer.output, "Error"), "True");
        ExpectUsable(handle);
    }
}

TEST_F(FpmateBadInput, ClockAnswerThatIsNoDateGivesTheComputerClock) {
    const int handle = Open();
    // The replaced clock answer would read as hour 99, the first value refused below.
    AnswerData("command=\"4201\"", "3112249959");
    const Answer answer = Call("SETDATETIME", handle, "", "<DateTime>1899-12-30T00:00:00</DateTime>");
    ASSERT_EQ(answer.result, 0) << answer.error;
    // The computer clock changes between runs, so the test only checks that the result is neither
    // the impossible printer time nor the requested time.
    EXPECT_NE(Field(answer.output, "DateTime"), "2024-12-31T99:59:00");
    EXPECT_NE(Field(answer.output, "DateTime"), "1899-12-30T00:00:00");
}

TEST_F(FpmateBadInput, DepartmentsThatCannotBeWritten) {
    const int handle = Open();
    // Clearing the proxy log makes Posted() count only what this call sends.
    fProxy->Clear();
    // Department 05 has an unknown VAT code, so 01 is written, 05 stops the call and 06 is never
    // sent; this gives exactly one 4002 post.
    Answer answer = Call("SETDEPTTABLE", handle,
                         "<DeptTable>"
                         "<Department><Code>01</Code><Description>PANE</Description><VATCode>0400</VATCode></Department>"
                         "<Department><Code>05</Code><Description>X</Description><VATCode>9999</VATCode></Department>"
                         "<Department><Code>06</Code><Description>Y</Description><VATCode>0400</VATCode></Department>"
                         "</DeptTable>");
    EXPECT_EQ(answer.result, -1);
    EXPECT_EQ(answer.error, "VATCode 9999 not found for department 05");
    // The departments before it were written.
    EXPECT_EQ(fProxy->Posted("command=\"4002\"").size(), 1u);

    // A department code that is not a number is refused before any write, with the same text used
    // for bad printer fields.
    answer = Call("SETDEPTTABLE", handle,
                  "<DeptTable><Department><Code>A1</Code><VATCode>0400</VATCode></Department></DeptTable>");
    EXPECT_EQ(answer.result, -1);
    EXPECT_EQ(answer.error, "'A1' is not a valid integer value");
    ExpectUsable(handle);
}

TEST_F(FpmateBadInput, NoMoreVatSlots) {
    const int handle = Open();
    // Four slots are in use; five new rates fill the RT table, the sixth fails.
    std::string rates;
    for (const char* code : {"0100", "0200", "0300", "0600", "0700", "0800"}) {
        // The rate is the code divided by 100, for example "0600" gives stoi 600, then 600 / 100 =
        // 6.
        rates += std::string("<VAT><Code>") + code + "</Code><Rate>" + std::to_string(std::stoi(code) / 100) +
                 "</Rate></VAT>";
    }
    fProxy->Clear();
    const Answer answer = Call("SETVATTABLE", handle, "<VATTable>" + rates + "</VATTable>");
    EXPECT_EQ(answer.result, -1);
    EXPECT_EQ(answer.error, "No more available VAT slots");
    // Five slot writes go out; the sixth rate finds no slot and is never posted.
    EXPECT_EQ(fProxy->Posted("command=\"4005\"").size(), 5u);
    EXPECT_THAT(fProxy->Posted("command=\"4005\"").back(), HasSubstr("data=\"09070000\""));
    ExpectUsable(handle);
}

TEST_F(FpmateBadInput, TableChangeOnAnOpenDayClosesItFirst) {
    const int handle = Open();
    fProxy->Clear();
    // One receipt today, as the printer reports it until the closing.
    AnswerData("command=\"2050\"", "240001000100000000000001000001250", 1);
    const Answer answer = Call("SETDEPTTABLE", handle,
                               "<DeptTable><Department><Code>01</Code><Description>PANE</Description>"
                               "<VATCode>0400</VATCode></Department></DeptTable>");
    ASSERT_EQ(answer.result, 0) << answer.error;
    const std::vector<std::string> commands = PostedCommands();
    // Checking the size first keeps the indexing below inside the vector.
    ASSERT_GE(commands.size(), 3u);
    // The order is a status read, then the Z report as a document, then the table write; the table
    // is written only after the day is closed.
    EXPECT_EQ(commands[0], "2050");
    EXPECT_EQ(commands[1], "document");
    EXPECT_THAT(fProxy->Exchanges()[1].body, HasSubstr("<printerFiscalReport><printZReport operator=\"01\"/>"));
    // The report goes out with its own timeout query parameter added to the usual fpmate path.
    EXPECT_EQ(fProxy->Exchanges()[1].target, "/cgi-bin/fpmate.cgi?devid=local_printer&timeout=10000");
    EXPECT_EQ(commands[2], "4037");
}

// Values a printer field cannot hold whole are refused before anything is
// sent, naming the element and the value; a cut value would print or store
// something else (another year, rate, amount or receipt).
TEST_F(FpmateBadInput, ValuesThatDoNotFitTheirFieldAreRefused) {
    const int handle = Open();
    // The helper wraps lines and optional references in a receipt with one cash payment, so each
    // case changes only the value under test.
    const auto receipt = [](const std::string& aType, const std::string& aReferences, const std::string& aLines) {
        return "<Receipt><Type>" + aType + "</Type>" + aReferences + "<Lines>" + aLines +
               "</Lines><Taxes/><Payments><Payment><Type>cash</Type><Description>CONTANTI</Description>"
               "<Amount>1.00</Amount></Payment></Payments><TrailerMessages/></Receipt>";
    };
    const std::string sale = "<ProductSale><Description>PANE</Description><Quantity>1</Quantity>"
                             "<Department>1</Department><TaxCode>2200</TaxCode><Price>1.00</Price>"
                             "<Amount>1.00</Amount></ProductSale>";
    const auto redeem = [&](const std::string& aPrice) {
        return receipt("sale", "",
                       sale + "<VoucherRedeem><Description>BUONO</Description><Department>1</Department>"
                              "<TaxCode>2200</TaxCode><Price>" + aPrice + "</Price></VoucherRedeem>");
    };
    const auto refund = [&](const std::string& aDate, const std::string& aNumber, const std::string& aSerial) {
        return receipt("refund",
                       "<References><OriginalReceipt><ReceiptDateTime>" + aDate +
                           "</ReceiptDateTime><ReceiptNumber>" + aNumber + "</ReceiptNumber><DeviceSerialNumber>" +
                           aSerial + "</DeviceSerialNumber><EJClosingNumber>1</EJClosingNumber><ExcludeFPCheck>"
                           "false</ExcludeFPCheck><ReferenceType/></OriginalReceipt></References>",
                       sale);
    };
    const auto rate = [](const std::string& aRate) {
        return "<VATTable><VAT><Code>9900</Code><Rate>" + aRate + "</Rate></VAT></VATTable>";
    };
    const auto clock = [](const std::string& aDateTime) { return "<DateTime>" + aDateTime + "</DateTime>"; };
    const std::string lottery = receipt("sale", "<LotteryIdCode>ABCDEFGH123456789</LotteryIdCode>", sale);
    // Each field named in an error is one digit or character too long, for example Rate 100
    // becomes 100.00, that is 10000 with five digits against a field of four, and 12345678.90
    // becomes 1234567890 with ten digits against nine.
    const struct {
        const char* exportName;
        std::string documents;
        std::string parameters;
        const char* error;
    } cases[] = {
        {"SETDATETIME", "", clock("9999-12-31T23:59:59"),
         "DateTime [9999-12-31T23:59:59] does not fit the printer's field of dates (years 2000 to 2099)"},
        {"SETDATETIME", "", clock("1999-06-01T00:00:00"),
         "DateTime [1999-06-01T00:00:00] does not fit the printer's field of dates (years 2000 to 2099)"},
        {"SETDATETIME", "", clock("2150-06-01T00:00:00"),
         "DateTime [2150-06-01T00:00:00] does not fit the printer's field of dates (years 2000 to 2099)"},
        {"SETDATETIME", "", clock("0001-01-01T00:00:00"),
         "DateTime [0001-01-01T00:00:00] does not fit the printer's field of dates (years 2000 to 2099)"},
        {"SETVATTABLE", rate("220"), "", "Rate [220.00] does not fit the printer's field of 4 digits"},
        {"SETVATTABLE", rate("123.45"), "", "Rate [123.45] does not fit the printer's field of 4 digits"},
        {"SETVATTABLE", rate("100"), "", "Rate [100.00] does not fit the printer's field of 4 digits"},
        {"PRINTFR", redeem("12345678.90"), "",
         "VoucherRedeem [12345678.90] does not fit the printer's field of 9 digits"},
        {"PRINTFR", redeem("10000000.00"), "",
         "VoucherRedeem [10000000.00] does not fit the printer's field of 9 digits"},
        {"PRINTFR", refund("2031-01-05T10:00:00", "10001", fSim->SerialNumber()), "",
         "ReceiptNumber [10001] does not fit the printer's field of 4 digits"},
        {"PRINTFR", refund("2031-01-05T10:00:00", "1", "99MEX0123456"), "",
         "DeviceSerialNumber [99MEX0123456] does not fit the printer's field of 11 characters"},
        {"PRINTFR", lottery, "", "LotteryCode [ABCDEFGH123456789] does not fit the printer's field of 16 characters"},
        {"GETLOTTERYRCPTSTATUS",
         "<ReceiptReference><ReceiptType>sale</ReceiptType><EJClosingNumber>12345</EJClosingNumber><ReceiptNumber>1"
         "</ReceiptNumber><ReceiptDateTime>2031-01-05T10:00:00</ReceiptDateTime><DeviceSerialNumber>" +
             fSim->SerialNumber() + "</DeviceSerialNumber></ReceiptReference>",
         "", "EJClosingNumber [12345] does not fit the printer's field of 4 digits"},
        {"SETDEPTTABLE", "<DeptTable><Department><Code>100</Code><VATCode>2200</VATCode></Department></DeptTable>", "",
         "Department Code [100] does not fit the printer's field of 2 digits"},
    };
    for (const auto& c : cases) {
        // The proxy log and the paper count are reset for each case, so no case is blamed for
        // another's posts or prints.
        fProxy->Clear();
        const size_t paper = fSim->PaperDocumentCount();
        // Request() puts the handle, the documents and the parameters into one request text.
        const Answer answer = Call(c.exportName, Request(handle, c.documents, c.parameters));
        EXPECT_EQ(answer.result, -1) << c.error;
        EXPECT_EQ(answer.error, c.error);
        EXPECT_EQ(Field(answer.output, "Error"), "True") << c.error;
        // Reads before the write may go out; no command that writes does.
        for (const char* write : {"command=\"4001\"", "command=\"4005\"", "command=\"4002\"", "command=\"9205\"",
                                  "command=\"9218\"", "<printerFiscalReceipt>"}) {
            EXPECT_TRUE(fProxy->Posted(write).empty()) << c.error << ": " << write;
        }
        EXPECT_EQ(fSim->PaperDocumentCount(), paper) << c.error;
    }
    // No case may leave anything in the journal, checked once after all cases.
    EXPECT_TRUE(fSim->Journal().empty());
    ExpectUsable(handle);
}

// A LogId too long for a file name still gets its log file.
TEST_F(FpmateBadInput, LongLogIdStillGetsALogFile) {
    // 300 characters is longer than a file name can be on common file systems.
    const std::string logId(300, 'L');
    std::string request = Request(0);
    // 18 is the length of "<LogId>e2e</LogId>", so the whole default element is replaced.
    request.replace(request.find("<LogId>e2e</LogId>"), 18, "<LogId>" + logId + "</LogId>");
    const Answer open = Call("OPEN", request);
    ASSERT_EQ(open.result, 0) << open.error;
    fOpened.push_back(std::stoi(Field(open.output, "Handle")));
    const std::string logFile = Field(open.output, "LogFileName");
    // The log file name keeps at least 100 characters of the LogId.
    EXPECT_THAT(logFile, HasSubstr(std::string(100, 'L')));
    // Reading the log for an exchange made during OPEN shows that the file was really written.
    EXPECT_THAT(LogWith(logFile, "GetVATTable"), HasSubstr("GetVATTable"));
}

// Logs that cannot reach the disk hold up no call, CLOSE included.
TEST_F(FpmateBadInput, UnwritableLogFolderHoldsUpNoCall) {
    // A regular file stands where a folder is needed, so any folder below it cannot be created.
    const std::filesystem::path blocker = fHome.Path() / "file";
    std::ofstream(blocker) << "a regular file where the log folder would be";
    // The home variable is set before Open(), so the handle takes the unwritable location from the
    // start.
    setenv("ZNRP_HOME", (blocker / "home").c_str(), 1);
    const int handle = Open();
    // Twenty calls make log writes pile up, to show that failed writes do not stall calls.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(Call("OPENDR", handle, "<Drawer/>").result, 0);
    }
    const auto start = std::chrono::steady_clock::now();
    const Answer close = Call("CLOSE", handle);
    // CLOSE must return within 500 ms even with logs it could not write.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_EQ(close.result, 0) << close.error;
    // The handle was closed by the call above, so fOpened is emptied.
    fOpened.clear();
}

// Overriding SimulatorOptions runs every inherited check against a simulator in MF mode.
class FpmateBadInputMF : public FpmateBadInput {
protected:
    fpmate::SimulatorOptions SimulatorOptions() override {
        fpmate::SimulatorOptions options;
        options.mode = fpmate::FiscalMode::MF;
        return options;
    }
};

TEST_F(FpmateBadInputMF, NatureCodesExistOnlyInRTMode) {
    const int handle = Open();
    fProxy->Clear();
    const Answer table = Call("GETVATTABLE", handle);
    ASSERT_EQ(table.result, 0) << table.error;
    // Only the VAT table command is sent for the table read in this mode.
    EXPECT_THAT(PostedCommands(), ElementsAre("4205", "4205", "4205", "4205"));
    // No nature code appears in the table, so N4 cannot be found when writing departments.
    EXPECT_EQ(table.output.find("N4"), std::string::npos);
    const Answer answer = Call("SETDEPTTABLE", handle,
                               "<DeptTable><Department><Code>03</Code><VATCode>N4</VATCode></Department></DeptTable>");
    EXPECT_EQ(answer.result, -1);
    EXPECT_EQ(answer.error, "VATCode N4 not found for department 03");
    // The failed write leaves the printer in MF mode.
    EXPECT_EQ(Field(Call("GETSTATUS", handle).output, "FiscalMode"), "MF");
}

}  // namespace
}  // namespace zn::fpmate_test
