#include "base/log_writer.h"

#include <chrono>
#include <cstdio>
#include <string_view>
#include <thread>

#include "types/error.h"
#include "types/unicode.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/regional_settings.h"
#include "platform/system_log.h"

namespace zn {

namespace {

constexpr auto kIdleWait = std::chrono::milliseconds(60);

// yyyymmdd, then hhnnsszzz when aWithTime.
std::string CompactStamp(TDateTime aTime, bool aWithTime) {
    const DateTimeParts p = DecodeDateTime(aTime);
    std::string text;
    AppendZeroPadded(text, p.year, 4);
    AppendZeroPadded(text, p.month, 2);
    AppendZeroPadded(text, p.day, 2);
    if (aWithTime) {
        AppendZeroPadded(text, p.hour, 2);
        AppendZeroPadded(text, p.minute, 2);
        AppendZeroPadded(text, p.second, 2);
        AppendZeroPadded(text, p.millisecond, 3);
    }
    return text;
}

// Stable from run to run, so that a shortened daily name stays the same.
uint32_t NameHash(std::string_view aText) {
    uint32_t hash = 2166136261u;
    for (const char c : aText) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    return hash;
}

// aName whole when it fits aBytes; else its head (never cutting a UTF-8
// sequence), "~" and a hash of the whole name, so that two long names with
// the same head still get files of their own.
std::string ShortenedName(const std::string& aName, size_t aBytes) {
    if (aName.size() <= aBytes) return aName;
    char hash[16];
    std::snprintf(hash, sizeof hash, "~%08x", NameHash(aName));
    size_t end = aBytes - std::char_traits<char>::length(hash);
    while (end > 0 && (static_cast<unsigned char>(aName[end]) & 0xC0) == 0x80) --end;
    return aName.substr(0, end) + hash;
}

void CheckPathChars(std::string_view aPath) {
    if (!HasValidPathChars(aPath)) {
        throw Error("Invalid characters in path");
    }
}

}  // namespace

tZN_LogThread::tZN_LogThread(tZN_LogWriter* aWriter) : fQueue(std::make_shared<Queue>()) {
    fQueue->writer.store(aWriter);
}

tZN_LogThread::~tZN_LogThread() {
    // Lines written from here on get one attempt each: nothing waits to retry.
    fQueue->terminating = true;
    if (LibraryIsUnloading()) {
        // No thread runs or can start: this one writes what is queued.
        WriteLeftOvers();
        return;
    }
    {
        std::unique_lock lock(fQueue->lock);
        fQueue->terminated = true;
        fQueue->wake.notify_all();
        fQueue->idle.wait(lock, [this] { return !fQueue->running; });
    }
    fThread.reset();
    WriteLeftOvers();
}

void tZN_LogThread::Enqueue(std::string aLine) {
    std::lock_guard guard(fQueue->lock);
    fQueue->lines.push_back(std::move(aLine));
    if (fQueue->running) {
        // A busy thread comes back for the line by itself.
        if (fQueue->lines.size() == 1) fQueue->wake.notify_one();
    } else if (!fQueue->terminated) {
        StartThread();
    }
}

void tZN_LogThread::StartThread() {
    // The previous thread has finished its work; POSIX joins it here.
    fThread.reset();
    fQueue->running = true;
    try {
        fThread = std::make_unique<tZN_LibraryThread>([queue = fQueue] { Drain(queue); });
    } catch (...) {
        // The line stays queued for the next one, or for the destructor.
        fQueue->running = false;
    }
}

size_t tZN_LogThread::QueueCount() const {
    std::lock_guard guard(fQueue->lock);
    return fQueue->lines.size();
}

void tZN_LogThread::Terminate() {
    std::lock_guard guard(fQueue->lock);
    fQueue->terminated = true;
    fQueue->terminating = true;
    fQueue->wake.notify_all();
}

bool tZN_LogThread::Queue::Pause(std::chrono::milliseconds aDuration) {
    std::unique_lock guard(lock);
    return !wake.wait_for(guard, aDuration, [this] { return terminated; });
}

void tZN_LogThread::WriteLine(Queue& aQueue, const std::string& aLine) {
    if (tZN_LogWriter* writer = aQueue.writer.load()) {
        try {
            writer->WriteToFile(aLine, aQueue);
        } catch (...) {
            // Logging never stops the thread; the line is lost.
        }
    }
}

void tZN_LogThread::Drain(const std::shared_ptr<Queue>& aQueue) {
    const auto hasWork = [&] { return !aQueue->lines.empty() || aQueue->terminated; };
    std::unique_lock lock(aQueue->lock);
    for (;;) {
        if (aQueue->lines.empty()) {
            // A moment without lines ends the thread; the next line starts another.
            if (aQueue->terminated || !aQueue->wake.wait_for(lock, kIdleWait, hasWork)) break;
            continue;
        }
        // Only this thread removes lines, and appending to a deque keeps
        // references to its elements valid: the head can be written unlocked.
        const std::string& line = aQueue->lines.front();
        lock.unlock();
        WriteLine(*aQueue, line);
        lock.lock();
        aQueue->lines.pop_front();
    }
    aQueue->running = false;
    aQueue->idle.notify_all();
}

void tZN_LogThread::WriteLeftOvers() {
    // At the process's end a thread stopped by the system may have held the
    // lock: then the lines cannot be reached safely.
    std::unique_lock lock(fQueue->lock, std::try_to_lock);
    if (!lock.owns_lock()) return;
    while (!fQueue->lines.empty()) {
        WriteLine(*fQueue, fQueue->lines.front());
        fQueue->lines.pop_front();
    }
}

tZN_LogWriter::tZN_LogWriter(std::string aFileName, std::string aDirectory, int32_t aMaxMessageLength, bool aDaily)
    : fMaxMessageLength(aMaxMessageLength),
      fDaily(aDaily),
      fTimeSeparator(GetRegionalSettings().timeSeparator) {
    CheckPathChars(aFileName);
    // A name never leaves the log folder.
    const std::string stamp = fDaily ? "_" + CompactStamp(Now(), false) : std::string();
    const std::string extension = ".log";
    fFileName = ShortenedName(ExtractFileName(aFileName), kMaxFileNameBytes - stamp.size() - extension.size()) +
                stamp + extension;
    SetDirectory(aDirectory);
    fThread = std::make_unique<tZN_LogThread>(this);
}

tZN_LogWriter::~tZN_LogWriter() { fThread.reset(); }

std::string tZN_LogWriter::FormatLine(TDateTime aTime, tZN_MessageType aEntryType, const std::string& aMessage,
                                      int32_t aMaxMessageLength, const std::string& aTimeSeparator) {
    const DateTimeParts p = DecodeDateTime(aTime);
    std::string line;
    line.reserve(40 + aMessage.size());
    AppendZeroPadded(line, p.year, 4);
    line += '-';
    AppendZeroPadded(line, p.month, 2);
    line += '-';
    AppendZeroPadded(line, p.day, 2);
    line += ' ';
    AppendZeroPadded(line, p.hour, 2);
    line += aTimeSeparator;
    AppendZeroPadded(line, p.minute, 2);
    line += aTimeSeparator;
    AppendZeroPadded(line, p.second, 2);
    line += aTimeSeparator;
    AppendZeroPadded(line, p.millisecond, 3);
    line += aEntryType == let_error ? " - ERROR - " : " - ";
    if (aMaxMessageLength > 0) {
        line += Utf16Left(aMessage, static_cast<size_t>(aMaxMessageLength));
    } else {
        line += aMessage;
    }
    return line;
}

void tZN_LogWriter::Write(tZN_MessageType aEntryType, const std::string& aMessage) {
    {
        std::lock_guard guard(fNameLock);
        if (fFileName.empty()) {
            throw Error("Log filename is empty ");
        }
    }
    fThread->Enqueue(FormatLine(Now(), aEntryType, aMessage, fMaxMessageLength, fTimeSeparator));
}

std::string tZN_LogWriter::Directory() const {
    std::lock_guard guard(fNameLock);
    return fDirectory;
}

void tZN_LogWriter::SetDirectory(const std::string& aDirectory) {
    CheckPathChars(aDirectory);
    if (aDirectory.empty()) {
        throw Error("Unable to create directory");
    }
    {
        std::lock_guard guard(fNameLock);
        fDirectory = aDirectory;
        const std::string name = ExtractFileName(fFileName);
        fFileName = name.empty() ? std::string() : JoinPath(fDirectory, name);
    }
    // A folder that cannot be made shows up as failing lines.
    ForceDirectories(aDirectory);
}

std::string tZN_LogWriter::FileName() const {
    std::lock_guard guard(fNameLock);
    return fFileName;
}

void tZN_LogWriter::SetFileName(const std::string& aFileName) {
    CheckPathChars(aFileName);
    const std::string name = ExtractFileName(aFileName);
    std::lock_guard guard(fNameLock);
    // No name left: Write reports the misuse.
    fFileName = name.empty() ? std::string() : JoinPath(fDirectory, name);
}

int64_t tZN_LogWriter::GetLogFileSize() const { return FileSize(FileName()); }

void tZN_LogWriter::WriteToFile(const std::string& aLine, tZN_LogThread::Queue& aQueue) {
    const std::string path = FileName();
    if (path.empty()) {
        return;
    }
    if (CheckLogfileSize() && FileSize(path) > static_cast<int64_t>(MaxLogFileSize()) * 1024) {
        // A failed move leaves the line to the old file.
        RenameFileNoReplace(path, RemoveFileExtension(path) + "_" + CompactStamp(Now(), true) + ".log");
    }
    std::string data;
    data.reserve(aLine.size() + 2);
    data += aLine;
    data += "\r\n";
    const auto now = std::chrono::steady_clock::now();
    const bool retry = now >= fFailingUntil && !aQueue.Terminating();
    const int attempts = retry ? kWriteAttempts : 1;
    std::string reason;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        if (AppendToFile(path, data, reason)) {
            fFailingUntil = {};
            return;
        }
        if (attempt < attempts && !aQueue.Pause(std::chrono::milliseconds(kRetryDelayMs))) {
            break;
        }
    }
    fFailingUntil = std::chrono::steady_clock::now() + kFailurePause;
    LineLost(path, reason, aLine);
}

void tZN_LogWriter::LineLost(const std::string& aPath, const std::string& aReason, const std::string& aLine) {
    ++fLinesLostUnreported;
    const auto now = std::chrono::steady_clock::now();
    if (fSystemLogWritten && now - fLastSystemLog < kSystemLogInterval) {
        return;
    }
    WriteSystemLog("Log file " + aPath + " cannot be written (" + aReason + "): " +
                   std::to_string(fLinesLostUnreported) + " line(s) lost, the last: " + aLine);
    fSystemLogWritten = true;
    fLastSystemLog = now;
    fLinesLostUnreported = 0;
}

}  // namespace zn
