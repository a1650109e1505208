// Every export of the printer device, through the shared library, against
// the emulator.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "types/datetime.h"
#include "fpmate_fixture.h"

namespace zn::fpmate_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

using FpmateExports = FpmateEndToEnd;

TEST_F(FpmateExports, OpenChecksTheSettingsThenReadsStatusAndVatTable) {
    // The printer reports setting 27 as "01".
    fProxy->RewriteAnswers("command=\"4215\"", [](const std::string& aAnswer) {
        // WithResponseData replaces the data of each 4215 answer with "2701", the setting number
        // followed by its value; every later 4215 in this test gets the same answer until
        // ClearRewrites.
        return WithResponseData(aAnswer, "2701");
    });
    // Request(0) asks with handle 0, so a new device is made; OPEN is called directly rather than
    // through Open() so its whole answer can be checked.
    const Answer open = Call("OPEN", Request(0));
    ASSERT_EQ(open.result, 0) << open.error;
    const int handle = std::stoi(Field(open.output, "Handle"));
    // Added to fOpened by hand because OPEN was called directly and not through Open().
    fOpened.push_back(handle);
    EXPECT_GT(handle, 0);
    EXPECT_EQ(Field(open.output, "Error"), "False");

    // Settings 11 and 27 differ; 13, 58 and 59 are only read.
    const std::vector<std::string> posted = PostedCommands();
    // The ASSERT stops the test before the iterator range below could run past the end when fewer
    // than seven commands were posted.
    ASSERT_GE(posted.size(), 7u);
    const std::vector<std::string> settings(posted.begin(), posted.begin() + 7);
    // Seven exchanges in a fixed order: 4214 and 4215 are the reads and 4014 and 4015 the writes,
    // each write following a read that found a different value.
    EXPECT_THAT(settings, ElementsAre("4214", "4014", "4214", "4215", "4015", "4214", "4214"));
    // The setting 11 write carries "111": the setting number, then the new value.
    EXPECT_THAT(fProxy->Posted("command=\"4014\""), ElementsAre(HasSubstr("data=\"111\"")));
    // Worked: "2700" is setting 27 with "00", replacing the "01" that the rewrite made the printer
    // report.
    EXPECT_THAT(fProxy->Posted("command=\"4015\""), ElementsAre(HasSubstr("data=\"2700\"")));

    // Each driver step opens its log section with 60 dashes, a space and the step name, which is
    // what the three checks below match.
    const std::string title(60, '-');
    // LogWith is given the log file named in OPEN's answer and the GetVATTable title, the last of
    // the three sections checked.
    const std::string log = LogWith(Field(open.output, "LogFileName"), title + " GetVATTable");
    EXPECT_THAT(log, HasSubstr(title + " Open"));
    EXPECT_THAT(log, HasSubstr(title + " GetStatus"));
    EXPECT_THAT(log, HasSubstr(title + " GetVATTable"));
    // The log records each request's URL: the proxy's address, the fpmate CGI path and
    // devid=local_printer.
    EXPECT_THAT(log, HasSubstr("URL=" + fProxy->Url() + "/cgi-bin/fpmate.cgi?devid=local_printer"));

    // A second OPEN finds the settings in place and writes nothing.
    fProxy->ClearRewrites();
    // Clearing the record as well as the rewrites leaves only the second OPEN's exchanges, made
    // against settings the emulator now holds as written.
    fProxy->Clear();
    Open();
    EXPECT_TRUE(fProxy->Posted("command=\"4014\"").empty());
    EXPECT_TRUE(fProxy->Posted("command=\"4015\"").empty());
}

