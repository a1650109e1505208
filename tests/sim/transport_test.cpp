/*
 * Tests the simulator's HTTP side: digest authentication, injected faults and their control
 * endpoint, restart and stop, printer states, bad and randomly mangled input, the paper page,
 * persistence across a restart, concurrent clients and the standalone program. Most faults are
 * injected through fSim and hit the next request, or the next one matching a text, and are then
 * used up. StillServing proves the simulator still answers after each fault.
 */
#include <curl/curl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <thread>

#include "types/datetime.h"
#include "sim_client.h"

namespace simtest {
namespace {

using fpmate::Fault;
using fpmate::FaultKind;

const std::string kStatusQuery = "<printerCommand><queryPrinterStatus operator=\"01\"/></printerCommand>";

class TransportTest : public SimulatorTest {
protected:
    // A status query that must succeed; used after each fault to show it has been used up.
    bool StillServing() { return Post(kStatusQuery).success; }
};

TEST_F(TransportTest, DigestChallengeAndAnswer) {
    // Setting credentials turns authentication on for the service and the data files.
    fSim->SetCredentials("epson", "s3cret");
    const HttpResult challenge = Http("POST", ServiceUrl(), Envelope(kStatusQuery));
    EXPECT_EQ(challenge.status, 401);
    // The unauthenticated request is challenged with realm, qop and a nonce.
    EXPECT_NE(challenge.headers.find("WWW-Authenticate: Digest realm=\"fpmate\""), std::string::npos);
    EXPECT_NE(challenge.headers.find("qop=\"auth\""), std::string::npos);
    EXPECT_NE(challenge.headers.find("nonce=\""), std::string::npos);

    HttpOptions digest;
    digest.user = "epson";
    digest.password = "s3cret";
    digest.digest = true;
    const FpAnswer accepted = Post(kStatusQuery, digest);
    EXPECT_EQ(accepted.http.status, 200);
    EXPECT_TRUE(accepted.success);

    digest.password = "wrong";
    EXPECT_EQ(Post(kStatusQuery, digest).http.status, 401);
    HttpOptions basic;
    basic.user = "epson";
    basic.password = "s3cret";
    // Correct credentials sent as basic authentication are refused; only digest is accepted.
    EXPECT_EQ(Post(kStatusQuery, basic).http.status, 401);

    // The data files are the printer's too; the paper page is the emulator's own.
    EXPECT_EQ(Http("GET", fSim->Url() + "/www/dati-rt/").status, 401);
    digest.password = "s3cret";
    EXPECT_EQ(Http("GET", fSim->Url() + "/www/dati-rt/", {}, digest).status, 200);
    EXPECT_EQ(Http("GET", fSim->Url() + "/paper").status, 200);

    // Empty credentials turn authentication off again.
    fSim->SetCredentials("", "");
    EXPECT_TRUE(StillServing());
}

TEST_F(TransportTest, InjectedFaults) {
    ASSERT_TRUE(StillServing());

    Fault delay;
    delay.kind = FaultKind::Delay;
    delay.delayMs = 300;
    fSim->InjectFault(delay);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(StillServing());
    // Checks 250 rather than 300 ms to allow for timer slack.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));

    Fault http;
    http.kind = FaultKind::HttpStatus;
    http.httpStatus = 503;
    // count 2 makes the fault hit the next two requests.
    http.count = 2;
    fSim->InjectFault(http);
    EXPECT_EQ(Post(kStatusQuery).http.status, 503);
    EXPECT_EQ(Post(SaleReceipt()).http.status, 503);
    // The sale refused at HTTP level was never run.
    EXPECT_EQ(fSim->Totals().dayCommercialDocuments, 0);
    EXPECT_TRUE(StillServing());

    Fault error;
    error.kind = FaultKind::PrinterError;
    error.printerStatus = 2;
    error.code = "EPTR_REC_EMPTY";
    fSim->InjectFault(error);
    const FpAnswer refused = Post(SaleReceipt());
    // A printer error still arrives as a well-formed answer carrying the injected status and code.
    EXPECT_TRUE(refused.parsed);
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.code, "EPTR_REC_EMPTY");
    EXPECT_EQ(fSim->Totals().dayCommercialDocuments, 0);

    Fault malformed;
    malformed.kind = FaultKind::MalformedXml;
    fSim->InjectFault(malformed);
    const FpAnswer broken = Post(kStatusQuery);
    EXPECT_EQ(broken.http.status, 200);
    // Malformed XML comes with HTTP 200 but cannot be parsed.
    EXPECT_FALSE(broken.parsed);

