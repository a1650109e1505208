// The fpmate device as constructed for a request: what it declares, how it
// prepares its HTTP channel, and the printer error texts.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "types/error.h"
#include "device/receipt_printer_handler.h"
#include "fpmate/fiscal_printer_epsfpxml.h"
#include "io/http_channel.h"
#include "io_base/test_channel.h"

namespace zn::fpmate_test {
namespace {

using zn::testing::TempFolder;

class FpmateDevice : public ::testing::Test {
protected:
    // Each test gets its own temporary home folder through ZNRP_HOME, and TearDown removes the
    // variable so later tests do not inherit it.
    void SetUp() override { setenv("ZNRP_HOME", fHome.String().c_str(), 1); }
    void TearDown() override { unsetenv("ZNRP_HOME"); }

    // Builds the device the way a request would, from a Request document with the given Connection
    // and Parameters contents, which are inserted as raw XML.
    std::unique_ptr<kFiscalPrinter_EPSFPXML> Make(const std::string& aConnection,
                                                  const std::string& aParameters = "") {
        kReceiptPrinterHandler handler;
        handler.Deserialize("<Request><Driver>ZNRP_EPSFPXML_20</Driver><LogId>t</LogId><Connection>" +
                                aConnection + "</Connection><Parameters>" + aParameters + "</Parameters></Request>",
                            {});
        return std::make_unique<kFiscalPrinter_EPSFPXML>(handler);
    }

    static kIOHandler_HTTP& Channel(kFiscalPrinter_EPSFPXML& aDevice) {
        // A reference dynamic_cast throws std::bad_cast if the device was built with another
        // channel type.
        return dynamic_cast<kIOHandler_HTTP&>(*aDevice.fIOHandler);
    }

