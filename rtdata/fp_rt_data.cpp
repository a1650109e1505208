/*
 * Fetches a fiscal printer's RT data over HTTP and sums its daily totals. Folder listings are read
 * as HTML pages, and their links are collected into fFileList. Three fixed folders come first,
 * then one folder per day of the period, taken from the root listing or, when the printer gives
 * none, generated day by day up to a limit. GetRTFiles downloads listed files whose names fall
 * between two serial-date-time bounds. GetRTData reads Z report text files or, when none are in
 * range, XML daily takings files, appending summary lines and adding up totals; fContent holds the
 * last HTTP answer and every HttpGet replaces it.
 */
#include "rtdata/fp_rt_data.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "types/error.h"
#include "types/text_lines.h"
#include "types/unicode.h"
#include "documents/krpt_util.h"
#include "documents/xml_document.h"
#include "io/http_client.h"
#include "io/http_channel.h"
#include "platform/file_system.h"
#include "platform/regional_settings.h"

namespace zn {

namespace {

// Links are found by a plain text search for exactly this opening and closing, not by parsing
// HTML; a link with other quoting is not seen.
constexpr std::string_view kLinkOpen = "<a href=\"";
constexpr std::string_view kLinkClose = "\">";
// Width in characters of a summary line; right-hand text is aligned to end at this column.
constexpr size_t kSummaryWidth = 50;
constexpr const char* kDataRoot = "/www/dati-rt/";
const std::array<std::string_view, 3> kFixedFolders = {"/www/dati-rt/demo/", "/www/dati-rt/da-inviare/",
                                                       "/www/dati-rt/rifiutati/"};

std::string TwoDigits(int aValue) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d", aValue);
    return buffer;
}

// yyyymmdd
std::string DateText(TDateTime aValue) {
    const DateTimeParts p = DecodeDateTime(aValue);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", p.year, p.month, p.day);
    return buffer;
}

// hhnnss
std::string TimeText(TDateTime aValue) {
    const DateTimeParts p = DecodeDateTime(aValue);
    return TwoDigits(p.hour) + TwoDigits(p.minute) + TwoDigits(p.second);
}

// dd-mm-yyyy hh:nn:ss
std::string ClosingTimeText(TDateTime aValue) {
    const DateTimeParts p = DecodeDateTime(aValue);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%02d-%02d-%04d %02d:%02d:%02d", p.day, p.month, p.year, p.hour, p.minute,
                  p.second);
    return buffer;
}

std::string AsciiLower(std::string_view aText) {
    std::string lower(aText);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

bool EndsWithNoCase(std::string_view aText, std::string_view aLowerSuffix) {
    return AsciiLower(aText).ends_with(aLowerSuffix);
}

std::string Trim(std::string_view aText) {
    size_t first = 0;
    size_t last = aText.size();
    while (first < last && static_cast<unsigned char>(aText[first]) <= ' ') ++first;
    while (last > first && static_cast<unsigned char>(aText[last - 1]) <= ' ') --last;
    return std::string(aText.substr(first, last - first));
}

// The last aCount characters of a line, trimmed, without "." (the printer's
// thousands separator).
std::string ReportValueText(const std::string& aLine, size_t aCount) {
    // Counts UTF-16 units, so a multi-byte character counts once. E.g. a line whose last 16
    // characters are "        1.234,56" gives "1234,56".
    const size_t length = Utf16Length(aLine);
    const std::string tail = length > aCount ? Utf16Mid(aLine, length - aCount) : aLine;
    std::string value;
    for (const char c : Trim(tail)) {
        if (c != '.') value += c;
    }
    return value;
}

// Printed amounts use "," as the decimal separator.
Currency ReadReportAmount(const std::string& aText) {
    // Turns "," into ".", so "1234,56" parses as 1234.56.
    std::string text = aText;
    for (char& c : text) {
        if (c == ',') c = '.';
    }
    try {
        // Exponent forms are refused before parsing, and any inner error is replaced by a message
        // that names the original text.
        if (text.find_first_of("eE") != std::string::npos) {
            throw Error(text);
        }
        return Currency::Parse(text);
    } catch (const Error&) {
        throw Error("'" + aText + "' is not a valid floating point value");
    }
}

int32_t ReadReportCount(const std::string& aText) {
    int32_t value = 0;
    // Empty text is refused before TryStrToInteger is called.
    if (aText.empty() || !krptUtil::TryStrToInteger(aText, value)) {
        throw Error("'" + aText + "' is not a valid integer value");
    }
    return value;
}

// Pattern "#,##0.00" with the regional separators.
std::string GroupedAmountText(Currency aValue) {
    // E.g. with "." for thousands and "," for decimals, a fixed text of "-1234567.50" loses its
    // sign, its whole part is grouped as "1.234.567", and the result is "-1.234.567,50".
    const RegionalSettings settings = GetRegionalSettings();
    std::string fixed = aValue.ToFixed(2);
    std::string sign;
    if (!fixed.empty() && fixed[0] == '-') {
        sign = "-";
        fixed.erase(0, 1);
    }
    const size_t point = fixed.find('.');
    const std::string whole = fixed.substr(0, point);
    std::string grouped;
    for (size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0) grouped += settings.thousandSeparator;
        grouped += whole[i];
    }
    return sign + grouped + settings.decimalSeparator + fixed.substr(point + 1);
}

