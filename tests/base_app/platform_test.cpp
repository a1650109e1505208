/*
 * Checks the platform layer the rest of the program relies on: regional settings read from the
 * locale variables, locale-aware casing, the host's executable folder, the clock with its test
 * pin, and path helpers. Tests that change environment variables go through ScopedEnvironment,
 * which restores them and resets the regional settings when it ends, so no test sees another's
 * locale. After changing variables, each test calls ResetRegionalSettings before reading, so that
 * the settings come from the new values rather than from those already read.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/host_paths.h"
#include "platform/regional_settings.h"

namespace zn {
namespace {

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
public:
    // Saves a variable's value only on its first Set, so several Sets of one name still restore
    // the value from before the test. A null aValue unsets the variable.
    void Set(const std::string& aName, const char* aValue) {
        if (!fSaved.count(aName)) {
            const char* old = std::getenv(aName.c_str());
            // An unset variable is saved as nullopt, not as an empty string, so the destructor
            // unsets it rather than setting it empty.
            fSaved[aName] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (aValue) {
            ::setenv(aName.c_str(), aValue, 1);
        } else {
            ::unsetenv(aName.c_str());
        }
    }
    // Restores every saved variable, then resets the regional settings so the next reader does not
    // keep values taken from this test's locale.
    ~ScopedEnvironment() {
        for (const auto& [name, value] : fSaved) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
        ResetRegionalSettings();
    }

private:
    // Each name maps to its value before the first Set; nullopt means it was unset.
    std::map<std::string, std::optional<std::string>> fSaved;
};

struct LocaleCase {
    const char* lcAll;
    const char* lcNumeric;
    const char* lcTime;
    const char* lang;
    const char* decimal;
    const char* thousand;
    const char* dateFormat;
    const char* date20221010;
};

TEST(RegionalSettings, ReadFromTheEnvironmentLocale) {
    // Each row sets the four variables (null unsets one) and gives the expected separators, the
    // short date format and 10 Oct 2022 formatted with it. The C locale gives an empty thousand
    // separator and a two-digit year.
    const LocaleCase cases[] = {
        {"it_IT.UTF-8", nullptr, nullptr, nullptr, ",", ".", "dd/mm/yyyy", "10/10/2022"},
        {"C", nullptr, nullptr, nullptr, ".", "", "mm/dd/yy", "10/10/22"},
        {"de_DE.UTF-8", nullptr, nullptr, nullptr, ",", ".", "dd.mm.yyyy", "10.10.2022"},
        {"en_US.UTF-8", nullptr, nullptr, nullptr, ".", ",", "mm/dd/yyyy", "10/10/2022"},
        // Without LC_ALL each category follows its own variable, then LANG.
        {nullptr, "it_IT.UTF-8", nullptr, "C", ",", ".", "mm/dd/yy", "10/10/22"},
        {nullptr, nullptr, "it_IT.UTF-8", "en_US.UTF-8", ".", ",", "dd/mm/yyyy", "10/10/2022"},
        {nullptr, nullptr, nullptr, "it_IT.UTF-8", ",", ".", "dd/mm/yyyy", "10/10/2022"},
        // LC_ALL wins over the rest.
        {"C", "it_IT.UTF-8", "it_IT.UTF-8", "it_IT.UTF-8", ".", "", "mm/dd/yy", "10/10/22"},
        // A locale that is not installed reads as the C locale.
        {"xx_YY.UTF-8", nullptr, nullptr, nullptr, ".", "", "mm/dd/yy", "10/10/22"},
    };
    const TDate date = EncodeDate(2022, 10, 10);
    for (const LocaleCase& c : cases) {
        // A fresh ScopedEnvironment per row, so each row starts from the process's own environment
        // and sets or unsets every variable explicitly.
        ScopedEnvironment env;
        env.Set("LC_ALL", c.lcAll);
        env.Set("LC_NUMERIC", c.lcNumeric);
        env.Set("LC_TIME", c.lcTime);
        env.Set("LANG", c.lang);
        ResetRegionalSettings();
        const RegionalSettings settings = GetRegionalSettings();
        SCOPED_TRACE(testing::Message() << "LC_ALL=" << (c.lcAll ? c.lcAll : "-") << " LC_NUMERIC="
                                        << (c.lcNumeric ? c.lcNumeric : "-") << " LC_TIME="
                                        << (c.lcTime ? c.lcTime : "-") << " LANG=" << (c.lang ? c.lang : "-"));
        EXPECT_EQ(settings.decimalSeparator, c.decimal);
        EXPECT_EQ(settings.thousandSeparator, c.thousand);
        EXPECT_EQ(settings.shortDateFormat, c.dateFormat);
        // Whatever the locale, the time separator is expected to stay ':'.
        EXPECT_EQ(settings.timeSeparator, ":");
        EXPECT_EQ(FormatShortDate(date), c.date20221010);
    }
}

TEST(RegionalSettings, NeverChangesTheProcessLocale) {
    ScopedEnvironment env;
    env.Set("LC_ALL", "it_IT.UTF-8");
    ResetRegionalSettings();
    EXPECT_EQ(GetRegionalSettings().decimalSeparator, ",");
    // GetRegionalSettings reports Italian settings, yet the C library's own locale still gives
    // '.', so reading them has not switched the process's numeric locale.
    EXPECT_EQ(std::string(std::localeconv()->decimal_point), ".");
}

TEST(RegionalSettings, TestsCanReplaceThem) {
    RegionalSettings settings;
    settings.decimalSeparator = ",";
    settings.thousandSeparator = ".";
    settings.shortDateFormat = "d/m/yy";
    SetRegionalSettingsForTesting(settings);
    EXPECT_EQ(GetRegionalSettings().decimalSeparator, ",");
    // d and m, not doubled, give no leading zero: 4 March 2022 formats as 4/3/22.
    EXPECT_EQ(FormatShortDate(EncodeDate(2022, 3, 4)), "4/3/22");
    // Drops the replaced settings so later tests read the environment again.
    ResetRegionalSettings();
}

TEST(RegionalSettings, LocaleCasing) {
    ScopedEnvironment env;
    env.Set("LC_ALL", "it_IT.UTF-8");
    ResetRegionalSettings();
    // Accented letters are cased as well as ASCII; digits and spaces stay as they are.
    EXPECT_EQ(LocaleLowerCase("PERCHÉ ÀÈÌÒÙ Abc 123"), "perché àèìòù abc 123");
    EXPECT_EQ(LocaleUpperCase("perché àèìòù abc"), "PERCHÉ ÀÈÌÒÙ ABC");
    EXPECT_EQ(LocaleLowerCase("\xF0\x9D\x90\x80x"), "\xF0\x9D\x90\x80x");  // outside the BMP, unchanged
    EXPECT_EQ(LocaleLowerCase(""), "");
    EXPECT_EQ(LocaleLowerCase("ProductSale 42"), "productsale 42");
    // ASCII text cases as the locale says, also where that leaves ASCII.
    env.Set("LC_ALL", "tr_TR.UTF-8");
    // The reset is needed after switching locale before casing follows the new one.
    ResetRegionalSettings();
    EXPECT_EQ(LocaleLowerCase("TITLE"), "t\xC4\xB1tle");
    EXPECT_EQ(LocaleUpperCase("title"), "T\xC4\xB0TLE");
    env.Set("LC_ALL", "it_IT.UTF-8");
    ResetRegionalSettings();
}

TEST(HostPaths, FolderOfTheExecutableOrZnrpHome) {
    ScopedEnvironment env;
    // With ZNRP_HOME unset, the folder is that of the running test binary, resolved through
    // symlinks by canonical.
    env.Set("ZNRP_HOME", nullptr);
    const auto self = std::filesystem::canonical(program_invocation_name);
    EXPECT_EQ(HostExecutableFolder(), self.parent_path().string());
    EXPECT_EQ(HostExecutableName(), "test_base_app");
    // A trailing slash on ZNRP_HOME is dropped.
    env.Set("ZNRP_HOME", "/opt/pos/");
    EXPECT_EQ(HostExecutableFolder(), "/opt/pos");
    env.Set("ZNRP_HOME", "/opt/pos");
    EXPECT_EQ(HostExecutableFolder(), "/opt/pos");
    // An empty ZNRP_HOME counts as unset.
    env.Set("ZNRP_HOME", "");
    EXPECT_EQ(HostExecutableFolder(), self.parent_path().string());
}

TEST(Clock, LocalTimeAndTestPin) {
    // time() reads a coarse clock that may lag the precise one read by Now().
    const std::time_t before = std::time(nullptr) - 1;
    const TDateTime now = Now();
    const std::time_t after = std::time(nullptr) + 1;
    std::tm lo{}, hi{};
    localtime_r(&before, &lo);
    localtime_r(&after, &hi);
    // The bounds widen by a second on each side and take 0 and 999 ms, so any Now() inside the
    // second-resolution window passes.
    const TDateTime low = EncodeDateTime({lo.tm_year + 1900, lo.tm_mon + 1, lo.tm_mday, lo.tm_hour, lo.tm_min, lo.tm_sec, 0});
    const TDateTime high =
        EncodeDateTime({hi.tm_year + 1900, hi.tm_mon + 1, hi.tm_mday, hi.tm_hour, hi.tm_min, hi.tm_sec, 999});
    EXPECT_GE(now, low);
    EXPECT_LE(now, high);

    const TDateTime pinned = EncodeDateTime({2024, 1, 31, 15, 30, 12, 45});
    // While pinned, Now() returns the pinned value exactly. Clearing with nullopt returns to the
    // real clock, which must not read earlier than the lower bound.
    SetClockForTesting(pinned);
    EXPECT_EQ(Now(), pinned);
    SetClockForTesting(std::nullopt);
    EXPECT_GE(Now(), low);
}

TEST(FileSystem, PathHelpers) {
    struct Join {
        const char *folder, *name, *expected;
    } joins[] = {
        {"", "x.log", "x.log"},
        {"/logs", "x.log", "/logs/x.log"},
        {"/logs/", "x.log", "/logs/x.log"},
        {"/logs", "/abs/x.log", "/abs/x.log"},
        {"rel", "x.log", "rel/x.log"},
    };
    for (const Join& j : joins) {
        EXPECT_EQ(JoinPath(j.folder, j.name), j.expected) << j.folder << " + " << j.name;
    }
    EXPECT_EQ(ExtractFileName("/a/b/c.log"), "c.log");
    EXPECT_EQ(ExtractFileName("c.log"), "c.log");
    EXPECT_EQ(ExtractFileDir("/a/b/c.log"), "/a/b");
    EXPECT_EQ(ExtractFileDir("/c.log"), "/");
    // Only the last component's extension is removed: the dot in the folder b.d stays.
    EXPECT_EQ(RemoveFileExtension("/a/b.d/c.log"), "/a/b.d/c");
    EXPECT_EQ(RemoveFileExtension("/a/b.d/c"), "/a/b.d/c");
    // A name that starts with a dot has no extension.
    EXPECT_EQ(RemoveFileExtension("/a/.hidden"), "/a/.hidden");
    EXPECT_TRUE(HasValidPathChars("/a b/c-d_e.log"));
    // Pipe, angle brackets, double quote, tab and newline are each rejected, while spaces, hyphens
    // and underscores pass.
    for (const char* bad : {"a|b", "a<b", "a>b", "a\"b", "a\tb", "a\nb"}) {
        EXPECT_FALSE(HasValidPathChars(bad)) << bad;
    }
}

}  // namespace
}  // namespace zn
