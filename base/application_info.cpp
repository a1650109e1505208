#include "base/application_info.h"

#include <cctype>

#include "base/release_info.h"
#include "types/unicode.h"
#include "platform/regional_settings.h"

namespace zn {

namespace {

std::string AsciiUpper(std::string aText) {
    for (char& c : aText) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return aText;
}

// An integer with optional leading blanks and sign, or aDefault.
int IntOrDefault(const std::string& aText, int aDefault) {
    // Examples: "  -7" gives -7; "7 " gives aDefault because a trailing blank is not a digit; ""
    // and "+" also give aDefault.
    size_t pos = aText.find_first_not_of(' ');
    if (pos == std::string::npos) {
        return aDefault;
    }
    bool negative = false;
    if (aText[pos] == '+' || aText[pos] == '-') {
        negative = aText[pos] == '-';
        ++pos;
    }
    if (pos == aText.size()) {
        return aDefault;
    }
    int value = 0;
    for (; pos < aText.size(); ++pos) {
        if (!std::isdigit(static_cast<unsigned char>(aText[pos]))) {
            return aDefault;
        }
        value = value * 10 + (aText[pos] - '0');
    }
    return negative ? -value : value;
}

std::string Part(const std::string& aText, size_t aStart, size_t aLength) {
    // Past the end this returns empty, which IntOrDefault turns into the default; substr cuts
    // aLength short at the end.
    return aStart < aText.size() ? aText.substr(aStart, aLength) : std::string();
}

}  // namespace

TDate ParseReleaseDate(const std::string& aText) {
    // Example: "05/11/2021" reads "05", "11" and "2021"; the text "05/11" has no year part, so the
    // year is 1.
    const int day = IntOrDefault(Part(aText, 0, 2), 1);
    const int month = IntOrDefault(Part(aText, 3, 2), 1);
    const int year = IntOrDefault(Part(aText, 6, 4), 1);
    return EncodeDate(year, month, day);
}

void tZN_ApplicationInfo::Load() { Load(LoadResourceString); }

void tZN_ApplicationInfo::Load(const StringLoader& aLoadString) {
    int misses = 0;
    // misses resets on each entry found, so gaps of up to kMaxMisses identifiers are skipped; the
    // loop ends after 11 empty identifiers in a row.
    for (int id = kFirstStringId; misses <= kMaxMisses; ++id) {
        const std::string text = Utf16Left(aLoadString(id), kMaxStringLength);
        if (text.empty()) {
            ++misses;
            continue;
        }
        misses = 0;
        const size_t equals = text.find('=');
        // Only the key is uppercased; an entry without '=' gets an empty value: "$text" gives key
        // "$TEXT" and value "".
        Apply(AsciiUpper(text.substr(0, equals)), equals == std::string::npos ? std::string() : text.substr(equals + 1));
    }
}

void tZN_ApplicationInfo::Apply(const std::string& aKey, const std::string& aValue) {
    if (aKey == "$APPDESCRIPTION") {
        fDescription = aValue;
    } else if (aKey == "$COPYRIGHT") {
        fCopyright = aValue;
    } else if (aKey == "$VERSION") {
        fVersion = aValue;
        // emplace_back returns the new entry, so its version is set in place; fCurrent then points
        // to it.
        fHistory.emplace_back().fVersion = aValue;
        fCurrent = static_cast<int>(fHistory.size()) - 1;
    } else if (fCurrent < 0) {
        // The remaining keys describe a version: none yet.
    } else if (aKey == "$AUTHOR") {
        fHistory[fCurrent].fAuthor = aValue;
    } else if (aKey == "$RELEASEDATE") {
        // The top-level date follows the latest version's date. If ParseReleaseDate raises,
        // neither date is changed.
        fReleaseDate = ParseReleaseDate(aValue);
        fHistory[fCurrent].fReleaseDate = fReleaseDate;
    } else if (aKey == "$PTEXT" || aKey == "$TEXT") {
        // "$PTEXT" and "$TEXT" both add a change-note line to the current version.
        fHistory[fCurrent].fText.push_back(aValue);
    }
}

std::string tZN_ApplicationInfo::VersionString() const {
    return "[" + fVersion + " - " + FormatShortDate(fReleaseDate) + "]";
}

}  // namespace zn