constexpr const char* kCurrencyOutOfRange = "Currency value out of range";

// Raises instead of wrapping when the 64-bit sum does not fit.
int64_t CheckedSum(int64_t aLeft, int64_t aRight) {
    int64_t sum = 0;
    if (__builtin_add_overflow(aLeft, aRight, &sum)) throw Error(kCurrencyOutOfRange);
    return sum;
}

int64_t CheckedProduct(int64_t aLeft, int64_t aRight) {
    int64_t product = 0;
    if (__builtin_mul_overflow(aLeft, aRight, &product)) throw Error(kCurrencyOutOfRange);
    return product;
}

// (100 + rate) * amount / 100 in cents, halves to even, computed exactly.
// The product is in 1e-8 units. Both factors are split at 1e8 so every partial
// product fits 64 bits; the parts share the product's sign, so their quotients
// add up to its quotient and a partial sum overflows only when the amount does.
Currency GrossAmount(Currency aRate, Currency aAmount) {
    constexpr int64_t kDivisor = 100000000;
    // The raw values work at 10000 units per currency unit. Rate 22 and amount 10.00 give a factor
    // of 1220000 and an amount of 100000, a product of 122000000000, so 1220 cents and raw 122000,
    // i.e. 12.20.
    const int64_t factor = CheckedSum(100 * Currency::kScale, aRate.Raw());
    const int64_t amount = aAmount.Raw();
    const int64_t factorHigh = factor / kDivisor;
    const int64_t factorLow = factor % kDivisor;
    const int64_t amountHigh = amount / kDivisor;
    const int64_t amountLow = amount % kDivisor;
    const int64_t lowProduct = factorLow * amountLow;
    int64_t cents = CheckedProduct(CheckedProduct(factorHigh, amountHigh), kDivisor);
    cents = CheckedSum(cents, CheckedProduct(factorHigh, amountLow));
    cents = CheckedSum(cents, CheckedProduct(factorLow, amountHigh));
    cents = CheckedSum(cents, lowProduct / kDivisor);
    const int64_t remainder = lowProduct % kDivisor;
    const int64_t twice = (remainder < 0 ? -remainder : remainder) * 2;
    // Halves go to even: rate 10 and amount 0.05 give 550000000, which is 5 cents with a remainder
    // of exactly half. 5 is odd, so it becomes 6 (0.06). The step moves away from zero when the
    // product is negative.
    if (twice > kDivisor || (twice == kDivisor && cents % 2 != 0)) {
        cents = CheckedSum(cents, (factor < 0) != (amount < 0) ? -1 : 1);
    }
    return Currency::FromRaw(CheckedProduct(cents, 100));
}

// FindXmlChild's null node becomes an error that names the missing element.
pugi::xml_node RequiredChild(const pugi::xml_node& aParent, std::string_view aName) {
    const pugi::xml_node child = FindXmlChild(aParent, aName);
    if (!child) {
        throw Error(std::string(aName) + " node not found");
    }
    return child;
}

Currency RequiredAmount(const pugi::xml_node& aParent, std::string_view aName) {
    // Called only for its check; the value is then read by name through krptUtil.
    RequiredChild(aParent, aName);
    return krptUtil::GetNodeValueAsCurrency(aParent, aName);
}

