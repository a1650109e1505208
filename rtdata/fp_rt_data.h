#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "types/currency.h"
#include "types/datetime.h"
#include "base/log_types.h"

namespace zn {

class ZN_HttpClient;
class kIOHandler_HTTP;

// Reads the RT data files an RT printer serves under /www/dati-rt/: downloads
// the files of a period, or draws the day's totals from its Z report texts or
// daily takings documents. One object per operation.
class kFPRTData {
public:
    kFPRTData();
    ~kFPRTData();
    kFPRTData(const kFPRTData&) = delete;
    kFPRTData& operator=(const kFPRTData&) = delete;

    // Saves every data file whose name lies strictly between the two bounds
    // into aOutputPath (created with its parents; an empty or uncreatable
    // path raises). aCount receives the number of files saved. False when a
    // download failed; no file is fetched after the first failure.
    bool GetRTFiles(TDateTime aStartDateTime, TDateTime aEndDateTime, const std::string& aOutputPath,
                    int32_t& aCount);
    // The day's totals of the period (bounds included) and the text of every
    // file used, appended to aLines. False when a folder could not be listed
    // or a file read failed: the totals then hold what was read before, no file
    // is read after the first failure. A malformed file raises.
    bool GetRTData(TDateTime aStartDateTime, TDateTime aEndDateTime, std::vector<std::string>& aLines,
                   Currency& aSalesAmount, Currency& aRefundsAmount, Currency& aVoidsAmount,
                   Currency& aGTSalesAmount, Currency& aGTRefundsAmount, Currency& aGTVoidsAmount,
                   int32_t& aReceiptsCount);

    // left, then center centred and right right-aligned in a 50-character line.
    static void AddSummaryLine(std::vector<std::string>& aLines, const std::string& aLeft,
                               const std::string& aCenter, const std::string& aRight);
    // A name from a listing that may serve as a local file name: no path
    // separator, not "." or "..", no control character.
    static bool IsPlainFileName(std::string_view aName);

    const std::string& Address() const { return fAddress; }
    void SetAddress(const std::string& aValue) { fAddress = aValue; }
    const std::string& SerialNumber() const { return fSerialNumber; }
    void SetSerialNumber(const std::string& aValue) { fSerialNumber = aValue; }
    const znWriteLogEvent& OnWriteLog() const { return fOnWriteLog; }
    void SetOnWriteLog(znWriteLogEvent aValue) { fOnWriteLog = std::move(aValue); }
    kIOHandler_HTTP* IOHandler() const { return fIOHandler; }
    void SetIOHandler(kIOHandler_HTTP* aValue) { fIOHandler = aValue; }

private:
    struct FileTotals {
        Currency sales;
        Currency refunds;
        Currency voids;
        int32_t documents = 0;
    };
    struct GrandTotals {
        Currency sales;
        Currency refunds;
        Currency voids;
    };

    bool HttpGet(const std::string& aURL);
    // The link targets of the last page fetched, in page order.
    std::vector<std::string> ListedLinks() const;
    ZN_HttpClient& HttpClient();
    bool ListFolder(const std::string& aFolderURL, bool aAllFiles);
    // The day folders (yyyymmdd) the printer lists under /www/dati-rt/, in
    // order; false when it does not list them (no page, or one without links).
    bool ListedDayFolders(std::vector<std::string>& aDays);
    // Where the printer lists no day folders, every day of the period is
    // asked for; a period over kMaxDaysListedOneByOne days raises.
    static std::vector<std::string> EveryDay(TDateTime aStartDateTime, TDateTime aEndDateTime);
    static constexpr int64_t kMaxDaysListedOneByOne = 400;
    // False when a folder could not be listed for another reason than its
    // absence (404): files may be missing from the list.
    bool ListDataFolders(TDateTime aStartDateTime, TDateTime aEndDateTime, bool aAllFiles);
    std::string Bound(TDateTime aDateTime) const;
    static void SaveWhole(const std::string& aPath, const std::string& aText);
    // False when a file read failed.
    bool CalcDailyTotals(TDateTime aStartDateTime, TDateTime aEndDateTime, std::vector<std::string>& aLines,
                         FileTotals& aTotals, GrandTotals& aGrandTotals);
    bool ReadZReportFile(const std::string& aURL, std::vector<std::string>& aLines, FileTotals& aFile,
                         GrandTotals& aGrandTotals);
    bool ReadDailyTakingsFile(const std::string& aURL, std::vector<std::string>& aLines, FileTotals& aFile);
    void Log(tZN_MessageType aType, const std::string& aTitle, const std::string& aMessage) const;

    std::string fContent;
    int32_t fLastStatusCode = 0;  // of the last GET
    std::string fAddress;
    std::string fSerialNumber;
    std::vector<std::string> fFileList;
    kIOHandler_HTTP* fIOHandler = nullptr;
    znWriteLogEvent fOnWriteLog;
    std::unique_ptr<ZN_HttpClient> fOwnClient;
};

}  // namespace zn
