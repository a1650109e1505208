// Transport and printer faults from the emulator: each one answered with its
// error text and -1, the log kept whole, and the device usable afterwards.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "fpmate_fixture.h"

namespace zn::fpmate_test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

using FpmateFaults = FpmateEndToEnd;

// The log holds the whole story: the banner, the fault, and what came after.
void ExpectLogIntact(const std::string& aLogFile, const std::string& aFaultLine,
                     const std::string& aAfter = "") {
    // The fault line comes first and the optional later line second; an empty aAfter adds nothing,
    // and ExpectLogStory does the matching.
    std::vector<std::string> story = {aFaultLine};
    if (!aAfter.empty()) story.push_back(aAfter);
    ExpectLogStory(aLogFile, story);
}

// count is how many answers the fault spoils, as a count of 1 elsewhere in this file fails only
// the first read; 1000 outlasts any test here, and each test ends the fault with ClearFaults.
fpmate::Fault Persistent(fpmate::FaultKind aKind) {
    fpmate::Fault fault;
    fault.kind = aKind;
    fault.count = 1000;
    return fault;
}

// The emulator is given the driver's built-in digest credentials, so a request without
// authentication is refused and the retry succeeds.
TEST_F(FpmateFaults, UnauthorizedChannelRetriesOnceWithTheBuiltInDigest) {
    fSim->SetCredentials("vqrmt", "vqrmt");
    const int handle = Open();
    const std::vector<Exchange> exchanges = fProxy->Exchanges();
    ASSERT_GE(exchanges.size(), 2u);
    // The first exchange goes out with no Authorization header and gets 401; its body is OPEN's
    // first 4214 read.
    EXPECT_EQ(exchanges[0].status, 401);
    EXPECT_EQ(exchanges[0].authorization, "");
    EXPECT_THAT(exchanges[0].body, HasSubstr("command=\"4214\" data=\"11\""));
    EXPECT_EQ(exchanges.back().status, 200);
    // The last exchange succeeds with a Digest header, after a single retry.
    EXPECT_THAT(exchanges.back().authorization, StartsWith("Digest username=\"vqrmt\""));
    const Answer answer = Call("OPENDR", handle, "<Drawer/>");
    ASSERT_EQ(answer.result, 0) << answer.error;
    // The channel keeps working after the retry: the drawer opens.
    EXPECT_TRUE(fSim->DrawerOpen());
}

TEST_F(FpmateFaults, UnauthorizedAfterTheRetryOrWithBasicIsReported) {
    // Credentials unlike the built-in ones make the digest retry fail as well.
    fSim->SetCredentials("admin", "secret");
    // Open still answers a handle; the failure only shows in OPENDR.
    const int handle = Open();
    Answer answer = Call("OPENDR", handle, "<Drawer/>");
    EXPECT_EQ(answer.result, -1);
    EXPECT_EQ(answer.error, "Unauthorized");
    EXPECT_EQ(Field(answer.output, "ErrorText"), "Unauthorized");
    // The log keeps both the 401 and the OpenDrawer section.
    ExpectLogIntact(Field(answer.output, "LogFileName"), "HTTP Error:401", "OpenDrawer");

    // Basic credentials are not retried with the built-in digest.
    const std::string basic = "<AuthType>basic</AuthType><User>admin</User><Password>secret</Password>";
    const int basicHandle = Open(basic);
    fProxy->Clear();
    answer = Call("OPENDR", Request(basicHandle, "<Drawer/>", "", basic));
    EXPECT_EQ(answer.result, -1);
    EXPECT_EQ(answer.error, "Unauthorized");
    // A single exchange: a 401 answer to basic credentials is not retried.
    EXPECT_EQ(fProxy->Exchanges().size(), 1u);

    // The channel's own digest credentials are answered directly.
    const std::string digest = "<AuthType>digest</AuthType><User>admin</User><Password>secret</Password>";
    const int digestHandle = Open(digest);
    answer = Call("OPENDR", Request(digestHandle, "<Drawer/>", "", digest));
    EXPECT_EQ(answer.result, 0) << answer.error;
}