    TempFolder fHome;
};

TEST_F(FpmateDevice, DeclaresItsCapabilitiesAndLengths) {
    auto device = Make("<Type>http</Type><URL>http://127.0.0.1:1</URL>");
    // These capabilities must be declared, and the ones in the next loop must not be.
    for (auto capability : {fpc_SetDate, fpc_ReturnPractice, fpc_NoFiscalReceipt, fpc_ReadMemory, fpc_Invoice,
                            fpc_VoidReceipt, fpc_NegativeAmountReceipt, fpc_NegativePartialAmountReceipt,
                            fpc_SupportZeroLineAmount, fpc_PrintHeaderOnNonFiscalReceipt}) {
        EXPECT_TRUE(device->fCapabilities.Contains(capability)) << int(capability);
    }
    for (auto capability : {fpc_SetHeader, fpc_Payout, fpc_PrintMemory, fpc_ZeroAmountLine, fpc_SupportSpecialChars}) {
        EXPECT_FALSE(device->fCapabilities.Contains(capability)) << int(capability);
    }
    EXPECT_EQ(device->fLineLength, 46);
    EXPECT_EQ(device->fDisplayLineCount, 2);
    EXPECT_EQ(device->fDisplayLineLength, 20);
}

TEST_F(FpmateDevice, CompletesTheChannelForTheWebService) {
    auto device = Make("<Type>http</Type><URL>http://10.0.0.5</URL>");
    // The device adds the fpmate path to the given URL and sets an XML content type.
    EXPECT_EQ(Channel(*device).URL(), "http://10.0.0.5/cgi-bin/fpmate.cgi?devid=local_printer");
    EXPECT_EQ(Channel(*device).ContentType(), "text/xml; charset=UTF-8");

    auto byAddress = Make("<Type>http</Type><Address>10.0.0.6</Address><Port>8080</Port>");
    // When Address and Port are given, host and port are joined and the same path is added, with
    // no scheme in front.
    EXPECT_EQ(Channel(*byAddress).URL(), "10.0.0.6:8080/cgi-bin/fpmate.cgi?devid=local_printer");
}

TEST_F(FpmateDevice, ReadTimeoutIsRaisedToSevenSeconds) {
    const struct {
        const char* configured;
        int expected;
    } cases[] = {{"3000", 7000}, {"6999", 7000}, {"7000", 7000}, {"9000", 9000}, {"0", 7000}};
    for (const auto& c : cases) {
        auto device = Make(std::string("<Type>http</Type><URL>http://h</URL><ReadTimeout>") + c.configured +
                           "</ReadTimeout>");
        EXPECT_EQ(device->fIOHandler->ReadTimeout(), c.expected) << c.configured;
    }
}

TEST_F(FpmateDevice, LocalPasswordDefaultsToThePrinters) {
    // A missing or empty LocalPassword gives the same default; the next check shows a lowercase
    // tag is also read.
    EXPECT_EQ(Make("<Type>http</Type><URL>http://h</URL>")->LocalPassword(), "80716");
    EXPECT_EQ(Make("<Type>http</Type><URL>http://h</URL>", "<LocalPassword></LocalPassword>")->LocalPassword(),
              "80716");
    EXPECT_EQ(Make("<Type>http</Type><URL>http://h</URL>", "<localpassword>1234</localpassword>")->LocalPassword(),
              "1234");
}

TEST_F(FpmateDevice, OtherChannelsAreRefusedByName) {
    // A tcp connection must fail while the device is built, with an Error naming the type.
    try {
        Make("<Type>tcp</Type><Address>127.0.0.1</Address><Port>9100</Port>");
        FAIL() << "a tcp device was built";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Connection Type tcp is not supported by the fpmate printer: use http");
    }
}

// Builds requests without sending them.
class RequestBuilder : public kFiscalPrinter_EPSFPXML {
public:
    using kFiscalPrinter_EPSFPXML::kFiscalPrinter_EPSFPXML;
    using kFiscalPrinter_EPSFPXML::AddDirectIO;
    using kFiscalPrinter_EPSFPXML::NewRequest;
    using kFiscalPrinter_EPSFPXML::RequestText;
};

TEST_F(FpmateDevice, RequestEnvelopeAndEmbeddedDirectIO) {
    kReceiptPrinterHandler handler;
    handler.Deserialize("<Request><Driver>ZNRP_EPSFPXML_20</Driver><LogId>t</LogId><Connection><Type>http</Type>"
                        "<URL>http://h</URL></Connection></Request>",
                        {});
    // The subclass makes protected request-building members public, so requests can be checked
    // without an HTTP exchange.
    RequestBuilder device(handler);
    const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\"?><Envelope xmlns=\"s\" "
                             "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><Body>";
    const char* roots[] = {"printerFiscalReport", "printerNonFiscal", "printerFiscalReceipt", "printerCommand",
                           "printerFiscalDocument"};
    // The kind index 0 to 4 chooses the root element, in the order of roots[].
    for (int kind = 0; kind < 5; ++kind) {
        device.NewRequest(kind, "cmd");
        EXPECT_EQ(device.RequestText(),
                  head + "<" + roots[kind] + "><cmd/></" + roots[kind] + "></Body></Envelope>");
    }
    // Embedded commands travel with the document; each request starts afresh.
    device.NewRequest(2, "beginFiscalReceipt");
    EXPECT_TRUE(device.AddDirectIO("1135", "01ABC", "SetLotteryCode"));
    EXPECT_EQ(device.RequestText(), head + "<printerFiscalReceipt><beginFiscalReceipt/><directIO command=\"1135\" "
                                           "data=\"01ABC\" comment=\"SetLotteryCode\"/></printerFiscalReceipt>"
                                           "</Body></Envelope>");
}

// Statuses missing from the table, including 0, 1, gaps such as 31 and 36, 39 and -1, all get the
// same fallback text.
TEST(FpmatePrinterErrorText, TableAndUnknownStatuses) {
    const struct {
        int status;
        const char* text;
    } cases[] = {{2, "CARTA SCONTRINO"},     {3, "OFFLINE"},           {7, "SLIP KO"},
                 {13, "VALORE ERRATO"},      {27, "OLTRE PROGRAMMAZIONE"}, {28, "P.C. NON CONNESSO"},
                 {35, "SLIP:CONNESSIONE ?"}, {38, "EFT-POS in ERRORE"}, {0, "ERRORE SCONOSCIUTO"},
                 {1, "ERRORE SCONOSCIUTO"},  {31, "ERRORE SCONOSCIUTO"}, {36, "ERRORE SCONOSCIUTO"},
                 {39, "ERRORE SCONOSCIUTO"}, {-1, "ERRORE SCONOSCIUTO"}};
    for (const auto& c : cases) {
        EXPECT_EQ(kFiscalPrinter_EPSFPXML::GetPrinterErrorText(c.status), c.text) << c.status;
    }
}

}  // namespace
}  // namespace zn::fpmate_test