TEST_F(FpmateExports, GetStatusAnswersThePrinterState) {
    const int handle = Open();
    // NearEnd is set before the first read, so the answer shows PaperNearEnd True while PaperEnd
    // stays False.
    fSim->SetPaperState(fpmate::PaperState::NearEnd);
    Answer status = Call("GETSTATUS", handle);
    ASSERT_EQ(status.result, 0) << status.error;
    EXPECT_EQ(Field(status.output, "DayOpened"), "False");
    EXPECT_EQ(Field(status.output, "PaperEnd"), "False");
    EXPECT_EQ(Field(status.output, "PaperNearEnd"), "True");
    EXPECT_EQ(Field(status.output, "CoverOpen"), "False");
    EXPECT_EQ(Field(status.output, "FiscalReceiptOpen"), "False");
    EXPECT_EQ(Field(status.output, "TrainingMode"), "False");
    EXPECT_EQ(Field(status.output, "SerialNumber"), fSim->SerialNumber());
    EXPECT_EQ(Field(status.output, "FiscalMode"), "RT");
    EXPECT_FALSE(Field(status.output, "FirmwareVersion").empty());
    // Only the first ten characters, the date, are compared, so the minute the emulator's clock
    // has reached does not matter; seconds come back as ":00".
    EXPECT_THAT(Field(status.output, "DateTime"), StartsWith(fpmate::IsoText(fSim->Clock()).substr(0, 10)));
    EXPECT_THAT(Field(status.output, "DateTime"), ::testing::EndsWith(":00"));

    // The paper state stays NearEnd; with the cover open the answer reports PaperEnd True and
    // drops the near-end flag.
    fSim->SetCoverOpen(true);
    status = Call("GETSTATUS", handle);
    EXPECT_EQ(Field(status.output, "CoverOpen"), "True");
    EXPECT_EQ(Field(status.output, "PaperEnd"), "True");
    EXPECT_EQ(Field(status.output, "PaperNearEnd"), "False");
}

TEST_F(FpmateExports, SetDateTimeSendsMinutesAndAnswersThePrinterClock) {
    const int handle = Open();
    fProxy->Clear();
    const Answer answer = Call("SETDATETIME", handle, "", "<DateTime>2031-01-05T09:07:59</DateTime>");
    ASSERT_EQ(answer.result, 0) << answer.error;
    // Worked: 2031-01-05T09:07:59 goes out as 05 01 31 09 07 00, that is day, month, two-digit
    // year, hour and minute, with the seconds 59 dropped and "00" sent in their place.
    EXPECT_THAT(fProxy->Posted("command=\"4001\""), ElementsAre(HasSubstr("data=\"050131090700\"")));
    // The answer is the clock read back, so only the prefix up to the tens of minutes is fixed,
    // leaving the emulator room to tick past 09:07.
    EXPECT_THAT(Field(answer.output, "DateTime"), StartsWith("2031-01-05T09:0"));
    // One write, then the 4201 clock read that supplies the answered DateTime.
    EXPECT_THAT(PostedCommands(), ElementsAre("4001", "4201"));

    // The zero date sets nothing and answers the clock.
    fProxy->Clear();
    EXPECT_EQ(Call("SETDATETIME", handle, "", "<DateTime>1899-12-30T00:00:00</DateTime>").result, 0);
    // Only the clock read is posted; no 4001 goes out for this value.
    EXPECT_THAT(PostedCommands(), ElementsAre("4201"));

    const Answer bad = Call("SETDATETIME", handle, "", "<DateTime>05/01/2031</DateTime>");
    EXPECT_EQ(bad.result, -1);
    // Only the ISO form is accepted, and the error quotes the raw value in brackets.
    EXPECT_EQ(bad.error, "DateTime Format invalid: [05/01/2031]");
}

TEST_F(FpmateExports, SetSwitchesTrainingMode) {
    const int handle = Open();
    // "TRUE" in capitals is accepted for the switch, and the "0" call after it switches the mode
    // off, so the boolean parse accepts both words and digits.
    Answer answer = Call("SET", handle, "", "<TrainingMode>TRUE</TrainingMode>");
    ASSERT_EQ(answer.result, 0) << answer.error;
    EXPECT_TRUE(fSim->TrainingMode());
    // The mode is checked in the emulator and also through GETSTATUS, so the flag the driver
    // reports follows the printer's own state.
    EXPECT_EQ(Field(Call("GETSTATUS", handle).output, "TrainingMode"), "True");

    EXPECT_EQ(Call("SET", handle, "", "<TrainingMode>0</TrainingMode>").result, 0);
    EXPECT_FALSE(fSim->TrainingMode());

    fProxy->Clear();
    // With no parameters at all SET still answers 0, and it makes no exchange with the printer.
    answer = Call("SET", handle);
    EXPECT_EQ(answer.result, 0);
    EXPECT_TRUE(fProxy->Exchanges().empty());

    answer = Call("SET", handle, "", "<TrainingMode>yes</TrainingMode>");
    EXPECT_EQ(answer.result, -1);
    // Values outside the accepted boolean forms fail with -1 and an error text that quotes the
    // value as given.
    EXPECT_EQ(answer.error, "'yes' is not a valid boolean value");
}

