/*
 * Tests the reader of the printer's RT data folders against a local web server that serves
 * listings and files and records every GET. GetRTFiles saves a period's data files into an output
 * folder with CR LF line ends and refuses names that are not plain. GetRTData reads the Z report
 * texts, or the daily takings XML when no text is there, into day and grand totals, a receipt
 * count and summary lines. Each fixture test shares one server, one reader aimed at it with a
 * fixed serial, the reader's collected log, and Italian regional settings used for number parsing
 * and summary formatting. Both reads ask for the demo, da-inviare and rifiutati folders, then the
 * root listing, then the day folders, in that order.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "types/error.h"
#include "io/connection.h"
#include "io/http_channel.h"
#include "support/http_server.h"
#include "platform/regional_settings.h"
#include "rtdata/fp_rt_data.h"

namespace zn {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The serial every file name in these tests begins with.
const std::string kSerial = "99MEY012345";

// Builds a local date-time. Omitted parts give midnight, so At(2024, 1, 30) is 00:00:00.
TDateTime At(int aYear, int aMonth, int aDay, int aHour = 0, int aMinute = 0, int aSecond = 0) {
    return EncodeDateTime({aYear, aMonth, aDay, aHour, aMinute, aSecond, 0});
}

// The printer's web server: paths answered with a body (200) or a status,
// every GET recorded.
class PrinterSite {
public:
    // The server's single handler answers any path. It records the path first, then serves a
    // registered page, or a 404 with "not found" when none is registered.
    PrinterSite()
        : fServer([this](httplib::Server& aServer) {
              aServer.Get(".*", [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
                  // The handler runs on the server's thread while the test registers pages and
                  // reads requests, so both sides take fMutex.
                  std::lock_guard lock(fMutex);
                  fRequests.push_back(aRequest.path);
                  const auto found = fPages.find(aRequest.path);
                  if (found == fPages.end()) {
                      aResponse.status = 404;
                      aResponse.set_content("not found", "text/plain");
                      return;
                  }
                  aResponse.status = found->second.status;
                  aResponse.set_content(found->second.body, "text/html");
              });
          }) {}

    // Registering a path again replaces its answer, which tests use to turn a listed file into an
    // error status.
    void Page(const std::string& aPath, const std::string& aBody, int aStatus = 200) {
        std::lock_guard lock(fMutex);
        fPages[aPath] = {aStatus, aBody};
    }
    // A folder listing linking every name, in an ordinary index page.
    void Listing(const std::string& aFolder, const std::vector<std::string>& aNames) {
        // Each name is both the link target and its text, followed by date and size columns. An
        // empty list gives a page with no links.
        std::string page = "<html><head><title>Index of " + aFolder + "</title></head><body><pre>\n";
        for (const std::string& name : aNames) {
            page += "<a href=\"" + name + "\">" + name + "</a>   12-Feb-2024 10:00   1k\n";
        }
        Page(aFolder, page + "</pre></body></html>");
    }
    // A data file in a day folder, listed there.
    void DayFiles(const std::string& aDay, const std::vector<std::pair<std::string, std::string>>& aFiles) {
        // Each file is served at /www/dati-rt/<day>/<name>, and the day folder's listing links
        // them all by name.
        std::vector<std::string> names;
        for (const auto& [name, body] : aFiles) {
            names.push_back(name);
            Page("/www/dati-rt/" + aDay + "/" + name, body);
        }
        Listing("/www/dati-rt/" + aDay + "/", names);
    }
    // Returns a copy taken under the lock, so callers can walk it while the server keeps
    // recording.
    std::vector<std::string> Requests() const {
        std::lock_guard lock(fMutex);
        return fRequests;
    }
    bool Requested(const std::string& aPath) const {
        const auto requests = Requests();
        return std::find(requests.begin(), requests.end(), aPath) != requests.end();
    }
    std::string Address() const { return fServer.Url(""); }

private:
    struct Answer {
        int status = 200;
        std::string body;
    };
    // Declared mutable so the const readers can lock it.
    mutable std::mutex fMutex;
    std::map<std::string, Answer> fPages;
    std::vector<std::string> fRequests;
    // Declared last, so it is destroyed before the maps its handler reads.
    test::HttpServer fServer;
};

// One call of the reader's log callback: its title, message and message type.
struct LogLine {
    std::string title;
    std::string message;
    tZN_MessageType type;
};

class RTDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Named by process id and test name, so runs and tests never share a folder. Anything left
        // from an earlier run is removed first.
        fFolder = std::filesystem::temp_directory_path() /
                  ("zn_rtdata_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(fFolder);
        std::filesystem::create_directories(fFolder);
        // The reader is aimed at the fake site and the fixed serial before each test.
        fReader.SetAddress(fSite.Address());
        fReader.SetSerialNumber(kSerial);
        // Collects every log call, so tests can look up a title and part of its message.
        fReader.SetOnWriteLog([this](const std::string& aTitle, const std::string& aMessage, tZN_MessageType aType) {
            fLog.push_back({aTitle, aMessage, aType});
        });
        // Decimal comma and thousands dot. Z report values such as "1.234,56" are read with these,
        // and summary amounts are written with them, as in "1.500,00".
        RegionalSettings italian;
        italian.decimalSeparator = ",";
        italian.thousandSeparator = ".";
        italian.shortDateFormat = "dd/mm/yyyy";
        SetRegionalSettingsForTesting(italian);
    }
    void TearDown() override {
        // Restores the regional settings so later tests see the defaults again.
        ResetRegionalSettings();
        std::filesystem::remove_all(fFolder);
    }

    // Not created here; GetRTFiles creates it when it saves.
    std::string Output() const { return (fFolder / "out").string(); }
    // Read in binary so CR LF pairs come back unchanged.
    static std::string ReadFile(const std::filesystem::path& aPath) {
        std::ifstream file(aPath, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    // The sorted names in the output folder. directory_iterator throws if the folder was never
    // created.
    std::vector<std::string> SavedFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Output())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // True when some log line has exactly aTitle and contains aPart.
    bool Logged(const std::string& aTitle, const std::string& aPart) const {
        for (const LogLine& line : fLog) {
            if (line.title == aTitle && line.message.find(aPart) != std::string::npos) return true;
        }
        return false;
    }

    struct Totals {
        std::vector<std::string> lines;
        Currency sales, refunds, voids, gtSales, gtRefunds, gtVoids;
        // Starts at -1, so the checks show that a read really set it, for example to 0 for
        // takings.
        int32_t receipts = -1;
    };
    // aComplete: every folder listed and every file read.
    Totals Data(TDateTime aStart, TDateTime aEnd, bool aComplete = true) {
        Totals t;
        // The result must equal aComplete, so a read that should be partial must report false
        // while still filling the totals.
        EXPECT_EQ(fReader.GetRTData(aStart, aEnd, t.lines, t.sales, t.refunds, t.voids, t.gtSales, t.gtRefunds,
                                    t.gtVoids, t.receipts),
                  aComplete);
        return t;
    }

    PrinterSite fSite;
    kFPRTData fReader;
    std::vector<LogLine> fLog;
    std::filesystem::path fFolder;
};

// Serial, dash, stamp, then suffix: Name("20240130T120000", "-ZREPORT.txt") gives
// "99MEY012345-20240130T120000-ZREPORT.txt".
std::string Name(const std::string& aStamp, const std::string& aSuffix) { return kSerial + "-" + aStamp + aSuffix; }

TEST_F(RTDataTest, DownloadsTheFilesStrictlyInsideARangeAcrossMidnight) {
    // The special folders list nothing here, so only da-inviare and the day folders add files.
    fSite.Listing("/www/dati-rt/demo/", {});
    fSite.Listing("/www/dati-rt/rifiutati/", {});
    // A file waiting in da-inviare is saved like the day files when its stamp falls in the period.
    fSite.Listing("/www/dati-rt/da-inviare/", {Name("20240130T230500", "-CORRISP.xml")});
    fSite.Page("/www/dati-rt/da-inviare/" + Name("20240130T230500", "-CORRISP.xml"), "<a/>");
    // Files around the 22:00 low bound. 21:59:59 is outside; the Z report stamped 22:00:00 is
    // saved, but the bare name with no suffix is not.
    fSite.DayFiles("20240130", {{Name("20240130T215959", "-ZREPORT.txt"), "too early"},
                                {Name("20240130T220000", ""), "the low bound itself"},
                                {Name("20240130T220000", "-ZREPORT.txt"), "first\nsecond\n"},
                                {Name("20240130T235900", "-CORRISP.xml"), "one\r\ntwo"}});
    fSite.DayFiles("20240131", {{Name("20240131T120000", "-ZREPORT.txt"), "noon\rline"}});
    // Files around the 02:00 high bound on 1 February. 01:59:59 is saved; the bare name at
    // 02:00:00 and the 09:00 report are not.
    fSite.DayFiles("20240201", {{Name("20240201T015959", "-ZREPORT.txt"), "end day"},
                                {Name("20240201T020000", ""), "the high bound itself"},
                                {Name("20240201T090000", "-ZREPORT.txt"), "too late"}});

    int32_t count = -1;
    EXPECT_TRUE(fReader.GetRTFiles(At(2024, 1, 30, 22), At(2024, 2, 1, 2), Output(), count));

    // Five files: the 30th's 22:00 report and 23:59 takings, the waiting file, noon of the 31st,
    // and 01:59:59 of the 1st.
    EXPECT_EQ(count, 5);
    EXPECT_THAT(SavedFiles(), ElementsAre(Name("20240130T220000", "-ZREPORT.txt"),
                                          Name("20240130T230500", "-CORRISP.xml"),
                                          Name("20240130T235900", "-CORRISP.xml"),
                                          Name("20240131T120000", "-ZREPORT.txt"),
                                          Name("20240201T015959", "-ZREPORT.txt")));
    // Saved as text with CR LF line ends.
    EXPECT_EQ(ReadFile(std::filesystem::path(Output()) / Name("20240130T220000", "-ZREPORT.txt")),
              "first\r\nsecond\r\n");
    // An existing CR LF stays a single pair, and a missing final line end is added.
    EXPECT_EQ(ReadFile(std::filesystem::path(Output()) / Name("20240130T235900", "-CORRISP.xml")), "one\r\ntwo\r\n");
    // A lone CR becomes CR LF too.
    EXPECT_EQ(ReadFile(std::filesystem::path(Output()) / Name("20240131T120000", "-ZREPORT.txt")),
              "noon\r\nline\r\n");
    // The period ends on 1 February, so the next day's folder is never listed.
    EXPECT_FALSE(fSite.Requested("/www/dati-rt/20240202/"));
    // A file outside the period is not even downloaded.
    EXPECT_FALSE(fSite.Requested("/www/dati-rt/20240130/" + Name("20240130T215959", "-ZREPORT.txt")));
}

TEST_F(RTDataTest, ReplacesAnExistingFileAndCreatesMissingParents) {
    fSite.DayFiles("20240130", {{Name("20240130T120000", "-ZREPORT.txt"), "new"}});
    const std::string output = (fFolder / "a" / "b" / "c").string();
    std::filesystem::create_directories(output);
    // Longer than the new text, so an overwrite in place would leave its tail behind.
    std::ofstream(std::filesystem::path(output) / Name("20240130T120000", "-ZREPORT.txt")) << "old text, longer";

    int32_t count = 0;
    EXPECT_TRUE(fReader.GetRTFiles(At(2024, 1, 30), At(2024, 1, 30, 23), output, count));
    EXPECT_EQ(count, 1);
    // The whole old text is gone; only the new line remains.
    EXPECT_EQ(ReadFile(std::filesystem::path(output) / Name("20240130T120000", "-ZREPORT.txt")), "new\r\n");
}

TEST_F(RTDataTest, AFailedDownloadStopsTheOthers) {
    fSite.DayFiles("20240130", {{Name("20240130T100000", "-ZREPORT.txt"), "one"},
                                {Name("20240130T110000", "-ZREPORT.txt"), "two"},
                                {Name("20240130T120000", "-ZREPORT.txt"), "three"}});
    // The middle file fails with 500 while the others would succeed.
    fSite.Page("/www/dati-rt/20240130/" + Name("20240130T110000", "-ZREPORT.txt"), "gone", 500);

    int32_t count = -1;
    EXPECT_FALSE(fReader.GetRTFiles(At(2024, 1, 30), At(2024, 1, 30, 23), Output(), count));
    // Only the file before the failure is saved and counted. The third is never asked for.
    EXPECT_EQ(count, 1);
    EXPECT_THAT(SavedFiles(), ElementsAre(Name("20240130T100000", "-ZREPORT.txt")));
    EXPECT_FALSE(fSite.Requested("/www/dati-rt/20240130/" + Name("20240130T120000", "-ZREPORT.txt")));
    EXPECT_TRUE(Logged("HTTP Error", "500"));
}

TEST_F(RTDataTest, LinksThatAreNotPlainNamesNeverLeaveTheOutputFolder) {
    // A well-formed stamped name, used to build every unsafe variant.
    const std::string evil = Name("20240130T120000", "");
    // Parent references, Windows separators, an absolute path, a control character and an empty
    // link sit beside one plain name.
    fSite.Listing("/www/dati-rt/demo/",
                  {"../", "..", ".", "../../" + evil + "-escape.txt", "..\\..\\" + evil + "-win.txt",
                   "/etc/" + evil, evil + "\x01" + "ctl.txt", "", evil + "-plain.txt"});
    // A day-folder file whose link climbs out through slashes.
    fSite.DayFiles("20240130", {{evil + "/../../" + evil + "-ZREPORT.txt", "sneaky"}});
    // These paths answer with content, so a link the reader followed would succeed and leave a
    // file. No such file means the link was refused.
    for (const std::string& path :
         {"/www/dati-rt/" + evil + "-escape.txt", "/www/dati-rt/demo/" + evil + "-plain.txt", "/etc/" + evil}) {
        fSite.Page(path, "payload");
    }

    int32_t count = -1;
    EXPECT_TRUE(fReader.GetRTFiles(At(2024, 1, 30), At(2024, 1, 30, 23), Output(), count));
    EXPECT_EQ(count, 1);
    EXPECT_THAT(SavedFiles(), ElementsAre(evil + "-plain.txt"));
    std::vector<std::string> besideOutput;
    // Walks the whole test folder to prove nothing was written beside or above the output folder.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(fFolder)) {
        besideOutput.push_back(std::filesystem::relative(entry.path(), fFolder).string());
    }
    EXPECT_THAT(besideOutput, ::testing::UnorderedElementsAre("out", "out/" + evil + "-plain.txt"));
    // Refused links are logged with the name in brackets. The control character is shown as '?'.
    EXPECT_TRUE(Logged("kFPRTData.ListFolder", "[../../" + evil + "-escape.txt]"));
    EXPECT_TRUE(Logged("kFPRTData.ListFolder", "[" + evil + "?ctl.txt]"));
}

TEST_F(RTDataTest, AnEmptyOrUncreatableOutputFolderRaises) {
    int32_t count = -1;
    // An empty folder name raises.
    EXPECT_THROW(fReader.GetRTFiles(At(2024, 1, 30), At(2024, 1, 31), "", count), Error);
    std::ofstream(fFolder / "plainfile") << "x";
    // A plain file in the path makes the folder below it impossible to create.
    try {
        fReader.GetRTFiles(At(2024, 1, 30), At(2024, 1, 31), (fFolder / "plainfile" / "sub").string(), count);
        FAIL() << "no error";
    } catch (const Error& e) {
        // The message names the folder that could not be made.
        EXPECT_THAT(e.what(), HasSubstr("plainfile/sub"));
    }
    // The count is set to 0 on this failure.
    EXPECT_EQ(count, 0);
    // The folder is checked before any request reaches the printer.
    EXPECT_TRUE(fSite.Requests().empty());
}

TEST_F(RTDataTest, ARaisingGetIsLoggedAndCountsAsFailed) {
    fSite.DayFiles("20240130", {{Name("20240130T100000", "-ZREPORT.txt"), "one"}});
    // This sink throws only for the GET log line of the Z report, so the exception rises inside
    // the reader's download.
    fReader.SetOnWriteLog([this](const std::string& aTitle, const std::string& aMessage, tZN_MessageType aType) {
        if (aTitle == "GET" && aMessage.ends_with("-ZREPORT.txt")) throw Error("log sink broke");
        fLog.push_back({aTitle, aMessage, aType});
    });
    int32_t count = -1;
    // The throw is caught. The call reports failure, saves nothing, and logs the message under
    // kFPRTData.Get as an error, through the same sink.
    EXPECT_FALSE(fReader.GetRTFiles(At(2024, 1, 30), At(2024, 1, 30, 23), Output(), count));
    EXPECT_EQ(count, 0);
    ASSERT_TRUE(Logged("kFPRTData.Get", "log sink broke"));
    for (const LogLine& line : fLog) {
        if (line.title == "kFPRTData.Get") {
            EXPECT_EQ(line.type, let_error);
        }
    }
}

TEST_F(RTDataTest, TotalsListEveryCalendarDayOfThePeriod) {
    // 18:00 on 30 January to 06:00 on 2 February touches four calendar days. Each is asked for,
    // though the hours at either end are partial.
    Data(At(2024, 1, 30, 18), At(2024, 2, 2, 6));
    std::vector<std::string> folders;
    for (const std::string& path : fSite.Requests()) {
        // Folder requests end in a slash; file requests do not.
        if (path.ends_with("/")) folders.push_back(path);
    }
    // The printer lists no day folders here: each day is asked for.
    EXPECT_THAT(folders, ElementsAre("/www/dati-rt/demo/", "/www/dati-rt/da-inviare/", "/www/dati-rt/rifiutati/",
                                     "/www/dati-rt/", "/www/dati-rt/20240130/", "/www/dati-rt/20240131/",
                                     "/www/dati-rt/20240201/",
                                     "/www/dati-rt/20240202/"));
}

// Folders asked for, in order.
std::vector<std::string> FolderRequests(const std::vector<std::string>& aRequests) {
    // Keeps the paths ending in a slash, which are the folder listings, in the order the site got
    // them.
    std::vector<std::string> folders;
    for (const std::string& path : aRequests) {
        if (path.ends_with("/")) folders.push_back(path);
    }
    return folders;
}

// A printer that lists its day folders is asked only for the listed days of
// the period, however long the period.
TEST_F(RTDataTest, ListedDayFoldersAreTheOnlyDaysAskedFor) {
    // The root listing mixes the special folders, two plain day names, an absolute link to a day,
    // a listed day with no data, and two names that are not eight-digit dates.
    fSite.Listing("/www/dati-rt/", {"demo/", "da-inviare/", "rifiutati/", "20240130/", "/www/dati-rt/20240131/",
                                    "20240301/", "notaday/", "2024013/"});
    const std::string one = "TOTALE GIORNO VENDITE                  1,00\n";
    const std::string two = "TOTALE GIORNO VENDITE                  2,00\n";
    fSite.DayFiles("20240130", {{Name("20240130T100000", "-ZREPORT.txt"), one}});
    fSite.DayFiles("20240131", {{Name("20240131T100000", "-ZREPORT.txt"), two}});
    int32_t count = -1;
    // A period of two centuries is allowed here, because only the listed days are read.
    EXPECT_TRUE(fReader.GetRTFiles(At(1900, 1, 1), At(2100, 12, 31), Output(), count));
    EXPECT_EQ(count, 2);
    // 20240301 is asked for because it is listed and in the period. notaday and 2024013 never are,
    // and the special folders are not asked again as days.
    EXPECT_THAT(FolderRequests(fSite.Requests()),
                ElementsAre("/www/dati-rt/demo/", "/www/dati-rt/da-inviare/", "/www/dati-rt/rifiutati/",
                            "/www/dati-rt/", "/www/dati-rt/20240130/", "/www/dati-rt/20240131/",
                            "/www/dati-rt/20240301/"));

    // Of the listed days, only 20240131 falls between 31 January and 29 February, so the day total
    // is its 2,00.
    const Totals t = Data(At(2024, 1, 31), At(2024, 2, 29, 23));
    EXPECT_EQ(t.sales, Currency::Parse("2"));
    EXPECT_FALSE(fSite.Requested("/www/dati-rt/20240201/"));
}

// Without a listing of the day folders every day costs a request: a period
// over 400 days is refused before any is asked for.
TEST_F(RTDataTest, WithoutDayListingAPeriodOver400DaysIsRefused) {
    int32_t count = -1;
    // This site has no root listing, so reading 1900 to 2100 day by day would cost 73414 requests,
    // and the call is refused.
    EXPECT_THAT([&] { fReader.GetRTFiles(At(1900, 1, 1), At(2100, 12, 31), Output(), count); },
                ::testing::ThrowsMessage<Error>(
                    "The printer does not list its RT data folders, and a period of 73414 days is more than the "
                    "400 read one day at a time"));
    std::vector<std::string> lines;
    Currency amount;
    // 1 January 2024 to 4 February 2025 is 366 + 35 = 401 calendar days counting both ends, one
    // over the limit. The totals read is refused the same way.
    EXPECT_THROW(fReader.GetRTData(At(2024, 1, 1), At(2025, 2, 4), lines, amount, amount, amount, amount, amount,
                                   amount, count),
                 Error);
    // Neither refusal asked for a day folder; every day folder name here starts with 1 or 2.
    for (const std::string& folder : FolderRequests(fSite.Requests())) {
        EXPECT_EQ(folder.find("/www/dati-rt/1"), std::string::npos) << folder;
        EXPECT_EQ(folder.find("/www/dati-rt/2"), std::string::npos) << folder;
    }
    // Ending a day earlier gives exactly 400 days, which is still read, up to its last day.
    EXPECT_TRUE(fReader.GetRTFiles(At(2024, 1, 1), At(2025, 2, 3), Output(), count));
    EXPECT_TRUE(fSite.Requested("/www/dati-rt/20250203/"));
}

// A file that cannot be written whole (a full disk) never lies under its
// final name.
TEST_F(RTDataTest, AFileThatCannotBeWrittenWholeIsNotLeftUnderItsName) {
    const std::string name = Name("20240130T100000", "-ZREPORT.txt");
    fSite.DayFiles("20240130", {{name, std::string(100000, 'x')}});
    std::filesystem::create_directories(Output());
    // The reader writes under name + ".part" first, and that name links to /dev/full, where every
    // write fails for lack of space.
    std::filesystem::create_symlink("/dev/full", std::filesystem::path(Output()) / (name + ".part"));
    int32_t count = -1;
    // The failed write raises instead of being counted.
    EXPECT_THROW(fReader.GetRTFiles(At(2024, 1, 30), At(2024, 1, 30, 23), Output(), count), Error);
    // The output is empty: neither the final name nor the .part entry is left.
    EXPECT_TRUE(SavedFiles().empty());
}

// A Z report text with every labeled line the reader takes, amounts in the Italian format, and a
// title line that is kept among the lines but gives no value.
const char* kZReport =
    "          CHIUSURA GIORNALIERA\n"
    "TOTALE GIORNO VENDITE              1.234,56\n"
    "TOTALE GIORNO RESO MERCE              10,00\n"
    "TOTALE GIORNO ANNULLAMENTI             5,50\n"
    "GRAN TOTALE VENDITE               98.765,43\n"
    "GRAN TOTALE RESI                     100,00\n"
    "GRAN TOTALE ANNULLAMENTI              50,00\n"
    "NUMERO DOCUMENTI COMMERCIALI             42\n";

// Daily takings XML. aClosing fills Progressivo, which the summary shows as the closing number;
// DataOraRilevazione gives the summary's date and time; aSummaries go inside DatiRT.
std::string Takings(const std::string& aSummaries, int aClosing = 7) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<n1:DatiCorrispettivi xmlns:n1=\"http://ivaservizi.agenziaentrate.gov.it/docs/xsd/corrispettivi/dati/v1.0\">"
           "<Trasmissione><Progressivo>" +
           std::to_string(aClosing) +
           "</Progressivo></Trasmissione>"
           "<DataOraRilevazione>2024-01-30T21:05:09+01:00</DataOraRilevazione>"
           "<DatiRT>" +
           aSummaries + "</DatiRT></n1:DatiCorrispettivi>";
}

TEST_F(RTDataTest, ZReportTextGivesTheTotalsAndWinsOverTakings) {
    // The takings and the Z report share a stamp, beside a file whose suffix marks no data file.
    fSite.DayFiles("20240130", {{Name("20240130T210500", "-CORRISP.xml"), Takings("")},
                                {Name("20240130T210500", "-ZREPORT.txt"), kZReport},
                                {Name("20240130T210500", "-notes.txt"), "not a data file"}});
    const Totals t = Data(At(2024, 1, 30), At(2024, 1, 30, 23, 59, 59));
    // "1.234,56" read with the Italian separators gives 1234.56.
    EXPECT_EQ(t.sales, Currency::Parse("1234.56"));
    EXPECT_EQ(t.refunds, Currency::Parse("10"));
    EXPECT_EQ(t.voids, Currency::Parse("5.5"));
    EXPECT_EQ(t.gtSales, Currency::Parse("98765.43"));
    EXPECT_EQ(t.gtRefunds, Currency::Parse("100"));
    EXPECT_EQ(t.gtVoids, Currency::Parse("50"));
    EXPECT_EQ(t.receipts, 42);
    // All eight text lines come back as read, title included, without their line ends.
    EXPECT_EQ(t.lines.size(), 8u);
    EXPECT_EQ(t.lines[1], "TOTALE GIORNO VENDITE              1.234,56");
    // With a Z report text for the stamp, the takings file is never downloaded, and neither is the
    // notes file.
    EXPECT_FALSE(fSite.Requested("/www/dati-rt/20240130/" + Name("20240130T210500", "-CORRISP.xml")));
    EXPECT_FALSE(fSite.Requested("/www/dati-rt/20240130/" + Name("20240130T210500", "-notes.txt")));
}

TEST_F(RTDataTest, SeveralZReportsAddTheirDaysAndTheLastGivesTheGrandTotals) {
    fSite.DayFiles("20240130", {{Name("20240130T120000", "-ZREPORT.txt"),
                                 "TOTALE GIORNO VENDITE                 10,00\n"
                                 "GRAN TOTALE VENDITE                  500,00\n"
                                 "NUMERO DOCUMENTI COMMERCIALI              3\n"},
                                {Name("20240130T220000", "-ZREPORT.txt"),
                                 "TOTALE GIORNO VENDITE                 20,00\n"
                                 "TOTALE GIORNO VENDITE                 25,00\n"
                                 "GRAN TOTALE RESI                       1,00\n"
                                 "NUMERO DOCUMENTI COMMERCIALI              4\n"}});
    // The low bound is inclusive for totals.
    const Totals t = Data(At(2024, 1, 30, 12), At(2024, 1, 30, 23));
    // Within one file a repeated line keeps its last value, so 25,00 replaces 20,00; across files
    // the values add: 10 + 25 = 35.
    EXPECT_EQ(t.sales, Currency::Parse("35"));
    // Receipt counts also add across files: 3 + 4.
    EXPECT_EQ(t.receipts, 7);
    // Grand totals come only from the last file. It has no GRAN TOTALE VENDITE, so the first
    // file's 500,00 is dropped and the value stays zero.
    EXPECT_EQ(t.gtSales, Currency());
    EXPECT_EQ(t.gtRefunds, Currency::Parse("1"));
}

TEST_F(RTDataTest, AZReportValueThatIsNotANumberRaises) {
    // Trailing letters, a decimal in a count, and dashes for an amount must each raise, not read
    // as zero or as a cut-off number.
    for (const std::string& line : {std::string("TOTALE GIORNO VENDITE             12,34abc"),
                                    std::string("NUMERO DOCUMENTI COMMERCIALI        4,5"),
                                    std::string("GRAN TOTALE ANNULLAMENTI            ------")}) {
        SCOPED_TRACE(line);
        // The same path is registered again each round, replacing the previous text.
        fSite.DayFiles("20240130", {{Name("20240130T120000", "-ZREPORT.txt"), line + "\n"}});
        std::vector<std::string> lines;
        Currency a, b, c, d, e, f;
        int32_t n = 0;
        EXPECT_THROW(fReader.GetRTData(At(2024, 1, 30), At(2024, 1, 30, 23), lines, a, b, c, d, e, f, n), Error);
    }
}

TEST_F(RTDataTest, DailyTakingsGiveGrossTotalsAndASummary) {
    // Three summaries: 22% with 19,80 tax and 10,00 voided; N2, all zero; and N4 with 1.500,00 and
    // 2,50 returned.
    fSite.DayFiles("20240130",
                   {{Name("20240130T210509", "-CORRISP.xml"),
                     Takings("<Riepilogo><IVA><AliquotaIVA>22.00</AliquotaIVA><Imposta>19.80</Imposta></IVA>"
                             "<Ammontare>100.00</Ammontare><TotaleAmmontareAnnulli>10.00</TotaleAmmontareAnnulli>"
                             "<TotaleAmmontareResi>0.00</TotaleAmmontareResi></Riepilogo>"
                             "<Riepilogo><Natura>N2</Natura><Ammontare>0.00</Ammontare>"
                             "<TotaleAmmontareAnnulli>0.00</TotaleAmmontareAnnulli>"
                             "<TotaleAmmontareResi>0.00</TotaleAmmontareResi></Riepilogo>"
                             "<Riepilogo><Natura>N4</Natura><Ammontare>1500.00</Ammontare>"
                             "<TotaleAmmontareAnnulli>0.00</TotaleAmmontareAnnulli>"
                             "<TotaleAmmontareResi>2.50</TotaleAmmontareResi></Riepilogo>")}});
    const Totals t = Data(At(2024, 1, 30), At(2024, 1, 30, 23));
    // 22%: GV 12.20, gross 109.80 + 12.20; N4: refunds 2.50, gross 1497.50 + 2.50.
    EXPECT_EQ(t.sales, Currency::Parse("1622.00"));
    EXPECT_EQ(t.voids, Currency::Parse("12.20"));
    EXPECT_EQ(t.refunds, Currency::Parse("2.50"));
    // Takings carry no receipt count, so it is 0, and they give no grand totals.
    EXPECT_EQ(t.receipts, 0);
    EXPECT_EQ(t.gtSales, Currency());
    // Lays out a summary row 50 characters wide: left text, padding spaces, right text.
    auto line = [](const std::string& aLeft, const std::string& aRight) {
        return aLeft + std::string(50 - aLeft.size() - aRight.size(), ' ') + aRight;
    };
    // The N2 summary gets no block. Each block shows net amounts and the tax, while the totals are
    // gross: 1.622,00 - 2,50 - 12,20 = 1.607,30.
    EXPECT_THAT(t.lines, ElementsAre(std::string(15, ' ') + "Chiusura Giornaliera", "", line("Matricola:", kSerial),
                                     line("Data Chiusura:", "30-01-2024 21:05:09"), line("Numero Chiusura:", "7"), "",
                                     "IVA 22%", line("Imponibile Vendite", "100,00"), line("Imponibile Resi", "0,00"),
                                     line("Imponibile Annullamenti", "10,00"), line("Importo IVA", "19,80"), "",
                                     "IVA N4", line("Imponibile Vendite", "1.500,00"), line("Imponibile Resi", "2,50"),
                                     line("Imponibile Annullamenti", "0,00"), line("Importo IVA", "0,00"), "",
                                     "TOTALI", line("Totale Giorno", "1.607,30"), line("Totale Vendite", "1.622,00"),
                                     line("Totale Resi", "2,50"), line("Totale Annullamenti", "12,20"), ""));
}

TEST_F(RTDataTest, TheTakingsExampleGivesADayTotalOf109Point80) {
    // One 22% summary with its IVA element last, so the order of elements inside a summary does
    // not change the result.
    fSite.DayFiles("20240130",
                   {{Name("20240130T210509", "-CORRISP.xml"),
                     Takings("<Riepilogo><Ammontare>100.00</Ammontare>"
                             "<TotaleAmmontareAnnulli>10.00</TotaleAmmontareAnnulli>"
                             "<TotaleAmmontareResi>0</TotaleAmmontareResi>"
                             "<IVA><AliquotaIVA>22</AliquotaIVA><Imposta>19.80</Imposta></IVA></Riepilogo>")}});
    const Totals t = Data(At(2024, 1, 30), At(2024, 1, 30, 23));
    // 100,00 net at 22% gives 122,00 gross, and the 10,00 voided gives 12,20.
    EXPECT_EQ(t.sales, Currency::Parse("122.00"));
    EXPECT_EQ(t.voids, Currency::Parse("12.20"));
    EXPECT_EQ(t.sales - t.refunds - t.voids, Currency::Parse("109.80"));
    // The label is 13 characters and "109,80" is 6, so 31 spaces fill the row to 50.
    EXPECT_THAT(t.lines, ::testing::Contains(
                             "Totale Giorno" + std::string(50 - 13 - 6, ' ') + "109,80"));
}

TEST_F(RTDataTest, GrossAmountsRoundHalvesToEven) {
    // 10% of 0.25 is 0.025 and of 0.35 is 0.035: 0.275 -> 0.28, 0.385 -> 0.38.
    fSite.DayFiles("20240130",
                   {{Name("20240130T210509", "-CORRISP.xml"),
                     Takings("<Riepilogo><Ammontare>0</Ammontare><TotaleAmmontareAnnulli>0.25</TotaleAmmontareAnnulli>"
                             "<TotaleAmmontareResi>0.35</TotaleAmmontareResi>"
                             "<IVA><AliquotaIVA>10</AliquotaIVA><Imposta>0</Imposta></IVA></Riepilogo>")}});
    const Totals t = Data(At(2024, 1, 30), At(2024, 1, 30, 23));
    EXPECT_EQ(t.voids, Currency::Parse("0.28"));
    EXPECT_EQ(t.refunds, Currency::Parse("0.38"));
}

TEST_F(RTDataTest, MalformedTakingsRaise) {
    // Each body is paired with a part of the error message it must raise.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"this is not XML <", ""},
        {Takings("").replace(Takings("").find("<DatiRT>"), 17, ""), "DatiRT node not found"},
        {"<r><DataOraRilevazione>2024-01-30T21:05:09</DataOraRilevazione><DatiRT/></r>",
         "Trasmissione node not found"},
        {Takings("<Riepilogo><Ammontare>1</Ammontare><TotaleAmmontareResi>0</TotaleAmmontareResi></Riepilogo>"),
         "TotaleAmmontareAnnulli node not found"},
        {Takings("<Riepilogo><Ammontare>1,5</Ammontare><TotaleAmmontareAnnulli>0</TotaleAmmontareAnnulli>"
                 "<TotaleAmmontareResi>0</TotaleAmmontareResi></Riepilogo>"),
         "Ammontare"},
        {Takings("<Riepilogo><Ammontare>1</Ammontare><TotaleAmmontareAnnulli>0</TotaleAmmontareAnnulli>"
                 "<TotaleAmmontareResi>0</TotaleAmmontareResi><IVA><AliquotaIVA>22</AliquotaIVA></IVA></Riepilogo>"),
         "Imposta node not found"},
        // Amounts whose gross value or sum no amount can hold.
        {Takings("<Riepilogo><Ammontare>0</Ammontare><TotaleAmmontareAnnulli>900000000000000</TotaleAmmontareAnnulli>"
                 "<TotaleAmmontareResi>0</TotaleAmmontareResi>"
                 "<IVA><AliquotaIVA>22</AliquotaIVA><Imposta>0</Imposta></IVA></Riepilogo>"),
         "Currency value out of range"},
        {Takings("<Riepilogo><Ammontare>900000000000000</Ammontare><TotaleAmmontareAnnulli>0</TotaleAmmontareAnnulli>"
                 "<TotaleAmmontareResi>0</TotaleAmmontareResi></Riepilogo>"
                 "<Riepilogo><Ammontare>900000000000000</Ammontare><TotaleAmmontareAnnulli>0</TotaleAmmontareAnnulli>"
                 "<TotaleAmmontareResi>0</TotaleAmmontareResi></Riepilogo>"),
         "Currency value out of range"},
    };
    for (const auto& [body, message] : cases) {
        SCOPED_TRACE(body);
        // Each case replaces the same file before the read.
        fSite.DayFiles("20240130", {{Name("20240130T210509", "-CORRISP.xml"), body}});
        std::vector<std::string> lines;
        Currency a, b, c, d, e, f;
        int32_t n = 0;
        try {
            // Every case must raise; returning normally fails the test.
            fReader.GetRTData(At(2024, 1, 30), At(2024, 1, 30, 23), lines, a, b, c, d, e, f, n);
            ADD_FAILURE() << "no error";
        } catch (const Error& error) {
            EXPECT_THAT(error.what(), HasSubstr(message));
        }
    }
}

// An absent folder holds nothing; one the printer fails to show may hold files
// the host would never learn of.
TEST_F(RTDataTest, AFolderThatCannotBeListedFailsButAnAbsentOneDoesNot) {
    fSite.DayFiles("20240130", {{Name("20240130T100000", "-ZREPORT.txt"), "TOTALE GIORNO VENDITE                  1,00\n"}});
    int32_t count = -1;
    // With every folder answering, the file is saved and its total read.
    EXPECT_TRUE(fReader.GetRTFiles(At(2024, 1, 30), At(2024, 1, 30, 23), Output(), count));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(Data(At(2024, 1, 30), At(2024, 1, 30, 23)).sales, Currency::Parse("1"));

    // rifiutati now answers 503 instead of its listing.
    fSite.Page("/www/dati-rt/rifiutati/", "busy", 503);
    EXPECT_FALSE(fReader.GetRTFiles(At(2024, 1, 30), At(2024, 1, 30, 23), Output(), count));
    // The listing failure comes before the day folders, so nothing is saved and the count is 0.
    EXPECT_EQ(count, 0);
    // The totals read still sums the day's 1,00 but reports itself incomplete.
    EXPECT_EQ(Data(At(2024, 1, 30), At(2024, 1, 30, 23), false).sales, Currency::Parse("1"));
    EXPECT_TRUE(Logged("HTTP Error", "503"));
}

TEST_F(RTDataTest, AFailedFileReadStopsTheLaterReads) {
    fSite.DayFiles("20240130", {{Name("20240130T100000", "-ZREPORT.txt"), "TOTALE GIORNO VENDITE                  1,00\n"},
                                {Name("20240130T110000", "-ZREPORT.txt"), ""},
                                {Name("20240130T120000", "-ZREPORT.txt"), "TOTALE GIORNO VENDITE                  4,00\n"}});
    // The middle file answers 404. A missing file counts as a failure, unlike a missing folder.
    fSite.Page("/www/dati-rt/20240130/" + Name("20240130T110000", "-ZREPORT.txt"), "", 404);
    const Totals t = Data(At(2024, 1, 30), At(2024, 1, 30, 23), false);
    // Only the first file's 1,00 is counted, and the third file is not asked for.
    EXPECT_EQ(t.sales, Currency::Parse("1"));
    EXPECT_FALSE(fSite.Requested("/www/dati-rt/20240130/" + Name("20240130T120000", "-ZREPORT.txt")));
}

TEST(RTDataCredentials, GetsUseTheChannelsCredentialsAndTimeouts) {
    // Every path needs a digest login with these credentials. The day folder lists one Z report,
    // and every other path answers a count line of 5.
    test::HttpServer server([](httplib::Server& aServer) {
        aServer.Get(".*", test::DigestProtected("vqrmt", "secret",
                                                [](const httplib::Request& aRequest, httplib::Response& aResponse) {
                                                    aResponse.set_content(aRequest.path == "/www/dati-rt/20240130/"
                                                                              ? "<a href=\"" + kSerial +
                                                                                    "-20240130T100000-ZREPORT.txt\">"
                                                                              : "NUMERO DOCUMENTI COMMERCIALI              5\n",
                                                                          "text/html");
                                                }));
    });
    kConnection connection;
    connection.SetURL(server.Url(""));
    connection.SetAuthType(at_Digest);
    connection.SetUser("vqrmt");
    connection.SetPassword("secret");
    connection.SetConnectTimeOut(3000);
    connection.SetReadTimeOut(5000);
    // The channel carries the connection's URL, digest login and timeouts. Handing it to the
    // reader makes the reader's GETs use them.
    kIOHandler_HTTP channel(&connection, "", "");
    kFPRTData reader;
    reader.SetAddress(server.Url(""));
    reader.SetSerialNumber(kSerial);
    reader.SetIOHandler(&channel);
    std::vector<std::string> lines;
    Currency a, b, c, d, e, f;
    int32_t count = 0;
    // Through the channel, the day folder lists the Z report and its count line gives 5.
    EXPECT_TRUE(reader.GetRTData(At(2024, 1, 30), At(2024, 1, 30, 23), lines, a, b, c, d, e, f, count));
    EXPECT_EQ(count, 5);

    // Without the channel the printer refuses the reader.
    reader.SetIOHandler(nullptr);
    count = 0;
    // The result is left unchecked here; the count staying 0 shows the reader got nothing past the
    // login.
    reader.GetRTData(At(2024, 1, 30), At(2024, 1, 30, 23), lines, a, b, c, d, e, f, count);
    EXPECT_EQ(count, 0);
}

TEST(RTDataSummaryLine, LeftCenterAndRightParts) {
    std::vector<std::string> lines;
    // 10 characters + 29 spaces + 11 characters make the 50-character width.
    kFPRTData::AddSummaryLine(lines, "Matricola:", "", "99MEY012345");
    // All three parts empty give an empty line, not 50 spaces.
    kFPRTData::AddSummaryLine(lines, "", "", "");
    // A center part alone is indented by (50 - 6) / 2 = 22 spaces, with no trailing padding.
    kFPRTData::AddSummaryLine(lines, "", "TOTALI", "");
    // 48 + 5 characters exceed 50, so the left part is cut to 45 to keep the right part whole.
    kFPRTData::AddSummaryLine(lines, std::string(48, 'x'), "", "12,00");
    EXPECT_THAT(lines, ElementsAre("Matricola:" + std::string(29, ' ') + "99MEY012345", "",
                                   std::string(22, ' ') + "TOTALI",
                                   std::string(45, 'x') + "12,00"));
}

TEST(RTDataPlainName, OnlyPlainNamesServeAsLocalFileNames) {
    // Dots are allowed when the name is not exactly "." or "..".
    for (const char* name : {"99MEY012345-20240130T120000-ZREPORT.txt", "a", "...", "a..b"}) {
        EXPECT_TRUE(kFPRTData::IsPlainFileName(name)) << name;
    }
    // Empty names, the dot names, either path separator, and control characters such as newline,
    // tab and DEL are refused.
    for (const char* name : {"", ".", "..", "../x", "a/b", "a\\b", "x\n", "\x7f", "tab\tname"}) {
        EXPECT_FALSE(kFPRTData::IsPlainFileName(name)) << name;
    }
}

}  // namespace
}  // namespace zn
