// The contract of the platform facilities, the same on every system the
// library is built for.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "types/error.h"
#include "platform/clock.h"
#include "platform/code_page.h"
#include "platform/dynamic_library.h"
#include "platform/file_system.h"
#include "platform/host_paths.h"
#include "platform/process.h"
#include "platform/regional_settings.h"

namespace zn {
namespace {

// Each test gets a folder under the temporary directory named after the test. It is removed before
// the test and again after, so leftovers from an earlier run cannot affect the result.
class FileSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        fFolder = (std::filesystem::temp_directory_path() / "znrp_platform" / test->name()).generic_string();
        std::filesystem::remove_all(fFolder);
    }
    void TearDown() override { std::filesystem::remove_all(fFolder); }

    std::string fFolder;
};

TEST_F(FileSystemTest, FoldersFilesAndMoves) {
    const std::string nested = JoinPath(fFolder, "a/b");
    ASSERT_TRUE(ForceDirectories(nested));
    // Creating folders that already exist still succeeds, and FileExists answers false for a
    // folder.
    EXPECT_TRUE(ForceDirectories(nested));
    EXPECT_FALSE(FileExists(nested));

    const std::string file = JoinPath(nested, "log.txt");
    EXPECT_EQ(FileSize(file), -1);
    ASSERT_TRUE(AppendToFile(file, "one\r\n"));
    ASSERT_TRUE(AppendToFile(file, "two\r\n"));
    EXPECT_TRUE(FileExists(file));
    // Two five-byte lines make 10 bytes; a missing file reports -1.
    EXPECT_EQ(FileSize(file), 10);

    const std::string other = JoinPath(nested, "other.txt");
    ASSERT_TRUE(AppendToFile(other, "x"));
    EXPECT_FALSE(RenameFileNoReplace(file, other)) << "an existing target is never replaced";
    EXPECT_EQ(FileSize(other), 1);
    const std::string moved = JoinPath(nested, "moved.txt");
    EXPECT_TRUE(RenameFileNoReplace(file, moved));
    EXPECT_FALSE(FileExists(file));
    EXPECT_EQ(FileSize(moved), 10);
}

TEST_F(FileSystemTest, FailuresAnswerFalse) {
    // Fails for an empty path, for a file whose parent folder is missing (AppendToFile does not
    // create it), and for a missing source.
    EXPECT_FALSE(ForceDirectories(""));
    EXPECT_FALSE(AppendToFile(JoinPath(fFolder, "missing/log.txt"), "x"));
    EXPECT_FALSE(RenameFileNoReplace(JoinPath(fFolder, "none"), JoinPath(fFolder, "other")));
}

TEST(FilePaths, RootedAndJoined) {
    EXPECT_TRUE(IsRootedPath("/var/log"));
    EXPECT_FALSE(IsRootedPath("LogFiles/FiscalPrinter"));
    EXPECT_FALSE(IsRootedPath(""));
    EXPECT_EQ(JoinPath("/a/", "b"), "/a/b");
    // A rooted second part replaces the first part entirely.
    EXPECT_EQ(JoinPath("a", "/b"), "/b");
}

TEST(DynamicLibrary, AMissingLibraryNamesTheSystemError) {
    try {
        tZN_DynamicLibrary library("no_such_library_here.dll");
        FAIL() << "loaded a library that does not exist";
    } catch (const tZN_LibraryLoadError& e) {
        const std::string message = e.what();
        EXPECT_EQ(message.rfind("Unable to load library ", 0), 0u) << message;
        // Only the name up to its dot is checked, not the extension.
        EXPECT_NE(message.find("no_such_library_here."), std::string::npos) << message;
        EXPECT_GT(e.ErrorNumber(), 0) << message;
    }
}

TEST(Process, CommandLineStartsWithTheProgram) {
    const std::vector<std::string> arguments = CommandLineArguments();
    ASSERT_FALSE(arguments.empty());
    EXPECT_NE(arguments[0].find("test_platform"), std::string::npos) << arguments[0];
}