TEST_F(FpmateExports, VatTableIsReadAndExtended) {
    const int handle = Open();
    Answer table = Call("GETVATTABLE", handle);
    ASSERT_EQ(table.result, 0) << table.error;
    // Each entry spans Index, Code, Description and Rate, every line ending in CR LF; slot 1
    // answers code 2200, with the code repeated as its description and a rate of 22.
    EXPECT_THAT(table.output, StartsWith("<VATTable>\r\n<VAT>\r\n<Index>1</Index>\r\n<Code>2200</Code>\r\n"
                                         "<Description>2200</Description>\r\n<Rate>22</Rate>\r\n</VAT>\r\n"));
    // Non-numeric codes such as N4 and N6 are listed the same way as rates, at indexes 0 and 14.
    EXPECT_THAT(table.output, HasSubstr("<Index>0</Index>\r\n<Code>N4</Code>"));
    EXPECT_THAT(table.output, HasSubstr("<Index>14</Index>\r\n<Code>N6</Code>"));

    // Codes the printer holds are left alone; a new rate takes the next slot.
    fProxy->Clear();
    // 2200 with rate 22 is already held, so only the new 0730 entry leads to a write.
    Answer set = Call("SETVATTABLE", handle,
                      "<VATTable><VAT><Code>2200</Code><Rate>22</Rate></VAT>"
                      "<VAT><Code>0730</Code><Description>IVA 7,3</Description><Rate>7.3</Rate></VAT></VATTable>");
    ASSERT_EQ(set.result, 0) << set.error;
    // A single 4005 write with data "05073000": slot 05, then the code 0730, then "00".
    EXPECT_THAT(fProxy->Posted("command=\"4005\""), ElementsAre(HasSubstr("data=\"05073000\"")));
    table = Call("GETVATTABLE", handle);
    // The description "IVA 7,3" that was sent does not come back; the read answers the code as the
    // description, and 7.3 as the rate.
    EXPECT_THAT(table.output, HasSubstr("<Index>5</Index>\r\n<Code>0730</Code>\r\n<Description>0730</Description>\r\n"
                                        "<Rate>7.3</Rate>"));

    // Nothing to change: no status read, no Z report, no write.
    fProxy->Clear();
    set = Call("SETVATTABLE", handle, "<VATTable><VAT><Code>0730</Code><Rate>7.3</Rate></VAT></VATTable>");
    ASSERT_EQ(set.result, 0) << set.error;
    // Every posted command must be 4205; the loop also passes when nothing is posted at all.
    for (const std::string& command : PostedCommands()) EXPECT_EQ(command, "4205");
}

TEST_F(FpmateExports, DepartmentsAndActivitiesRoundTrip) {
    const int handle = Open();
    // The three departments are a product, a service with all three EA fields, and a department
    // whose VAT code is the non-rate N4.
    const Answer set = Call("SETDEPTTABLE", handle,
                            "<DeptTable>"
                            "<Department><Code>01</Code><Description>PANE</Description><VATCode>0400</VATCode>"
                            "<SalesType>Product</SalesType></Department>"
                            "<Department><Code>02</Code><Description>BAR</Description><VATCode>1000</VATCode>"
                            "<SalesType>service</SalesType><EACode>561030</EACode><EADescription>Bar</EADescription>"
                            "<EAVATMode>1</EAVATMode></Department>"
                            "<Department><Code>03</Code><Description>GIORNALI</Description><VATCode>N4</VATCode>"
                            "<SalesType>Product</SalesType></Department>"
                            "</DeptTable>");
    ASSERT_EQ(set.result, 0) << set.error;

    const Answer table = Call("GETDEPTTABLE", handle);
    ASSERT_EQ(table.result, 0) << table.error;
    // Descriptions come back padded with spaces to 20 characters, and a department written without
    // EA data still answers its three EA elements, empty.
    EXPECT_THAT(table.output, StartsWith("<DeptTable>\r\n<Department>\r\n<Index>1</Index>\r\n<Code>01</Code>\r\n"
                                         "<Description>PANE                </Description>\r\n"
                                         "<VATCode>0400</VATCode>\r\n<SalesType>Product</SalesType>\r\n"
                                         "<EACode></EACode>\r\n<EADescription></EADescription>\r\n"
                                         "<EAVATMode></EAVATMode>\r\n</Department>\r\n"));
    // "service" sent in lower case comes back as "Service"; EACode and EAVATMode are kept, while
    // EADescription answers empty.
    EXPECT_THAT(table.output, HasSubstr("<Index>2</Index>\r\n<Code>02</Code>\r\n"
                                        "<Description>BAR                 </Description>\r\n"
                                        "<VATCode>1000</VATCode>\r\n<SalesType>Service</SalesType>\r\n"
                                        "<EACode>561030</EACode>\r\n<EADescription></EADescription>\r\n"
                                        "<EAVATMode>1</EAVATMode>\r\n"));
    EXPECT_THAT(table.output, HasSubstr("<Code>03</Code>\r\n<Description>GIORNALI            </Description>\r\n"
                                        "<VATCode>N4</VATCode>"));
    // Index 25 is answered although only three departments were written, so GETDEPTTABLE also
    // lists slots that were never set.
    EXPECT_THAT(table.output, HasSubstr("<Index>25</Index>"));
}

