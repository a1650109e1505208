/*
 * Reads regional settings and case mappings from the environment's locale through private locale_t
 * objects made by newlocale, so the host's setlocale state is untouched. State loads lazily under
 * its mutex on first use. The numeric and time categories give the separators and a date pattern
 * translated from the strftime formats. The ctype category gives a CaseMapping that the case
 * functions share through a shared_ptr. A reload can therefore replace the mapping while a
 * conversion still holds the old one.
 */
#include "platform/regional_settings.h"

#include <langinfo.h>
#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <optional>

#include "types/unicode.h"

namespace zn {

namespace {

// Owns a locale_t of its own; the process-wide locale is never changed.
class LocaleHandle {
public:
    // An empty name makes newlocale take each category in the mask from the environment variables.
    // A zero base asks for a new object. On failure it returns a zero locale_t, which Valid
    // reports.
    LocaleHandle(int aCategoryMask, const char* aName) : fLocale(newlocale(aCategoryMask, aName, locale_t{})) {}
    ~LocaleHandle() {
        if (fLocale != locale_t{}) {
            freelocale(fLocale);
        }
    }
    LocaleHandle(const LocaleHandle&) = delete;
    LocaleHandle& operator=(const LocaleHandle&) = delete;

    bool Valid() const { return fLocale != locale_t{}; }
    locale_t Get() const { return fLocale; }

private:
    locale_t fLocale;
};

// The environment's locale for one category; a locale that is not installed
// falls back to C.UTF-8, then C.
std::shared_ptr<LocaleHandle> EnvironmentLocale(int aCategoryMask) {
    // If the environment names a locale that is not installed, the "" attempt fails and the
    // fallbacks are tried. Null is returned only when even "C" fails, and every caller handles
    // null.
    for (const char* name : {"", "C.UTF-8", "C"}) {
        auto handle = std::make_shared<LocaleHandle>(aCategoryMask, name);
        if (handle->Valid()) {
            return handle;
        }
    }
    return nullptr;
}

// A missing locale yields an empty string, so LoadFromEnvironment keeps the default decimal
// separator and gets no thousands separator.
std::string LangInfo(nl_item aItem, const LocaleHandle* aLocale) {
    if (aLocale == nullptr) {
        return {};
    }
    const char* text = nl_langinfo_l(aItem, aLocale->Get());
    return text != nullptr ? text : "";
}

// The ctype locale for case conversions, and how it maps each ASCII
// character. Where it maps all of them to ASCII characters (every locale but
// a few, Turkish ones among them), ASCII text converts byte by byte.
struct CaseMapping {
    using Table = std::array<char, 128>;

    // A null locale leaves both tables as identity. The static_cast to char only keeps non-ASCII
    // results correct while asciiStaysAscii holds, and only then are the tables used.
    explicit CaseMapping(std::shared_ptr<LocaleHandle> aLocale) : locale(std::move(aLocale)) {
        for (wint_t c = 0; c < 128; ++c) {
            const wint_t lowered = locale != nullptr ? towlower_l(c, locale->Get()) : c;
            const wint_t raised = locale != nullptr ? towupper_l(c, locale->Get()) : c;
            asciiStaysAscii = asciiStaysAscii && lowered < 128 && raised < 128;
            lower[c] = static_cast<char>(lowered);
            upper[c] = static_cast<char>(raised);
        }
    }

    std::shared_ptr<LocaleHandle> locale;
    bool asciiStaysAscii = true;
    Table lower{};
    Table upper{};
};

// Skips the flags and modifiers of a strftime conversion; returns the
// conversion letter's position.
size_t ConversionLetter(std::string_view aFormat, size_t aPos) {
    // For example, in "%-d" or "%Ey" this skips "-" or "E" and returns the position of the letter.
    while (aPos < aFormat.size() && std::string_view("-_0^#EO").find(aFormat[aPos]) != std::string_view::npos) {
        ++aPos;
    }
    return aPos;
}

// strftime date format to a d/m/y letter pattern.
std::string DatePattern(std::string_view aFormat) {
    std::string pattern;
    for (size_t i = 0; i < aFormat.size(); ++i) {
        if (aFormat[i] != '%') {
            pattern += aFormat[i];
            continue;
        }
        // A lone '%' at the end drops that conversion and stops the translation.
        const size_t letterPos = ConversionLetter(aFormat, i + 1);
        if (letterPos >= aFormat.size()) {
            break;
        }
        // Only the first character after '%' is checked, so "%-m/%-d/%y" gives "m/d/yy" while
        // "%_d" still gives "dd". Month names (b, h, B) become numeric months, and unknown
        // conversions are dropped.
        const bool unpadded = aFormat[i + 1] == '-';
        switch (aFormat[letterPos]) {
            case 'd': pattern += unpadded ? "d" : "dd"; break;
            case 'e': pattern += "d"; break;
            case 'm': case 'b': case 'h': case 'B': pattern += unpadded ? "m" : "mm"; break;
            case 'Y': case 'G': pattern += "yyyy"; break;
            case 'y': case 'g': pattern += "yy"; break;
            case 'D': pattern += "mm/dd/yy"; break;
            case 'F': pattern += "yyyy-mm-dd"; break;
            case '%': pattern += '%'; break;
            default: break;
        }
        i = letterPos;
    }
    // A format without day, month or year, such as the empty string from a missing locale, gives
    // the default pattern.
    return pattern.find_first_of("dmy") == std::string::npos ? RegionalSettings{}.shortDateFormat : pattern;
}

// The text between hours and minutes in a strftime time format.
std::string TimeSeparator(std::string_view aFormat) {
    for (size_t i = 0; i < aFormat.size(); ++i) {
        if (aFormat[i] != '%') {
            continue;
        }
        const size_t letterPos = ConversionLetter(aFormat, i + 1);
        if (letterPos >= aFormat.size()) {
            break;
        }
        const char letter = aFormat[letterPos];
        if (letter == 'T' || letter == 'R' || letter == 'r') {
            return ":";
        }
        // The separator is the text after the first hour conversion up to the next '%'. With no
        // later '%', end is npos and the huge length makes substr take the rest. "%H.%M" gives
        // "."; "%H" alone gives empty, hence ":".
        if (letter == 'H' || letter == 'I' || letter == 'k' || letter == 'l') {
            const size_t end = aFormat.find('%', letterPos + 1);
            std::string separator(aFormat.substr(letterPos + 1, end - letterPos - 1));
            return separator.empty() ? ":" : separator;
        }
        i = letterPos;
    }
    return ":";
}

// Every field is read and written only with lock held; loaded is false until the first
// LoadFromEnvironment.
struct State {
    std::mutex lock;
    bool loaded = false;
    RegionalSettings settings;
    std::shared_ptr<const CaseMapping> caseMapping;

