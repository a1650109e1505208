/*
 * Tests how kDeviceHandler reads a request document: driver fields from any root element, the
 * Connection block through kConnection's token converters, and the Parameters block into a list
 * keyed by lowercase names. It then checks how CreateIOHandler turns that state into a channel
 * through the process-wide table of channel kinds. Request wraps a body in a root that carries
 * driver ZNRP_TEST, handle 3 and log id till1. ErrorOf turns a thrown Error into its message so
 * cases can compare text. Deserialize has to run before CreateIOHandler, and the channel fixture
 * registers a test factory for Com only for the length of each test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "types/error.h"
#include "io/channel_kinds.h"
#include "io/connection.h"
#include "device/device_handler.h"
#include "io/io_handler.h"
#include "io_base/test_channel.h"

namespace zn {
namespace {

using ::zn::testing::TempFolder;
using ::zn::testing::TestChannelFactory;

// Every document built here has driver ZNRP_TEST, handle 3 and log id till1.
// FailureKeepsWhatWasReadBefore relies on these values when it checks that such fields survive a
// later failure.
std::string Request(const std::string& aBody) {
    return "<Request><Driver>ZNRP_TEST</Driver><Handle>3</Handle><LogId>till1</LogId>" + aBody + "</Request>";
}

// Only Error is caught, so any other exception escapes and fails the test. A call that returns
// normally yields the marker "(no error)", which never equals an expected message.
std::string ErrorOf(const std::function<void()>& aCall) {
    try {
        aCall();
    } catch (const Error& e) {
        return e.what();
    }
    return "(no error)";
}

// The root element's name is not checked. Whatever is accepted, and the returned document keeps it
// as its document element.
TEST(DeviceHandler, ReadsTheDriverFieldsFromAnyRoot) {
    kDeviceHandler handler;
    auto document = handler.Deserialize(
        "<Whatever><Driver>D</Driver><Method>PrintReceipt</Method><Handle>12</Handle><LogId>L</LogId>"
        "<Receipt/></Whatever>");
    ASSERT_NE(document, nullptr);
    EXPECT_STREQ(document->document_element().name(), "Whatever");
    EXPECT_EQ(handler.fDriver, "D");
    EXPECT_EQ(handler.fMethod, "PrintReceipt");
    EXPECT_EQ(handler.fDeviceHandle, 12);
    EXPECT_EQ(handler.fLogId, "L");
}

// A document with no Connection element leaves kConnection at OPOS with both timeouts at 1000 ms.
// Absent Handle and LogId elements leave 0 and empty text.
TEST(DeviceHandler, WithoutConnectionAnOposConnectionWithDefaultTimeouts) {
    kDeviceHandler handler;
    handler.Deserialize("<R><Driver>D</Driver></R>");
    EXPECT_EQ(handler.fConnection.ConnectionType(), znConnectionType::OPOS);
    EXPECT_EQ(handler.fConnection.ConnectTimeOut(), 1000);
    EXPECT_EQ(handler.fConnection.ReadTimeOut(), 1000);
    EXPECT_EQ(handler.fConnection.DeviceName(), "");
    EXPECT_EQ(handler.fDeviceHandle, 0);
    EXPECT_EQ(handler.fLogId, "");
}

// Type tokens match whatever their case. Parity is included in every case because a serial type is
// rejected without a known parity, as TokenMessages shows.
TEST(DeviceHandler, ConnectionTypeTokens) {
    const struct {
        const char* type;
        znConnectionType expected;
    } cases[] = {
        {"HTTP", znConnectionType::HTTP},     {"Http", znConnectionType::HTTP},   {"http", znConnectionType::HTTP},
        {"tcp", znConnectionType::TCP},       {"SERIAL", znConnectionType::Serial}, {"opos", znConnectionType::OPOS},
        {"Dll", znConnectionType::DLL},       {"com", znConnectionType::Com},     {"spool", znConnectionType::Spool},
    };
    for (const auto& c : cases) {
        kDeviceHandler handler;
        handler.Deserialize(Request(std::string("<Connection><Type>") + c.type + "</Type><Parity>none</Parity>"
                                    "</Connection>"));
        EXPECT_EQ(handler.fConnection.ConnectionType(), c.expected) << c.type;
    }
}

// Apart from case, tokens are compared exactly. "Http " with a trailing space is rejected, and
// since the message quotes the token as given, two spaces appear before "is". A missing Type
// behaves like an empty one. Serial also needs a known Parity, and a missing Parity is reported as
// an empty token.
TEST(DeviceHandler, TokenMessages) {
    const struct {
        const char* connection;
        const char* message;
    } cases[] = {
        {"<Type>Http </Type>", "Connection Type Http  is not valid"},
        {"<Type>usb</Type>", "Connection Type usb is not valid"},
        {"<Type></Type>", "Connection Type  is not valid"},
        {"", "Connection Type  is not valid"},
        {"<Type>serial</Type>", "Connection Parity  is not valid"},
        {"<Type>serial</Type><Parity>Mark</Parity>", "Connection Parity Mark is not valid"},
    };
    for (const auto& c : cases) {
        kDeviceHandler handler;
        EXPECT_EQ(ErrorOf([&] { handler.Deserialize(Request(std::string("<Connection>") + c.connection +
                                                            "</Connection>")); }),
                  c.message)
            << c.connection;
    }
}

// ConvertParity ignores case for its three values. ConvertAuthType maps only Digest and Basic, in
// any case. It answers at_None for everything else, including other schemes, empty text and a
// leading space, and does not throw.
TEST(DeviceHandler, ConvertersOnTheirOwn) {
    EXPECT_EQ(kConnection::ConvertParity("NONE"), znParity::None);
    EXPECT_EQ(kConnection::ConvertParity("Odd"), znParity::Odd);
    EXPECT_EQ(kConnection::ConvertParity("even"), znParity::Even);
    const struct {
        const char* text;
        znHTTPAuthType expected;
    } auth[] = {{"Digest", at_Digest}, {"BASIC", at_Basic}, {"none", at_None}, {"bearer", at_None},
                {"ntlm", at_None},     {"", at_None},       {" basic", at_None}};
    for (const auto& c : auth) {
        EXPECT_EQ(kConnection::ConvertAuthType(c.text), c.expected) << c.text;
    }
}

// Every type gets the same full set of children, so each expectation shows which children that
// type reads. Children the type ignores stay at their defaults, for example Parity None and an
// empty DeviceName under http.
TEST(DeviceHandler, ReadsOnlyTheChildrenOfItsConnectionType) {
    const std::string all =
        "<ConnectTimeout>1500</ConnectTimeout><ReadTimeout>2500</ReadTimeout><DeviceName>FP1</DeviceName>"
        "<Address>10.0.0.5</Address><Port>8080</Port><URL>http://fp/</URL><AuthType>Digest</AuthType>"
        "<User>u</User><Password>p</Password><SerialPort>COM3</SerialPort><Speed>9600</Speed>"
        "<DataBits>8</DataBits><Parity>even</Parity><StopBits>2</StopBits><LibraryName>x.dll</LibraryName>"
        "<PrinterName>printer1</PrinterName>";
    // A unique_ptr keeps each handler, and so its kConnection, alive while the references h and s
    // are in use.
    auto read = [&](const std::string& aType) {
        auto handler = std::make_unique<kDeviceHandler>();
        handler->Deserialize(Request("<Connection><Type>" + aType + "</Type>" + all + "</Connection>"));
        return handler;
    };

    const auto http = read("http");
    const kConnection& h = http->fConnection;
    EXPECT_EQ(h.ConnectTimeOut(), 1500);
    EXPECT_EQ(h.ReadTimeOut(), 2500);
    EXPECT_EQ(h.Address(), "10.0.0.5");
    EXPECT_EQ(h.Port(), 8080);
    EXPECT_EQ(h.URL(), "http://fp/");
    EXPECT_EQ(h.AuthType(), at_Digest);
    EXPECT_EQ(h.User(), "u");
    EXPECT_EQ(h.Password(), "p");
    EXPECT_EQ(h.DeviceName(), "");
    EXPECT_EQ(h.SerialPort(), "");
    EXPECT_EQ(h.Parity(), znParity::None);
    EXPECT_EQ(h.LibraryName(), "");

    // Serial reads port, speed, data bits, parity and stop bits but ignores network children, so
    // Address is empty and Port is 0.
    const auto serial = read("serial");
    const kConnection& s = serial->fConnection;
    EXPECT_EQ(s.SerialPort(), "COM3");
    EXPECT_EQ(s.Speed(), 9600);
    EXPECT_EQ(s.DataBits(), 8);
    EXPECT_EQ(s.Parity(), znParity::Even);
    EXPECT_EQ(s.StopBits(), 2);
    EXPECT_EQ(s.Address(), "");
    EXPECT_EQ(s.Port(), 0);

    // Each single-type check builds a fresh handler. opos takes only DeviceName, tcp takes Port,
    // dll takes LibraryName and spool takes PrinterName.
    EXPECT_EQ(read("opos")->fConnection.DeviceName(), "FP1");
    EXPECT_EQ(read("opos")->fConnection.URL(), "");
    EXPECT_EQ(read("tcp")->fConnection.Port(), 8080);
    EXPECT_EQ(read("dll")->fConnection.LibraryName(), "x.dll");
    EXPECT_EQ(read("dll")->fConnection.PrinterName(), "");
    EXPECT_EQ(read("spool")->fConnection.PrinterName(), "printer1");

    // com reads only the shared ConnectTimeout. Every type-specific field stays empty.
    const auto com = read("com");
    EXPECT_EQ(com->fConnection.ConnectTimeOut(), 1500);
    EXPECT_EQ(com->fConnection.DeviceName(), "");
    EXPECT_EQ(com->fConnection.Address(), "");
    EXPECT_EQ(com->fConnection.SerialPort(), "");
    EXPECT_EQ(com->fConnection.LibraryName(), "");
    EXPECT_EQ(com->fConnection.PrinterName(), "");
}

// Timeouts of zero or below in Connection fall back to 1000. A positive ConnectTimeout parameter
// replaces the Connection value; its name may be in any case and its value may have a leading
// space. For example, 3000 in Connection and 2500 in Parameters gives 2500, while 0 or -1 leaves
// 1000.
TEST(DeviceHandler, TimeoutsAndTheirParameterOverride) {
    const struct {
        const char* body;
        int32_t connect;
        int32_t read;
    } cases[] = {
        {"<Connection><Type>http</Type><ConnectTimeout>0</ConnectTimeout><ReadTimeout>-5</ReadTimeout>"
         "</Connection>",
         1000, 1000},
        {"<Connection><Type>http</Type><ConnectTimeout>-5</ConnectTimeout><ReadTimeout>0</ReadTimeout>"
         "</Connection>",
         1000, 1000},
        {"<Connection><Type>http</Type><ConnectTimeout>3000</ConnectTimeout></Connection>"
         "<Parameters><ConnectTimeout>2500</ConnectTimeout></Parameters>",
         2500, 1000},
        {"<Parameters><ConnectTimeout>0</ConnectTimeout></Parameters>", 1000, 1000},
        {"<Parameters><connecttimeout>-1</connecttimeout></Parameters>", 1000, 1000},
        {"<Parameters><CONNECTTIMEOUT> 4000</CONNECTTIMEOUT></Parameters>", 4000, 1000},
        // No parameter overrides the read timeout.
        {"<Parameters><ReadTimeout>9000</ReadTimeout></Parameters>", 1000, 1000},
    };
    for (const auto& c : cases) {
        kDeviceHandler handler;
        handler.Deserialize(Request(c.body));
        EXPECT_EQ(handler.fConnection.ConnectTimeOut(), c.connect) << c.body;
        EXPECT_EQ(handler.fConnection.ReadTimeOut(), c.read) << c.body;
    }
}

// Malformed numbers fail in two ways. Parameter values go through a converter whose message quotes
// the text ('abc', ''). Connection children and Handle go through the node reader, whose message
// starts with the node name and CRLF. Only the start of each message is compared, and 1.5 counts
// as malformed.
TEST(DeviceHandler, MalformedNumbersFailWithTheReaderMessages) {
    const struct {
        const char* body;
        const char* messageStart;
    } cases[] = {
        {"<Parameters><ConnectTimeout>abc</ConnectTimeout></Parameters>", "'abc' is not a valid integer value"},
        {"<Parameters><ConnectTimeout></ConnectTimeout></Parameters>", "'' is not a valid integer value"},
        {"<Connection><Type>http</Type><Port>80a</Port></Connection>",
         "Error in processing node Port as integer.\r\n"},
        {"<Connection><Type>http</Type><ConnectTimeout>1.5</ConnectTimeout></Connection>",
         "Error in processing node ConnectTimeout as integer.\r\n"},
        {"<Connection><Type>serial</Type><Parity>none</Parity><Speed>fast</Speed></Connection>",
         "Error in processing node Speed as integer.\r\n"},
    };
    for (const auto& c : cases) {
        kDeviceHandler handler;
        const std::string message = ErrorOf([&] { handler.Deserialize(Request(c.body)); });
        // rfind with position 0 returns 0 only when the message begins with the expected text.
        EXPECT_EQ(message.rfind(c.messageStart, 0), 0u) << c.body << " -> " << message;
    }
    kDeviceHandler handler;
    const std::string message = ErrorOf([&] { handler.Deserialize("<R><Handle>x1</Handle></R>"); });
    EXPECT_EQ(message.rfind("Error in processing node Handle as integer.\r\n", 0), 0u) << message;
}

// A failed Deserialize keeps what it read before the error. Driver, handle, type and the 2000 ms
// connect timeout all remain after the bad Port.
TEST(DeviceHandler, FailureKeepsWhatWasReadBefore) {
    kDeviceHandler handler;
    EXPECT_EQ(ErrorOf([&] {
                  handler.Deserialize(Request("<Connection><Type>http</Type><ConnectTimeout>2000</ConnectTimeout>"
                                              "<Port>x</Port></Connection>"));
              }).rfind("Error in processing node Port", 0),
              0u);
    EXPECT_EQ(handler.fDriver, "ZNRP_TEST");
    EXPECT_EQ(handler.fDeviceHandle, 3);
    EXPECT_EQ(handler.fConnection.ConnectionType(), znConnectionType::HTTP);
    EXPECT_EQ(handler.fConnection.ConnectTimeOut(), 2000);
}

// Mismatched tags and empty input both throw Error instead of giving back a null document.
TEST(DeviceHandler, MalformedXmlFails) {
    kDeviceHandler handler;
    EXPECT_THROW(handler.Deserialize("<Request><Driver>D</Request>"), Error);
    EXPECT_THROW(handler.Deserialize(""), Error);
}

// Names are lowercased and entries keep their document order. A repeated name is still appended
// but takes the first occurrence's value, so the list holds hexlog=TRUE twice and lookups in any
// case answer TRUE.
TEST(DeviceHandlerParameters, DuplicatesKeepTheFirstValue) {
    kDeviceHandler handler;
    handler.Deserialize(Request("<Parameters><HexLog>TRUE</HexLog><Other>1</Other><HexLog>false</HexLog>"
                                "</Parameters>"));
    EXPECT_EQ(handler.fParameters, (std::vector<std::pair<std::string, std::string>>{
                                       {"hexlog", "TRUE"}, {"other", "1"}, {"hexlog", "TRUE"}}));
    EXPECT_EQ(handler.GetParameter("HEXLOG"), "TRUE");
    EXPECT_EQ(handler.GetParameter("hexlog"), "TRUE");
}

// Lookups ignore case, and a missing name answers empty text with ParameterExists false. A
// self-closed or empty element exists with an empty value. XML comments are skipped, inner '='
// signs stay, and surrounding spaces are not trimmed.
TEST(DeviceHandlerParameters, LookUps) {
    kDeviceHandler handler;
    handler.Deserialize(Request("<Parameters><RTServer>True</RTServer><Empty/><Processor></Processor>"
                                "<Formula>a=b=c</Formula><!-- a note --><LocalPassword> 12 </LocalPassword>"
                                "</Parameters>"));
    EXPECT_EQ(handler.GetParameter("rtserver"), "True");
    EXPECT_EQ(handler.GetParameter("RtSeRvEr"), "True");
    EXPECT_EQ(handler.GetParameter("Missing"), "");
    EXPECT_FALSE(handler.ParameterExists("Missing"));
    EXPECT_TRUE(handler.ParameterExists("EMPTY"));
    EXPECT_EQ(handler.GetParameter("Empty"), "");
    EXPECT_TRUE(handler.ParameterExists("Processor"));
    EXPECT_EQ(handler.GetParameter("Formula"), "a=b=c");
    EXPECT_EQ(handler.GetParameter("LocalPassword"), " 12 ");
}

// A parameter whose content is an element fails in the node reader's string conversion, naming
// that element.
TEST(DeviceHandlerParameters, ElementContentIsNotAValue) {
    kDeviceHandler handler;
    const std::string message =
        ErrorOf([&] { handler.Deserialize(Request("<Parameters><Nested><A>1</A></Nested></Parameters>")); });
    EXPECT_EQ(message.rfind("Error in processing node Nested as string.\r\n", 0), 0u) << message;
}

// A devicename parameter, in any case, replaces the DeviceName read from Connection: FP1 becomes
// FP2.
TEST(DeviceHandlerParameters, DeviceNameOverridesTheConnection) {
    kDeviceHandler handler;
    handler.Deserialize(Request("<Connection><Type>opos</Type><DeviceName>FP1</DeviceName></Connection>"
                                "<Parameters><devicename>FP2</devicename></Parameters>"));
    EXPECT_EQ(handler.fConnection.DeviceName(), "FP2");
}

// A second Deserialize resets the driver fields it lacks (handle 0, empty log id) but appends to
// fParameters. The count becomes 1 + 2 = 3, and because the first value of a name wins,
// GetReceiptText stays false.
TEST(DeviceHandlerParameters, SecondReadingAppendsAndKeepsEarlierValues) {
    kDeviceHandler handler;
    handler.Deserialize(Request("<Parameters><GetReceiptText>false</GetReceiptText></Parameters>"));
    handler.Deserialize("<R><Driver>E</Driver><Parameters><GetReceiptText>true</GetReceiptText>"
                        "<Processor>p</Processor></Parameters></R>");
    EXPECT_EQ(handler.fDriver, "E");
    EXPECT_EQ(handler.fDeviceHandle, 0);
    EXPECT_EQ(handler.fLogId, "");
    EXPECT_EQ(handler.fParameters.size(), 3u);
    EXPECT_EQ(handler.GetParameter("GetReceiptText"), "false");
    EXPECT_EQ(handler.GetParameter("Processor"), "p");
}

// Channel creation goes through the process-wide table of channel kinds.
class DeviceHandlerChannel : public ::testing::Test {
protected:
    // Registering replaces the Com entry of the shared table. TearDown registers nullptr, which
    // makes Com unavailable again, so the test factory does not outlast the fixture.
    void SetUp() override { RegisterChannelKind(znConnectionType::Com, TestChannelFactory()); }
    void TearDown() override { RegisterChannelKind(znConnectionType::Com, nullptr); }

    // Each test gets its own empty folder for log files, which lets
    // KindWithoutChannelIsNotAvailable check that nothing was written.
    TempFolder fFolder;
};

// A log file name is driver, underscore, log id, underscore, eight characters, then ".log". ZNRP_X
// with till1 gives the 13-character prefix ZNRP_X_till1_, so the name has 13 + 8 + 4 = 25
// characters. A missing log id leaves D__, and the file sits directly in the folder passed in.
TEST_F(DeviceHandlerChannel, LogNameIsDriverAndLogId) {
    const struct {
        const char* request;
        const char* prefix;
    } cases[] = {
        {"<R><Driver>ZNRP_X</Driver><LogId>till1</LogId><Connection><Type>com</Type></Connection></R>",
         "ZNRP_X_till1_"},
        {"<R><Driver>D</Driver><Connection><Type>com</Type></Connection></R>", "D__"},
    };
    for (const auto& c : cases) {
        kDeviceHandler handler;
        handler.Deserialize(c.request);
        const auto channel = handler.CreateIOHandler(fFolder.String());
        const std::string name = std::filesystem::path(channel->GetLogFileName()).filename().string();
        EXPECT_EQ(name.rfind(c.prefix, 0), 0u) << name;
        EXPECT_EQ(name.size(), std::string(c.prefix).size() + 8 + 4) << name;
        EXPECT_EQ(std::filesystem::path(channel->GetLogFileName()).parent_path(), fFolder.Path());
    }
}

// HexLog is on only when the first HexLog parameter equals true in any case. TRUE then false gives
// true, and false then true gives false. 1 or " true" give false. Both Connection timeouts reach
// the channel unchanged.
TEST_F(DeviceHandlerChannel, HexLogSwitchAndTimeouts) {
    const struct {
        const char* parameters;
        bool hexLog;
    } cases[] = {
        {"", false},
        {"<Parameters><HexLog>TRUE</HexLog><HexLog>false</HexLog></Parameters>", true},
        {"<Parameters><hexlog>true</hexlog></Parameters>", true},
        {"<Parameters><HexLog>false</HexLog><HexLog>true</HexLog></Parameters>", false},
        {"<Parameters><HexLog>1</HexLog></Parameters>", false},
        {"<Parameters><HexLog> true</HexLog></Parameters>", false},
    };
    for (const auto& c : cases) {
        kDeviceHandler handler;
        handler.Deserialize(std::string("<R><Driver>D</Driver><Connection><Type>COM</Type>"
                                        "<ConnectTimeout>1200</ConnectTimeout><ReadTimeout>3400</ReadTimeout>"
                                        "</Connection>") +
                            c.parameters + "</R>");
        const auto channel = handler.CreateIOHandler(fFolder.String());
        EXPECT_EQ(channel->HexLog(), c.hexLog) << c.parameters;
        EXPECT_EQ(channel->ConnectTimeout(), 1200);
        EXPECT_EQ(channel->ReadTimeout(), 3400);
    }
}

// Every call returns a distinct object. An empty directory gives a channel with no log file name.
TEST_F(DeviceHandlerChannel, EachCallBuildsANewChannel) {
    kDeviceHandler handler;
    handler.Deserialize("<R><Driver>D</Driver><Connection><Type>com</Type></Connection></R>");
    const auto first = handler.CreateIOHandler("");
    const auto second = handler.CreateIOHandler("");
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->GetLogFileName(), "");
}

// Without a factory, creation fails with the type's lowercase token, even though the document
// wrote Spool. The empty folder shows that no log file is opened before the failure.
TEST_F(DeviceHandlerChannel, KindWithoutChannelIsNotAvailable) {
    RegisterChannelKind(znConnectionType::Spool, nullptr);
    kDeviceHandler handler;
    handler.Deserialize("<R><Driver>D</Driver><Connection><Type>Spool</Type></Connection></R>");
    EXPECT_EQ(ErrorOf([&] { handler.CreateIOHandler(fFolder.String()); }), "Connection Type spool is not available");
    EXPECT_TRUE(std::filesystem::is_empty(fFolder.Path()));
}

// A fresh kChannelKinds has no kind available, and Create fails with that type's lowercase token.
// Registering a factory makes the type available, and Create then builds through it.
TEST(ChannelKinds, EveryKindIsCreatedThroughTheTable) {
    kChannelKinds kinds;
    const kConnection connection;
    const struct {
        znConnectionType type;
        const char* message;
    } cases[] = {
        {znConnectionType::OPOS, "Connection Type opos is not available"},
        {znConnectionType::TCP, "Connection Type tcp is not available"},
        {znConnectionType::HTTP, "Connection Type http is not available"},
        {znConnectionType::Serial, "Connection Type serial is not available"},
        {znConnectionType::DLL, "Connection Type dll is not available"},
        {znConnectionType::Com, "Connection Type com is not available"},
        {znConnectionType::Spool, "Connection Type spool is not available"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(kinds.IsAvailable(c.type));
        EXPECT_EQ(ErrorOf([&] { kinds.Create(c.type, connection, "", ""); }), c.message);
        kinds.Register(c.type, TestChannelFactory());
        EXPECT_TRUE(kinds.IsAvailable(c.type));
        EXPECT_EQ(kinds.Create(c.type, connection, "", "")->ClassName(), "kIOHandler_Test");
    }
}

}  // namespace
}  // namespace zn