// Control characters of a printer's answer are not written to the log as is.
std::string Printable(std::string_view aText) {
    std::string text(aText);
    for (char& c : text) {
        // Each control byte and DEL becomes "?", so a link cannot add lines or terminal codes to
        // the log.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    }
    return text;
}

enum class ZValue { DaySales, DayRefunds, DayVoids, GTSales, GTRefunds, GTVoids, Documents };

struct ZLabel {
    std::string_view prefix;
    ZValue value;
};

// Labels are matched as line prefixes in this order, and the first match wins. Two wordings map to
// each refund total, so either one is read.
constexpr std::array<ZLabel, 9> kZLabels = {{
    {"TOTALE GIORNO VENDITE", ZValue::DaySales},
    {"TOTALE GIORNO RESO MERCE", ZValue::DayRefunds},
    {"TOTALE GIORNO RESI", ZValue::DayRefunds},
    {"TOTALE GIORNO ANNULLAMENTI", ZValue::DayVoids},
    {"GRAN TOTALE VENDITE", ZValue::GTSales},
    {"GRAN TOTALE RESO MERCE", ZValue::GTRefunds},
    {"GRAN TOTALE RESI", ZValue::GTRefunds},
    {"GRAN TOTALE ANNULLAMENTI", ZValue::GTVoids},
    {"NUMERO DOCUMENTI COMMERCIALI", ZValue::Documents},
}};

}  // namespace

kFPRTData::kFPRTData() = default;

kFPRTData::~kFPRTData() = default;

// Refuses an empty name, "." and "..", and any name with a slash, a backslash or a control
// character; other names pass, including ones with spaces or ":".
bool kFPRTData::IsPlainFileName(std::string_view aName) {
    if (aName.empty() || aName == "." || aName == "..") {
        return false;
    }
    for (const char c : aName) {
        const auto code = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || code < 0x20 || code == 0x7f) {
            return false;
        }
    }
    return true;
}

void kFPRTData::AddSummaryLine(std::vector<std::string>& aLines, const std::string& aLeft,
                               const std::string& aCenter, const std::string& aRight) {
    std::string line = aLeft;
    if (!aCenter.empty()) {
        // The centre text starts at half the free width, e.g. 20 characters in 50 columns start at
        // column (50-20)/2 = 15.
        const auto width = static_cast<long>(kSummaryWidth) - static_cast<long>(Utf16Length(aCenter));
        line = Utf16PadRight(line, static_cast<size_t>(width > 0 ? width / 2 : 0)) + aCenter;
    }
    if (!aRight.empty()) {
        const auto width = static_cast<long>(kSummaryWidth) - static_cast<long>(Utf16Length(aRight));
        // The right text ends at column 50: the line is padded to 50 minus its length, so a
        // 12-character amount starts at column 38.
        line = Utf16PadRight(line, static_cast<size_t>(width > 0 ? width : 0)) + aRight;
    }
    aLines.push_back(line);
}

void kFPRTData::Log(tZN_MessageType aType, const std::string& aTitle, const std::string& aMessage) const {
    // Without a handler the message is dropped.
    if (fOnWriteLog) {
        fOnWriteLog(aTitle, aMessage, aType);
    }
}

bool kFPRTData::HttpGet(const std::string& aURL) {
    // Cleared first, so after a failure fContent is empty and never holds an older answer.
    fContent.clear();
    ZN_HttpClient& client = HttpClient();
    client.SetUserAgent("Zenal QBX Driver");
    bool result = false;
    try {
        result = client.Get(aURL);
    } catch (const std::exception& e) {
        Log(let_error, "kFPRTData.Get", e.what());
        result = false;
    }
    // The status is stored even on failure; ListDataFolders uses a 404 to tell a missing folder
    // from a failed read.
    fLastStatusCode = client.LastStatusCode();
    if (result) {
        fContent = client.Response();
    }
    return result;
}

// The channel's own client, which logs into the channel; a reader without
// channel has a client of its own that logs to OnWriteLog.
ZN_HttpClient& kFPRTData::HttpClient() {
    if (fIOHandler != nullptr) {
        return fIOHandler->HttpClient();
    }
    if (!fOwnClient) {
        fOwnClient = std::make_unique<ZN_HttpClient>();
    }
    // The handler is set again on each call, so a later change to fOnWriteLog reaches the own
    // client too.
    fOwnClient->SetOnWriteLog(fOnWriteLog);
    return *fOwnClient;
}

