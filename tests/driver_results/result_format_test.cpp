/*
 * Pins the exact text FormatFragment writes for each device result record, along with the helpers
 * it rests on: XML escaping, the two Currency text forms and the payment network and transaction
 * type decoders. Each test builds a record, sets some fields and compares the whole fragment.
 * Element order, the CRLF breaks between elements and the closing Error/ErrorText/LogFileName tail
 * are therefore all fixed by literal strings. Fresh records show the defaults a failed request
 * reports, and filled records show escaping, date formatting and amount formatting. The last
 * fixture installs Italian regional settings to show which amounts follow the locale separator and
 * which keep a point.
 */
#include <gtest/gtest.h>

#include <map>

#include "types/datetime.h"
#include "device/payment_defs.h"
#include "driver/result_format.h"
#include "device/results.h"
#include "platform/regional_settings.h"

namespace zn {
namespace {

// Builds every amount from decimal text through Currency::Parse, so expected values read exactly
// as written in the cases and no floating value is involved.
Currency Amount(const char* aText) { return Currency::Parse(aText); }

// Encodes a calendar time with zero milliseconds; fragments print to the second with each part
// zero-padded, so At(2024, 3, 5, 9, 7, 45) comes out as 2024-03-05T09:07:45.
TDateTime At(int y, int mo, int d, int h, int mi, int s) {
    return EncodeDateTime({y, mo, d, h, mi, s, 0});
}

// Tail of a record nobody filled: Error defaults to True and both texts are empty, so an untouched
// record reports failure. No CRLF follows LogFileName, so a fragment never ends in a break.
const std::string kFreshTail = "<Error>True</Error>\r\n<ErrorText></ErrorText>\r\n<LogFileName></LogFileName>";
// Tail of a record a test marked successful, carrying the log path every filled test sets.
const std::string kOkTail =
    "<Error>False</Error>\r\n<ErrorText></ErrorText>\r\n<LogFileName>/logs/FP_1.log</LogFileName>";

// Only &, <, >, double quote and apostrophe are replaced; tabs, control bytes, CR/LF and UTF-8
// multibyte sequences pass through byte for byte. An existing entity is escaped again (&amp;
// becomes &amp;amp;), so raw text must go through EscapeXml exactly once.
TEST(EscapeXmlTest, ReplacesTheFiveMarkupCharactersOnly) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"a & \"b\"", "a &amp; &quot;b&quot;"},
        {"<x>'y'</x>", "&lt;x&gt;&apos;y&apos;&lt;/x&gt;"},
        {"&amp;", "&amp;amp;"},
        {"&lt;", "&amp;lt;"},
        {"\t\x01\r\n", "\t\x01\r\n"},
        {"perch\xC3\xA9 \xE2\x82\xAC", "perch\xC3\xA9 \xE2\x82\xAC"},
    };
    // The input is streamed into the failure message so a mismatch names its case.
    for (const auto& c : cases) EXPECT_EQ(EscapeXml(c.in), c.out) << c.in;
}

// The general form drops trailing zeros and a bare point (4.00 gives 4, 5.50 gives 5.5), always
// uses '.', never groups thousands and keeps four decimals, as 0.0001 shows. The last negative
// case is -2^63 ten-thousandths, and it checks that the sign and every digit survive at that
// magnitude.
TEST(CurrencyToTextTest, ShortestGeneralFormWithPoint) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"12.5", "12.5"},     {"10", "10"},           {"0", "0"},
        {"-0.25", "-0.25"},   {"1234567.8912", "1234567.8912"},
        {"0.0001", "0.0001"}, {"-922337203685477.5808", "-922337203685477.5808"},
        {"22", "22"},         {"4.00", "4"},          {"5.50", "5.5"},
    };
    for (const auto& c : cases) EXPECT_EQ(CurrencyToText(Amount(c.in)), c.out) << c.in;
}