TEST_F(FpmateFaults, HttpErrorStatus) {
    const int handle = Open();
    fpmate::Fault fault = Persistent(fpmate::FaultKind::HttpStatus);
    fault.httpStatus = 500;
    fSim->InjectFault(fault);
    const Answer answer = Call("GETSTATUS", handle);
    EXPECT_EQ(answer.result, -1);
    // The error text is the HTTP reason phrase, while the log records the numeric status.
    EXPECT_EQ(answer.error, "Internal Server Error");
    EXPECT_EQ(Field(answer.output, "Error"), "True");
    fSim->ClearFaults();
    const Answer next = Call("GETSTATUS", handle);
    EXPECT_EQ(next.result, 0) << next.error;
    // The log holds the 500 and a later GetStatus section, which is the read that recovered.
    ExpectLogIntact(Field(answer.output, "LogFileName"), "HTTP Error:500", std::string(60, '-') + " GetStatus");
}

TEST_F(FpmateFaults, ConnectionRefused) {
    // A port that was free a moment ago: nothing listens there.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // With sin_port left at zero, bind takes any free loopback port, and getsockname then reads
    // which port was chosen.
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    socklen_t length = sizeof(address);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    // Closing the probe frees the port, so a connection to it is refused.
    close(probe);
    const std::string url = "<URL>http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "</URL>";
    const std::string request = "<Request><Driver>ZNRP_EPSFPXML_20</Driver><Handle>0</Handle><LogId>refused</LogId>"
                                "<Connection><Type>http</Type>" + url + "</Connection></Request>";

    // OPEN's own step cannot fail over HTTP: the handle is answered and the
    // printer's silence shows in the next call.
    const Answer open = Call("OPEN", request);
    ASSERT_EQ(open.result, 0) << open.error;
    const int handle = std::stoi(Field(open.output, "Handle"));
    fOpened.push_back(handle);
    const std::string status = "<Request><Driver>ZNRP_EPSFPXML_20</Driver><Handle>" + std::to_string(handle) +
                               "</Handle><LogId>refused</LogId><Connection><Type>http</Type>" + url +
                               "</Connection></Request>";
    // GETSTATUS is sent with the same URL, because each request carries its own connection.
    const Answer answer = Call("GETSTATUS", status);
    EXPECT_EQ(answer.result, -1);
    // The channel's text first, for hosts that compare it; then the cause.
    EXPECT_EQ(answer.error, "Unknown - Couldn't connect to server [7]");
    // The log line starts with the transport code 7 and continues with its text.
    ExpectLogIntact(Field(answer.output, "LogFileName"), "HTTP Error:7 - ");
}

TEST_F(FpmateFaults, PrinterRefusalCarriesCodeAndStatusText) {
    const int handle = Open();
    const struct {
        int status;
        const char* code;
        const char* text;
    } cases[] = {{2, "PRINTER_ERROR", "PRINTER_ERROR - CARTA SCONTRINO"},
                 {23, "EPTR_REC_OPEN", "EPTR_REC_OPEN - CHIUDI SCONTRINO"},
                 {99, "", " - ERRORE SCONOSCIUTO"}};
    for (const auto& c : cases) {
        fpmate::Fault fault = Persistent(fpmate::FaultKind::PrinterError);
        fault.printerStatus = c.status;
        fault.code = c.code;
        // Each case fails one GETSTATUS, and ClearFaults then restores the printer for the next
        // case.
        fSim->InjectFault(fault);
        const Answer answer = Call("GETSTATUS", handle);
        EXPECT_EQ(answer.result, -1) << c.status;
        EXPECT_EQ(answer.error, c.text);
        fSim->ClearFaults();
    }
    // A status that is not a number is unknown too.
    fProxy->RewriteAnswers("openDrawer", [](const std::string&) {
        return std::string("<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                           "<s:Body><response success=\"false\" code=\"X\" status=\"two\"/></s:Body></s:Envelope>");
    });
    const Answer answer = Call("OPENDR", handle, "<Drawer/>");
    // A non-numeric status also gives the fallback text, with the answer's code "X" in front of
    // it.
    EXPECT_EQ(answer.error, "X - ERRORE SCONOSCIUTO");
    fProxy->ClearRewrites();

    const Answer next = Call("GETSTATUS", handle);
    EXPECT_EQ(next.result, 0) << next.error;
    // The refused answer's XML is in the log, found by its success="false" attribute.
    ExpectLogIntact(Field(next.output, "LogFileName"), "success=\"false\"");
}

