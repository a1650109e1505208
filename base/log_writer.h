#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "types/datetime.h"
#include "base/log_types.h"
#include "platform/library_thread.h"

namespace zn {

class tZN_LogWriter;

// The background thread of one log writer: drains the writer's queue of
// lines into its file, in the order they were queued. The thread runs while
// there are lines and leaves after a moment without any; the next line starts
// another. So an idle library holds no thread, and a Windows host can unload
// it: a running thread holds the library loaded until it leaves.
class tZN_LogThread {
public:
    explicit tZN_LogThread(tZN_LogWriter* aWriter);
    // Waits until every queued line is written (or dropped). Lines no thread
    // took (no thread could be made, or the library is unloading) are written
    // here.
    ~tZN_LogThread();
    tZN_LogThread(const tZN_LogThread&) = delete;
    tZN_LogThread& operator=(const tZN_LogThread&) = delete;

    tZN_LogWriter* Writer() const { return fQueue->writer.load(); }
    void SetWriter(tZN_LogWriter* aWriter) { fQueue->writer.store(aWriter); }

    void Enqueue(std::string aLine);
    // Lines queued and not yet written, the one being written included.
    size_t QueueCount() const;
    // Ends the thread once the queue is empty.
    void Terminate();

    // Shared with the running thread, which may still hold it after the
    // object is gone.
    struct Queue {
        std::mutex lock;
        std::condition_variable wake;
        std::condition_variable idle;
        std::deque<std::string> lines;
        bool running = false;
        bool terminated = false;
        std::atomic<bool> terminating{false};
        std::atomic<tZN_LogWriter*> writer;

        bool Terminating() const { return terminating.load(); }
        // Sleeps aDuration unless the thread is told to terminate meanwhile;
        // false when it was.
        bool Pause(std::chrono::milliseconds aDuration);
    };

private:

    static void Drain(const std::shared_ptr<Queue>& aQueue);
    static void WriteLine(Queue& aQueue, const std::string& aLine);
    void StartThread();
    void WriteLeftOvers();

    std::shared_ptr<Queue> fQueue;
    std::unique_ptr<tZN_LibraryThread> fThread;
};

// A text log file written by its own thread. Write formats and queues a
// line and never touches the disk; the thread appends each line with one
// open-append-close, rolls the file over past MaxLogFileSize KiB and retries
// a busy file before dropping the line. Once a line is dropped, the lines of
// the next kFailurePause get one attempt each (none is retried while the
// writer is being destroyed), so that a read-only folder or a full disk
// never holds up a CLOSE; lost lines go to the system log with the reason,
// one message a minute at most.
class tZN_LogWriter {
public:
    static constexpr int32_t kDefaultMaxLogFileSize = 5000;
    static constexpr int kWriteAttempts = 10;
    static constexpr int kRetryDelayMs = 50;
    static constexpr std::chrono::seconds kFailurePause{30};
    static constexpr std::chrono::seconds kSystemLogInterval{60};
    // Longer file names (a long LogId) are shortened to this many bytes, the
    // daily stamp and extension included: roll-over adds 18 more, and file
    // systems take 255.
    static constexpr size_t kMaxFileNameBytes = 200;

    // The file is aFileName + "_yyyymmdd.log" (creation date) when aDaily,
    // else aFileName + ".log", inside aDirectory, which is created.
    // aMaxMessageLength > 0 cuts messages to that many characters.
    tZN_LogWriter(std::string aFileName, std::string aDirectory, int32_t aMaxMessageLength, bool aDaily);
    // Every line written before returns in the file (or dropped after its
    // retries) by the time the destructor returns.
    ~tZN_LogWriter();
    tZN_LogWriter(const tZN_LogWriter&) = delete;
    tZN_LogWriter& operator=(const tZN_LogWriter&) = delete;

    void Write(tZN_MessageType aEntryType, const std::string& aMessage);

    std::string Directory() const;
    // Moves the log into aDirectory (created with its parents).
    void SetDirectory(const std::string& aDirectory);
    // Full path of the log file.
    std::string FileName() const;
    // Renames the log; only the file-name part of aFileName counts.
    void SetFileName(const std::string& aFileName);
    int32_t MaxMessageLength() const { return fMaxMessageLength; }
    bool Daily() const { return fDaily; }
    // Roll-over limit in KiB.
    int32_t MaxLogFileSize() const { return fMaxLogfileSize.load(); }
    void SetMaxLogFileSize(int32_t aKiB) { fMaxLogfileSize.store(aKiB); }

    // Bytes in the log file, -1 when it cannot be read.
    int64_t GetLogFileSize() const;
    bool CheckLogfileSize() const { return true; }
    // Lines queued and not yet written.
    size_t PendingLines() const { return fThread->QueueCount(); }

    // One line as the file holds it, without the line end.
    static std::string FormatLine(TDateTime aTime, tZN_MessageType aEntryType, const std::string& aMessage,
                                  int32_t aMaxMessageLength, const std::string& aTimeSeparator = ":");

private:
    friend class tZN_LogThread;
    // Runs on the writer's thread, whose queue tells when to stop retrying.
    void WriteToFile(const std::string& aLine, tZN_LogThread::Queue& aQueue);
    // Reports a line that could not reach aPath to the system log, within
    // the rate limit.
    void LineLost(const std::string& aPath, const std::string& aReason, const std::string& aLine);

    // Writer thread only.
    std::chrono::steady_clock::time_point fFailingUntil{};
    std::chrono::steady_clock::time_point fLastSystemLog{};
    bool fSystemLogWritten = false;
    int64_t fLinesLostUnreported = 0;

    mutable std::mutex fNameLock;  // guards fDirectory and fFileName
    std::string fDirectory;
    const int32_t fMaxMessageLength;
    std::string fFileName;
    const bool fDaily;
    std::atomic<int32_t> fMaxLogfileSize{kDefaultMaxLogFileSize};
    const std::string fTimeSeparator;
    std::unique_ptr<tZN_LogThread> fThread;
};

}  // namespace zn