    Fault close;
    close.kind = FaultKind::CloseConnection;
    fSim->InjectFault(close);
    const HttpResult dropped = Http("POST", ServiceUrl(), Envelope(kStatusQuery));
    EXPECT_NE(dropped.curlCode, CURLE_OK);
    // Closed before any answer: libcurl reports an error and no response code.
    EXPECT_EQ(dropped.status, 0);

    // The answer is lost, but the printer printed the receipt.
    close.afterProcessing = true;
    fSim->InjectFault(close);
    EXPECT_NE(Http("POST", ServiceUrl(), Envelope(SaleReceipt())).curlCode, CURLE_OK);
    EXPECT_EQ(fSim->Totals().dayCommercialDocuments, 1);

    Fault unauthorized;
    unauthorized.kind = FaultKind::Unauthorized;
    fSim->InjectFault(unauthorized);
    const HttpResult challenged = Http("POST", ServiceUrl(), Envelope(kStatusQuery));
    EXPECT_EQ(challenged.status, 401);
    // The injected challenge appears even though no credentials are set.
    EXPECT_NE(challenged.headers.find("WWW-Authenticate: Digest"), std::string::npos);

    EXPECT_TRUE(StillServing());
}

TEST_F(TransportTest, FaultsAimedAtOneCommandAndAnswersBrokenOff) {
    // A fault that names a command waits for it; other requests go through.
    Fault refusal;
    refusal.kind = FaultKind::PrinterError;
    refusal.printerStatus = 17;
    refusal.code = "EPTR_BUSY";
    // The fault fires only on a request whose body contains this text.
    refusal.match = "command=\"4201\"";
    fSim->InjectFault(refusal);
    // The status query does not match, so the fault stays armed.
    EXPECT_TRUE(StillServing());
    const FpAnswer refused = DirectIo("4201", "");
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(refused.status, 17);
    EXPECT_EQ(refused.code, "EPTR_BUSY");
    // The fault was used up by the first matching request.
    EXPECT_TRUE(DirectIo("4201", "").success);

    Fault answer;
    answer.kind = FaultKind::Answer;
    answer.body = "<html>busy</html>";
    fSim->InjectFault(answer);
    const HttpResult replaced = Http("POST", ServiceUrl(), Envelope(kStatusQuery));
    EXPECT_EQ(replaced.status, 200);
    // The injected body replaces the whole answer, returned as-is with HTTP 200.
    EXPECT_EQ(replaced.body, "<html>busy</html>");

    // A reset: the head and the first bytes arrive, then the connection breaks.
    Fault reset;
    reset.kind = FaultKind::Reset;
    reset.bytes = 40;
    fSim->InjectFault(reset);
    const HttpResult cut = Http("POST", ServiceUrl(), Envelope(kStatusQuery));
    EXPECT_EQ(cut.status, 200);
    EXPECT_NE(cut.curlCode, CURLE_OK) << cut.headers << "\n" << cut.body;
    // The status line arrived before the break, and at most 40 body bytes.
    EXPECT_LE(cut.body.size(), 40u) << cut.headers << "\n" << cut.body;
    EXPECT_TRUE(StillServing());

    // The printer ran the request whose answer broke off.
    reset.bytes = 1000000;
    fSim->InjectFault(reset);
    EXPECT_NE(Http("POST", ServiceUrl(), Envelope(SaleReceipt())).curlCode, CURLE_OK);
    EXPECT_EQ(fSim->Totals().dayCommercialDocuments, 1);

    // A stall: the first bytes, then silence the client gives up on.
    Fault stall;
    stall.kind = FaultKind::Stall;
    stall.bytes = 10;
    // The 60-second silence outlasts the 1-second client timeout, so exactly the first 10 bytes
    // arrive.
    stall.delayMs = 60000;
    fSim->InjectFault(stall);
    HttpOptions impatient;
    impatient.timeoutMs = 1000;
    const HttpResult stalled = Http("POST", ServiceUrl(), Envelope(kStatusQuery), impatient);
    EXPECT_EQ(stalled.curlCode, CURLE_OPERATION_TIMEDOUT);
    EXPECT_EQ(stalled.status, 200);
    EXPECT_EQ(stalled.body.size(), 10u);
    EXPECT_TRUE(StillServing());

    HttpOptions form;
    form.contentType = "application/x-www-form-urlencoded";
    const std::string control = fSim->Url() + "/sim/fault";
    // The control form is URL-encoded; the match value decodes to command="4201".
    EXPECT_EQ(Http("POST", control, "kind=error&status=9&match=command%3D%224201%22", form).status, 200);
    EXPECT_TRUE(StillServing());
    EXPECT_EQ(DirectIo("4201", "").status, 9);
    EXPECT_EQ(Http("POST", control, "kind=reset&bytes=5", form).status, 200);
    EXPECT_NE(Http("POST", ServiceUrl(), Envelope(kStatusQuery)).curlCode, CURLE_OK);
    // A stall without its parameters is refused with 400.
    EXPECT_EQ(Http("POST", control, "kind=stall", form).status, 400);
    // The body decodes to "<x/>", which then becomes the whole answer.
    EXPECT_EQ(Http("POST", control, "kind=answer&body=%3Cx%2F%3E", form).status, 200);
    EXPECT_EQ(Http("POST", ServiceUrl(), Envelope(kStatusQuery)).body, "<x/>");
}

TEST_F(TransportTest, ARestartedPrinterKeepsItsAddress) {
    const std::string url = fSim->Url();
    fSim->Stop();
    // While stopped, nothing listens on the port.
    EXPECT_EQ(Http("POST", ServiceUrl(), Envelope(kStatusQuery)).curlCode, CURLE_COULDNT_CONNECT);
    fSim->Start();
    // Start binds the same address again.
    EXPECT_EQ(fSim->Url(), url);
    EXPECT_TRUE(StillServing());
}

TEST_F(TransportTest, StopCutsAnInjectedDelayShort) {
    Fault delay;
    delay.kind = FaultKind::Delay;
    delay.delayMs = 60000;
    fSim->InjectFault(delay);
    HttpResult late;
    std::thread client([&] { late = Http("POST", ServiceUrl(), Envelope(kStatusQuery)); });
    // Gives the request time to reach the server and enter the 60-second delay.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = std::chrono::steady_clock::now();
    fSim->Stop();
    // Stop must return well before the delay would end.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    client.join();
}

TEST_F(TransportTest, PaperOutAndCoverOpenStopPrintingButNotQueries) {
    fSim->SetPaperState(fpmate::PaperState::Out);
    FpAnswer status = Post(kStatusQuery);
    ASSERT_TRUE(status.success);
    // Queries still succeed with paper out, and fpStatus starts with '3'.
    EXPECT_EQ(status.Info("fpStatus").substr(0, 1), "3");
    FpAnswer refused = Post(SaleReceipt());
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.code, "EPTR_REC_EMPTY");
    // The Z report is refused with the same status 2 as the receipt.
    EXPECT_EQ(Post("<printerFiscalReport><printZReport operator=\"01\"/></printerFiscalReport>").status, 2);