TEST_F(FpmateExports, PrintNonFiscalPrintsTextAndCodes) {
    const int handle = Open();
    const size_t before = fSim->PaperDocumentCount();
    const Answer answer = Call("PRINTNFR", handle,
                               "<NFReceipt><Lines>"
                               "<Text><Value>Buongiorno</Value><Size>2</Size><Alignment>center</Alignment></Text>"
                               "<Barcode><Value>https://example.com/m</Value><Type>qrcode</Type></Barcode>"
                               "<Barcode><Value>8001234567890</Value><Type>ean13</Type></Barcode>"
                               "<Image><Value>logo.bmp</Value><Alignment>center</Alignment><Source>resource</Source></Image>"
                               "<Text><Value>A presto</Value><Alignment>right</Alignment></Text>"
                               "</Lines></NFReceipt>");
    ASSERT_EQ(answer.result, 0) << answer.error;
    // A non-fiscal receipt answers no number, only a time, which is checked here by its year
    // alone.
    EXPECT_EQ(Field(answer.output, "NFReceiptNumber"), "");
    EXPECT_THAT(Field(answer.output, "NFReceiptDateTime"), StartsWith(fpmate::IsoText(fSim->Clock()).substr(0, 4)));
    // Exactly one paper document is added, so the five lines print together.
    EXPECT_EQ(fSim->PaperDocumentCount(), before + 1);
    EXPECT_THAT(fSim->PaperText(), HasSubstr("Buongiorno"));
    // The QR code's value shows up in the emulator's paper text, alongside the two text lines.
    EXPECT_THAT(fSim->PaperText(), HasSubstr("https://example.com/m"));
    EXPECT_THAT(fSim->PaperText(), HasSubstr("A presto"));
    // The whole document is one exchange, then the clock is read.
    EXPECT_THAT(PostedCommands(), ::testing::Contains("document"));
}

TEST_F(FpmateExports, DisplayClearsAndWritesTwoLines) {
    const int handle = Open();
    fProxy->Clear();
    Answer answer = Call("DISPLAY", handle,
                         "<Display><Clear>true</Clear><Lines>"
                         "<Text><Value>AB</Value><Alignment>center</Alignment></Text>"
                         "<Text><Value>Totale 12,50</Value><Alignment>right</Alignment></Text>"
                         "</Lines></Display>");
    ASSERT_EQ(answer.result, 0) << answer.error;
    // Both steps use command 1062; the one matched by ClearDisplay writes 40 blanks, one for each
    // cell of the two 20-character lines.
    EXPECT_THAT(PostedCommands(), ElementsAre("1062", "1062"));
    EXPECT_THAT(fProxy->Posted("ClearDisplay"), ElementsAre(HasSubstr("data=\"011" + std::string(40, ' ') + "00\"")));
    // Worked: "AB" centred in 20 columns gets 9 spaces on each side (9+2+9), and "Totale 12,50",
    // 12 characters, right-aligned gets 8 leading spaces, 40 characters in all.
    EXPECT_EQ(fSim->Display(), std::string(9, ' ') + "AB" + std::string(9, ' ') + "        Totale 12,50");

    fProxy->Clear();
    answer = Call("DISPLAY", handle, "<Display><Lines><Text><Value>Ciao</Value><Alignment>left</Alignment></Text>"
                                     "</Lines></Display>");
    ASSERT_EQ(answer.result, 0) << answer.error;
    // Without Clear only the single text write is posted.
    EXPECT_THAT(PostedCommands(), ElementsAre("1062"));
    // "Ciao" fills its line with 16 spaces and the second line is blank, 36 spaces in all, so a
    // text write replaces both lines.
    EXPECT_EQ(fSim->Display(), "Ciao" + std::string(36, ' '));
}