std::vector<std::string> kFPRTData::ListedLinks() const {
    std::vector<std::string> links;
    size_t position = 0;
    for (;;) {
        // Each search starts after the last closing quote, so every link is taken once, in page
        // order; a link without its closing text ends the scan.
        const size_t open = fContent.find(kLinkOpen, position);
        if (open == std::string::npos) break;
        const size_t start = open + kLinkOpen.size();
        const size_t close = fContent.find(kLinkClose, start);
        if (close == std::string::npos) break;
        position = close + kLinkClose.size();
        links.push_back(fContent.substr(start, close - start));
    }
    return links;
}

bool kFPRTData::ListFolder(const std::string& aFolderURL, bool aAllFiles) {
    if (!HttpGet(aFolderURL)) {
        return false;
    }
    for (const std::string& link : ListedLinks()) {
        // Unless all files are asked for, only names that start with the serial number and end in
        // CORRISP.xml or ZREPORT.txt are kept, with case counting.
        if (!aAllFiles && !(link.starts_with(fSerialNumber) &&
                            (link.ends_with("CORRISP.xml") || link.ends_with("ZREPORT.txt")))) {
            continue;
        }
        // The name becomes a local file name: an answer must not reach
        // outside the output folder.
        if (!IsPlainFileName(link)) {
            Log(let_info, "kFPRTData.ListFolder", "Link skipped, not a plain file name: [" + Printable(link) + "]");
            continue;
        }
        // The full URL is stored; later steps take the file name back out of it.
        fFileList.push_back(aFolderURL + link);
    }
    return true;
}

bool kFPRTData::ListDataFolders(TDateTime aStartDateTime, TDateTime aEndDateTime, bool aAllFiles) {
    bool complete = true;
    const auto list = [&](const std::string& aFolderURL) {
        // A 404 means the printer has no such folder and does not make the listing incomplete; any
        // other failure does.
        if (!ListFolder(aFolderURL, aAllFiles) && fLastStatusCode != 404) {
            complete = false;
        }
    };
    for (const std::string_view folder : kFixedFolders) {
        list(fAddress + std::string(folder));
    }
    // Every calendar day of the period, the end's own day included even when
    // its time of day is earlier than the start's.
    const std::string firstDay = DateText(static_cast<TDateTime>(static_cast<int64_t>(aStartDateTime)));
    const std::string lastDay = DateText(static_cast<TDateTime>(static_cast<int64_t>(aEndDateTime)));
    std::vector<std::string> days;
    // The root listing gives the day folders that exist; without one, every day of the period is
    // tried, up to the limit in EveryDay.
    if (!ListedDayFolders(days)) days = EveryDay(aStartDateTime, aEndDateTime);
    for (const std::string& day : days) {
        // The yyyymmdd names are fixed-width digits, so text comparison orders them as dates.
        if (firstDay <= day && day <= lastDay) list(fAddress + kDataRoot + day + "/");
    }
    return complete;
}

bool kFPRTData::ListedDayFolders(std::vector<std::string>& aDays) {
    if (!HttpGet(fAddress + kDataRoot)) return false;
    // A listing of the root always links the fixed folders; a page without
    // links is no listing.
    const std::vector<std::string> links = ListedLinks();
    if (links.empty()) return false;
    for (const std::string& link : links) {
        std::string_view name = link;
        if (name.ends_with('/')) name.remove_suffix(1);
        // Takes the last path part, with or without a trailing slash, e.g. "/x/12345678/" gives
        // "12345678".
        name = name.substr(name.find_last_of('/') + 1);
        if (name.size() == 8 && std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; })) {
            aDays.emplace_back(name);
        }
    }
    std::ranges::sort(aDays);
    // Sorted and de-duplicated, so a day linked twice is listed once.
    const auto [first, last] = std::ranges::unique(aDays);
    aDays.erase(first, last);
    return true;
}