    fSim->SetPaperState(fpmate::PaperState::Ok);
    fSim->SetCoverOpen(true);
    EXPECT_EQ(Post(kStatusQuery).Info("fpStatus").substr(0, 1), "3");
    refused = Post(SaleReceipt());
    EXPECT_EQ(refused.status, 3);
    EXPECT_EQ(refused.code, "EPTR_COVER_OPEN");

    // Clears the open cover; only the one successful sale reaches the paper.
    fSim->ClearFaults();
    EXPECT_TRUE(Post(SaleReceipt()).success);
    EXPECT_EQ(fSim->PaperDocumentCount(), 1u);
}

TEST_F(TransportTest, FaultControlEndpoint) {
    const std::string control = fSim->Url() + "/sim/fault";
    HttpOptions form;
    form.contentType = "application/x-www-form-urlencoded";
    EXPECT_EQ(Http("POST", control, "kind=http&status=500", form).status, 200);
    EXPECT_EQ(Post(kStatusQuery).http.status, 500);
    EXPECT_TRUE(StillServing());

    // Parameters are read from the query string as well as from the body.
    EXPECT_EQ(Http("POST", control + "?kind=error&status=24&count=2", "", form).status, 200);
    EXPECT_EQ(Post(kStatusQuery).status, 24);
    EXPECT_EQ(Post(kStatusQuery).status, 24);
    EXPECT_TRUE(StillServing());

    EXPECT_EQ(Http("POST", control, "kind=paper&state=out", form).status, 200);
    // Paper out and, after clear, the normal state show up as these fpStatus strings.
    EXPECT_EQ(fSim->FpStatus(), "30010");
    EXPECT_EQ(Http("POST", control, "kind=cover&state=open", form).status, 200);
    EXPECT_EQ(Http("POST", control, "kind=drawer&state=open", form).status, 200);
    EXPECT_TRUE(fSim->DrawerOpen());
    EXPECT_EQ(Http("POST", control, "kind=clear", form).status, 200);
    EXPECT_EQ(fSim->FpStatus(), "00110");

    EXPECT_EQ(Http("POST", control, "kind=delay&ms=100", form).status, 200);
    EXPECT_EQ(Http("POST", control, "kind=close&after=1", form).status, 200);
    EXPECT_EQ(Http("POST", control, "kind=clear", form).status, 200);
    EXPECT_TRUE(StillServing());

    // Each of these is refused with 400: an unknown kind, a status of 200, a delay without ms, an
    // unknown paper state, a non-numeric count and an empty form.
    for (const char* bad : {"kind=nothing", "kind=http&status=200", "kind=delay", "kind=paper&state=wet",
                            "kind=error&count=zero", ""}) {
        EXPECT_EQ(Http("POST", control, bad, form).status, 400) << bad;
    }
}