TEST_F(FpmateFaults, AFailedFirstStatusReadIsNotHiddenByTheLaterReads) {
    const int handle = Open();
    fpmate::Fault fault;
    fault.kind = fpmate::FaultKind::PrinterError;
    // A count of 1 spoils only the first answer of GETSTATUS, which reads from the printer more
    // than once, and the error is still reported although the later reads succeed.
    fault.count = 1;
    fSim->InjectFault(fault);
    const Answer answer = Call("GETSTATUS", handle);
    EXPECT_EQ(answer.result, -1);
    EXPECT_EQ(answer.error, "PRINTER_ERROR - CARTA SCONTRINO");
    EXPECT_EQ(Field(answer.output, "Error"), "True");
    const Answer next = Call("GETSTATUS", handle);
    EXPECT_EQ(next.result, 0) << next.error;
}

// A printer that does not know the RT status command is an MF printer: its
// refusal of 1138 is no failure of the status read.
TEST_F(FpmateFaults, ARefusedRTStatusCommandReadsAsAnMFPrinter) {
    const int handle = Open();
    fProxy->RewriteAnswers("command=\"1138\"", [](const std::string&) {
        return std::string("<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                           "<s:Body><response success=\"false\" code=\"PRINTER_ERROR\" status=\"16\"/>"
                           "</s:Body></s:Envelope>");
    });
    const Answer answer = Call("GETSTATUS", handle);
    // Status 16 for 1138 still lets the read succeed, and the printer is then answered with
    // FiscalMode MF.
    EXPECT_EQ(answer.result, 0) << answer.error;
    EXPECT_EQ(Field(answer.output, "FiscalMode"), "MF");
    fProxy->ClearRewrites();
}

TEST_F(FpmateFaults, ARefusedActivityWriteIsNotHiddenByTheDepartmentWrites) {
    const int handle = Open();
    // Only the first 4037 answer is refused, with status 13.
    fProxy->RewriteAnswers(
        "command=\"4037\"",
        [](const std::string&) {
            return std::string("<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                               "<s:Body><response success=\"false\" code=\"PRINTER_ERROR\" status=\"13\"/>"
                               "</s:Body></s:Envelope>");
        },
        1);
    const Answer answer = Call("SETDEPTTABLE", handle,
                               "<DeptTable><Department><Code>02</Code><Description>BAR</Description>"
                               "<VATCode>1000</VATCode><SalesType>service</SalesType><EACode>561030</EACode>"
                               "<EADescription>Bar</EADescription><EAVATMode>1</EAVATMode></Department></DeptTable>");
    EXPECT_EQ(answer.result, -1);
    // Status 13 reads as "VALORE ERRATO", and the call fails with it even though 4037 is only one
    // step of the department write.
    EXPECT_EQ(answer.error, "PRINTER_ERROR - VALORE ERRATO");
}

TEST_F(FpmateFaults, MalformedAnswer) {
    const int handle = Open();
    // The fault spoils the XML of every answer until ClearFaults.
    fSim->InjectFault(Persistent(fpmate::FaultKind::MalformedXml));
    const Answer answer = Call("GETDRSTATUS", handle, "<Drawer/>");
    EXPECT_EQ(answer.result, -1);
    EXPECT_FALSE(answer.error.empty());
    // The error text comes from the parser and is not fixed here, so the test only checks that it
    // is there and echoed in ErrorText.
    EXPECT_EQ(Field(answer.output, "ErrorText"), answer.error);
    EXPECT_FALSE(Field(answer.output, "LogFileName").empty());
    fSim->ClearFaults();
    const Answer next = Call("GETDRSTATUS", handle, "<Drawer/>");
    EXPECT_EQ(next.result, 0) << next.error;
    // GetDrawerStatus appears both before the fault and after the recovery.
    ExpectLogIntact(Field(answer.output, "LogFileName"), "GetDrawerStatus", "GetDrawerStatus");
}

TEST_F(FpmateFaults, ConnectionClosedWithoutAnswer) {
    // fDirect is set before Open(), so the handle is opened with it in force.
    fDirect = true;
    const int handle = Open();
    fSim->InjectFault(Persistent(fpmate::FaultKind::CloseConnection));
    const Answer answer = Call("OPENDR", handle, "<Drawer/>");
    EXPECT_EQ(answer.result, -1);
    // Transport code 52, a connection closed with no reply, comes after "Unknown - " with its text
    // and the code in brackets.
    EXPECT_EQ(answer.error, "Unknown - Server returned nothing (no headers, no data) [52]");
    ExpectLogIntact(Field(answer.output, "LogFileName"), "HTTP Error:52 - ");
    fSim->ClearFaults();
    // The same handle works again once the fault is cleared.
    EXPECT_EQ(Call("OPENDR", handle, "<Drawer/>").result, 0);
}

}  // namespace
}  // namespace zn::fpmate_test