// Known networks decode to fixed words, lower case except NHS. Nexi and values outside the enum
// such as 44 or 255 all give unrecognized, while Other gives other. The final two checks pin the
// numbering of Scalapay at 41 and Other at 43, so a renumbered enum fails here.
TEST(PaymentDecoders, NetworkTexts) {
    EXPECT_EQ(DecodeNetwork(znPaymentNetwork::Bank), "bank");
    EXPECT_EQ(DecodeNetwork(znPaymentNetwork::NHS), "NHS");
    EXPECT_EQ(DecodeNetwork(znPaymentNetwork::Day), "day");
    EXPECT_EQ(DecodeNetwork(znPaymentNetwork::MIGLunch), "miglunch");
    EXPECT_EQ(DecodeNetwork(znPaymentNetwork::Scalapay), "scalapay");
    EXPECT_EQ(DecodeNetwork(znPaymentNetwork::Nexi), "unrecognized");
    EXPECT_EQ(DecodeNetwork(znPaymentNetwork::Other), "other");
    EXPECT_EQ(DecodeNetwork(static_cast<znPaymentNetwork>(44)), "unrecognized");
    EXPECT_EQ(DecodeNetwork(static_cast<znPaymentNetwork>(255)), "unrecognized");
    EXPECT_EQ(static_cast<int>(znPaymentNetwork::Scalapay), 41);
    EXPECT_EQ(static_cast<int>(znPaymentNetwork::Other), 43);
}