TEST_F(FpmateExports, DrawerOpensAndAnswersItsState) {
    const int handle = Open();
    // The drawer starts closed in the emulator.
    EXPECT_EQ(Field(Call("GETDRSTATUS", handle, "<Drawer><Number>1</Number></Drawer>").output, "IsOpen"), "False");
    const Answer open = Call("OPENDR", handle, "<Drawer><Number>1</Number></Drawer>");
    ASSERT_EQ(open.result, 0) << open.error;
    EXPECT_TRUE(fSim->DrawerOpen());
    const Answer state = Call("GETDRSTATUS", handle, "<Drawer><Number>1</Number></Drawer>");
    ASSERT_EQ(state.result, 0) << state.error;
    EXPECT_EQ(Field(state.output, "IsOpen"), "True");
}

TEST_F(FpmateExports, PayAnswersTheTerminalAndPrintsItsCopies) {
    const int handle = Open();
    const size_t before = fSim->PaperDocumentCount();
    // The amount is passed as text and reaches authorizeSales unchanged as "12.50"; Copies 2 asks
    // for two printed copies.
    Answer pay = Call("PAY", handle, "<Payment><Amount>12.50</Amount><Copies>2</Copies></Payment>");
    ASSERT_EQ(pay.result, 0) << pay.error;
    EXPECT_THAT(Field(pay.output, "RawResponse"), HasSubstr("TRANSAZIONE ESEGUITA"));
    EXPECT_THAT(Field(pay.output, "ReceiptText"), HasSubstr("RICEVUTA POS"));
    EXPECT_THAT(Field(pay.output, "ReceiptText"), HasSubstr("\r\n"));
    // These three fields answer fixed values for the emulator's terminal; PaymentAmount answers
    // "0" even though 12.50 was asked.
    EXPECT_EQ(Field(pay.output, "TransactionType"), "MANUAL");
    EXPECT_EQ(Field(pay.output, "PaymentNetwork"), "other");
    EXPECT_EQ(Field(pay.output, "PaymentAmount"), "0");
    // Two paper documents, one for each copy.
    EXPECT_EQ(fSim->PaperDocumentCount(), before + 2);
    EXPECT_THAT(fProxy->Posted("authorizeSales"), ElementsAre(HasSubstr("amount=\"12.50\"")));

    // Only the next payment is refused, and it is refused with this text.
    fSim->DeclineNextPayments(1, "CARTA RIFIUTATA");
    fProxy->Clear();
    pay = Call("PAY", handle, "<Payment><Amount>3</Amount><Copies>1</Copies></Payment>");
    EXPECT_EQ(pay.result, -1);
    // The refusal text comes back padded: "CARTA RIFIUTATA" is 15 characters, and 9 more spaces
    // make 24.
    EXPECT_EQ(pay.error, "CARTA RIFIUTATA" + std::string(9, ' '));
    EXPECT_EQ(Field(pay.output, "RawResponse"), "");
    EXPECT_EQ(Field(pay.output, "TransactionType"), "MANUAL");
    EXPECT_EQ(Field(pay.output, "PaymentNetwork"), "other");
    // Only the authorisation exchange is made; no copy is printed after a refusal.
    EXPECT_EQ(fProxy->Exchanges().size(), 1u);

    // An answer too short to hold the outcome is no authorisation.
    fProxy->RewriteAnswers(
        "authorizeSales",
        [](const std::string& aAnswer) {
            // paymentResult is cut to seven zeros; the trailing argument 1 limits the rewrite to a
            // single answer.
            return std::regex_replace(aAnswer, std::regex("<paymentResult>[^<]*</paymentResult>"),
                                      "<paymentResult>0000000</paymentResult>");
        },
        1);
    pay = Call("PAY", handle, "<Payment><Amount>3</Amount><Copies>1</Copies></Payment>");
    EXPECT_EQ(pay.result, -1);
    // The outcome is read from characters 11-12 of paymentResult, which a seven-character value
    // cannot reach, so the call fails and quotes the value.
    EXPECT_EQ(pay.error, "Payment answer too short to hold its outcome (characters 11-12): [0000000]");

    // Without handle PAY makes a device of its own.
    const Answer own = Call("PAY", Request(0, "<Payment><Amount>1</Amount></Payment>"));
    EXPECT_EQ(own.result, 0) << own.error;
}