std::vector<std::string> kFPRTData::EveryDay(TDateTime aStartDateTime, TDateTime aEndDateTime) {
    const auto firstDay = static_cast<int64_t>(aStartDateTime);
    const auto lastDay = static_cast<int64_t>(aEndDateTime);
    // A period from day N to day N counts as 1 day; a period longer than kMaxDaysListedOneByOne
    // raises instead of being read one request per day.
    if (lastDay - firstDay + 1 > kMaxDaysListedOneByOne) {
        throw Error("The printer does not list its RT data folders, and a period of " +
                    std::to_string(lastDay - firstDay + 1) + " days is more than the " +
                    std::to_string(kMaxDaysListedOneByOne) + " read one day at a time");
    }
    std::vector<std::string> days;
    for (int64_t day = firstDay; day <= lastDay; ++day) days.push_back(DateText(static_cast<TDateTime>(day)));
    return days;
}

std::string kFPRTData::Bound(TDateTime aDateTime) const {
    // Gives serial-yyyymmddThhnnss; all parts are fixed-width for one serial, so comparing file
    // names with it as text orders them by time.
    return fSerialNumber + "-" + DateText(aDateTime) + "T" + TimeText(aDateTime);
}

// Written under a temporary name beside it and renamed once complete, so
// that a full disk never leaves a cut file under the final name.
void kFPRTData::SaveWhole(const std::string& aPath, const std::string& aText) {
    const std::string partial = aPath + ".part";
    // Binary mode keeps the line endings that JoinTextLines chose.
    std::ofstream file(partial, std::ios::binary | std::ios::trunc);
    file << aText;
    file.close();
    std::error_code ignored;
    // The stream's state after close covers both a failed open and a failed write.
    if (!file) {
        std::filesystem::remove(partial, ignored);
        throw Error("Cannot create file [" + aPath + "]");
    }
    std::error_code renamed;
    std::filesystem::rename(partial, aPath, renamed);
    if (renamed) {
        std::filesystem::remove(partial, ignored);
        throw Error("Cannot create file [" + aPath + "]: " + renamed.message());
    }
}

bool kFPRTData::GetRTFiles(TDateTime aStartDateTime, TDateTime aEndDateTime, const std::string& aOutputPath,
                           int32_t& aCount) {
    aCount = 0;
    // Raises, rather than returning false, when the output folder cannot be made.
    if (aOutputPath.empty() || !ForceDirectories(aOutputPath)) {
        throw Error("Cannot create the output folder [" + aOutputPath + "]");
    }
    fFileList.clear();
    // A printer that does not show a folder may hold files the host never learns of.
    if (!ListDataFolders(aStartDateTime, aEndDateTime, true)) {
        return false;
    }
    const std::string low = Bound(aStartDateTime);
    const std::string high = Bound(aEndDateTime);
    for (const std::string& url : fFileList) {
        const std::string name = ExtractFileName(url);
        // Only names strictly between the bounds are kept. A file stamped at the end's exact
        // second has the bound as its prefix plus more text, so it compares greater and is
        // skipped, while one at the start's second is kept.
        if (!(low < name && name < high)) continue;
        // The first failed download stops the run; files already saved stay, and aCount counts
        // them.
        if (!HttpGet(url)) {
            return false;
        }
        SaveWhole(JoinPath(aOutputPath, name), JoinTextLines(SplitTextLines(fContent)));
        ++aCount;
    }
    return true;
}

bool kFPRTData::GetRTData(TDateTime aStartDateTime, TDateTime aEndDateTime, std::vector<std::string>& aLines,
                          Currency& aSalesAmount, Currency& aRefundsAmount, Currency& aVoidsAmount,
                          Currency& aGTSalesAmount, Currency& aGTRefundsAmount, Currency& aGTVoidsAmount,
                          int32_t& aReceiptsCount) {
    fFileList.clear();
    // An incomplete listing does not stop the reading: whatever was found is still read, and false
    // is returned if either step failed.
    const bool listed = ListDataFolders(aStartDateTime, aEndDateTime, false);
    FileTotals totals;
    GrandTotals grandTotals;
    // The outputs are reset before reading, so a failed read still leaves defined values.
    aSalesAmount = aRefundsAmount = aVoidsAmount = Currency();
    aGTSalesAmount = aGTRefundsAmount = aGTVoidsAmount = Currency();
    aReceiptsCount = 0;
    const bool read = CalcDailyTotals(aStartDateTime, aEndDateTime, aLines, totals, grandTotals);
    aSalesAmount = totals.sales;
    aRefundsAmount = totals.refunds;
    aVoidsAmount = totals.voids;
    aReceiptsCount = totals.documents;
    aGTSalesAmount = grandTotals.sales;
    aGTRefundsAmount = grandTotals.refunds;
    aGTVoidsAmount = grandTotals.voids;
    return listed && read;
}