// Two objects with the same name in one process compete like separate owners. The owner can
// acquire again, and after Release only the other object can acquire it.
TEST(Process, NamedMutexHasOneOwnerAtATime) {
    NamedMutex first("znrp_platform_test_mutex");
    NamedMutex second("znrp_platform_test_mutex");
    ASSERT_TRUE(first.TryAcquire());
    EXPECT_TRUE(first.TryAcquire()) << "the owner keeps it";
    EXPECT_FALSE(second.TryAcquire());
    first.Release();
    EXPECT_TRUE(second.TryAcquire());
    EXPECT_FALSE(first.TryAcquire());
}

TEST(HostPaths, TheTestProgramIsTheHost) {
    EXPECT_EQ(HostExecutableName(), "test_platform");
    const std::string folder = HostExecutableFolder();
    EXPECT_TRUE(IsRootedPath(folder)) << folder;
    // The folder has no trailing slash, and the executable may appear with or without ".exe".
    EXPECT_NE(folder.back(), '/');
    EXPECT_TRUE(FileExists(JoinPath(folder, "test_platform")) || FileExists(JoinPath(folder, "test_platform.exe")))
        << folder;
}

TEST(Clock, LocalTimeAndTestPin) {
    const TDateTime before = Now();
    EXPECT_GT(before, EncodeDateTime({2020, 1, 1, 0, 0, 0, 0}));
    const TDateTime pinned = EncodeDateTime({2024, 2, 29, 23, 59, 58, 250});
    // Pins Now to a leap day until std::nullopt restores the real clock.
    SetClockForTesting(pinned);
    EXPECT_EQ(Now(), pinned);
    SetClockForTesting(std::nullopt);
    EXPECT_GE(Now(), before);
}

TEST(CodePage, EncodesWithQuestionMarksForMissingCharacters) {
    const struct {
        const char* text;
        int32_t codePage;
        std::string bytes;
    } cases[] = {
        {"\xE2\x82\xAC \xC3\xA8", 1252, "\x80 \xE8"},
        {"\xC3\xA8", 850, "\x8A"},
        {"\xE2\x82\xAC", 850, "?"},
        {"a\xC4\x80", 0, std::string("a\0", 2)},
        {"", 1252, ""},
    };
    // Each case gives UTF-8 text, a code page and the expected bytes, with characters missing from
    // the page becoming '?'. An unknown code page throws Error.
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeCodePage(c.text, c.codePage), c.bytes) << c.text << " in " << c.codePage;
    }
    EXPECT_THROW(EncodeCodePage("x", 99999), Error);
}

TEST(RegionalSettings, CasingOfAccentedLetters) {
    EXPECT_EQ(LocaleUpperCase("Caff\xC3\xA8 perch\xC3\xA9"), "CAFF\xC3\x88 PERCH\xC3\x89");
    EXPECT_EQ(LocaleLowerCase("CAFF\xC3\x88 TOT."), "caff\xC3\xA8 tot.");
    EXPECT_EQ(LocaleUpperCase(""), "");
}

TEST(RegionalSettings, ShortDatesFollowTheSettings) {
    RegionalSettings settings;
    settings.shortDateFormat = "dd/mm/yyyy";
    // "dd" pads the day to two digits, "d" and "m" do not pad, and "yy" keeps two digits of the
    // year, so 5 March 2024 becomes "05/03/2024" and "5.3.24".
    EXPECT_EQ(FormatShortDate(EncodeDateTime({2024, 3, 5, 0, 0, 0, 0}), settings), "05/03/2024");
    settings.shortDateFormat = "d.m.yy";
    EXPECT_EQ(FormatShortDate(EncodeDateTime({2024, 3, 5, 0, 0, 0, 0}), settings), "5.3.24");
}

}  // namespace
}  // namespace zn