// Each type decodes to its upper-case word, but ptt_RFID decodes to an empty string, as does the
// out-of-range value 8. A PAY fragment with either therefore carries an empty TransactionType
// element.
TEST(PaymentDecoders, TransactionTypeTexts) {
    const std::pair<znPaymentTransactionType, const char*> cases[] = {
        {ptt_Chip, "CHIP"},   {ptt_MagStripe, "MAGSTRIPE"},           {ptt_Manual, "MANUAL"},
        {ptt_Cless, "CLESS"}, {ptt_ClessMagStripe, "CLESSMAGSTRIPE"}, {ptt_ClessChip, "CLESSCHIP"},
        {ptt_RFID, ""},       {ptt_Other, "OTHER"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(DecodeTransactionType(value), text) << int(value);
    EXPECT_EQ(DecodeTransactionType(static_cast<znPaymentTransactionType>(8)), "");
}

// A value-initialised record is what a request that failed before its
// operation formats (plus ErrorText and LogFileName).
TEST(ResultFragments, FreshRecords) {
    // An unset TDateTime formats as midnight of 1899-12-30, so every date element in a fresh
    // record shows this text rather than staying empty.
    const std::string zero = "1899-12-30T00:00:00";
    // Names key each case so the expected map can be looked up per case; expected.at throws if a
    // case has no entry.
    const std::pair<const char*, std::string> cases[] = {
        {"PRINTFR", FormatFragment(_int_PRINTFR_result{})},
        {"PRINTXR", FormatFragment(_int_PRINTXR_result{})},
        {"PRINTZR", FormatFragment(_int_PRINTZR_result{})},
        {"PRINTNFR", FormatFragment(_int_PRINTNFR_result{})},
        {"REPRINTFR", FormatFragment(_int_REPRINTFR_result{})},
        {"DISPLAY", FormatFragment(_int_DISPLAY_result{})},
        {"OPENDR", FormatFragment(_int_OPENDR_result{})},
        {"GETDRSTATUS", FormatFragment(_int_GETDRSTATUS_result{})},
        {"GETSTATUS", FormatFragment(_int_GETSTATUS_result{})},
        {"SET", FormatFragment(_int_SET_result{})},
        {"SETDATETIME", FormatFragment(_int_SETDATETIME_result{})},
        {"OPEN", FormatFragment(_int_OPEN_result{})},
        {"CLOSE", FormatFragment(_int_CLOSE_result{})},
        {"EJREPORT", FormatFragment(_int_EJREPORT_result{})},
        {"GETVATTABLE", FormatFragment(_int_GETVATTABLE_result{})},
        {"SETVATTABLE", FormatFragment(_int_SETVATTABLE_result{})},
        {"GETDEPTTABLE", FormatFragment(_int_GETDEPTTABLE_result{})},
        {"SETDEPTTABLE", FormatFragment(_int_SETDEPTTABLE_result{})},
        {"PAY", FormatFragment(_int_PAY_result{})},
        {"GETLOTTERYRCPTSTATUS", FormatFragment(_int_GETLOTTERYRCPTSTATUS_result{})},
        {"GETEJFILES", FormatFragment(_int_GETEJFILES_result{})},
    };
    // Z report totals and its Text are written with no breaks between them. Empty tables still
    // write their opening and closing tags on separate lines, booleans print False, and amounts
    // and counters print 0. A fresh PAY reports network other and type OTHER, so its record's
    // defaults decode to those words.
    const std::map<std::string, std::string> expected = {
        {"PRINTFR", "<ReceiptDateTime>" + zero + "</ReceiptDateTime>\r\n<ReceiptNumber></ReceiptNumber>\r\n"
                    "<DeviceSerialNumber></DeviceSerialNumber>\r\n<EJNumber></EJNumber>\r\n"
                    "<EJClosingNumber></EJClosingNumber>\r\n<ServerSerialNumber></ServerSerialNumber>\r\n"
                    "<ReceiptText></ReceiptText>\r\n<ReceiptImage></ReceiptImage>\r\n"
                    "<InvoiceNumber></InvoiceNumber>\r\n<InvoiceDateTime>" + zero + "</InvoiceDateTime>\r\n"
                    "<MessageText></MessageText>\r\n" + kFreshTail},
        {"PRINTXR", "<XReportDateTime>" + zero + "</XReportDateTime>\r\n<XReportNumber></XReportNumber>\r\n"
                    "<DeviceSerialNumber></DeviceSerialNumber>\r\n<ServerSerialNumber></ServerSerialNumber>\r\n"
                    "<EJNumber></EJNumber>\r\n<EJClosingNumber></EJClosingNumber>\r\n" + kFreshTail},
        {"PRINTZR", "<ZReportDateTime>" + zero + "</ZReportDateTime>\r\n<ZReportNumber></ZReportNumber>\r\n"
                    "<DeviceSerialNumber></DeviceSerialNumber>\r\n<ServerSerialNumber></ServerSerialNumber>\r\n"
                    "<EJNumber></EJNumber>\r\n<EJClosingNumber></EJClosingNumber>\r\n"
                    "<GrandTotalAmount>0</GrandTotalAmount><GrandTotalRefundsAmount>0</GrandTotalRefundsAmount>"
                    "<GrandTotalVoidsAmount>0</GrandTotalVoidsAmount><DayTotalAmount>0</DayTotalAmount>"
                    "<DayDiscountsAmount>0</DayDiscountsAmount><DayReturnsAmount>0</DayReturnsAmount>"
                    "<DayRefundsAmount>0</DayRefundsAmount><DayVoidsAmount>0</DayVoidsAmount>"
                    "<DayReceiptsNumber>0</DayReceiptsNumber><DayRefundsNumber>0</DayRefundsNumber>"
                    "<Text></Text>" + kFreshTail},
        {"PRINTNFR", "<NFReceiptDateTime>" + zero + "</NFReceiptDateTime>\r\n<NFReceiptNumber></NFReceiptNumber>\r\n" +
                         kFreshTail},
        {"REPRINTFR", kFreshTail},
        {"DISPLAY", kFreshTail},
        {"OPENDR", kFreshTail},
        {"GETDRSTATUS", "<IsOpen>False</IsOpen>\r\n" + kFreshTail},
        {"GETSTATUS", "<DayOpened>False</DayOpened>\r\n<DateTime>" + zero + "</DateTime>\r\n"
                      "<PaperEnd>False</PaperEnd>\r\n<PaperNearEnd>False</PaperNearEnd>\r\n"
                      "<CoverOpen>False</CoverOpen>\r\n<FiscalReceiptOpen>False</FiscalReceiptOpen>\r\n"
                      "<ReceiptOpen>False</ReceiptOpen>\r\n<TrainingMode>False</TrainingMode>\r\n"
                      "<FirmwareVersion></FirmwareVersion>\r\n<SerialNumber></SerialNumber>\r\n"
                      "<FiscalMode></FiscalMode>\r\n" + kFreshTail},
        {"SET", kFreshTail},
        {"SETDATETIME", "<DateTime>" + zero + "</DateTime>\r\n" + kFreshTail},
        {"OPEN", "<Handle>0</Handle>\r\n" + kFreshTail},
        {"CLOSE", kFreshTail},
        {"EJREPORT", "<Text></Text>\r\n" + kFreshTail},
        {"GETVATTABLE", "<VATTable>\r\n</VATTable>\r\n" + kFreshTail},
        {"SETVATTABLE", kFreshTail},
        {"GETDEPTTABLE", "<DeptTable>\r\n</DeptTable>\r\n" + kFreshTail},
        {"SETDEPTTABLE", kFreshTail},
        {"PAY", "<DeviceId></DeviceId>\r\n<PaymentDateTime>" + zero + "</PaymentDateTime>\r\n"
                "<PaymentNumber></PaymentNumber>\r\n<PaymentAmount>0</PaymentAmount>\r\n"
                "<PaymentCurrency></PaymentCurrency>\r\n<ExchangeRate>0</ExchangeRate>\r\n"
                "<PaymentAmountCurrency>0</PaymentAmountCurrency>\r\n<MaskedPAN></MaskedPAN>\r\n"
                "<PaymentNetwork>other</PaymentNetwork>\r\n<TransactionType>OTHER</TransactionType>\r\n"
                "<AuthCode></AuthCode>\r\n<TraceAuditId></TraceAuditId>\r\n<RawResponse></RawResponse>\r\n"
                "<ReceiptText></ReceiptText>\r\n" + kFreshTail},
        {"GETLOTTERYRCPTSTATUS", "<CorrectlySent>False</CorrectlySent>\r\n<StatusCode></StatusCode>\r\n"
                                 "<StatusDescription></StatusDescription>\r\n<ReferenceId></ReferenceId>\r\n" +
                                     kFreshTail},
        {"GETEJFILES", "<FilesCount>0</FilesCount>\r\n" + kFreshTail},
    };
    // Fixes the case count at 21, so a new record type needs both a case here and an expected
    // entry; the loop only checks cases that are present.
    ASSERT_EQ(std::size(cases), 21u);
    for (const auto& [name, text] : cases) EXPECT_EQ(text, expected.at(name)) << name;
}

// ErrorText and LogFileName go through the same escaping as every other text field. DISPLAY writes
// no elements of its own, so its fragment is just the tail.
TEST(ResultFragments, CommonTailEscapesErrorTextAndLogFileName) {
    _int_DISPLAY_result r;
    r.ErrorText = "Drawer & \"cover\" <open>";
    r.LogFileName = "/var/log/a&b's.log";
    EXPECT_EQ(FormatFragment(r),
              "<Error>True</Error>\r\n<ErrorText>Drawer &amp; &quot;cover&quot; &lt;open&gt;</ErrorText>\r\n"
              "<LogFileName>/var/log/a&amp;b&apos;s.log</LogFileName>");
}

// The fragment's order comes from the formatter, not from the order fields are set:
// DeviceSerialNumber precedes EJNumber and ServerSerialNumber follows EJClosingNumber. ReceiptText
// keeps its CRLF inside one element rather than being split into Line elements, and the base64
// ReceiptImage passes unchanged. InvoiceDateTime is left unset and prints the zero date.
TEST(ResultFragments, FilledPrintFR) {
    _int_PRINTFR_result r;
    r.ReceiptDateTime = At(2024, 3, 5, 9, 7, 45);
    r.ReceiptNumber = "0042";
    r.EJNumber = "12";
    r.EJClosingNumber = "0300";
    r.DeviceSerialNumber = "99MEY012345";
    r.ServerSerialNumber = "S&1";
    r.InvoiceNumber = "7<";
    r.ReceiptText = "RIGA 1\r\nTOT. <5>";
    r.ReceiptImage = "/9j/4AAQ+==";
    r.MessageText = "it's";
    // Clearing Error switches the tail to False; without it the record still reports failure.
    r.Error = false;
    r.LogFileName = "/logs/FP_1.log";
    EXPECT_EQ(FormatFragment(r),
              "<ReceiptDateTime>2024-03-05T09:07:45</ReceiptDateTime>\r\n<ReceiptNumber>0042</ReceiptNumber>\r\n"
              "<DeviceSerialNumber>99MEY012345</DeviceSerialNumber>\r\n<EJNumber>12</EJNumber>\r\n"
              "<EJClosingNumber>0300</EJClosingNumber>\r\n<ServerSerialNumber>S&amp;1</ServerSerialNumber>\r\n"
              "<ReceiptText>RIGA 1\r\nTOT. &lt;5&gt;</ReceiptText>\r\n<ReceiptImage>/9j/4AAQ+==</ReceiptImage>\r\n"
              "<InvoiceNumber>7<</InvoiceNumber>\r\n<InvoiceDateTime>1899-12-30T00:00:00</InvoiceDateTime>\r\n"
              "<MessageText>it&apos;s</MessageText>\r\n" +
                  kOkTail);
}

// The X report writes date, number, serials and EJ counters before the tail, while the non-fiscal
// receipt writes only its date and number.
TEST(ResultFragments, FilledPrintXRAndNFR) {
    _int_PRINTXR_result x;
    x.XReportDateTime = At(2023, 12, 31, 23, 59, 59);
    x.XReportNumber = "5";
    x.DeviceSerialNumber = "D";
    x.ServerSerialNumber = "S";
    x.EJNumber = "E";
    x.EJClosingNumber = "C";
    x.Error = false;
    x.LogFileName = "/logs/FP_1.log";
    EXPECT_EQ(FormatFragment(x),
              "<XReportDateTime>2023-12-31T23:59:59</XReportDateTime>\r\n<XReportNumber>5</XReportNumber>\r\n"
              "<DeviceSerialNumber>D</DeviceSerialNumber>\r\n<ServerSerialNumber>S</ServerSerialNumber>\r\n"
              "<EJNumber>E</EJNumber>\r\n<EJClosingNumber>C</EJClosingNumber>\r\n" +
                  kOkTail);

    _int_PRINTNFR_result n;
    n.NFReceiptDateTime = At(2024, 1, 2, 3, 4, 5);
    n.NFReceiptNumber = "17";
    n.Error = false;
    n.LogFileName = "/logs/FP_1.log";
    EXPECT_EQ(FormatFragment(n),
              "<NFReceiptDateTime>2024-01-02T03:04:05</NFReceiptDateTime>\r\n<NFReceiptNumber>17</NFReceiptNumber>\r\n" +
                  kOkTail);
}

// RemainingFiscalMemory is set but has no element, so only the listed fields are written. Totals
// run back to back without CRLF, negative values keep their sign (-1.25, -1), and Text is split
// into Line elements, A\r\nB giving two lines. Nothing separates </Text> from the Error tail.
TEST(ResultFragments, ZReportKeepsTotalsAndLinesOnOneLine) {
    _int_PRINTZR_result r;
    r.ZReportDateTime = At(2024, 6, 30, 22, 0, 1);
    r.ZReportNumber = "181";
    r.DeviceSerialNumber = "D";
    r.ServerSerialNumber = "S";
    r.EJNumber = "E";
    r.EJClosingNumber = "C";
    r.RemainingFiscalMemory = 1234;
    r.GrandTotalAmount = Amount("123456.78");
    r.GrandTotalRefundsAmount = Amount("10");
    r.GrandTotalVoidsAmount = Amount("0.5");
    r.DayTotalAmount = Amount("99.99");
    r.DayDiscountsAmount = Amount("-1.25");
    r.DayReturnsAmount = Amount("2");
    r.DayRefundsAmount = Amount("3.1");
    r.DayVoidsAmount = Amount("0");
    r.DayReceiptsNumber = 42;
    r.DayRefundsNumber = -1;
    r.Text = "A\r\nB";
    r.Error = false;
    r.LogFileName = "/logs/FP_1.log";
    EXPECT_EQ(FormatFragment(r),
              "<ZReportDateTime>2024-06-30T22:00:01</ZReportDateTime>\r\n<ZReportNumber>181</ZReportNumber>\r\n"
              "<DeviceSerialNumber>D</DeviceSerialNumber>\r\n<ServerSerialNumber>S</ServerSerialNumber>\r\n"
              "<EJNumber>E</EJNumber>\r\n<EJClosingNumber>C</EJClosingNumber>\r\n"
              "<GrandTotalAmount>123456.78</GrandTotalAmount><GrandTotalRefundsAmount>10</GrandTotalRefundsAmount>"
              "<GrandTotalVoidsAmount>0.5</GrandTotalVoidsAmount><DayTotalAmount>99.99</DayTotalAmount>"
              "<DayDiscountsAmount>-1.25</DayDiscountsAmount><DayReturnsAmount>2</DayReturnsAmount>"
              "<DayRefundsAmount>3.1</DayRefundsAmount><DayVoidsAmount>0</DayVoidsAmount>"
              "<DayReceiptsNumber>42</DayReceiptsNumber><DayRefundsNumber>-1</DayRefundsNumber>"
              "<Text><Line>A</Line><Line>B</Line></Text>" +
                  kOkTail);
}

// The same splitting rule serves the Z report (no breaks) and the EJ report
// (a break after each line and after </Text>).
TEST(ResultFragments, TextLinesSplitAtCrLfCrOrLf) {
    // A line ends at CRLF, at a lone CR or at a lone LF. A final break adds no empty line, but two
    // breaks in a row leave an empty Line between them. LF followed by CR counts as two breaks, so
    // A\n\rB gives A, an empty line and B, because only CR then LF forms one pair. Empty text
    // writes no Line at all, while text that is just CRLF writes one empty Line.
    const struct {
        const char* text;
        const char* zLines;
        const char* ejLines;
    } cases[] = {
        {"", "<Text></Text>", "<Text></Text>\r\n"},
        {"A\r\nB", "<Text><Line>A</Line><Line>B</Line></Text>",
         "<Text><Line>A</Line>\r\n<Line>B</Line>\r\n</Text>\r\n"},
        {"A\nB\rC", "<Text><Line>A</Line><Line>B</Line><Line>C</Line></Text>",
         "<Text><Line>A</Line>\r\n<Line>B</Line>\r\n<Line>C</Line>\r\n</Text>\r\n"},
        {"A\r\n", "<Text><Line>A</Line></Text>", "<Text><Line>A</Line>\r\n</Text>\r\n"},
        {"A\n", "<Text><Line>A</Line></Text>", "<Text><Line>A</Line>\r\n</Text>\r\n"},
        {"\r\n", "<Text><Line></Line></Text>", "<Text><Line></Line>\r\n</Text>\r\n"},
        {"A\r\n\r\nB", "<Text><Line>A</Line><Line></Line><Line>B</Line></Text>",
         "<Text><Line>A</Line>\r\n<Line></Line>\r\n<Line>B</Line>\r\n</Text>\r\n"},
        {"A\n\rB", "<Text><Line>A</Line><Line></Line><Line>B</Line></Text>",
         "<Text><Line>A</Line>\r\n<Line></Line>\r\n<Line>B</Line>\r\n</Text>\r\n"},
        {"\r\nTOTALE & <IVA>", "<Text><Line></Line><Line>TOTALE &amp; &lt;IVA&gt;</Line></Text>",
         "<Text><Line></Line>\r\n<Line>TOTALE &amp; &lt;IVA&gt;</Line>\r\n</Text>\r\n"},
    };
    // Everything a fresh Z record writes before Text, so each case still compares the whole
    // fragment while varying only the Text part.
    const std::string zHead =
        "<ZReportDateTime>1899-12-30T00:00:00</ZReportDateTime>\r\n<ZReportNumber></ZReportNumber>\r\n"
        "<DeviceSerialNumber></DeviceSerialNumber>\r\n<ServerSerialNumber></ServerSerialNumber>\r\n"
        "<EJNumber></EJNumber>\r\n<EJClosingNumber></EJClosingNumber>\r\n"
        "<GrandTotalAmount>0</GrandTotalAmount><GrandTotalRefundsAmount>0</GrandTotalRefundsAmount>"
        "<GrandTotalVoidsAmount>0</GrandTotalVoidsAmount><DayTotalAmount>0</DayTotalAmount>"
        "<DayDiscountsAmount>0</DayDiscountsAmount><DayReturnsAmount>0</DayReturnsAmount>"
        "<DayRefundsAmount>0</DayRefundsAmount><DayVoidsAmount>0</DayVoidsAmount>"
        "<DayReceiptsNumber>0</DayReceiptsNumber><DayRefundsNumber>0</DayRefundsNumber>";
    // Both records are formatted from the same text. The EJ record writes nothing before Text, so
    // its expected string is just the Text part plus the tail.
    for (const auto& c : cases) {
        _int_PRINTZR_result z;
        z.Text = c.text;
        EXPECT_EQ(FormatFragment(z), zHead + c.zLines + kFreshTail) << c.text;
        _int_EJREPORT_result ej;
        ej.Text = c.text;
        EXPECT_EQ(FormatFragment(ej), c.ejLines + kFreshTail) << c.text;
    }
}

// Only the flags set to true print True and the rest keep False; the leap day 2024-02-29 formats
// directly, and FirmwareVersion and SerialNumber are escaped. Each small record below writes one
// element before the tail, with integers such as Handle 3 or FilesCount 12 printed plainly.
TEST(ResultFragments, StatusAndSmallRecords) {
    _int_GETSTATUS_result s;
    s.DayOpened = true;
    s.DateTime = At(2024, 2, 29, 13, 45, 7);
    s.PaperNearEnd = true;
    s.TrainingMode = true;
    s.FirmwareVersion = "7.01 <b>";
    s.SerialNumber = "99MEY0&";
    s.FiscalMode = "RT";
    s.Error = false;
    s.LogFileName = "/logs/FP_1.log";
    EXPECT_EQ(FormatFragment(s),
              "<DayOpened>True</DayOpened>\r\n<DateTime>2024-02-29T13:45:07</DateTime>\r\n"
              "<PaperEnd>False</PaperEnd>\r\n<PaperNearEnd>True</PaperNearEnd>\r\n"
              "<CoverOpen>False</CoverOpen>\r\n<FiscalReceiptOpen>False</FiscalReceiptOpen>\r\n"
              "<ReceiptOpen>False</ReceiptOpen>\r\n<TrainingMode>True</TrainingMode>\r\n"
              "<FirmwareVersion>7.01 &lt;b&gt;</FirmwareVersion>\r\n<SerialNumber>99MEY0&amp;</SerialNumber>\r\n"
              "<FiscalMode>RT</FiscalMode>\r\n" +
                  kOkTail);

    _int_GETDRSTATUS_result d;
    d.IsOpen = true;
    d.Error = false;
    d.LogFileName = "/logs/FP_1.log";
    EXPECT_EQ(FormatFragment(d), "<IsOpen>True</IsOpen>\r\n" + kOkTail);

    _int_SETDATETIME_result t;
    t.DateTime = At(2000, 1, 1, 0, 0, 0);
    t.Error = false;
    t.LogFileName = "/logs/FP_1.log";
    EXPECT_EQ(FormatFragment(t), "<DateTime>2000-01-01T00:00:00</DateTime>\r\n" + kOkTail);

    _int_OPEN_result o;
    o.Handle = 3;
    o.Error = false;
    o.LogFileName = "/logs/FP_1.log";
    EXPECT_EQ(FormatFragment(o), "<Handle>3</Handle>\r\n" + kOkTail);

    _int_GETEJFILES_result f;
    f.FilesCount = 12;
    f.Error = false;
    f.LogFileName = "/logs/FP_1.log";
    EXPECT_EQ(FormatFragment(f), "<FilesCount>12</FilesCount>\r\n" + kOkTail);

    _int_GETLOTTERYRCPTSTATUS_result l;
    l.CorrectlySent = true;
    l.StatusCode = "0";
    l.StatusDescription = "Trasmesso";
    l.ReferenceId = "R-1";
    l.Error = false;
    l.LogFileName = "/logs/FP_1.log";
    EXPECT_EQ(FormatFragment(l),
              "<CorrectlySent>True</CorrectlySent>\r\n<StatusCode>0</StatusCode>\r\n"
              "<StatusDescription>Trasmesso</StatusDescription>\r\n<ReferenceId>R-1</ReferenceId>\r\n" +
                  kOkTail);
}

// Initializer order is Index, Code, Description, Rate, as the output shows. Rates use the general
// form (22, 4, 5.5), and every tag inside a VAT block is followed by CRLF. The comma in 5,5 is
// Description text and stays as given.
TEST(ResultFragments, VatTableRatesInGeneralForm) {
    _int_GETVATTABLE_result r;
    r.VATTable = {{1, "A", "IVA 22%", Amount("22")}, {2, "B&", "<4>", Amount("4")}, {3, "C", "5,5", Amount("5.5")}};
    r.Error = false;
    r.LogFileName = "/logs/FP_1.log";
    EXPECT_EQ(FormatFragment(r),
              "<VATTable>\r\n"
              "<VAT>\r\n<Index>1</Index>\r\n<Code>A</Code>\r\n<Description>IVA 22%</Description>\r\n<Rate>22</Rate>\r\n"
              "</VAT>\r\n"
              "<VAT>\r\n<Index>2</Index>\r\n<Code>B&amp;</Code>\r\n<Description>&lt;4&gt;</Description>\r\n"
              "<Rate>4</Rate>\r\n</VAT>\r\n"
              "<VAT>\r\n<Index>3</Index>\r\n<Code>C</Code>\r\n<Description>5,5</Description>\r\n<Rate>5.5</Rate>\r\n"
              "</VAT>\r\n"
              "</VATTable>\r\n" +
                  kOkTail);
}

// Initializer fields map in order to Index, Code, Description, VATCode, SalesType, EACode,
// EADescription and EAVATMode, and each of those text values is escaped.
TEST(ResultFragments, DeptTableWritesVatCodeAsVATCode) {
    _int_GETDEPTTABLE_result r;
    r.DeptTable = {{1, "R1", "Reparto & co", "A", "B", "EA'1", "Att <x>", "N"}};
    r.Error = false;
    r.LogFileName = "/logs/FP_1.log";
    EXPECT_EQ(FormatFragment(r),
              "<DeptTable>\r\n<Department>\r\n<Index>1</Index>\r\n<Code>R1</Code>\r\n"
              "<Description>Reparto &amp; co</Description>\r\n<VATCode>A</VATCode>\r\n<SalesType>B</SalesType>\r\n"
              "<EACode>EA&apos;1</EACode>\r\n<EADescription>Att &lt;x&gt;</EADescription>\r\n"
              "<EAVATMode>N</EAVATMode>\r\n</Department>\r\n</DeptTable>\r\n" +
                  kOkTail);
}

// SerialNumber, PaymentCurrencyCurrency, TippedAmount and CashierReceiptText are set but absent
// from the output, so a PAY fragment has a fixed list of elements. ExchangeRate and
// PaymentAmountCurrency are left at zero yet still written. ptt_RFID yields an empty
// TransactionType and Nexi yields unrecognized, matching the decoder tests, and ReceiptText keeps
// its CRLF unsplit.
TEST(ResultFragments, PayWritesOnlyItsElementsInOrder) {
    _int_PAY_result r;
    r.DeviceId = "T&1";
    r.PaymentDateTime = At(2024, 5, 6, 7, 8, 9);
    r.PaymentNumber = "N<1>";
    r.PaymentAmount = Amount("12.5");
    r.PaymentCurrency = "EUR";
    r.MaskedPAN = "****1234";
    r.SerialNumber = "not written";
    r.TransactionType = ptt_RFID;
    r.PaymentNetwork = znPaymentNetwork::Nexi;
    r.AuthCode = "A'1";
    r.TraceAuditId = "\"T\"";
    r.PaymentCurrencyCurrency = "not written";
    r.TippedAmount = Amount("1");
    r.RawResponse = "<raw/>";
    r.ReceiptText = "RIGA\r\nRIGA";
    r.CashierReceiptText = "not written";
    r.Error = false;
    r.LogFileName = "/logs/FP_1.log";
    EXPECT_EQ(FormatFragment(r),
              "<DeviceId>T&amp;1</DeviceId>\r\n<PaymentDateTime>2024-05-06T07:08:09</PaymentDateTime>\r\n"
              "<PaymentNumber>N&lt;1&gt;</PaymentNumber>\r\n<PaymentAmount>12.5</PaymentAmount>\r\n"
              "<PaymentCurrency>EUR</PaymentCurrency>\r\n<ExchangeRate>0</ExchangeRate>\r\n"
              "<PaymentAmountCurrency>0</PaymentAmountCurrency>\r\n<MaskedPAN>****1234</MaskedPAN>\r\n"
              "<PaymentNetwork>unrecognized</PaymentNetwork>\r\n<TransactionType></TransactionType>\r\n"
              "<AuthCode>A&apos;1</AuthCode>\r\n<TraceAuditId>&quot;T&quot;</TraceAuditId>\r\n"
              "<RawResponse>&lt;raw/&gt;</RawResponse>\r\n<ReceiptText>RIGA\r\nRIGA</ReceiptText>\r\n" +
                  kOkTail);
}

// Installs ',' as the decimal and '.' as the thousands separator before each test and restores the
// defaults afterwards. gtest runs TearDown even after a failed assertion, so the locale does not
// leak into later tests in the same process.
class ItalianSettings : public ::testing::Test {
protected:
    void SetUp() override {
        RegionalSettings italian;
        italian.decimalSeparator = ",";
        italian.thousandSeparator = ".";
        italian.shortDateFormat = "dd/mm/yyyy";
        SetRegionalSettingsForTesting(italian);
    }
    void TearDown() override { ResetRegionalSettings(); }
};

// Only the PAY exchange rate and foreign amount follow the locale; every
// other amount keeps '.'.
TEST_F(ItalianSettings, PayForeignAmountsUseTheLocaleSeparator) {
    // Under these settings ExchangeRate 1.0825 prints as 1,0825 and PaymentAmountCurrency -13.5 as
    // -13,5, while PaymentAmount stays 12.5. find is used because only this slice of the fragment
    // is checked.
    _int_PAY_result r;
    r.PaymentAmount = Amount("12.5");
    r.ExchangeRate = Amount("1.0825");
    r.PaymentAmountCurrency = Amount("-13.5");
    const std::string text = FormatFragment(r);
    EXPECT_NE(text.find("<PaymentAmount>12.5</PaymentAmount>\r\n<PaymentCurrency></PaymentCurrency>\r\n"
                        "<ExchangeRate>1,0825</ExchangeRate>\r\n<PaymentAmountCurrency>-13,5</PaymentAmountCurrency>"),
              std::string::npos)
        << text;
    // LocaleCurrencyToText prints a whole number like 10 with no separator of either kind, and
    // CurrencyToText ignores the locale entirely.
    EXPECT_EQ(LocaleCurrencyToText(Amount("10")), "10");
    EXPECT_EQ(CurrencyToText(Amount("5.5")), "5.5");

    // VAT rates go through the '.' form, so 5.5 stays 5.5 even under the Italian settings.
    _int_GETVATTABLE_result vat;
    vat.VATTable = {{1, "A", "", Amount("5.5")}};
    EXPECT_NE(FormatFragment(vat).find("<Rate>5.5</Rate>"), std::string::npos);
}

}  // namespace
}  // namespace zn