bool kFPRTData::CalcDailyTotals(TDateTime aStartDateTime, TDateTime aEndDateTime, std::vector<std::string>& aLines,
                                FileTotals& aTotals, GrandTotals& aGrandTotals) {
    const std::string low = Bound(aStartDateTime);
    const std::string high = Bound(aEndDateTime);
    // Compares only the start of each name, as long as the bound, so a file at the end's exact
    // second is included here, unlike in GetRTFiles.
    const auto inRange = [&](const std::string& aName) {
        return Utf16Left(aName, Utf16Length(low)) >= low && Utf16Left(aName, Utf16Length(high)) <= high;
    };
    // Z reports take priority: if any is in range, only Z reports are read and the XML files are
    // ignored, so the two are never added together.
    bool zReportMode = false;
    for (const std::string& url : fFileList) {
        const std::string name = ExtractFileName(url);
        if (inRange(name) && EndsWithNoCase(name, "zreport.txt")) {
            zReportMode = true;
            break;
        }
    }
    bool failed = false;
    for (const std::string& url : fFileList) {
        const std::string name = ExtractFileName(url);
        if (!inRange(name)) continue;
        FileTotals file;
        // After the first failure no more files are read, but the loop keeps adding empty totals.
        if (!failed) {
            if (zReportMode && EndsWithNoCase(name, "zreport.txt")) {
                failed = !ReadZReportFile(url, aLines, file, aGrandTotals);
            } else if (!zReportMode && EndsWithNoCase(name, "corrisp.xml")) {
                failed = !ReadDailyTakingsFile(url, aLines, file);
            }
        }
        aTotals.sales += file.sales;
        aTotals.refunds += file.refunds;
        aTotals.voids += file.voids;
        aTotals.documents += file.documents;
    }
    return !failed;
}

bool kFPRTData::ReadZReportFile(const std::string& aURL, std::vector<std::string>& aLines, FileTotals& aFile,
                                GrandTotals& aGrandTotals) {
    // Each Z report replaces the grand totals, even when its download fails, so after the loop
    // they belong to the last report read.
    aGrandTotals = GrandTotals();
    const bool result = HttpGet(aURL);
    if (!result) {
        return false;
    }
    const std::vector<std::string> lines = SplitTextLines(fContent);
    // The report's own lines go into the summary unchanged.
    aLines.insert(aLines.end(), lines.begin(), lines.end());
    FileTotals values;
    GrandTotals grand;
    for (const std::string& line : lines) {
        for (const ZLabel& label : kZLabels) {
            // Labels are matched at the start of the line; amounts are read from the last 16
            // characters and the count from the last 10.
            if (!line.starts_with(label.prefix)) continue;
            switch (label.value) {
                case ZValue::DaySales: values.sales = ReadReportAmount(ReportValueText(line, 16)); break;
                case ZValue::DayRefunds: values.refunds = ReadReportAmount(ReportValueText(line, 16)); break;
                case ZValue::DayVoids: values.voids = ReadReportAmount(ReportValueText(line, 16)); break;
                case ZValue::GTSales: grand.sales = ReadReportAmount(ReportValueText(line, 16)); break;
                case ZValue::GTRefunds: grand.refunds = ReadReportAmount(ReportValueText(line, 16)); break;
                case ZValue::GTVoids: grand.voids = ReadReportAmount(ReportValueText(line, 16)); break;
                case ZValue::Documents: values.documents = ReadReportCount(ReportValueText(line, 10)); break;
            }
            break;
        }
    }
    // A label missing from the report leaves its value at zero.
    aFile = values;
    aGrandTotals = grand;
    return true;
}

