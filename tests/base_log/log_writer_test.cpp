/*
 * Exercises tZN_LogWriter: line formatting and message cutting, file naming, daily and size-based
 * roll-over, retries on a busy file, draining on destruction, several writers on one file, and
 * errors for bad names. Write queues lines that are written later, so tests that read a file while
 * the writer lives first wait in Drain until no line is pending; others read only after the
 * writer's destruction. Wherever a timestamp shows in a name or a line, the clock is pinned with
 * SetClockForTesting, and the fixture unpins it after each test. The constructor takes the name,
 * the folder, the message length limit (0 for none) and whether the name carries the creation
 * date.
 */
#include "base/log_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "types/error.h"
#include "log_test_util.h"
#include "platform/clock.h"
#include "platform/system_log.h"

namespace zn {
namespace {

using test::FilesIn;
using test::ReadFile;
using test::ReadLines;
using test::TempFolder;
using test::WaitFor;

// The timestamp's 23-character form plus " - " puts every info message at offset 26 of its line.
const TDateTime k20240131_153012_045 = EncodeDateTime({2024, 1, 31, 15, 30, 12, 45});

class LogWriterTest : public ::testing::Test {
protected:
    // Unpins the clock even when a test fails part way.
    void TearDown() override { SetClockForTesting(std::nullopt); }

    static void Drain(tZN_LogWriter& aWriter) {
        // Waits, up to WaitFor's deadline, until the writer has no queued line. An ASSERT in this
        // helper ends only the helper, not the calling test.
        ASSERT_TRUE(WaitFor([&] { return aWriter.PendingLines() == 0; }));
    }