TEST_F(TransportTest, BadInputIsRefusedAndTheEmulatorKeepsServing) {
    struct Case {
        const char* name;
        std::string body;
        long httpStatus;
        // When 0, only the HTTP status is checked.
        int printerStatus;  // 0: no answer envelope expected
    };
    const Case cases[] = {
        {"empty body", "", 400, 0},
        {"not XML", "hello", 400, 0},
        {"binary", std::string("\x00\xff\xfe<\x01", 5), 400, 0},
        {"unclosed XML", "<?xml version=\"1.0\"?><Envelope><Body><printerCommand>", 400, 0},
        {"no envelope", "<printerCommand><queryPrinterStatus operator=\"01\"/></printerCommand>", 400, 0},
        {"no body", "<Envelope xmlns=\"s\"><Header/></Envelope>", 400, 0},
        {"empty body element", Envelope(""), 400, 0},
        {"unknown root", Envelope("<printerSomething/>"), 200, 16},
        {"unknown command", Envelope("<printerCommand><makeCoffee operator=\"01\"/></printerCommand>"), 200, 16},
        {"empty command", Envelope("<printerCommand/>"), 200, 11},
        {"non-numeric directIO", Envelope(DirectIoBody("4205", "A1")), 200, 13},
        {"huge attribute", Envelope(DirectIoBody("4205", std::string(200000, '9'))), 200, 13},
        {"oversized body", Envelope(std::string(2 * 1024 * 1024, ' ')), 413, 0},
    };
    for (const Case& c : cases) {
        // Bodies are sent raw, so the cases without Envelope lack it on purpose.
        const FpAnswer answer = ParseAnswer(Http("POST", ServiceUrl(), c.body));
        EXPECT_EQ(answer.http.status, c.httpStatus) << c.name;
        if (c.printerStatus != 0) {
            EXPECT_TRUE(answer.parsed) << c.name;
            EXPECT_FALSE(answer.success) << c.name;
            EXPECT_EQ(answer.status, c.printerStatus) << c.name << ": " << answer.http.body;
        }
        EXPECT_TRUE(StillServing()) << c.name;
    }
    // Another device id is answered with DEVICE_NOT_FOUND.
    const FpAnswer otherDevice =
        ParseAnswer(Http("POST", fSim->Url() + "/cgi-bin/fpmate.cgi?devid=other_printer", Envelope(kStatusQuery)));
    EXPECT_FALSE(otherDevice.success);
    EXPECT_EQ(otherDevice.code, "DEVICE_NOT_FOUND");
    EXPECT_EQ(Http("GET", ServiceUrl()).status, 404);
    // A path that climbs out of the data folder is answered 404.
    EXPECT_EQ(Http("GET", fSim->Url() + "/www/dati-rt/../../etc/passwd").status, 404);
}

