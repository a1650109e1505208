/*
 * Tests the HTTP channel kind against local servers. It covers how the URL and credentials come
 * from the connection and how Write posts the text and keeps the answer. It also covers how a
 * failure sets the error code and message, from the HTTP status or from curl's result. The read
 * timeout bounds a post to a printer that never answers. The channel's HttpClient shares its
 * transport and settings and logs into the channel's log. The other slots read nothing or raise,
 * and DecodeError maps status codes to fixed texts.
 */
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "types/error.h"
#include "device/device_handler.h"
#include "io/http_channel.h"
#include "io/http_session.h"
#include "io_channels/channel_log.h"
#include "support/http_server.h"
#include "support/loopback_server.h"

namespace zn {
namespace {

using test::Connection;
using test::HttpServer;
using test::LogOf;
using test::LoopbackConnection;
using test::LoopbackServer;
using namespace std::chrono_literals;

using Lines = std::vector<std::string>;

// Each case goes through kDeviceHandler's XML, so the Connection element is parsed the way a host
// would send it.
TEST(HttpChannelCreation, UrlComesFromUrlOrAddressAndPort) {
    const struct {
        const char* connection;
        const char* url;
    } cases[] = {
        {"<Address>192.168.1.10</Address><Port>8080</Port>", "192.168.1.10:8080"},
        {"<Address>192.168.1.10</Address><Port>0</Port>", "192.168.1.10"},
        {"<Address>192.168.1.10</Address><Port>-3</Port>", "192.168.1.10"},
        {"<Address>192.168.1.10</Address><Port>8080</Port><URL>https://fp.local/x</URL>", "https://fp.local/x"},
    };
    for (const auto& c : cases) {
        kDeviceHandler handler;
        handler.Deserialize(std::string("<R><Driver>D</Driver><Connection><Type>Http</Type>") + c.connection +
                            "<AuthType>digest</AuthType><User>u</User><Password>p</Password></Connection></R>");
        // The channel is cast to the HTTP class before any member is read, so a wrong kind fails
        // the assert instead of crashing.
        const auto channel = handler.CreateIOHandler("");
        auto* http = dynamic_cast<kIOHandler_HTTP*>(channel.get());
        ASSERT_NE(http, nullptr);
        EXPECT_EQ(http->URL(), c.url);
        EXPECT_EQ(http->AuthType(), at_Digest);
        EXPECT_EQ(http->User(), "u");
        EXPECT_EQ(http->Password(), "p");
        // The content type is empty and the response code is 0 until a post happens.
        EXPECT_EQ(http->ContentType(), "");
        EXPECT_EQ(http->ResponseCode(), 0);
    }
}

TEST(HttpChannelConnect, WritesTheBannerAndTheUrlWithoutConnecting) {
    // Port 80 and a 2500 ms read timeout. No connect timeout is set, so the banner shows 1000.
    kConnection connection = Connection("10.0.0.5", 80, 2500);
    bool connected = true;
    const Lines log = LogOf<kIOHandler_HTTP>(connection, [&](kIOHandler_HTTP& aChannel) {
        aChannel.SetVersion("2.0.1");
        // Connect answers true without reaching 10.0.0.5. It only logs the banner and the URL, and
        // Connected stays false; the next test shows it turns true after a successful Write.
        EXPECT_TRUE(aChannel.Connect());
        // Read inside the body, since the channel is destroyed before its log is read.
        connected = aChannel.Connected();
    });
    EXPECT_FALSE(connected);
    const Lines expected = {std::string(61, '*'), "kIOHandler_HTTP", "2.0.1",        "ConnectTimeout=1000",
                            "ReadTimeout=2500",   "URL=10.0.0.5:80"};
    EXPECT_EQ(log, expected);
}

TEST(HttpChannelWrite, SuccessKeepsTheResponse) {
    std::string received, contentType;
    HttpServer server([&](httplib::Server& s) {
        s.Post("/cgi-bin/fpmate.cgi", [&](const httplib::Request& aRequest, httplib::Response& aResponse) {
            received = aRequest.body;
            contentType = aRequest.get_header_value("Content-Type");
            aResponse.set_content("<ok/>", "text/xml");
        });
    });
    kConnection connection;
    connection.SetURL(server.Url("/cgi-bin/fpmate.cgi"));
    bool result = false;
    const Lines log = LogOf<kIOHandler_HTTP>(connection, [&](kIOHandler_HTTP& aChannel) {
        aChannel.SetContentType("text/xml; charset=UTF-8");
        // The body contains a multi-byte character, and the server must receive the same bytes and
        // the content type exactly as set.
        result = aChannel.Write("<a>€</a>");
        EXPECT_EQ(aChannel.Response(), "<ok/>");
        EXPECT_EQ(aChannel.ResponseCode(), 200);
        EXPECT_FALSE(aChannel.ErrorFound());
        // After a successful post the channel reports itself connected, and Disconnect turns that
        // off.
        EXPECT_TRUE(aChannel.Connected());
        EXPECT_TRUE(aChannel.Disconnect());
        EXPECT_FALSE(aChannel.Connected());
    });
    EXPECT_TRUE(result);
    EXPECT_EQ(received, "<a>€</a>");
    EXPECT_EQ(contentType, "text/xml; charset=UTF-8");
    // Bytes, not characters; the Read message holds a line break.
    const Lines expected = {"Write [10]:<a>€</a>", "Read:ResponseCode:200", "<ok/>"};
    // "<a>" is 3 bytes, the euro sign 3 in UTF-8, and "</a>" 4, so the Write entry counts 10.
    EXPECT_EQ(log, expected);
}

TEST(HttpChannelWrite, UnauthorizedWithoutDigestSetsTheErrorState) {
    HttpServer server([](httplib::Server& s) {
        // The handler is reached only with digest credentials vqrmt/vqrmt; the first Write below
        // shows a plain post gets 401.
        s.Post("/", test::DigestProtected("vqrmt", "vqrmt", [](const httplib::Request&, httplib::Response& aResponse) {
                   aResponse.set_content("in", "text/plain");
               }));
    });
    kConnection connection;
    connection.SetURL(server.Url("/"));
    const Lines log = LogOf<kIOHandler_HTTP>(connection, [&](kIOHandler_HTTP& aChannel) {
        // Without credentials the post fails. Error code and response code both take the status
        // 401, and the message is the status line followed by DecodeError(401). Response stays
        // empty.
        EXPECT_FALSE(aChannel.Write("x"));
        EXPECT_TRUE(aChannel.ErrorFound());
        EXPECT_EQ(aChannel.ErrorCode(), 401);
        EXPECT_EQ(aChannel.ErrorMessage(), "HTTP/1.1 401 Unauthorized Unauthorized");
        EXPECT_EQ(aChannel.ResponseCode(), 401);
        EXPECT_EQ(aChannel.Response(), "");

        // ResetCustomError clears the first failure so that ErrorFound reflects only the second
        // post. The credentials take effect on the next Write without rebuilding the channel.
        aChannel.ResetCustomError();
        aChannel.SetAuthType(at_Digest);
        aChannel.SetUser("vqrmt");
        aChannel.SetPassword("vqrmt");
        EXPECT_TRUE(aChannel.Write("y"));
        EXPECT_FALSE(aChannel.ErrorFound());
        EXPECT_EQ(aChannel.Response(), "in");
    });
    // A failed post logs two ERROR lines: the status line, then the code with its decoded text.
    // The Read entry still follows, and the empty response appears after its line break.
    const Lines expected = {
        "Write [1]:x",
        "ERROR - Post Error:HTTP/1.1 401 Unauthorized",
        "ERROR - Post Error:401 Unauthorized",
        "Read:ResponseCode:401",
        "",
        "Write [1]:y",
        "Read:ResponseCode:200",
        "in",
    };
    EXPECT_EQ(log, expected);
}

TEST(HttpChannelWrite, BasicCredentialsGoWithTheRequest) {
    std::string authorization;
    HttpServer server([&](httplib::Server& s) {
        s.Post("/", [&](const httplib::Request& aRequest, httplib::Response& aResponse) {
            authorization = aRequest.get_header_value("Authorization");
            aResponse.set_content("", "text/plain");
        });
    });
    kConnection connection;
    connection.SetURL(server.Url("/"));
    connection.SetAuthType(at_Basic);
    connection.SetUser("user");
    connection.SetPassword("secret");
    kIOHandler_HTTP channel(&connection, "", "");
    EXPECT_TRUE(channel.Write("x"));
    // The header carries the Basic scheme encoding of the connection's user and password. The
    // handler never challenges, so the channel sends credentials with the first request.
    EXPECT_EQ(authorization, "Basic dXNlcjpzZWNyZXQ=");
}

TEST(HttpChannelWrite, NoAnswerKeepsTheResponseAndDecodesAsUnknown) {
    HttpServer server([](httplib::Server& s) {
        s.Post("/", [](const httplib::Request&, httplib::Response& aResponse) {
            aResponse.set_content("earlier", "text/plain");
        });
    });
    kConnection connection;
    connection.SetURL(server.Url("/"));
    // ClosedPort is a local port where nothing listens, so the second Write fails at connect.
    const std::string closed = "127.0.0.1:" + std::to_string(LoopbackServer::ClosedPort());
    const Lines log = LogOf<kIOHandler_HTTP>(connection, [&](kIOHandler_HTTP& aChannel) {
        ASSERT_TRUE(aChannel.Write("a"));
        // SetURL on the channel redirects later posts without touching the connection.
        aChannel.SetURL(closed);
        EXPECT_FALSE(aChannel.Write("b"));
        // With no HTTP status, curl's result fills both ResponseCode and ErrorCode, and the log
        // shows it as 7. The message is curl's text plus DecodeError's answer, which for such a
        // code is Unknown.
        EXPECT_EQ(aChannel.ResponseCode(), CURLE_COULDNT_CONNECT);
        EXPECT_EQ(aChannel.ErrorCode(), CURLE_COULDNT_CONNECT);
        EXPECT_EQ(aChannel.ErrorMessage(), "Couldn't connect to server Unknown");
        // The failed post leaves the previous answer in place, so only Write's result tells the
        // caller that this post failed.
        EXPECT_EQ(aChannel.Response(), "earlier");
    });
    const Lines expected = {
        "Write [1]:a",
        "Read:ResponseCode:200",
        "earlier",
        "Write [1]:b",
        "ERROR - Post Error:Couldn't connect to server",
        "ERROR - Post Error:7 Unknown",
        "Read:ResponseCode:7",
        "earlier",
    };
    EXPECT_EQ(log, expected);
}

TEST(HttpChannelWrite, FailureWithASuccessStatusIs999) {
    LoopbackServer server([](LoopbackConnection& aPeer) {
        aPeer.ReadHttpRequest();
        // The headers announce 100 body bytes but only "partial" is sent before the connection
        // closes, so curl ends with a partial transfer after a 200 status.
        aPeer.Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\npartial");
    });
    kConnection connection;
    connection.SetURL(server.Url());
    const Lines log = LogOf<kIOHandler_HTTP>(connection, [&](kIOHandler_HTTP& aChannel) {
        EXPECT_FALSE(aChannel.Write("x"));
        // A 200 status would otherwise read as success, so both codes become 999, the message is
        // curl's text alone, and Response is empty.
        EXPECT_EQ(aChannel.ResponseCode(), 999);
        EXPECT_EQ(aChannel.ErrorCode(), 999);
        EXPECT_EQ(aChannel.ErrorMessage(), curl_easy_strerror(CURLE_PARTIAL_FILE));
        EXPECT_EQ(aChannel.Response(), "");
    });
    const Lines expected = {
        "Write [1]:x",
        std::string("ERROR - Post Error:") + curl_easy_strerror(CURLE_PARTIAL_FILE),
        "Read:ResponseCode:999",
        "",
    };
    EXPECT_EQ(log, expected);
}

TEST(HttpChannelWrite, PrinterThatNeverAnswersIsGivenUpAfterTheReadTimeout) {
    LoopbackServer server([](LoopbackConnection& aPeer) {
        aPeer.ReadHttpRequest();
        // The peer reads the request and never answers, so only the channel's own timeout can end
        // the post.
        aPeer.Hold();
    });
    // Address and port instead of a URL, with a 1000 ms read timeout.
    kConnection connection = Connection("127.0.0.1", server.Port(), 1000);
    kIOHandler_HTTP channel(&connection, "", "");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(channel.Write("x"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    // The 30 s bound shows the post gave up, and curl's timeout result shows the read timeout is
    // what ended it.
    EXPECT_EQ(channel.ErrorCode(), CURLE_OPERATION_TIMEDOUT);
}

TEST(HttpChannelWrite, RedirectIsAnError) {
    HttpServer server([](httplib::Server& s) {
        // The redirect is not followed: Write fails with 302 as the error code, and the message is
        // the status line plus DecodeError(302).
        s.Post("/", [](const httplib::Request&, httplib::Response& aResponse) { aResponse.set_redirect("/other"); });
    });
    kConnection connection;
    connection.SetURL(server.Url("/"));
    kIOHandler_HTTP channel(&connection, "", "");
    EXPECT_FALSE(channel.Write("x"));
    EXPECT_EQ(channel.ErrorCode(), 302);
    EXPECT_EQ(channel.ErrorMessage(), "HTTP/1.1 302 Found Found");
}

TEST(HttpChannelParameters, SetParameterIsARequestHeader) {
    std::vector<std::string> seen;
    HttpServer server([&](httplib::Server& s) {
        s.Post("/", [&](const httplib::Request& aRequest, httplib::Response& aResponse) {
            seen.push_back(aRequest.get_header_value("X-Till") + "|" + aRequest.get_header_value("Content-Type"));
            aResponse.set_content("", "text/plain");
        });
    });
    kConnection connection;
    connection.SetURL(server.Url("/"));
    kIOHandler_HTTP channel(&connection, "", "");
    channel.SetContentType("text/xml");
    // SetParameter becomes a request header. The second post carries "2" under the lower-case
    // name, so names match regardless of case and the value is replaced.
    channel.SetParameter("X-Till", "1");
    ASSERT_TRUE(channel.Write("x"));
    channel.SetParameter("x-till", "2");
    // A new content type applies from the next post on.
    channel.SetContentType("application/json");
    ASSERT_TRUE(channel.Write("x"));
    const std::vector<std::string> expected = {"1|text/xml", "2|application/json"};
    EXPECT_EQ(seen, expected);
}

// Posts share the kept-alive connection; a GET opens one of its own, so a
// dead connection is never silently replaced under it.
TEST(HttpChannelClient, ChannelAndItsClientShareOneTransport) {
    int transports = 0;
    // Counts the transports the channel asks for. The factory is reset once the channel is gone,
    // so later tests use the default.
    SetHttpTransportFactory([&] {
        ++transports;
        return NewHttpSession();
    });
    std::vector<std::string> seen;
    HttpServer server([&](httplib::Server& s) {
        // A long keep-alive stops the server from closing the connection between requests, which
        // would hide whether the requests share it.
        s.set_keep_alive_timeout(60);
        const auto note = [&](const httplib::Request& aRequest, httplib::Response& aResponse) {
            // The client's source port identifies the TCP connection each request came on.
            seen.push_back(aRequest.method + " " + std::to_string(aRequest.remote_port));
            aResponse.set_content("ok", "text/plain");
        };
        s.Post("/", note);
        s.Get("/", note);
    });
    kConnection connection;
    connection.SetURL(server.Url("/"));
    {
        kIOHandler_HTTP channel(&connection, "", "");
        EXPECT_TRUE(channel.Write("x"));
        // The client's post reuses the transport that Write opened.
        EXPECT_TRUE(channel.HttpClient().Post(server.Url("/"), "y"));
        EXPECT_TRUE(channel.HttpClient().Get(server.Url("/")));
    }
    SetHttpTransportFactory({});
    // Only one transport was requested for the channel and its client together.
    EXPECT_EQ(transports, 1);
    ASSERT_EQ(seen.size(), 3u);
    // Keeps the leading space, so it can be appended directly after the method name.
    const std::string port = seen[0].substr(seen[0].find(' '));
    EXPECT_EQ(seen[1], "POST" + port);
    EXPECT_TRUE(seen[2].starts_with("GET "));
    // The GET arrived from a different port, so it used a connection of its own.
    EXPECT_NE(seen[2], "GET" + port);
}

TEST(HttpChannelClient, TakesTheChannelsSettingsAndTimeoutsAndLogsIntoTheChannel) {
    HttpServer server([](httplib::Server& s) {
        s.Post("/", [](const httplib::Request&, httplib::Response& aResponse) { aResponse.set_content("ok", "text/plain"); });
    });
    kConnection connection;
    connection.SetURL(server.Url("/"));
    connection.SetAuthType(at_Digest);
    connection.SetUser("u");
    connection.SetPassword("p");
    // Timeouts are set in milliseconds, and the client reports them in seconds: 3000 gives 3 and
    // 5000 gives 5.
    connection.SetConnectTimeOut(3000);
    connection.SetReadTimeOut(5000);
    const Lines log = LogOf<kIOHandler_HTTP>(connection, [&](kIOHandler_HTTP& aChannel) {
        aChannel.SetContentType("text/xml");
        ZN_HttpClient& client = aChannel.HttpClient();
        EXPECT_EQ(client.AuthType(), at_Digest);
        EXPECT_EQ(client.User(), "u");
        EXPECT_EQ(client.Password(), "p");
        EXPECT_EQ(client.ContentType(), "text/xml");
        EXPECT_EQ(client.ConnectTimeout(), 3);
        EXPECT_EQ(client.ReadTimeout(), 5);
        // A temporary 90000 ms read timeout shows as 90 on the client, both steps are logged, and
        // the reset returns to the connection's 5000 ms.
        aChannel.SetTemporaryReadTimeout(90000);
        EXPECT_EQ(aChannel.HttpClient().ReadTimeout(), 90);
        aChannel.ResetTemporaryReadTimeout();
        EXPECT_EQ(aChannel.HttpClient().ReadTimeout(), 5);
        // Posting through the client writes into the channel's log: the URL, the request size, and
        // "ok" read as 2 bytes.
        EXPECT_TRUE(client.Post(server.Url("/"), "x"));
    });
    const Lines expected = {"Set Read Timeout to 90000ms from 5000 ms", "Reset Timeout to 5000 ms",
                            "Write:" + server.Url("/"), "Write [1]:x", "Read [2]:ok"};
    EXPECT_EQ(log, expected);
}

TEST(HttpChannelSlots, ReadsAreEmptyAndTheRestUnsupported) {
    kConnection connection;
    kIOHandler_HTTP channel(&connection, "", "");
    // ReadUpTo and ReadChars answer empty without raising. ClearBuffers does nothing that can
    // fail.
    EXPECT_EQ(channel.ReadUpTo({'\n'}), "");
    EXPECT_EQ(channel.ReadChars(4), "");
    channel.ClearBuffers();
    // try/catch checks that the exception is of type Error, not only its text.
    try {
        channel.ReadAll();
        ADD_FAILURE() << "ReadAll did not raise";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "ReadAll Unsupported");
    }
    try {
        channel.InputBufferContainsData();
        ADD_FAILURE() << "InputBufferContainsData did not raise";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "InputBufferContainsData Unsupported");
    }
    EXPECT_TRUE(channel.Disconnect());
}

TEST(HttpChannelDecodeError, EveryStatusText) {
    // Codes without an entry answer "Unknown": 0, negatives, curl results such as 7, gaps such as
    // 419 and 509, and 999. Codes 207 and 208 share one text, and "Use Proxy " keeps its trailing
    // space.
    const std::vector<std::pair<int32_t, std::string>> texts = {
        {100, "Continue"},
        {101, "Switching Protocol"},
        {102, "Processing (WebDAV)"},
        {200, "OK"},
        {201, "Created"},
        {202, "Accepted"},
        {203, "Non-Authoritative Information"},
        {204, "No Content"},
        {205, "Reset Content"},
        {206, "Partial Content"},
        {207, "Multi-Status (WebDAV)"},
        {208, "Multi-Status (WebDAV)"},
        {226, "IM Used (HTTP Delta encoding)"},
        {300, "Multiple Choice"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {305, "Use Proxy "},
        {306, "unused"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {402, "Payment Required"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {410, "Gone"},
        {411, "Length Required"},
        {412, "Precondition Failed"},
        {413, "Payload Too Large"},
        {414, "URI Too Long"},
        {415, "Unsupported Media Type"},
        {416, "Requested Range Not Satisfiable"},
        {417, "Expectation Failed"},
        {418, "I'm a teapot"},
        {421, "Misdirected Request"},
        {422, "Unprocessable Entity (WebDAV)"},
        {423, "Locked (WebDAV)"},
        {424, "Failed Dependency (WebDAV)"},
        {426, "Upgrade Required"},
        {428, "Precondition Required"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {451, "Unavailable For Legal Reasons"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
        {505, "HTTP Version Not Supported"},
        {506, "Variant Also Negotiates"},
        {507, "Insufficient Storage"},
        {508, "Loop Detected (WebDAV)"},
        {510, "Not Extended"},
        {511, "Network Authentication Required"},
        {0, "Unknown"},
        {-1, "Unknown"},
        {7, "Unknown"},
        {419, "Unknown"},
        {509, "Unknown"},
        {999, "Unknown"},
    };
    // Built with a null connection: DecodeError needs nothing from the connection.
    kIOHandler_HTTP channel(nullptr, "", "");
    for (const auto& [code, text] : texts) {
        EXPECT_EQ(channel.DecodeError(code), text) << code;
    }
}

}  // namespace
}  // namespace zn
