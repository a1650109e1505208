#pragma once

#include <functional>
#include <string>
#include <vector>

#include "types/datetime.h"

namespace zn {

// One released version with its change notes.
struct tZN_ApplicationHistory {
    std::string fVersion;
    TDate fReleaseDate = 0;
    std::string fAuthor;
    std::vector<std::string> fText;
};

// Release information: description, copyright, current version and date,
// and the history of every version, oldest first.
class tZN_ApplicationInfo {
public:
    // Text of a string-table identifier, empty when there is none.
    using StringLoader = std::function<std::string(int aId)>;
    static constexpr int kFirstStringId = 10000;
    // Consecutive missing identifiers tolerated before the table ends.
    static constexpr int kMaxMisses = 10;
    static constexpr size_t kMaxStringLength = 1024;

    // Reads the library's own string table.
    void Load();
    // Reads KEY=value entries from aLoadString(10000), (10001) ... until
    // more than kMaxMisses identifiers in a row are missing. Raises when a
    // release date does not exist.
    void Load(const StringLoader& aLoadString);

    // "[" + version + " - " + release date as a regional short date + "]".
    std::string VersionString() const;

    std::string fDescription;
    std::string fCopyright;
    std::string fVersion;
    TDate fReleaseDate = 0;
    std::vector<tZN_ApplicationHistory> fHistory;

private:
    void Apply(const std::string& aKey, const std::string& aValue);

    // Entry of the last "$VERSION" read by Load; -1 before the first.
    int fCurrent = -1;
};

// A dd/mm/yyyy text read at fixed positions; a part that is not a number
// counts as 1. Raises when the date does not exist.
TDate ParseReleaseDate(const std::string& aText);

}  // namespace zn