bool kFPRTData::ReadDailyTakingsFile(const std::string& aURL, std::vector<std::string>& aLines, FileTotals& aFile) {
    if (!HttpGet(aURL)) {
        return false;
    }
    const auto document = ParseXmlDocument(fContent);
    const pugi::xml_node root = XmlDocumentElement(*document);
    const pugi::xml_node transmission = RequiredChild(root, "Trasmissione");
    RequiredChild(transmission, "Progressivo");
    // Each required element is checked before its value is read, so a missing one raises with its
    // name.
    const int32_t closingNumber = krptUtil::GetNodeValueAsInteger(transmission, "Progressivo");
    RequiredChild(root, "DataOraRilevazione");
    const TDateTime closingTime = krptUtil::GetNodeValueAsDateTime(root, "DataOraRilevazione");
    const pugi::xml_node data = RequiredChild(root, "DatiRT");

    // Summary lines: a centred title and a blank line, then label-value lines ending at column 50.
    AddSummaryLine(aLines, "", "Chiusura Giornaliera", "");
    AddSummaryLine(aLines, "", "", "");
    AddSummaryLine(aLines, "Matricola:", "", fSerialNumber);
    AddSummaryLine(aLines, "Data Chiusura:", "", ClosingTimeText(closingTime));
    AddSummaryLine(aLines, "Numero Chiusura:", "", std::to_string(closingNumber));

    FileTotals file;
    // Only the first character of the regional decimal separator is used for the rate, and "."
    // when it is empty.
    const std::string decimalSeparator = GetRegionalSettings().decimalSeparator;
    for (const pugi::xml_node summary : data.children("Riepilogo")) {
        const Currency sales = RequiredAmount(summary, "Ammontare");
        const Currency voids = RequiredAmount(summary, "TotaleAmmontareAnnulli");
        const Currency refunds = RequiredAmount(summary, "TotaleAmmontareResi");
        const std::string nature = krptUtil::GetNodeValueAsString(summary, "Natura");
        Currency rate;
        Currency tax;
        if (const pugi::xml_node vat = FindXmlChild(summary, "IVA")) {
            rate = RequiredAmount(vat, "AliquotaIVA");
            tax = RequiredAmount(vat, "Imposta");
        }
        // A summary whose four amounts are all zero prints nothing but still goes through the
        // totals below.
        if (!sales.IsZero() || !voids.IsZero() || !refunds.IsZero() || !tax.IsZero()) {
            AddSummaryLine(aLines, "", "", "");
            AddSummaryLine(aLines,
                           rate.IsZero() ? "IVA " + nature
                                         : "IVA " + rate.ToGeneral(decimalSeparator.empty() ? '.' : decimalSeparator[0]) +
                                               "%",
                           "", "");
            AddSummaryLine(aLines, "Imponibile Vendite", "", GroupedAmountText(sales));
            AddSummaryLine(aLines, "Imponibile Resi", "", GroupedAmountText(refunds));
            AddSummaryLine(aLines, "Imponibile Annullamenti", "", GroupedAmountText(voids));
            AddSummaryLine(aLines, "Importo IVA", "", GroupedAmountText(tax));
        }
        const Currency grossVoids = GrossAmount(rate, voids);
        const Currency grossRefunds = GrossAmount(rate, refunds);
        // Voids and refunds are taken off the sales and added back grossed up at the rate. E.g.
        // sales 100, tax 22 and voids 10 at 22% give 100-10+22+12.20 = 124.20, with voids of
        // 12.20.
        file.sales += (sales - voids - refunds + tax) + grossVoids + grossRefunds;
        file.voids += grossVoids;
        file.refunds += grossRefunds;
    }

    AddSummaryLine(aLines, "", "", "");
    AddSummaryLine(aLines, "TOTALI", "", "");
    // The day total is sales less refunds and voids, e.g. 124.20 - 12.20 = 112.00 in the example
    // above.
    AddSummaryLine(aLines, "Totale Giorno", "", GroupedAmountText(file.sales - file.refunds - file.voids));
    AddSummaryLine(aLines, "Totale Vendite", "", GroupedAmountText(file.sales));
    AddSummaryLine(aLines, "Totale Resi", "", GroupedAmountText(file.refunds));
    AddSummaryLine(aLines, "Totale Annullamenti", "", GroupedAmountText(file.voids));
    AddSummaryLine(aLines, "", "", "");
    aFile = file;
    return true;
}

}  // namespace zn