    // Building into a fresh object lets the RegionalSettings defaults cover what the locale lacks,
    // and drops any earlier test settings.
    void LoadFromEnvironment() {
        const auto numeric = EnvironmentLocale(LC_NUMERIC_MASK);
        const auto time = EnvironmentLocale(LC_TIME_MASK);
        RegionalSettings fresh;
        const std::string decimal = LangInfo(RADIXCHAR, numeric.get());
        if (!decimal.empty()) {
            fresh.decimalSeparator = decimal;
        }
        fresh.thousandSeparator = LangInfo(THOUSEP, numeric.get());
        fresh.shortDateFormat = DatePattern(LangInfo(D_FMT, time.get()));
        fresh.timeSeparator = TimeSeparator(LangInfo(T_FMT, time.get()));
        settings = fresh;
        // Replacing the pointer frees the old mapping only once the last conversion holding it
        // finishes.
        caseMapping = std::make_shared<const CaseMapping>(EnvironmentLocale(LC_CTYPE_MASK));
        loaded = true;
    }

    void EnsureLoaded() {
        if (!loaded) {
            LoadFromEnvironment();
        }
    }
};

// Destroyed with the library's other statics, so a host that unloads the
// library gets its memory back. Log writers read the settings when they are
// built: the devices and the application object that own them are built
// after it, and so torn down before it.
State& TheState() {
    static State state;
    return state;
}

// The lock covers only the load and the pointer copy; the conversion itself runs unlocked on the
// copy.
std::shared_ptr<const CaseMapping> TheCaseMapping() {
    State& state = TheState();
    std::lock_guard guard(state.lock);
    state.EnsureLoaded();
    return state.caseMapping;
}

template <typename Convert>
std::string ConvertCase(std::string_view aText, Convert aConvert, const CaseMapping::Table CaseMapping::*aAsciiTable) {
    const auto mapping = TheCaseMapping();
    if (mapping->asciiStaysAscii &&
        std::ranges::all_of(aText, [](char c) { return static_cast<unsigned char>(c) < 128; })) {
        const CaseMapping::Table& table = (*mapping).*aAsciiTable;
        std::string result(aText);
        for (char& c : result) {
            c = table[static_cast<unsigned char>(c)];
        }
        return result;
    }
    const LocaleHandle* locale = mapping->locale.get();
    const std::u16string units = Utf8ToUtf16(aText);
    std::u16string result;
    result.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t code = units[i];
        // A high surrogate followed by a low one is joined: D83D DE00 gives 0x1F600. An unpaired
        // surrogate passes through as it is.
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        if (locale != nullptr) {
            code = static_cast<char32_t>(aConvert(static_cast<wint_t>(code), locale->Get()));
        }
        // Results above 0xFFFF are split back into a pair, the reverse of the join above.
        if (code >= 0x10000) {
            code -= 0x10000;
            result += static_cast<char16_t>(0xD800 + (code >> 10));
            result += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            result += static_cast<char16_t>(code);
        }
    }
    return Utf16ToUtf8(result);
}

}  // namespace

// Returns a copy, so later resets or test overrides do not change what a caller holds.
RegionalSettings GetRegionalSettings() {
    State& state = TheState();
    std::lock_guard guard(state.lock);
    state.EnsureLoaded();
    return state.settings;
}

// Loading first keeps a later lazy load from overwriting the test settings, and it also makes sure
// the case mapping exists.
void SetRegionalSettingsForTesting(const RegionalSettings& aSettings) {
    State& state = TheState();
    std::lock_guard guard(state.lock);
    state.EnsureLoaded();
    state.settings = aSettings;
}

// Reloads unconditionally, discarding test settings and rebuilding the case mapping.
void ResetRegionalSettings() {
    State& state = TheState();
    std::lock_guard guard(state.lock);
    state.LoadFromEnvironment();
}

std::string LocaleLowerCase(std::string_view aText) { return ConvertCase(aText, towlower_l, &CaseMapping::lower); }

std::string LocaleUpperCase(std::string_view aText) { return ConvertCase(aText, towupper_l, &CaseMapping::upper); }

}  // namespace zn