TEST_F(TransportTest, MangledRequestsNeverStopTheEmulator) {
    const std::vector<std::string> seeds = {
        Envelope(SaleReceipt()),
        Envelope(DirectIoBody("4002", std::string(72, '0'))),
        Envelope(DirectIoBody("9205", "1" + std::string(11, ' ') + "01012024" + "00010001")),
        Envelope("<printerFiscalReport><printZReport operator=\"01\"/></printerFiscalReport>"),
        Envelope("<printerNonFiscal><beginNonFiscal operator=\"01\"/><printNormal operator=\"01\" data=\"X\"/>"
                 "<endNonFiscal operator=\"01\"/></printerNonFiscal>"),
    };
    // A fixed seed makes every run repeat the same 300 mutations.
    std::mt19937 random(20240325);
    const std::string alphabet = "<>/=\"' &;0123456789-.xAZ\x7f\xc3";
    for (int round = 0; round < 300; ++round) {
        std::string body = seeds[random() % seeds.size()];
        // Each round mangles one seed: case 0 truncates it, possibly to nothing; case 1 overwrites
        // four random bytes from the alphabet; the default inserts a copy of up to 40 bytes taken
        // from a random spot.
        switch (random() % 3) {
            case 0:
                body.resize(random() % body.size());
                break;
            case 1:
                for (int i = 0; i < 4; ++i) body[random() % body.size()] = alphabet[random() % alphabet.size()];
                break;
            default: {
                const size_t at = random() % body.size();
                body.insert(at, body.substr(random() % body.size(), 40));
            }
        }
        const HttpResult result = Http("POST", ServiceUrl(), body);
        // Every request must get a complete HTTP answer of 200 or 400.
        EXPECT_EQ(result.curlCode, CURLE_OK) << body;
        EXPECT_TRUE(result.status == 200 || result.status == 400) << result.status << " " << body;
    }
    EXPECT_TRUE(StillServing());
    // Whatever was accepted left consistent counters.
    const fpmate::SimulatorTotals totals = fSim->Totals();
    // Whatever was accepted must leave the document count equal to the last document number.
    EXPECT_EQ(totals.dayCommercialDocuments, totals.lastDocumentNumber);
}

TEST_F(TransportTest, PaperPageShowsTheRollNewestLast) {
    EXPECT_NE(Http("GET", fSim->Url() + "/paper").body.find("Nothing printed yet"), std::string::npos);
    ASSERT_TRUE(Post(SaleReceipt()).success);
    // The XML-escaped data decodes to "<SECONDO> & ULTIMO"; the page must HTML-escape it again.
    ASSERT_TRUE(Post("<printerNonFiscal><beginNonFiscal operator=\"01\"/><printNormal operator=\"01\" font=\"1\" "
                     "data=\"&lt;SECONDO&gt; &amp; ULTIMO\"/><endNonFiscal operator=\"01\"/></printerNonFiscal>")
                    .success);
    const HttpResult page = Http("GET", fSim->Url() + "/paper");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.headers.find("text/html"), std::string::npos);
    const size_t first = page.body.find("DOC.N. 0001-0001");
    const size_t second = page.body.find("&lt;SECONDO&gt; &amp; ULTIMO");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    // Newest last: the sale printed first appears above the non-fiscal text.
    EXPECT_LT(first, second);
    // The plain-text page equals the simulator's own paper text.
    EXPECT_EQ(Http("GET", fSim->Url() + "/paper.txt").body, fSim->PaperText());
    EXPECT_EQ(Http("GET", fSim->Url() + "/").status, 200);
}

TEST_F(TransportTest, StateSurvivesARestart) {
    ASSERT_TRUE(Post(SaleReceipt()).success);
    ASSERT_TRUE(Post("<printerFiscalReport><printZReport operator=\"01\"/></printerFiscalReport>").success);
    // A value set by this directIO must read back the same through 4205 after the restart.
    DirectIoData("4005", "05075000");
    ASSERT_TRUE(Post(SaleReceipt()).success);
    const std::string paper = fSim->PaperText();
    // The journal's second entry is the closing; its time names the data folder.
    const zn::DateTimeParts closing = zn::DecodeDateTime(fSim->Journal()[1].time);
    const std::string folder = std::to_string(closing.year) + (closing.month < 10 ? "0" : "") +
                               std::to_string(closing.month) + (closing.day < 10 ? "0" : "") +
                               std::to_string(closing.day);
    const auto files = fSim->RtDataFiles(folder);
    ASSERT_EQ(files.size(), 2u);

    Restart(DefaultOptions());
    const fpmate::SimulatorTotals totals = fSim->Totals();
    // The restart keeps one closing, one document in the open day (12.00), both sales in the grand
    // total, the paper, the three journal entries and the files.
    EXPECT_EQ(totals.lastZNumber, 1);
    EXPECT_EQ(totals.lastDocumentNumber, 1);
    EXPECT_EQ(totals.daySales, zn::Currency::Parse("12"));
    EXPECT_EQ(totals.grandSales, zn::Currency::Parse("24"));
    EXPECT_EQ(fSim->PaperText(), paper);
    EXPECT_EQ(fSim->Journal().size(), 3u);
    EXPECT_EQ(fSim->RtDataFiles(folder), files);
    EXPECT_EQ(DirectIoData("4205", "05"), "05075000");
    const FpAnswer next = Post(SaleReceipt());
    // Numbering continues after the restart: receipt 2 in closing 2.
    EXPECT_EQ(next.Info("fiscalReceiptNumber"), "2");
    EXPECT_EQ(next.Info("zRepNumber"), "2");

    // The refund check still knows the receipts of before the restart.
    const zn::DateTimeParts p = zn::DecodeDateTime(fSim->Clock());
    const std::string day = std::string(p.day < 10 ? "0" : "") + std::to_string(p.day) +
                            (p.month < 10 ? "0" : "") + std::to_string(p.month) + std::to_string(p.year);
    // Answered from the receipts loaded back from disk.
    EXPECT_EQ(DirectIoData("9205", "1" + fSim->SerialNumber() + day + "0001" + "0002")[0], '1');
}