TEST_F(FpmateExports, AnAuthorizedPaymentWhoseCopyFailsIsStillAnswered) {
    const int handle = Open();
    // Every printRecMessage answer is replaced by a printer refusal with status 2.
    fProxy->RewriteAnswers("printRecMessage", [](const std::string&) {
        return std::string("<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                           "<s:Body><response success=\"false\" code=\"PRINTER_ERROR\" status=\"2\"/></s:Body>"
                           "</s:Envelope>");
    });
    const Answer pay = Call("PAY", handle, "<Payment><Amount>4</Amount><Copies>1</Copies></Payment>");
    // The authorised payment is still answered as a success with Error False; the copy's failure
    // shows only in ErrorText, where status 2 reads as "CARTA SCONTRINO".
    EXPECT_EQ(pay.result, 0) << pay.error;
    EXPECT_EQ(Field(pay.output, "Error"), "False");
    EXPECT_EQ(Field(pay.output, "ErrorText"), "PRINTER_ERROR - CARTA SCONTRINO");
    EXPECT_THAT(Field(pay.output, "RawResponse"), HasSubstr("TRANSAZIONE ESEGUITA"));
    EXPECT_THAT(Field(pay.output, "ReceiptText"), HasSubstr("RICEVUTA POS"));
    // The failed copy is not retried: exactly one printRecMessage is posted.
    EXPECT_EQ(fProxy->Posted("printRecMessage").size(), 1u);

    // A refused payment is still a failure, and prints nothing.
    fSim->DeclineNextPayments(1, "CARTA RIFIUTATA");
    fProxy->Clear();
    const Answer refused = Call("PAY", handle, "<Payment><Amount>4</Amount><Copies>1</Copies></Payment>");
    EXPECT_EQ(refused.result, -1);
    EXPECT_EQ(Field(refused.output, "Error"), "True");
    EXPECT_EQ(refused.error, "CARTA RIFIUTATA" + std::string(9, ' '));
    EXPECT_EQ(Field(refused.output, "RawResponse"), "");
    EXPECT_TRUE(fProxy->Posted("printRecMessage").empty());
}

TEST_F(FpmateExports, LotteryStatusOfAnotherPrinterAndOfAnUnknownReceipt) {
    const int handle = Open();
    const std::string reference = "<ReceiptReference><ReceiptType>sale</ReceiptType><EJClosingNumber>3</EJClosingNumber>"
                                  "<ReceiptNumber>12</ReceiptNumber><ReceiptDateTime>2024-03-25T10:00:00</ReceiptDateTime>"
                                  "<DeviceSerialNumber>";
    fProxy->Clear();
    // A serial unlike the emulator's is answered without any exchange, with StatusCode XXXXX and
    // CorrectlySent False.
    Answer answer = Call("GETLOTTERYRCPTSTATUS", handle, reference + "99mey123456</DeviceSerialNumber></ReceiptReference>");
    ASSERT_EQ(answer.result, 0) << answer.error;
    EXPECT_EQ(Field(answer.output, "CorrectlySent"), "False");
    EXPECT_EQ(Field(answer.output, "StatusCode"), "XXXXX");
    EXPECT_EQ(Field(answer.output, "StatusDescription"), "Documento emesso da un dispositivo differente");
    EXPECT_TRUE(fProxy->Exchanges().empty());

    answer = Call("GETLOTTERYRCPTSTATUS", handle,
                  reference + fSim->SerialNumber() + "</DeviceSerialNumber></ReceiptReference>");
    ASSERT_EQ(answer.result, 0) << answer.error;
    // Worked: after its first eight characters the query packs EJClosingNumber 3 as 0003,
    // ReceiptNumber 12 as 0012 and the date 2024-03-25 as 250324, then "00".
    EXPECT_THAT(fProxy->Posted("9218"), ElementsAre(HasSubstr("data=\"99MEY1230003001225032400\"")));
    EXPECT_EQ(Field(answer.output, "CorrectlySent"), "False");
    // The emulator holds no such receipt, so its answer maps to the not-found description.
    EXPECT_EQ(Field(answer.output, "StatusDescription"),
              "Documento Commerciale non trovato o Codice Lotteria non specificato nel Documento");
}

