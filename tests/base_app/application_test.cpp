/*
 * Tests the application base. The parts covered are the release table reader, the application
 * object's log, switches, message catalogue, stop watches, single-instance lock, error handling
 * and wait text, plus the setup list and the argument reader. The fixture points ZNRP_HOME and
 * XDG_RUNTIME_DIR at a fresh temporary folder, so each application object under test sees that
 * folder as its executable folder. LoadTable gives tZN_ApplicationInfo::Load a lookup over a map
 * in place of the release table linked into the program.
 */
#include "base/application.h"

#include <gtest/gtest.h>

#include <any>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>

#include "types/error.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/regional_settings.h"

namespace zn {
namespace {

// Creates a unique folder under the system temporary directory with mkdtemp. On destruction it
// removes the folder and everything in it, ignoring any removal error.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "znapp_XXXXXX").string();
        fPath = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code error;
        std::filesystem::remove_all(fPath, error);
    }
    const std::string& Path() const { return fPath; }

private:
    std::string fPath;
};

// A null value unsets the variable, so TearDown can also restore a variable that did not exist
// before.
void SetEnv(const char* aName, const char* aValue) {
    if (aValue) {
        ::setenv(aName, aValue, 1);
    } else {
        ::unsetenv(aName);
    }
}

// Points the executable's folder and the lock folder at a temporary folder.
class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each old value is saved before it is overwritten; nullopt records that the variable was
        // unset.
        for (const char* name : {"ZNRP_HOME", "XDG_RUNTIME_DIR"}) {
            const char* old = std::getenv(name);
            fSaved[name] = old ? std::optional<std::string>(old) : std::nullopt;
            ::setenv(name, fHome.Path().c_str(), 1);
        }
        // LC_ALL is only saved here, so tests that change it get the old value back in TearDown.
        const char* lcAll = std::getenv("LC_ALL");
        fSaved["LC_ALL"] = lcAll ? std::optional<std::string>(lcAll) : std::nullopt;
    }
    void TearDown() override {
        for (const auto& [name, value] : fSaved) {
            SetEnv(name.c_str(), value ? value->c_str() : nullptr);
        }
        // The test clock and the regional settings read earlier would carry into later tests
        // unless they are reset here.
        SetClockForTesting(std::nullopt);
        ResetRegionalSettings();
    }

    static std::string ReadFile(const std::string& aPath) {
        std::ifstream in(aPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    TempFolder fHome;
    std::map<std::string, std::optional<std::string>> fSaved;
};

using Table = std::map<int, std::string>;

// Each call of the lookup adds to aCalls when it is given. An identifier missing from the table
// yields empty text, which Load treats as a miss.
tZN_ApplicationInfo LoadTable(const Table& aTable, int* aCalls = nullptr) {
    tZN_ApplicationInfo info;
    info.Load([&](int aId) {
        if (aCalls) ++*aCalls;
        const auto found = aTable.find(aId);
        return found != aTable.end() ? found->second : std::string();
    });
    return info;
}

// Each $VERSION starts a new history entry, and $RELEASEDATE belongs to the latest one. The date
// is read day first, with the day in the first field and the month in the second. The newest entry
// supplies fVersion and fReleaseDate.
TEST(ApplicationInfo, NewestVersionWinsAndHistoryKeepsAll) {
    const auto info = LoadTable({{10000, "$VERSION=2.00"}, {10001, "$VERSION=2.01"}, {10002, "$RELEASEDATE=03/02/2021"}});
    EXPECT_EQ(info.fVersion, "2.01");
    EXPECT_EQ(info.fReleaseDate, EncodeDate(2021, 2, 3));
    ASSERT_EQ(info.fHistory.size(), 2u);
    EXPECT_EQ(info.fHistory[0].fVersion, "2.00");
    EXPECT_EQ(info.fHistory[0].fReleaseDate, 0);
    EXPECT_EQ(info.fHistory[1].fVersion, "2.01");
    EXPECT_EQ(info.fHistory[1].fReleaseDate, EncodeDate(2021, 2, 3));
}

// Identifiers are read upward from 10000, and reading stops after eleven misses in a row. With the
// last entry at 10006 that is 7 calls for 10000 to 10006 plus 11 misses, 18 in all. A gap of ten
// missing identifiers is bridged and a gap of eleven is not, so the first entry may sit at most
// ten past the start.
TEST(ApplicationInfo, GapsOfUpToTenIdentifiers) {
    int calls = 0;
    auto info = LoadTable({{10000, "$VERSION=1"}, {10001, "$AUTHOR=a"}, {10002, "$TEXT=x"}, {10003, "$TEXT=y"},
                           {10006, "$VERSION=2"}},
                          &calls);
    EXPECT_EQ(info.fVersion, "2");
    EXPECT_EQ(calls, 10006 - 10000 + 1 + 11);  // stops after eleven misses in a row

    info = LoadTable({{10000, "$VERSION=1"}, {10011, "$VERSION=2"}});  // ten missing
    EXPECT_EQ(info.fVersion, "2");
    info = LoadTable({{10000, "$VERSION=1"}, {10012, "$VERSION=2"}});  // eleven missing
    EXPECT_EQ(info.fVersion, "1");
    info = LoadTable({{10010, "$VERSION=late"}});
    EXPECT_EQ(info.fVersion, "late");
    EXPECT_EQ(LoadTable({{10011, "$VERSION=too late"}}).fVersion, "");
}

// Keys ignore case, and the value is everything after the first "=". Author and text need a
// current version entry, so the author given before any version is dropped. A release date given
// before any version does not set fReleaseDate. A key without "=" gives empty text, and unknown
// keys and lines that are not keys are ignored. PTEXT and TEXT both add text lines.
TEST(ApplicationInfo, KeysValuesAndCurrentEntry) {
    const auto info = LoadTable({
        {10000, "$author=before any version"},
        {10001, "$RELEASEDATE=01/01/2020"},
        {10002, "$AppDescription=Desc=with=equals"},
        {10003, "$COPYRIGHT"},
        {10004, "$UNKNOWN=ignored"},
        {10005, "$Version=3.1"},
        {10006, "$Author=Me"},
        {10007, "$PTEXT=first"},
        {10008, "$text=second"},
        {10009, "no equals sign"},
    });
    EXPECT_EQ(info.fDescription, "Desc=with=equals");
    EXPECT_EQ(info.fCopyright, "");
    EXPECT_EQ(info.fReleaseDate, 0);
    ASSERT_EQ(info.fHistory.size(), 1u);
    const auto& entry = info.fHistory[0];
    EXPECT_EQ(entry.fVersion, "3.1");
    EXPECT_EQ(entry.fAuthor, "Me");
    EXPECT_EQ(entry.fText, (std::vector<std::string>{"first", "second"}));
}

// Day, month and year are taken from fixed character positions. Separators are not checked, an
// unreadable or missing field becomes 1, and trailing text is ignored. A date that is read
// correctly but cannot exist raises, also when it comes through Load.
TEST(ApplicationInfo, ReleaseDateAtFixedPositions) {
    struct Case {
        const char* text;
        int year, month, day;
    } cases[] = {
        {"10/10/2022", 2022, 10, 10},
        {"03-02-2021", 2021, 2, 3},
        {"xx/02/2021", 2021, 2, 1},
        {"05/xy/2021", 2021, 1, 5},
        {"05/06/", 1, 6, 5},
        {"", 1, 1, 1},
        {"05/06/2021 trailing", 2021, 6, 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseReleaseDate(c.text), EncodeDate(c.year, c.month, c.day)) << c.text;
    }
    EXPECT_THROW(ParseReleaseDate("31/02/2021"), Error);
    EXPECT_THROW(LoadTable({{10000, "$VERSION=1"}, {10001, "$RELEASEDATE=00/13/2021"}}), Error);
}

// Reads the release table linked into this test program. It has fifteen entries from 2.00 to 2.14;
// the first four have no release date and each later one is dated after the one before.
TEST(ApplicationInfo, LibraryReleaseTable) {
    tZN_ApplicationInfo info;
    info.Load();
    EXPECT_EQ(info.fDescription, "QBX Driver - FP HTTP");
    EXPECT_FALSE(info.fCopyright.empty());
    EXPECT_EQ(info.fVersion, "2.14");
    EXPECT_EQ(info.fReleaseDate, EncodeDate(2022, 10, 10));
    ASSERT_EQ(info.fHistory.size(), 15u);
    TDate previous = 0;
    for (int minor = 0; minor <= 14; ++minor) {
        const auto& entry = info.fHistory[minor];
        EXPECT_EQ(entry.fVersion, (minor < 10 ? "2.0" : "2.1") + std::to_string(minor % 10));
        EXPECT_FALSE(entry.fText.empty());
        if (minor < 4) {
            EXPECT_EQ(entry.fReleaseDate, 0) << entry.fVersion;
        } else {
            EXPECT_GT(entry.fReleaseDate, previous) << entry.fVersion;
            previous = entry.fReleaseDate;
        }
    }
}

TEST_F(ApplicationTest, VersionTextsWithItalianSettings) {
    // ResetRegionalSettings makes the new LC_ALL take effect. VersionString writes the date in the
    // regional form, with a four-digit year under the Italian settings and a two-digit year under
    // C.
    SetEnv("LC_ALL", "it_IT.UTF-8");
    ResetRegionalSettings();
    tZN_ApplicationInfo info;
    info.Load();
    EXPECT_EQ(info.VersionString(), "[2.14 - 10/10/2022]");
    EXPECT_EQ(DriverVersionText(), "Version 2.14 - 10/10/2022");
    SetEnv("LC_ALL", "C");
    ResetRegionalSettings();
    EXPECT_EQ(info.VersionString(), "[2.14 - 10/10/22]");
}

// The log goes to LogFiles under the executable folder and is named after the executable.
// Log(let_error) writes an ERROR line without touching LastError. ShowAppMessage with 0 both logs
// an ERROR line and sets LastError. Lines end in CRLF.
TEST_F(ApplicationTest, LogNextToTheExecutable) {
    std::string logFile;
    {
        tZN_Application app({"prog"});
        EXPECT_EQ(app.GetLogDirectory(), fHome.Path() + "/LogFiles");
        EXPECT_TRUE(std::filesystem::is_directory(fHome.Path() + "/LogFiles"));
        logFile = app.GetLogFileName();
        EXPECT_EQ(logFile, fHome.Path() + "/LogFiles/test_base_app.log");
        EXPECT_EQ(app.Info().fVersion, "2.14");
        app.Log(let_info, "started");
        EXPECT_EQ(app.LastError(), "");
        app.Log(let_error, "went wrong");
        app.ShowAppMessage(0, "shown");
        EXPECT_EQ(app.LastError(), "shown");
    }
    // The file is read only after the block has destroyed the application object.
    const std::string text = ReadFile(logFile);
    EXPECT_NE(text.find(" - started\r\n"), std::string::npos);
    EXPECT_NE(text.find(" - ERROR - went wrong\r\n"), std::string::npos);
    EXPECT_NE(text.find(" - ERROR - shown\r\n"), std::string::npos);
}

// A relative directory goes under LogFiles and is created there; an absolute one is used as given.
// A new file name keeps the current directory.
TEST_F(ApplicationTest, ChangeLogDirectoryAndFileName) {
    tZN_Application app({"prog"});
    app.ChangeLogDirectory("sub/dir");
    EXPECT_EQ(app.GetLogDirectory(), fHome.Path() + "/LogFiles/sub/dir");
    EXPECT_TRUE(std::filesystem::is_directory(fHome.Path() + "/LogFiles/sub/dir"));
    app.ChangeLogDirectory(fHome.Path() + "/abs");
    EXPECT_EQ(app.GetLogDirectory(), fHome.Path() + "/abs");
    app.ChangeLogFilename("renamed.txt");
    EXPECT_EQ(app.GetLogFileName(), fHome.Path() + "/abs/renamed.txt");
}

// Switches ignore case and may carry a ":" or "=" value, but the name must match whole, so
// "/BATCHX" and "/deb" are not switches. The first argument never counts, and neither does any
// argument that does not start with "/".
TEST_F(ApplicationTest, CommandLineSwitches) {
    struct Case {
        std::vector<std::string> arguments;
        bool batch, debug, test;
    } cases[] = {
        {{"prog", "/batch:1"}, true, false, false},
        {{"prog", "/BATCH"}, true, false, false},
        {{"prog", "/BATCHX", "/debug=on", "/Test"}, false, true, true},
        {{"/BATCH"}, false, false, false},  // the program itself is no switch
        {{"prog", "x/batch", "/deb"}, false, false, false},
    };
    for (const Case& c : cases) {
        tZN_Application app(c.arguments);
        EXPECT_EQ(app.IsBatch(), c.batch) << c.arguments.back();
        EXPECT_EQ(app.IsDebug(), c.debug) << c.arguments.back();
        EXPECT_EQ(app.IsTest(), c.test) << c.arguments.back();
    }
}

// The name must match whole, ignoring case, up to ":" or "=". The value is what follows that first
// separator, so "/Name:user:one" gives "user:one". The first matching argument wins, and with true
// the whole argument is returned instead. A switch without a value and a missing switch both give
// "", unless the whole argument is asked for.
TEST(GetParamValue, FirstMatchingArgument) {
    const std::vector<std::string> args = {"prog", "/PORT=9100", "/port:1", "/Name:user:one", "/flag", "/portx=3"};
    EXPECT_EQ(GetParamValue(args, "/port"), "9100");
    EXPECT_EQ(GetParamValue(args, "/port", true), "/PORT=9100");
    EXPECT_EQ(GetParamValue(args, "/NAME"), "user:one");
    EXPECT_EQ(GetParamValue(args, "/flag"), "");
    EXPECT_EQ(GetParamValue(args, "/flag", true), "/flag");
    EXPECT_EQ(GetParamValue(args, "/missing", true), "");
    EXPECT_EQ(GetParamValue(args, "/portx"), "3");
    // The real command line of this test program.
    EXPECT_EQ(GetParamValue("/no-such-switch-here", true), "");
}

// Lines may be "language.KEY:text" or "KEY.language:text", ended by CRLF or LF, and blank lines
// are skipped; a second ":" ends the text. A key missing in the current language falls back to the
// default language, and an unknown key returns itself. Arguments fill the % fields as text and
// "%%" gives "%". Too few arguments raise, and so does loading the same key and language twice.
TEST_F(ApplicationTest, MessageCatalogue) {
    tZN_Application app({"prog"});
    EXPECT_EQ(app.GetMessage("HELLO"), "HELLO");
    app.LoadMessages("it.HELLO:Ciao %s:ignored\r\nHELLO.en:Hello %s, %d%%\n\nBYE.en:Bye\n");
    app.SetLanguage("it");
    app.SetDefaultLanguage("en");
    EXPECT_EQ(app.GetMessage("HELLO", {"user"}), "Ciao user");
    app.SetLanguage("fr");
    EXPECT_EQ(app.GetMessage("HELLO", {"user", "5"}), "Hello user, 5%");
    EXPECT_EQ(app.GetMessage("BYE"), "Bye");
    EXPECT_EQ(app.GetMessage("UNKNOWN"), "UNKNOWN");
    EXPECT_THROW(app.GetMessage("HELLO", {"only one"}), Error);
    EXPECT_THROW(app.LoadMessages("BYE.en:again"), Error);
}

// Timers form a stack. StopTimer pops the newest timer and returns its milliseconds, GetTimerValue
// reads the newest without popping it, and stopping with no timer raises. With the test clock,
// timers started at 0 and 100 ms and read at 250 give 150 for the inner one and 250 for the outer
// one.
TEST_F(ApplicationTest, StopWatches) {
    tZN_Application app({"prog"});
    app.StartTimer();
    const int64_t quick = app.StopTimer();
    EXPECT_GE(quick, 0);
    EXPECT_LT(quick, 60000);
    EXPECT_EQ(app.GetTimerCount(), 0u);
    EXPECT_THROW(app.StopTimer(), Error);

    SetClockForTesting(EncodeDateTime({2024, 1, 31, 10, 0, 0, 0}));
    app.StartTimer();
    SetClockForTesting(EncodeDateTime({2024, 1, 31, 10, 0, 0, 100}));
    app.StartTimer();
    EXPECT_EQ(app.GetTimerCount(), 2u);
    SetClockForTesting(EncodeDateTime({2024, 1, 31, 10, 0, 0, 250}));
    EXPECT_EQ(app.GetTimerValue(), 150);
    EXPECT_EQ(app.StopTimer(), 150);
    EXPECT_EQ(app.StopTimer(), 250);

    // Only the time of day is used, so across midnight the result is 100 minus 86399900, the
    // milliseconds of 23:59:59.900.
    SetClockForTesting(EncodeDateTime({2024, 1, 31, 23, 59, 59, 900}));
    app.StartTimer();
    SetClockForTesting(EncodeDateTime({2024, 2, 1, 0, 0, 0, 100}));
    EXPECT_EQ(app.StopTimer(), 100 - 86399900);
}

// Names ignore case and keep the spelling first given. SetValue on an unknown name adds it. Define
// on a known name clears its value without adding a new entry.
TEST(Setup, NamesIgnoreCase) {
    tZN_Setup setup;
    setup.Define("PORT");
    EXPECT_FALSE(setup.GetValue("port").has_value());
    setup.SetValue("Port", 9100);
    setup.SetValue("Host", std::string("10.0.0.1"));
    ASSERT_EQ(setup.List().size(), 2u);
    EXPECT_EQ(setup.List()[0].Name(), "PORT");
    EXPECT_EQ(std::any_cast<int>(setup.GetValue("pOrT")), 9100);
    EXPECT_EQ(std::any_cast<std::string>(setup.GetValue("HOST")), "10.0.0.1");
    EXPECT_FALSE(setup.GetValue("missing").has_value());
    setup.Define("port");
    EXPECT_FALSE(setup.GetValue("PORT").has_value());
    EXPECT_EQ(setup.List().size(), 2u);
}

// The lock is named after the executable, so another NamedMutex with that name cannot take it
// while the application holds it. Once the application releases it, the other mutex takes it, and
// re-entering then fails. The application records and logs that error and requests termination.
TEST_F(ApplicationTest, SingleInstance) {
    {
        tZN_Application app({"prog", "/batch"});
        app.SetSingleInstance(true);
        EXPECT_TRUE(app.SingleInstance());
        NamedMutex other("test_base_app");
        EXPECT_FALSE(other.TryAcquire());
        app.SetSingleInstance(false);
        EXPECT_TRUE(other.TryAcquire());
        EXPECT_FALSE(app.TerminateRequested());

        app.SetSingleInstance(true);
        EXPECT_FALSE(app.SingleInstance());
        EXPECT_EQ(app.LastError(), "Impossible to enter single instance mode.");
        EXPECT_TRUE(app.TerminateRequested());
    }
    EXPECT_NE(ReadFile(fHome.Path() + "/LogFiles/test_base_app.log")
                  .find(" - ERROR - Impossible to enter single instance mode.\r\n"),
              std::string::npos);
}

// An exception reaching the top is recorded as LastError; only in batch mode does it also request
// termination.
TEST_F(ApplicationTest, ErrorsReachingTheTop) {
    tZN_Application interactive({"prog"});
    interactive.HandleException(std::runtime_error("disk full"));
    EXPECT_EQ(interactive.LastError(), "disk full");
    EXPECT_FALSE(interactive.TerminateRequested());
    tZN_Application batch({"prog", "/BATCH"});
    batch.HandleException(std::runtime_error("disk full"));
    EXPECT_TRUE(batch.TerminateRequested());
}

// With no language set, the wait text is the Italian default. After SetLanguage("EN") the English
// text comes first, and the optional caption follows on a new line.
TEST_F(ApplicationTest, WaitText) {
    tZN_Application app({"prog"});
    app.Wait().Start();
    EXPECT_TRUE(app.Wait().Started());
    EXPECT_EQ(app.Wait().Text(), "Attendere prego ...");
    app.SetLanguage("EN");
    app.Wait().Start("Printing");
    EXPECT_EQ(app.Wait().Text(), "Wait please ...\nPrinting");
    app.Wait().Stop();
    EXPECT_FALSE(app.Wait().Started());
}

// The executable path is the ZNRP_HOME folder with a trailing "/", and the name is the test
// binary's own. The notify icon gets id 1 and a fixed callback message.
TEST_F(ApplicationTest, ExePathAndNotifyIcon) {
    EXPECT_EQ(GetExePath(), fHome.Path() + "/");
    EXPECT_EQ(GetExeName(), "test_base_app");
    tZN_Application app({"prog"});
    app.CreateNotifyIcon();
    EXPECT_TRUE(app.NotifyIcon());
    EXPECT_EQ(app.IconData().id, 1u);
    EXPECT_EQ(app.IconData().callbackMessage, 1124u);
    app.DeleteNotifyIcon();
    EXPECT_FALSE(app.NotifyIcon());
}

}  // namespace
}  // namespace zn
