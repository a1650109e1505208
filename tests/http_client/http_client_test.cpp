/*
 * Tests ZN_HttpClient against in-process servers: HttpServer, built on httplib handlers, for
 * well-formed exchanges, and LoopbackServer for raw bytes, delays, stalls and dropped connections.
 * The HttpClientTest fixture installs a log callback that collects every (type, title, message) in
 * fLog, so most tests compare the exact log sequence: "Write" with the URL, "Write [n]" with the
 * body, "Read [n]" with the answer, then an error line "HTTP Error" with "code - text" when a call
 * fails. LastStatusCode holds either the HTTP status or, when the transfer itself failed, a
 * libcurl CURLcode such as 7 or 28, with LastStatusText its curl_easy_strerror text.
 */
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "support/http_server.h"
#include "io/http_client.h"
#include "support/loopback_server.h"

namespace zn {
namespace {

using test::HttpServer;
using test::LoopbackConnection;
using test::LoopbackServer;
using namespace std::chrono_literals;

struct LogLine {
    tZN_MessageType type;
    std::string title;
    std::string message;
    // The defaulted comparison lets whole vectors of log lines be checked with one EXPECT_EQ.
    bool operator==(const LogLine&) const = default;
};

std::ostream& operator<<(std::ostream& aOut, const LogLine& aLine) {
    // Used by gtest to print failures; the message is cut to 200 characters so long bodies, such
    // as the 200000-byte one below, do not flood the output.
    return aOut << (aLine.type == let_error ? "ERROR " : "") << aLine.title << ":" << aLine.message.substr(0, 200);
}

class HttpClientTest : public ::testing::Test {
protected:
    HttpClientTest() {
        // fLog is declared before fClient, so fClient is destroyed first and its callback can
        // never write into a destroyed vector.
        fClient.SetOnWriteLog([this](const std::string& aTitle, const std::string& aMessage, tZN_MessageType aType) {
            fLog.push_back({aType, aTitle, aMessage});
        });
    }