TEST_F(FpmateExports, LotteryStatesAreDescribed) {
    const int handle = Open();
    const struct {
        const char* state;
        const char* code;
        const char* sent;
        const char* description;
    } cases[] = {{"00", "00000", "True", "Ok"},
                 {"01", "00000", "False", "Da Inviare"},
                 {"02", "00000", "False", "Da Inviare: non ancora raggiunto il limite di invio"},
                 {"03", "00123", "False", "Respinto: codice di errore 00123"},
                 {"04", "00000", "False", "Respinto: codice di errore non disponibile"},
                 {"07", "00000", "False", "Stato sconosciuto: [07]"}};
    for (const auto& c : cases) {
        fProxy->ClearRewrites();
        const std::string state = c.state;
        const std::string code = c.code;
        fProxy->RewriteAnswers("9218", [state, code](const std::string& aAnswer) {
            const std::string data = ResponseData(aAnswer);
            // Worked: the first 22 characters of the real data are kept, then the two-character
            // state, the five-character code and a 50-character reference, made of "REF-", the
            // state and 50-4-2=44 spaces.
            return WithResponseData(aAnswer, data.substr(0, 22) + state + code + "REF-" + state +
                                                 std::string(50 - 4 - state.size(), ' '));
        });
        const Answer answer = Call("GETLOTTERYRCPTSTATUS", handle,
                                   "<ReceiptReference><ReceiptType>sale</ReceiptType><EJClosingNumber>1</EJClosingNumber>"
                                   "<ReceiptNumber>1</ReceiptNumber><ReceiptDateTime>2024-03-25T10:00:00"
                                   "</ReceiptDateTime><DeviceSerialNumber>" +
                                       fSim->SerialNumber() + "</DeviceSerialNumber></ReceiptReference>");
        ASSERT_EQ(answer.result, 0) << answer.error;
        EXPECT_EQ(Field(answer.output, "CorrectlySent"), c.sent) << c.state;
        EXPECT_EQ(Field(answer.output, "StatusCode"), c.code) << c.state;
        EXPECT_EQ(Field(answer.output, "StatusDescription"), c.description) << c.state;
        // ReferenceId is answered with its padding kept, all 50 characters of it.
        EXPECT_EQ(Field(answer.output, "ReferenceId"), "REF-" + state + std::string(44, ' ')) << c.state;
    }
    // Numbers that are not numbers fail before anything is sent.
    fProxy->Clear();
    const Answer bad = Call("GETLOTTERYRCPTSTATUS", handle,
                            "<ReceiptReference><ReceiptType>sale</ReceiptType><EJClosingNumber>x1</EJClosingNumber>"
                            "<ReceiptNumber>1</ReceiptNumber><DeviceSerialNumber>" +
                                fSim->SerialNumber() + "</DeviceSerialNumber></ReceiptReference>");
    EXPECT_EQ(bad.result, -1);
    // The error quotes the value that would not parse as an integer, and no exchange is made.
    EXPECT_EQ(bad.error, "'x1' is not a valid integer value");
    EXPECT_TRUE(fProxy->Exchanges().empty());
}