    TempFolder fFolder;
};

TEST_F(LogWriterTest, LineFormat) {
    // An info line has no level word, while an error line carries "ERROR - ". The last argument
    // replaces ':' as the time separator, including before the milliseconds.
    EXPECT_EQ(tZN_LogWriter::FormatLine(k20240131_153012_045, let_error, "boom", 0),
              "2024-01-31 15:30:12:045 - ERROR - boom");
    EXPECT_EQ(tZN_LogWriter::FormatLine(EncodeDateTime({2024, 2, 1, 0, 0, 0, 5}), let_info, "ok", 0),
              "2024-02-01 00:00:00:005 - ok");
    EXPECT_EQ(tZN_LogWriter::FormatLine(EncodeDateTime({2024, 2, 1, 9, 5, 7, 999}), let_info, "", 0, "."),
              "2024-02-01 09.05.07.999 - ");
}

TEST_F(LogWriterTest, MessageCutToUtf16Units) {
    // max counts UTF-16 code units, not bytes; 0 means no limit.
    struct Case {
        int32_t max;
        std::string message, expected;
    } cases[] = {
        {10, "ABCDEFGHIJKLM", "ABCDEFGHIJ"},
        {10, "ABCDEFGHIJ", "ABCDEFGHIJ"},
        {0, "ABCDEFGHIJKLM", "ABCDEFGHIJKLM"},
        {3, "\xC3\xA8\xC3\xA0\xC3\xB9\xC3\xAC", "\xC3\xA8\xC3\xA0\xC3\xB9"},  // èàùì: one unit each
        {4, "ab\xF0\x9F\x98\x80z", "ab\xF0\x9F\x98\x80"},  // the emoji is two units
    };
    for (const Case& c : cases) {
        const std::string line = tZN_LogWriter::FormatLine(k20240131_153012_045, let_info, c.message, c.max);
        // Offset 26 skips the timestamp and the " - " of an info line.
        EXPECT_EQ(line.substr(26), c.expected) << "max " << c.max << " message " << c.message;
    }
    // The emoji cut in half becomes U+FFFD.
    EXPECT_EQ(tZN_LogWriter::FormatLine(k20240131_153012_045, let_info, "ab\xF0\x9F\x98\x80z", 3).substr(26),
              "ab\xEF\xBF\xBD");
}

TEST_F(LogWriterTest, WritesCutLinesWithCrLf) {
    SetClockForTesting(k20240131_153012_045);
    std::string fileName;
    {
        // Non-daily, so the file is the name plus .log; 10 limits each message to 10 units.
        tZN_LogWriter writer("X", fFolder.Path(), 10, false);
        fileName = writer.FileName();
        writer.Write(let_info, "ABCDEFGHIJKLM");
        writer.Write(let_error, "short");
    }
    EXPECT_EQ(fileName, fFolder / "X.log");
    // The writer's scope has ended, so its destruction has written both lines. The info line is
    // cut to 10 units, and the error line is under the limit.
    EXPECT_EQ(ReadFile(fileName),
              "2024-01-31 15:30:12:045 - ABCDEFGHIJ\r\n"
              "2024-01-31 15:30:12:045 - ERROR - short\r\n");
}

TEST_F(LogWriterTest, DailyNameKeepsCreationDateAfterMidnight) {
    // Created 10 ms before midnight: the name takes the creation date, and a line written after
    // midnight still goes to that file with its own time in the line.
    SetClockForTesting(EncodeDateTime({2024, 1, 31, 23, 59, 59, 990}));
    {
        tZN_LogWriter writer("X", fFolder.Path(), 0, true);
        EXPECT_EQ(writer.FileName(), fFolder / "X_20240131.log");
        EXPECT_TRUE(writer.Daily());
        SetClockForTesting(EncodeDateTime({2024, 2, 1, 0, 0, 1, 5}));
        writer.Write(let_info, "after midnight");
        EXPECT_EQ(writer.FileName(), fFolder / "X_20240131.log");
    }
    EXPECT_EQ(FilesIn(fFolder.Path()), std::vector<std::string>{"X_20240131.log"});
    EXPECT_EQ(ReadFile(fFolder / "X_20240131.log"), "2024-02-01 00:00:01:005 - after midnight\r\n");
}

TEST_F(LogWriterTest, CreatesNestedFolder) {
    const std::string folder = fFolder / "LogFiles/FiscalPrinter";
    tZN_LogWriter writer("D_1", folder, 0, false);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(writer.Directory(), folder);
    EXPECT_EQ(writer.FileName(), folder + "/D_1.log");
    // With no setter called, the size limit is 5000 and the message limit is what the constructor
    // got.
    EXPECT_EQ(writer.MaxLogFileSize(), 5000);
    EXPECT_EQ(writer.MaxMessageLength(), 0);
}

TEST_F(LogWriterTest, LogFileSize) {
    SetClockForTesting(k20240131_153012_045);
    tZN_LogWriter writer("X", fFolder.Path(), 0, false);
    // -1 before any line is written, as the file does not exist yet.
    EXPECT_EQ(writer.GetLogFileSize(), -1);
    writer.Write(let_info, "abc");
    Drain(writer);
    // 31 bytes: 26 of timestamp and separator, 3 of message, 2 of CR LF.
    EXPECT_EQ(writer.GetLogFileSize(), static_cast<int64_t>(std::string("2024-01-31 15:30:12:045 - abc\r\n").size()));
}

// The file is moved aside only when it is larger than the limit.
TEST_F(LogWriterTest, RollsOverPastTheLimitOnly) {
    struct Case {
        // Limits are in KiB: 5000 KiB is 5120000 bytes and 1 KiB is 1024, so a file of exactly the
        // limit stays and one byte more rolls.
        int32_t limitKiB;
        uintmax_t size;
        bool rolled;
    } cases[] = {
        {5000, 5120000, false},
        {5000, 5120001, true},
        {1, 1024, false},
        {1, 1025, true},
    };
    SetClockForTesting(k20240131_153012_045);
    for (const Case& c : cases) {
        TempFolder folder;
        const std::string log = folder / "X_20240131.log";
        // A rolled file is named with the log's stem, an underscore and the clock's time to the
        // millisecond.
        const std::string rolled = folder / "X_20240131_20240131153012045.log";
        {
            // The file exists before the writer starts; resize_file pads or cuts it to the case's
            // size.
            std::ofstream(log) << "first";
            std::filesystem::resize_file(log, c.size);
            tZN_LogWriter writer("X", folder.Path(), 0, true);
            // The limit is set only when it differs from the default, so the default rows also
            // check that 5000 is in force without SetMaxLogFileSize.
            if (c.limitKiB != tZN_LogWriter::kDefaultMaxLogFileSize) {
                writer.SetMaxLogFileSize(c.limitKiB);
            }
            writer.Write(let_info, "next");
        }
        SCOPED_TRACE(testing::Message() << "limit " << c.limitKiB << " KiB, size " << c.size);
        if (c.rolled) {
            EXPECT_EQ(FilesIn(folder.Path()),
                      (std::vector<std::string>{"X_20240131.log", "X_20240131_20240131153012045.log"}));
            EXPECT_EQ(std::filesystem::file_size(rolled), c.size);
            EXPECT_EQ(ReadFile(log), "2024-01-31 15:30:12:045 - next\r\n");
        } else {
            EXPECT_EQ(FilesIn(folder.Path()), std::vector<std::string>{"X_20240131.log"});
            // Not rolled: the 32-byte line of "next" with CR LF is appended to the old content.
            EXPECT_EQ(std::filesystem::file_size(log), c.size + 32);
        }
    }
}

TEST_F(LogWriterTest, RollOverChecksBeforeEveryLine) {
    SetClockForTesting(k20240131_153012_045);
    tZN_LogWriter writer("X", fFolder.Path(), 0, false);
    writer.SetMaxLogFileSize(1);
    const std::string filler(1000, 'x');
    writer.Write(let_info, filler);  // 1028 bytes: over the limit after this line
    Drain(writer);
    // The size is checked before a line is written, so the first line goes into the empty file
    // even though it takes it past 1024 bytes.
    EXPECT_EQ(FilesIn(fFolder.Path()), std::vector<std::string>{"X.log"});
    // The second line finds 1028 bytes, over the limit, and rolls the file under the time of that
    // moment, then starts a fresh X.log.
    SetClockForTesting(EncodeDateTime({2024, 1, 31, 15, 30, 13, 0}));
    writer.Write(let_info, "second");
    Drain(writer);
    EXPECT_EQ(FilesIn(fFolder.Path()), (std::vector<std::string>{"X.log", "X_20240131153013000.log"}));
    EXPECT_EQ(ReadLines(fFolder / "X.log"), std::vector<std::string>{"2024-01-31 15:30:13:000 - second"});
}

// A roll-over name already taken is never overwritten: the line goes on to
// the old file.
TEST_F(LogWriterTest, RollOverKeepsAnExistingTarget) {
    SetClockForTesting(k20240131_153012_045);
    std::ofstream(fFolder / "X_20240131153012045.log") << "keep";
    tZN_LogWriter writer("X", fFolder.Path(), 0, false);
    writer.SetMaxLogFileSize(1);
    // The first line makes X.log exceed 1 KiB; the pinned clock then gives the second line a
    // roll-over name that is already taken, so X.log keeps both lines.
    writer.Write(let_info, std::string(1100, 'x'));
    writer.Write(let_info, "more");
    Drain(writer);
    EXPECT_EQ(ReadFile(fFolder / "X_20240131153012045.log"), "keep");
    const auto lines = ReadLines(fFolder / "X.log");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "2024-01-31 15:30:12:045 - more");
}

// A directory standing where the file belongs makes every open fail, also
// for root; removing it frees the path.
TEST_F(LogWriterTest, RetriesWhileTheFileIsBusy) {
    tZN_LogWriter writer("X", fFolder.Path(), 0, false);
    const std::string log = writer.FileName();
    // A directory at the log's path makes the open fail.
    std::filesystem::create_directory(log);
    writer.Write(let_info, "waits");
    // 100 ms is well within the retries' 450 ms, so the line is still being retried when the path
    // is freed.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::filesystem::remove(log);
    Drain(writer);
    const auto lines = ReadLines(log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(" - waits"), std::string::npos);
}

TEST_F(LogWriterTest, DropsTheLineAfterTenAttempts) {
    tZN_LogWriter writer("X", fFolder.Path(), 0, false);
    const std::string log = writer.FileName();
    std::filesystem::create_directory(log);
    const auto start = std::chrono::steady_clock::now();
    writer.Write(let_info, "lost");
    Drain(writer);
    // Nine pauses of 50 ms between the ten attempts.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(450));
    // Freeing the path after the drop shows the dropped line is not written later: the file holds
    // only "kept".
    std::filesystem::remove(log);
    writer.Write(let_info, "kept");
    Drain(writer);
    const auto lines = ReadLines(log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(" - kept"), std::string::npos);
}

TEST_F(LogWriterTest, DestructionDrainsTheQueueInOrder) {
    constexpr int kLines = 1000;
    std::string log;
    {
        // A daily writer gets 1000 lines queued at once; its destructor must write all of them
        // before returning.
        tZN_LogWriter writer("X", fFolder.Path(), 0, true);
        log = writer.FileName();
        for (int i = 0; i < kLines; ++i) {
            writer.Write(i % 2 ? let_error : let_info, "line " + std::to_string(i));
        }
    }
    const auto lines = ReadLines(log);
    ASSERT_EQ(lines.size(), static_cast<size_t>(kLines));
    for (int i = 0; i < kLines; ++i) {
        const std::string tail = (i % 2 ? " - ERROR - line " : " - line ") + std::to_string(i);
        // From offset 23 the line keeps " - ", so the level word is checked along with the order.
        ASSERT_EQ(lines[i].substr(23), tail) << "line " << i;
    }
}

TEST_F(LogWriterTest, TwoWritersShareOneFileLineByLine) {
    constexpr int kLines = 500;
    std::string logA, logB;
    {
        // Two writers with the same name and folder resolve to one file, and each writes from its
        // own thread.
        tZN_LogWriter a("X", fFolder.Path(), 0, false);
        tZN_LogWriter b("X", fFolder.Path(), 0, false);
        logA = a.FileName();
        logB = b.FileName();
        std::thread ta([&] {
            // 200-character payloads make a line written in pieces likely to show as a broken
            // line.
            for (int i = 0; i < kLines; ++i) a.Write(let_info, "A " + std::to_string(i) + " " + std::string(200, 'a'));
        });
        std::thread tb([&] {
            for (int i = 0; i < kLines; ++i) b.Write(let_info, "B " + std::to_string(i) + " " + std::string(200, 'b'));
        });
        ta.join();
        tb.join();
    }
    ASSERT_EQ(logA, logB);
    const auto lines = ReadLines(logA);
    ASSERT_EQ(lines.size(), 2u * kLines);
    int nextA = 0, nextB = 0;
    // Every line must be whole, and each writer's numbers must run 0, 1, 2 in order, though the
    // two writers' lines may interleave.
    for (const std::string& line : lines) {
        const std::string message = line.substr(26);
        ASSERT_TRUE(message[0] == 'A' || message[0] == 'B') << line;
        int& next = message[0] == 'A' ? nextA : nextB;
        const std::string expected = std::string(1, message[0]) + " " + std::to_string(next) + " " +
                                     std::string(200, message[0] == 'A' ? 'a' : 'b');
        ASSERT_EQ(message, expected);
        ++next;
    }
    EXPECT_EQ(nextA, kLines);
    EXPECT_EQ(nextB, kLines);
}

TEST_F(LogWriterTest, FileNameAndDirectorySetters) {
    tZN_LogWriter writer("X", fFolder.Path(), 0, false);
    // SetFileName keeps only the file name and places it in the writer's current directory.
    writer.SetFileName("/somewhere/else/other.txt");
    EXPECT_EQ(writer.FileName(), fFolder / "other.txt");
    // SetDirectory creates the folder, and the file name moves with it.
    writer.SetDirectory(fFolder / "moved/deeper");
    EXPECT_EQ(writer.Directory(), fFolder / "moved/deeper");
    EXPECT_EQ(writer.FileName(), fFolder / "moved/deeper/other.txt");
    EXPECT_TRUE(std::filesystem::is_directory(fFolder / "moved/deeper"));
    // A trailing slash is not doubled.
    writer.SetDirectory(fFolder / "slash/");
    EXPECT_EQ(writer.FileName(), fFolder / "slash/other.txt");
    writer.Write(let_info, "here");
    Drain(writer);
    EXPECT_EQ(ReadLines(fFolder / "slash/other.txt").size(), 1u);
}

// A name too long for the file system is shortened to its head and a hash
// of the whole: recognisable, and still one file per name.
TEST_F(LogWriterTest, LongNamesAreShortenedAndStayApart) {
    const std::string head(250, 'A');
    // Each name, with .log added, is longer than kMaxFileNameBytes.
    tZN_LogWriter first(head + "-first", fFolder.Path(), 0, true);
    tZN_LogWriter second(head + "-second", fFolder.Path(), 0, true);
    const std::string firstName = std::filesystem::path(first.FileName()).filename().string();
    const std::string secondName = std::filesystem::path(second.FileName()).filename().string();
    EXPECT_LE(firstName.size(), tZN_LogWriter::kMaxFileNameBytes);
    // At least 150 of the head's characters survive in the shortened name.
    EXPECT_TRUE(firstName.starts_with(std::string(150, 'A'))) << firstName;
    EXPECT_TRUE(firstName.ends_with(".log")) << firstName;
    EXPECT_NE(firstName, secondName);
    first.Write(let_info, "one");
    second.Write(let_info, "two");
    Drain(first);
    Drain(second);
    EXPECT_EQ(ReadLines(first.FileName()).size(), 1u);
    EXPECT_EQ(ReadLines(second.FileName()).size(), 1u);
    // The same name gives the same file again, a day later too.
    tZN_LogWriter again(head + "-first", fFolder.Path(), 0, true);
    EXPECT_EQ(again.FileName(), first.FileName());
}

// A file that cannot be written (a folder below a regular file, a full
// disk): after the first line's retries the others get one attempt each, the
// writer's end waits for none, and the system log learns why, once a minute.
TEST_F(LogWriterTest, UnwritableFileDoesNotHoldUpItsEnd) {
    // A regular file named file makes file/logs a folder that cannot be created. full.log points
    // at /dev/full, where every write fails for lack of space.
    std::ofstream(fFolder / "file") << "a regular file";
    std::filesystem::create_symlink("/dev/full", fFolder / "full.log");
    const struct {
        const char* title;
        std::string name;
        std::string folder;
        const char* reason;
    } cases[] = {
        {"folder below a file", "X", fFolder / "file/logs", "(Not a directory)"},
        {"full disk", "full", fFolder.Path(), "(No space left on device)"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> reported;
        // System log messages go to a list, so the test can count the reports.
        SetSystemLogForTesting([&](const std::string& aMessage) { reported.push_back(aMessage); });
        auto writer = std::make_unique<tZN_LogWriter>(c.name, c.folder, 0, false);
        // The first line goes through its retries, and Drain waits until all 20 are handled before
        // 20 more are queued.
        for (int i = 0; i < 20; ++i) writer->Write(let_info, "line " + std::to_string(i));
        Drain(*writer);
        for (int i = 20; i < 40; ++i) writer->Write(let_info, "line " + std::to_string(i));
        const auto start = std::chrono::steady_clock::now();
        // Destroying the writer with 20 failing lines still queued is timed.
        writer.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100)) << c.title;
        SetSystemLogForTesting(nullptr);
        // One report for the whole run, naming the cause and the first line lost.
        ASSERT_EQ(reported.size(), 1u) << c.title;
        EXPECT_NE(reported[0].find(c.reason), std::string::npos) << reported[0];
        EXPECT_NE(reported[0].find("1 line(s) lost, the last: "), std::string::npos) << reported[0];
        EXPECT_NE(reported[0].find(" - line 0"), std::string::npos) << reported[0];
    }
}