    std::vector<LogLine> fLog;
    ZN_HttpClient fClient;
};

// Answers every request with aResponse after aDelay, then closes.
LoopbackServer::Session Answer(std::string aResponse, std::chrono::milliseconds aDelay = 0ms) {
    return [=](LoopbackConnection& aPeer) {
        aPeer.ReadHttpRequest();
        // The response is sent only when Wait reports true; with the delay of one hour used below,
        // the client's own timeout ends the exchange first.
        if (aPeer.Wait(aDelay)) {
            aPeer.Send(aResponse);
        }
    };
}

std::string RawResponse(std::string_view aStatusLine, std::string_view aBody) {
    // The length is the body's byte count, e.g. "late" gives Content-Length: 4, and Connection:
    // close makes the server end the connection after one answer.
    return std::string(aStatusLine) + "\r\nContent-Type: text/plain\r\nContent-Length: " +
           std::to_string(aBody.size()) + "\r\nConnection: close\r\n\r\n" + std::string(aBody);
}

TEST(HttpClientDefaults, AreThoseOfANewClient) {
    ZN_HttpClient client;
    EXPECT_EQ(client.AuthType(), at_None);
    // Timeouts are in seconds: 10 for reading, 5 for connecting.
    EXPECT_EQ(client.ReadTimeout(), 10);
    EXPECT_EQ(client.ConnectTimeout(), 5);
    EXPECT_EQ(client.ContentCharset(), "utf-8");
    EXPECT_EQ(client.ContentType(), "");
    EXPECT_EQ(client.UserAgent(), "");
    EXPECT_EQ(client.LastStatusCode(), 0);
    EXPECT_FALSE(client.OnWriteLog());
}

TEST_F(HttpClientTest, PostSendsTheBodyWithItsHeadersAndLogsTheExchange) {
    std::string body, contentType, userAgent;
    HttpServer server([&](httplib::Server& s) {
        s.Post("/cgi", [&](const httplib::Request& aRequest, httplib::Response& aResponse) {
            body = aRequest.body;
            contentType = aRequest.get_header_value("Content-Type");
            userAgent = aRequest.get_header_value("User-Agent");
            aResponse.set_content("<ok>€</ok>", "text/xml; charset=utf-8");
        });
    });
    fClient.SetContentType("text/xml; charset=UTF-8");
    fClient.SetUserAgent("Zenal QBX Driver");
    // "€" is one character, U+1F600 two: lengths count UTF-16 units.
    const std::string message = "<a>€\xF0\x9F\x98\x80</a>";

    ASSERT_TRUE(fClient.Post(server.Url("/cgi"), message));

    EXPECT_EQ(body, message);
    EXPECT_EQ(contentType, "text/xml; charset=UTF-8");
    EXPECT_EQ(userAgent, "Zenal QBX Driver");
    EXPECT_EQ(fClient.LastStatusCode(), 200);
    EXPECT_EQ(fClient.LastStatusText(), "OK");
    EXPECT_EQ(fClient.Response(), "<ok>€</ok>");
    EXPECT_EQ(fClient.ResponseContentType(), "text/xml; charset=utf-8");
    const std::vector<LogLine> expected = {
        {let_info, "Write", server.Url("/cgi")},
        {let_info, "Write [10]", message},
        {let_info, "Read [10]", "<ok>€</ok>"},
    };
    EXPECT_EQ(fLog, expected);
}

TEST_F(HttpClientTest, EmptyBodyPostsAnEmptyRequestAndLogsOnlyTheUrlBeforeTheExchange) {
    std::string contentLength = "none";
    HttpServer server([&](httplib::Server& s) {
        s.Post("/", [&](const httplib::Request& aRequest, httplib::Response& aResponse) {
            contentLength = aRequest.get_header_value("Content-Length");
            aResponse.set_content("", "text/plain");
        });
    });
    ASSERT_TRUE(fClient.Post(server.Url("/"), ""));
    EXPECT_EQ(contentLength, "0");
    // An empty body leaves out the "Write [n]" line: only the URL is logged before the answer.
    const std::vector<LogLine> expected = {{let_info, "Write", server.Url("/")}, {let_info, "Read [0]", ""}};
    EXPECT_EQ(fLog, expected);
}

TEST_F(HttpClientTest, JsonAndOtherContentTypesGoOutAsGiven) {
    std::vector<std::string> seen;
    HttpServer server([&](httplib::Server& s) {
        s.Post("/", [&](const httplib::Request& aRequest, httplib::Response& aResponse) {
            seen.push_back(aRequest.get_header_value("Content-Type") + "|" + aRequest.body);
            aResponse.set_content("{}", "application/json");
        });
    });
    // Each type gets a new client, and the header goes out exactly as given, case included.
    for (const char* type : {"application/json", "Application/XML"}) {
        ZN_HttpClient client;
        client.SetContentType(type);
        ASSERT_TRUE(client.Post(server.Url("/"), "{\"a\":1}")) << type;
    }
    const std::vector<std::string> expected = {"application/json|{\"a\":1}", "Application/XML|{\"a\":1}"};
    EXPECT_EQ(seen, expected);
}

TEST_F(HttpClientTest, PostCountsRedirectsAsSuccessAndOtherStatusesAsErrors) {
    HttpServer server([](httplib::Server& s) {
        s.Post(R"(/(\d+))", [](const httplib::Request& aRequest, httplib::Response& aResponse) {
            aResponse.status = std::stoi(aRequest.matches[1]);
            aResponse.set_header("Location", "/elsewhere");
            if (aResponse.status != 204) {
                aResponse.set_content("body " + aRequest.matches[1].str(), "text/plain");
            }
        });
    });
    const struct {
        int status;
        bool result;
        const char* text;
    } cases[] = {
        {200, true, "OK"},         {201, true, "Created"},         {204, true, "No Content"},
        {301, true, "Moved Permanently"}, {302, true, "Found"},   {308, true, "Permanent Redirect"},
        {300, false, "Multiple Choice"}, {400, false, "Bad Request"}, {404, false, "Not Found"},
        {500, false, "Internal Server Error"}, {503, false, "Service Unavailable"},
    };
    for (const auto& c : cases) {
        fLog.clear();
        const std::string url = server.Url("/" + std::to_string(c.status));
        EXPECT_EQ(fClient.Post(url, "x"), c.result) << c.status;
        EXPECT_EQ(fClient.LastStatusCode(), c.status);
        EXPECT_EQ(fClient.LastStatusText(), c.text);
        // The library call itself succeeded: the body is the response and
        // its "Read" line precedes any "HTTP Error".
        const std::string body = c.status == 204 ? "" : "body " + std::to_string(c.status);
        EXPECT_EQ(fClient.Response(), body);
        ASSERT_GE(fLog.size(), 3u);
        // Index 2 is the Read line, after "Write" and "Write [1]", for successes and failures
        // alike.
        EXPECT_EQ(fLog[2], (LogLine{let_info, "Read [" + std::to_string(body.size()) + "]", body}));
        if (c.result) {
            EXPECT_EQ(fLog.size(), 3u);
        } else {
            ASSERT_EQ(fLog.size(), 4u);
            EXPECT_EQ(fLog[3], (LogLine{let_error, "HTTP Error", std::to_string(c.status) + " - " + c.text}));
        }
    }
}

TEST_F(HttpClientTest, GetSucceedsOnlyFor2xx) {
    HttpServer server([](httplib::Server& s) {
        s.Get("/file", [](const httplib::Request&, httplib::Response& aResponse) {
            aResponse.set_content("daily data", "text/plain");
        });
        s.Get("/moved", [](const httplib::Request&, httplib::Response& aResponse) {
            aResponse.set_redirect("/file");
        });
    });
    ASSERT_TRUE(fClient.Get(server.Url("/file")));
    EXPECT_EQ(fClient.Response(), "daily data");
    EXPECT_EQ(fClient.LastStatusCode(), 200);
    std::vector<LogLine> expected = {{let_info, "GET", server.Url("/file")}, {let_info, "Read [10]", "daily data"}};
    EXPECT_EQ(fLog, expected);

    fLog.clear();
    // Unlike Post, Get treats a 302 as a failure; only 2xx succeeds.
    EXPECT_FALSE(fClient.Get(server.Url("/moved")));
    EXPECT_EQ(fClient.LastStatusCode(), 302);
    ASSERT_FALSE(fLog.empty());
    EXPECT_EQ(fLog.back(), (LogLine{let_error, "HTTP Error", "302 - Found"}));

    fLog.clear();
    EXPECT_FALSE(fClient.Get(server.Url("/missing")));
    EXPECT_EQ(fClient.LastStatusCode(), 404);
    // An unrouted path still produces an empty answer, so the Read line comes before the error.
    expected = {{let_info, "GET", server.Url("/missing")},
                {let_info, "Read [0]", ""},
                {let_error, "HTTP Error", "404 - Not Found"}};
    EXPECT_EQ(fLog, expected);
}

TEST_F(HttpClientTest, UnauthorizedWithoutDigestFailsWith401) {
    HttpServer server([](httplib::Server& s) {
        s.Post("/", test::DigestProtected("vqrmt", "vqrmt", [](const httplib::Request&, httplib::Response& aResponse) {
                   aResponse.set_content("in", "text/plain");
               }));
    });
    // The fixture's client uses no authentication, so the digest challenge ends the call as a 401.
    EXPECT_FALSE(fClient.Post(server.Url("/"), "<x/>"));
    EXPECT_EQ(fClient.LastStatusCode(), 401);
    EXPECT_EQ(fClient.LastStatusText(), "Unauthorized");
    EXPECT_EQ(fLog.back(), (LogLine{let_error, "HTTP Error", "401 - Unauthorized"}));
}

TEST_F(HttpClientTest, DigestAnswersTheChallengeWithinOneCallAndStaysOn) {
    std::atomic<int> requests{0};
    std::vector<std::string> bodies;
    HttpServer server([&](httplib::Server& s) {
        s.set_pre_routing_handler([&](const httplib::Request&, httplib::Response&) {
            // Counts every request the server gets, including the one that draws the challenge.
            ++requests;
            return httplib::Server::HandlerResponse::Unhandled;
        });
        s.Post("/", test::DigestProtected("vqrmt", "vqrmt", [&](const httplib::Request& aRequest, httplib::Response& aResponse) {
                   bodies.push_back(aRequest.body);
                   aResponse.set_content("in", "text/plain");
               }));
    });
    ZN_HttpClient digest;
    digest.SetAuthType(at_Digest);
    digest.SetUser("vqrmt");
    digest.SetPassword("vqrmt");
    ASSERT_TRUE(digest.Post(server.Url("/"), "<first/>"));
    // Two requests, the challenged one and the authenticated one, inside a single Post call.
    EXPECT_EQ(requests, 2);

    // As the printer transport does: a 401 without authentication switches
    // to digest and posts again.
    EXPECT_FALSE(fClient.Post(server.Url("/"), "<none/>"));
    EXPECT_EQ(fClient.LastStatusCode(), 401);
    fClient.SetAuthType(at_Digest);
    fClient.SetUser("vqrmt");
    fClient.SetPassword("vqrmt");
    ASSERT_TRUE(fClient.Post(server.Url("/"), "<second/>"));
    EXPECT_EQ(fClient.Response(), "in");

    // Going back to no authentication leaves digest answering challenges.
    fClient.SetAuthType(at_None);
    ASSERT_TRUE(fClient.Post(server.Url("/"), "<third/>"));
    const std::vector<std::string> expected = {"<first/>", "<second/>", "<third/>"};
    EXPECT_EQ(bodies, expected);

    fClient.SetAuthType(at_Digest);
    fClient.SetPassword("wrong");
    // A wrong password makes the answer to the challenge fail, and the call ends as a 401.
    EXPECT_FALSE(fClient.Post(server.Url("/"), "<fourth/>"));
    EXPECT_EQ(fClient.LastStatusCode(), 401);
}

TEST_F(HttpClientTest, BasicAndBearerCredentialsGoWithTheFirstRequest) {
    std::vector<std::string> seen;
    HttpServer server([&](httplib::Server& s) {
        s.Post("/", [&](const httplib::Request& aRequest, httplib::Response& aResponse) {
            seen.push_back(aRequest.get_header_value("Authorization"));
            aResponse.set_content("", "text/plain");
        });
    });
    fClient.SetAuthType(at_Basic);
    fClient.SetUser("user");
    fClient.SetPassword("secret");
    ASSERT_TRUE(fClient.Post(server.Url("/"), "x"));

    ZN_HttpClient bearer;
    bearer.SetAuthType(at_Bearer);
    bearer.SetBearer("token123");
    ASSERT_TRUE(bearer.Post(server.Url("/"), "x"));

    // The Basic value is the one the Basic scheme forms from "user" and "secret"; Bearer sends the
    // token as given.
    const std::vector<std::string> expected = {"Basic dXNlcjpzZWNyZXQ=", "Bearer token123"};
    EXPECT_EQ(seen, expected);
}

TEST_F(HttpClientTest, NothingListeningFailsWithTheConnectReasonAndKeepsTheResponse) {
    HttpServer server([](httplib::Server& s) {
        s.Post("/", [](const httplib::Request&, httplib::Response& aResponse) {
            aResponse.set_content("previous", "text/plain");
        });
    });
    ASSERT_TRUE(fClient.Post(server.Url("/"), "x"));
    fLog.clear();

    // Nothing is expected to listen on ClosedPort, so the connection is refused at once.
    const std::string url = "http://127.0.0.1:" + std::to_string(LoopbackServer::ClosedPort()) + "/";
    EXPECT_FALSE(fClient.Post(url, "x"));
    EXPECT_EQ(fClient.LastStatusCode(), CURLE_COULDNT_CONNECT);
    EXPECT_EQ(fClient.LastStatusText(), curl_easy_strerror(CURLE_COULDNT_CONNECT));
    // A failed Post keeps the answer of the previous call, while the failed Get below leaves
    // Response empty.
    EXPECT_EQ(fClient.Response(), "previous");
    const std::vector<LogLine> expected = {
        {let_info, "Write", url},
        {let_info, "Write [1]", "x"},
        {let_error, "HTTP Error", "7 - Couldn't connect to server"},
    };
    EXPECT_EQ(fLog, expected);

    fLog.clear();
    EXPECT_FALSE(fClient.Get(url));
    EXPECT_EQ(fClient.LastStatusCode(), CURLE_COULDNT_CONNECT);
    EXPECT_EQ(fClient.Response(), "");
    EXPECT_EQ(fLog.back(), (LogLine{let_error, "HTTP Error", "7 - Couldn't connect to server"}));
}

TEST_F(HttpClientTest, UnreachableHostFailsWithAClearReason) {
    fClient.SetConnectTimeout(1);
    EXPECT_FALSE(fClient.Post("http://192.0.2.1:9/", "x"));
    EXPECT_NE(fClient.LastStatusCode(), 0);
    EXPECT_EQ(fClient.LastStatusText(), curl_easy_strerror(static_cast<CURLcode>(fClient.LastStatusCode())));
    EXPECT_EQ(fLog.back(), (LogLine{let_error, "HTTP Error",
                                    std::to_string(fClient.LastStatusCode()) + " - " + fClient.LastStatusText()}));
}

TEST_F(HttpClientTest, ServerThatNeverAnswersIsGivenUpAfterTheReadTimeout) {
    // The answer is held back for an hour; the one-second read timeout must end the call, and 30 s
    // is only a generous upper bound.
    LoopbackServer server(Answer(RawResponse("HTTP/1.1 200 OK", "late"), 1h));
    fClient.SetReadTimeout(1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(fClient.Post(server.Url(), "x"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    EXPECT_EQ(fClient.LastStatusCode(), CURLE_OPERATION_TIMEDOUT);
    EXPECT_EQ(fLog.back(), (LogLine{let_error, "HTTP Error", "28 - Timeout was reached"}));
}

// The read timeout bounds the whole answer, not the pauses between its bytes.
TEST_F(HttpClientTest, AnswerDrippedByteByByteFailsAtTheReadTimeout) {
    LoopbackServer server([](LoopbackConnection& aPeer) {
        aPeer.ReadHttpRequest();
        aPeer.Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n");
        // A hundred bytes at 200 ms each would take 20 s; since the read timeout bounds the whole
        // answer, the call must fail after about 1 s, well under the 4 s allowed.
        for (int i = 0; i < 100 && aPeer.Wait(200ms); ++i) aPeer.Send("x");
    });
    fClient.SetReadTimeout(1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(fClient.Post(server.Url(), "x"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
    EXPECT_EQ(fClient.LastStatusCode(), CURLE_OPERATION_TIMEDOUT);
}

long PeakResidentKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is the peak resident size in kilobytes; a peak never falls, so a difference
    // between two readings measures growth.
    return usage.ru_maxrss;
}

// A printer's answer is far below a few megabytes; one that keeps coming is
// given up at the limit, with the memory it took bounded, announced or not.
TEST_F(HttpClientTest, AnswerOverTheLimitFailsWithoutBeingKept) {
    const std::string megabyte(1 << 20, 'x');
    const struct {
        const char* title;
        std::string head;
        std::string chunk;
    } cases[] = {
        {"announced", "HTTP/1.1 200 OK\r\nContent-Length: 1073741824\r\n\r\n", megabyte},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "100000\r\n" + megabyte + "\r\n"},
    };
    for (const auto& c : cases) {
        LoopbackServer server([&](LoopbackConnection& aPeer) {
            aPeer.ReadHttpRequest();
            aPeer.Send(c.head);
            // 1 GB, unless the client hangs up first (every send then fails at once).
            for (int i = 0; i < 1024; ++i) aPeer.Send(c.chunk);
        });
        fLog.clear();
        // A 60-second read timeout, so the size limit rather than time ends the call.
        fClient.SetReadTimeout(60);
        const long peakBefore = PeakResidentKilobytes();
        EXPECT_FALSE(fClient.Post(server.Url(), "x")) << c.title;
        EXPECT_EQ(fClient.LastStatusCode(), CURLE_FILESIZE_EXCEEDED) << c.title;
        EXPECT_EQ(fLog.back(), (LogLine{let_error, "HTTP Error", "63 - Maximum file size exceeded"})) << c.title;
        EXPECT_TRUE(fClient.Response().empty()) << c.title;
        // Peak growth must stay below 256 * 1024 KB, i.e. 256 MiB, far less than the 1 GiB
        // offered.
        EXPECT_LT(PeakResidentKilobytes() - peakBefore, 256 * 1024) << c.title;
    }
}

// A long answer is logged by its head and the count of bytes left out.
TEST_F(HttpClientTest, LongAnswerIsLoggedByItsHead) {
    const std::string body(200000, 'a');
    LoopbackServer server(Answer(RawResponse("HTTP/1.1 200 OK", body)));
    ASSERT_TRUE(fClient.Post(server.Url(), "x"));
    EXPECT_EQ(fClient.Response(), body);
    const LogLine& read = fLog.back();
    EXPECT_EQ(read.title, "Read [200000]");
    // Only the first 65536 characters are logged, followed by the count left out: 200000 - 65536 =
    // 134464.
    EXPECT_EQ(read.message, std::string(65536, 'a') + "... [134464 bytes left out]");
}

TEST_F(HttpClientTest, ChangedReadTimeoutTakesEffectAtTheNextPost) {
    LoopbackServer server(Answer(RawResponse("HTTP/1.1 200 OK", "late"), 3s));
    fClient.SetReadTimeout(1);
    // The answer comes after 3 s, so a one-second read timeout fails; the same server's next
    // connection answers "late" after 60 s is set.
    EXPECT_FALSE(fClient.Post(server.Url(), "x"));
    EXPECT_EQ(fClient.LastStatusCode(), CURLE_OPERATION_TIMEDOUT);

    fClient.SetReadTimeout(60);
    EXPECT_TRUE(fClient.Post(server.Url(), "x"));
    EXPECT_EQ(fClient.Response(), "late");
}

TEST_F(HttpClientTest, ChangedConnectTimeoutDoesNotTakeEffectAfterTheFirstRequest) {
    // A listener whose accept queue is full drops further connection attempts.
    LoopbackServer server(nullptr, 0);
    const int filler = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(server.Port());
    ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);

    fClient.SetConnectTimeout(1);
    EXPECT_FALSE(fClient.Post(server.Url(), "x"));
    EXPECT_EQ(fClient.LastStatusCode(), CURLE_OPERATION_TIMEDOUT);

    // Raising the connect timeout to 120 s has no effect: the second attempt still fails, within
    // 60 s, as the one-second setting from the first request still applies.
    fClient.SetConnectTimeout(120);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(fClient.Post(server.Url(), "x"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
    EXPECT_EQ(fClient.LastStatusCode(), CURLE_OPERATION_TIMEDOUT);
    ::close(filler);
}

TEST_F(HttpClientTest, SettingsOtherThanReadTimeoutAndAuthenticationApplyOnce) {
    std::vector<std::string> seen;
    HttpServer server([&](httplib::Server& s) {
        s.Post("/", [&](const httplib::Request& aRequest, httplib::Response& aResponse) {
            seen.push_back(aRequest.get_header_value("Content-Type") + "|" + aRequest.get_header_value("User-Agent") +
                           "|" + aRequest.get_header_value("X-Till"));
            aResponse.set_content("", "text/plain");
        });
    });
    fClient.SetContentType("text/xml");
    fClient.SetUserAgent("A");
    ASSERT_TRUE(fClient.Post(server.Url("/"), "x"));
    fClient.SetContentType("application/json");
    fClient.SetUserAgent("B");
    fClient.SetRequestHeader("X-Till", "7");
    ASSERT_TRUE(fClient.Post(server.Url("/"), "x"));
    fClient.SetRequestHeader("content-type", "text/plain");
    ASSERT_TRUE(fClient.Post(server.Url("/"), "x"));
    // Content-Type and User-Agent changed after the first post are ignored, while SetRequestHeader
    // does apply, and a "content-type" given that way replaces the Content-Type whatever the case
    // of its name.
    const std::vector<std::string> expected = {"text/xml|A|", "text/xml|A|7", "text/plain|A|7"};
    EXPECT_EQ(seen, expected);
}

// A GET has no body, so it carries no Content-Type; the posts around it keep theirs.
TEST_F(HttpClientTest, GetCarriesNoContentTypeBetweenPostsThatDo) {
    std::vector<std::string> seen;
    HttpServer server([&](httplib::Server& s) {
        const auto note = [&](const httplib::Request& aRequest, httplib::Response& aResponse) {
            seen.push_back(aRequest.method + "|" + aRequest.get_header_value("Content-Type") + "|" +
                           aRequest.get_header_value("User-Agent"));
            aResponse.set_content("", "text/plain");
        };
        s.Post("/", note);
        s.Get("/", note);
    });
    fClient.SetContentType("text/xml");
    fClient.SetUserAgent("A");
    ASSERT_TRUE(fClient.Post(server.Url("/"), "x"));
    ASSERT_TRUE(fClient.Get(server.Url("/")));
    ASSERT_TRUE(fClient.Post(server.Url("/"), "x"));
    // The GET goes out with no Content-Type but keeps the User-Agent, and the next POST has its
    // Content-Type back.
    const std::vector<std::string> expected = {"POST|text/xml|A", "GET||A", "POST|text/xml|A"};
    EXPECT_EQ(seen, expected);
}

TEST_F(HttpClientTest, RequestHeaderValuesCannotAddHeaderLines) {
    std::string injected = "unset";
    HttpServer server([&](httplib::Server& s) {
        s.Post("/", [&](const httplib::Request& aRequest, httplib::Response& aResponse) {
            injected = aRequest.get_header_value("X-Evil");
            aResponse.set_content("", "text/plain");
        });
    });
    fClient.SetRequestHeader("X-Note", "a\r\nX-Evil: 1");
    ASSERT_TRUE(fClient.Post(server.Url("/"), "x"));
    // A CR LF inside a header value must not start a new header line, so the server sees no X-Evil
    // header.
    EXPECT_EQ(injected, "");
}

TEST(HttpClientConnection, KeepAliveConnectionIsReusedBetweenPosts) {
    std::vector<int> ports;
    HttpServer server([&](httplib::Server& s) {
        s.set_keep_alive_timeout(60);
        s.Post("/", [&](const httplib::Request& aRequest, httplib::Response& aResponse) {
            ports.push_back(aRequest.remote_port);
            aResponse.set_content("", "text/plain");
        });
    });
    // Declared after the server: closes its connection before the server stops.
    ZN_HttpClient client;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(client.Post(server.Url("/"), "x"));
    }
    ASSERT_EQ(ports.size(), 3u);
    // Equal remote ports show that all three posts went over one TCP connection.
    EXPECT_EQ(ports[0], ports[1]);
    EXPECT_EQ(ports[1], ports[2]);
}

// When a kept-alive connection dies without an answer the server may have run
// the request: it is not posted again on a fresh connection.
TEST(HttpClientConnection, ARequestIsNotPostedAgainWhenItsConnectionDies) {
    std::atomic<int> requests{0};
    LoopbackServer server([&](LoopbackConnection& aPeer) {
        if (aPeer.ReadHttpRequest().empty()) return;
        ++requests;
        aPeer.Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        // The session answers the first request, then reads the second and closes without
        // answering it.
        if (!aPeer.ReadHttpRequest().empty()) ++requests;
    });
    ZN_HttpClient client;
    ASSERT_TRUE(client.Post(server.Url(), "first"));
    EXPECT_FALSE(client.Post(server.Url(), "second"));
    EXPECT_EQ(client.LastStatusCode(), CURLE_GOT_NOTHING);
    // The second request reached the server exactly once and failed with CURLE_GOT_NOTHING,
    // instead of being sent again on a new connection.
    EXPECT_EQ(requests, 2);
    // The next request goes out normally.
    ASSERT_TRUE(client.Post(server.Url(), "third"));
    // The third post opens a new connection, whose session counts it as a first request.
    EXPECT_EQ(requests, 3);
}

TEST_F(HttpClientTest, ManagedCookiesAreSentBack) {
    std::vector<std::string> cookies;
    HttpServer server([&](httplib::Server& s) {
        s.Post("/", [&](const httplib::Request& aRequest, httplib::Response& aResponse) {
            cookies.push_back(aRequest.get_header_value("Cookie"));
            aResponse.set_header("Set-Cookie", "session=42; Path=/");
            aResponse.set_content("", "text/plain");
        });
    });
    ASSERT_TRUE(fClient.Post(server.Url("/"), "x"));
    ASSERT_TRUE(fClient.Post(server.Url("/"), "x"));
    ZN_HttpClient managed;
    EXPECT_TRUE(managed.ManageCookies());
    ASSERT_TRUE(managed.Post(server.Url("/"), "x"));
    ASSERT_TRUE(managed.Post(server.Url("/"), "x"));
    // A client's first request has no cookie to return; only the managed client's second request
    // sends back session=42.
    const std::vector<std::string> expected = {"", "", "", "session=42"};
    EXPECT_EQ(cookies, expected);
}

TEST_F(HttpClientTest, ResponseOfSeveralMegabytesArrivesWhole) {
    std::string big(8 * 1024 * 1024, 'x');
    for (size_t i = 0; i < big.size(); i += 1000) {
        // A letter every 1000 bytes makes any misplaced or lost chunk show up in the comparison.
        big[i] = static_cast<char>('a' + (i / 1000) % 26);
    }
    HttpServer server([&](httplib::Server& s) {
        s.Post("/", [&](const httplib::Request&, httplib::Response& aResponse) { aResponse.set_content(big, "text/plain"); });
    });
    ASSERT_TRUE(fClient.Post(server.Url("/"), std::string(3 * 1024 * 1024, 'y')));
    EXPECT_TRUE(fClient.Response() == big);
    // 8 * 1024 * 1024 = 8388608 characters, logged as the count of the whole answer.
    EXPECT_EQ(fLog.back().title, "Read [8388608]");
}

TEST_F(HttpClientTest, InvalidUtf8BecomesReplacementCharacters) {
    LoopbackServer server(Answer(RawResponse("HTTP/1.1 200 \xC3\x28", "A\xFF\xFE" "B\xC3")));
    ASSERT_TRUE(fClient.Post(server.Url(), "x"));
    // 0xFF and 0xFE each become U+FFFD, and so does the trailing lone 0xC3, which gives five
    // characters for "Read [5]". In the status text, 0xC3 followed by "(" becomes U+FFFD and "(".
    EXPECT_EQ(fClient.Response(), "A\uFFFD\uFFFDB\uFFFD");
    EXPECT_EQ(fClient.LastStatusText(), "\uFFFD(");
    EXPECT_EQ(fLog.back(), (LogLine{let_info, "Read [5]", "A\uFFFD\uFFFDB\uFFFD"}));
}

TEST_F(HttpClientTest, StatusLineWithoutReasonPhrase) {
    const struct {
        const char* statusLine;
        bool result;
        const char* errorLine;
    } cases[] = {
        {"HTTP/1.1 200", true, nullptr},
        {"HTTP/1.1 200 ", true, nullptr},
        {"HTTP/1.0 500", false, "500 - "},
    };
    for (const auto& c : cases) {
        fLog.clear();
        LoopbackServer server(Answer(RawResponse(c.statusLine, "b")));
        EXPECT_EQ(fClient.Post(server.Url(), "x"), c.result) << c.statusLine;
        // A missing reason phrase gives an empty status text, and the error line ends after the
        // dash: "500 - ".
        EXPECT_EQ(fClient.LastStatusText(), "");
        EXPECT_EQ(fClient.Response(), "b");
        if (c.errorLine != nullptr) {
            EXPECT_EQ(fLog.back(), (LogLine{let_error, "HTTP Error", c.errorLine}));
        }
    }
}

TEST_F(HttpClientTest, ResponseCutShortIsAMethodError) {
    // Content-Length promises 100 bytes, but only 7 come before the connection closes.
    LoopbackServer server(Answer("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\npartial"));
    EXPECT_FALSE(fClient.Post(server.Url(), "x"));
    // The status line came but the answer did not: the failure is the library's.
    EXPECT_EQ(fClient.LastStatusCode(), CURLE_PARTIAL_FILE);
    // The partial body is not kept: Response is empty.
    EXPECT_EQ(fClient.Response(), "");
    ASSERT_GE(fLog.size(), 2u);
    // A "PostXml method error" line with the received status comes before the HTTP Error line that
    // carries libcurl's code 18.
    EXPECT_EQ(fLog[fLog.size() - 2], (LogLine{let_error, "PostXml method error", "200 - OK"}));
    EXPECT_EQ(fLog.back(), (LogLine{let_error, "HTTP Error", "18 - Transferred a partial file"}));

    fLog.clear();
    EXPECT_FALSE(fClient.Get(server.Url()));
    EXPECT_EQ(fClient.LastStatusCode(), CURLE_PARTIAL_FILE);
    EXPECT_EQ(fLog.back(), (LogLine{let_error, "HTTP Error", "18 - Transferred a partial file"}));
}

TEST_F(HttpClientTest, UrlWithoutSchemeIsHttp) {
    HttpServer server([](httplib::Server& s) {
        s.Post("/cgi-bin/fpmate.cgi", [](const httplib::Request&, httplib::Response& aResponse) {
            aResponse.set_content("ok", "text/plain");
        });
        s.Get("/", [](const httplib::Request&, httplib::Response& aResponse) { aResponse.set_content("root", "text/plain"); });
    });
    // Without a scheme the URL is fetched as http, both for the path under cgi-bin and for the
    // bare host and port.
    ASSERT_TRUE(fClient.Post("127.0.0.1:" + std::to_string(server.Port()) + "/cgi-bin/fpmate.cgi", "x"));
    EXPECT_EQ(fClient.Response(), "ok");
    ASSERT_TRUE(fClient.Get("127.0.0.1:" + std::to_string(server.Port())));
    EXPECT_EQ(fClient.Response(), "root");
}

TEST_F(HttpClientTest, OnlyHttpSchemesAreFetched) {
    // A file URL is refused with CURLE_UNSUPPORTED_PROTOCOL, and Response stays empty.
    EXPECT_FALSE(fClient.Get("file:///etc/passwd"));
    EXPECT_EQ(fClient.LastStatusCode(), CURLE_UNSUPPORTED_PROTOCOL);
    EXPECT_EQ(fClient.Response(), "");
}

}  // namespace
}  // namespace zn