TEST_F(FpmateExports, ReprintAsksForTheLastReceiptOrANumberedOne) {
    const int handle = Open();
    fProxy->Clear();
    // No fiscal receipt yet: the printer has nothing to duplicate.
    Answer answer = Call("REPRINTFR", handle, "<ReceiptReference><ReceiptType>sale</ReceiptType>"
                                              "<ReceiptNumber>0</ReceiptNumber></ReceiptReference>");
    EXPECT_EQ(answer.result, -1);
    EXPECT_THAT(answer.error, HasSubstr(" - DATI INESISTENTI"));
    // ReceiptNumber 0 asks for the last receipt, which takes a single printDuplicateReceipt; the
    // emulator refuses it.
    EXPECT_THAT(PostedCommands(), ElementsAre("printDuplicateReceipt"));

    // A numbered receipt is read from the journal after the login; the
    // emulator has no such receipt and refuses.
    fProxy->Clear();
    answer = Call("REPRINTFR", handle, "<ReceiptReference><ReceiptType>sale</ReceiptType><ReceiptNumber>0012</ReceiptNumber>"
                                       "<ReceiptDateTime>2024-03-05T10:00:00</ReceiptDateTime></ReceiptReference>");
    EXPECT_EQ(answer.result, -1);
    EXPECT_THAT(answer.error, HasSubstr(" - DATI INESISTENTI"));
    // A numbered receipt takes two exchanges: the 4038 read, then printContentByNumbers.
    EXPECT_THAT(PostedCommands(), ElementsAre("4038", "printContentByNumbers"));
    EXPECT_THAT(fProxy->Posted("4038"),
                ElementsAre(HasSubstr("data=\"0280716" + std::string(35, ' ') + "\" comment=\"ReadMemory - ReprintReceipt\"")));
    EXPECT_THAT(fProxy->Posted("printContentByNumbers"),
                ElementsAre(HasSubstr("<printContentByNumbers operator=\"01\" dataType=\"1\" day=\"5\" month=\"3\" "
                                      "year=\"2024\" fromNumber=\"0012\" toNumber=\"0012\"/>")));

    fProxy->Clear();
    answer = Call("REPRINTFR", handle, "<ReceiptReference><ReceiptType>invoicesale</ReceiptType><ReceiptNumber>7</ReceiptNumber>"
                                       "<ReceiptDateTime>2024-03-05T10:00:00</ReceiptDateTime></ReceiptReference>");
    // This invoice reprint posts no 4038, and dataType is 2 for invoicesale.
    EXPECT_THAT(PostedCommands(), ElementsAre("printContentByNumbers"));
    EXPECT_THAT(fProxy->Posted("printContentByNumbers"), ElementsAre(HasSubstr("dataType=\"2\"")));
}

TEST_F(FpmateExports, CloseReleasesTheHandle) {
    const int handle = Open();
    const Answer close = Call("CLOSE", handle);
    ASSERT_EQ(close.result, 0) << close.error;
    EXPECT_EQ(Field(close.output, "Error"), "False");
    const Answer after = Call("GETSTATUS", handle);
    EXPECT_EQ(after.result, -1);
    // After CLOSE the handle is gone, so any call that uses it fails with this text.
    EXPECT_EQ(after.error, "Printer Handle not found");
    // CLOSE writes its section title into the log, and the STOP entry after it.
    const std::string log = LogWith(Field(close.output, "LogFileName"), "STOP");
    EXPECT_THAT(log, HasSubstr(std::string(60, '-') + " Close"));
    EXPECT_THAT(log, HasSubstr("STOP"));
}

TEST_F(FpmateExports, OpenOverAnotherChannelNamesItsType) {
    const struct {
        const char* connection;
        const char* error;
    } cases[] = {
        {"<Connection><Type>TCP</Type><Address>127.0.0.1</Address><Port>9100</Port></Connection>",
         "Connection Type tcp is not supported by the fpmate printer: use http"},
        // Without a connection the channel is OPOS.
        {"", "Connection Type opos is not supported by the fpmate printer: use http"},
    };
    for (const auto& c : cases) {
        // The request names the driver and a LogId, but no Handle.
        const Answer answer = Call("OPEN", std::string("<Request><Driver>ZNRP_EPSFPXML_20</Driver><LogId>other</LogId>") +
                                              c.connection + "</Request>");
        EXPECT_EQ(answer.result, -1);
        // The type is quoted in lower case even when it was sent as TCP.
        EXPECT_EQ(answer.error, c.error);
        // A failed OPEN still answers Handle 0.
        EXPECT_EQ(Field(answer.output, "Handle"), "0");
    }
}

TEST_F(FpmateExports, VersionNamesTheRegisteredDriver) {
    // VERSION goes through Library() with the driver name alone, with no handle and no request.
    const Answer version = Library().Call("VERSION", "ZNRP_EPSFPXML_20");
    EXPECT_EQ(version.result, 0);
    EXPECT_THAT(version.output, StartsWith("Version "));
}

}  // namespace
}  // namespace zn::fpmate_test