// A writer ended while it retries a line stops retrying at once.
TEST_F(LogWriterTest, EndsOfWritersNeverWaitLongEvenMidRetry) {
    std::ofstream(fFolder / "file") << "a regular file";
    SetSystemLogForTesting([](const std::string&) {});
    // The folder cannot be created, so the first line starts its retries.
    auto writer = std::make_unique<tZN_LogWriter>("X", fFolder / "file/logs", 0, false);
    writer->Write(let_info, "retried");
    // After 120 ms the writer is between retries of its first line.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    const auto start = std::chrono::steady_clock::now();
    writer.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    SetSystemLogForTesting(nullptr);
}

TEST_F(LogWriterTest, NameNeverLeavesTheFolder) {
    // Only the last path component of the name is kept.
    tZN_LogWriter writer("../../escape", fFolder.Path(), 0, false);
    EXPECT_EQ(writer.FileName(), fFolder / "escape.log");
}

TEST_F(LogWriterTest, Errors) {
    // Runs the action and returns the Error's text, or "no error" if it throws none.
    auto message = [](auto&& aAction) {
        try {
            aAction();
        } catch (const Error& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(message([&] { tZN_LogWriter("a|b", fFolder.Path(), 0, false); }), "Invalid characters in path");
    EXPECT_EQ(message([&] { tZN_LogWriter("X", fFolder / "bad<dir", 0, false); }), "Invalid characters in path");
    tZN_LogWriter writer("X", fFolder.Path(), 0, false);
    EXPECT_EQ(message([&] { writer.SetDirectory(fFolder / "tab\there"); }), "Invalid characters in path");
    EXPECT_EQ(message([&] { writer.SetFileName("x\"y.log"); }), "Invalid characters in path");
    // A rejected SetFileName leaves the name unchanged.
    EXPECT_EQ(writer.FileName(), fFolder / "X.log");
    // The setter accepts an empty name; only the next Write fails.
    writer.SetFileName("");
    EXPECT_EQ(message([&] { writer.Write(let_info, "x"); }), "Log filename is empty ");
}

}  // namespace
}  // namespace zn