TEST_F(TransportTest, ConcurrentClientsGetDistinctReceiptNumbers) {
    constexpr int kThreads = 4;
    constexpr int kReceipts = 5;
    std::vector<std::vector<std::string>> numbers(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread writes only its own numbers[t], so no lock is needed; a status query follows
        // every receipt.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kReceipts; ++i) {
                const FpAnswer answer = ParseAnswer(Http("POST", ServiceUrl(), Envelope(SaleReceipt())));
                numbers[t].push_back(answer.success ? answer.Info("fiscalReceiptNumber") : "failed");
                ParseAnswer(Http("POST", ServiceUrl(), Envelope(kStatusQuery)));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    std::set<std::string> distinct;
    for (const auto& list : numbers) distinct.insert(list.begin(), list.end());
    // 20 distinct values mean no duplicate numbers; duplicates of "failed" would collapse, hence
    // the separate count check.
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kThreads * kReceipts));
    EXPECT_EQ(distinct.count("failed"), 0u);
    EXPECT_EQ(fSim->Totals().dayCommercialDocuments, kThreads * kReceipts);
}

TEST_F(TransportTest, ProgramPrintsItsAddressAndStopsOnSigterm) {
    // The program is looked for in the folder of the path named by ZN_TEST_ZNFP; the test is
    // skipped when it is not there.
    const std::filesystem::path program = std::filesystem::path(ZN_TEST_ZNFP).parent_path() / "fpmate-sim";
    if (!std::filesystem::exists(program)) GTEST_SKIP() << "fpmate-sim is not built";
    const std::string output = fStateDir + "/program.out";
    std::filesystem::create_directories(fStateDir);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child sends its standard output to a file the parent polls.
        const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, STDOUT_FILENO);
        const std::string stateDir = fStateDir + "/program";
        // Port 0 lets the program pick a free port, which it prints on its first line.
        execl(program.c_str(), program.c_str(), "--port", "0", "--serial", "99IEB000042", "--mode", "MF",
              "--state-dir", stateDir.c_str(), static_cast<char*>(nullptr));
        // Reached only if exec fails; _exit keeps the child from running the test framework's
        // cleanup.
        _exit(127);
    }
    std::string url;
    // Polls the first line up to 500 times 20 ms, about ten seconds.
    for (int i = 0; i < 500 && url.empty(); ++i) {
        std::ifstream in(output);
        std::string line;
        if (std::getline(in, line) && line.rfind("fpmate-sim listening on http://127.0.0.1:", 0) == 0) {
            url = line.substr(std::string("fpmate-sim listening on ").size());
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ASSERT_FALSE(url.empty());
    const FpAnswer serial =
        ParseAnswer(Http("POST", url + "/cgi-bin/fpmate.cgi?devid=local_printer", Envelope(DirectIoBody("3217", "01"))));
    // The answers reflect the serial and MF mode given on the command line.
    EXPECT_EQ(serial.Info("responseData"), "01000042EB99");
    const FpAnswer mode =
        ParseAnswer(Http("POST", url + "/cgi-bin/fpmate.cgi?devid=local_printer", Envelope(DirectIoBody("1138", "01"))));
    EXPECT_EQ(mode.Info("responseData").substr(3, 2), "01");
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    // SIGTERM must end the program normally with exit code 0, leaving its state saved in its own
    // folder.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(std::filesystem::exists(fStateDir + "/program/state.xml"));
}

}  // namespace
}  // namespace simtest
