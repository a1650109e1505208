/*
 * Reads regional settings from the user's default locale through GetLocaleInfoEx and does case
 * mapping with LCMapStringEx, with UTF-8 text going in and out. The settings load lazily under a
 * mutex on first access. ResetRegionalSettings only clears the loaded flag, so the system is
 * queried again on the next read. Case conversion keeps no state.
 */
#include "platform/regional_settings.h"

#include <mutex>

#include "platform/wide_text_win.h"

namespace zn {

namespace {

std::string LocaleText(LCTYPE aItem) {
    wchar_t buffer[100];
    const int length = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, aItem, buffer, static_cast<int>(std::size(buffer)));
    // The returned length counts the terminating null, so 1 means empty text. 0 means failure,
    // e.g. a value longer than the buffer, and gives an empty string as well.
    return length > 1 ? Utf8Text(std::wstring_view(buffer, static_cast<size_t>(length - 1))) : std::string();
}

// A Windows date picture ("dd/MM/yyyy", "d.M.yy") as a d/m/y letter pattern;
// quoted text stays literal, eras and the like are dropped.
std::string DatePattern(std::string_view aPicture) {
    std::string pattern;
    bool quoted = false;
    // Apostrophes toggle quoting and are themselves dropped. Outside quotes "M" becomes "m" and
    // the era letter "g" is dropped, so "dd/MM/yyyy" gives "dd/mm/yyyy".
    for (const char c : aPicture) {
        if (c == '\'') {
            quoted = !quoted;
        } else if (quoted) {
            pattern += c;
        } else if (c == 'd' || c == 'y') {
            pattern += c;
        } else if (c == 'M') {
            pattern += 'm';
        } else if (c != 'g') {
            pattern += c;
        }
    }
    return pattern.find_first_of("dmy") == std::string::npos ? RegionalSettings{}.shortDateFormat : pattern;
}

RegionalSettings SystemSettings() {
    RegionalSettings settings;
    const std::string decimal = LocaleText(LOCALE_SDECIMAL);
    // An empty decimal or time separator keeps the default; an empty thousands separator is kept
    // and means no grouping.
    if (!decimal.empty()) settings.decimalSeparator = decimal;
    settings.thousandSeparator = LocaleText(LOCALE_STHOUSAND);
    settings.shortDateFormat = DatePattern(LocaleText(LOCALE_SSHORTDATE));
    const std::string time = LocaleText(LOCALE_STIME);
    if (!time.empty()) settings.timeSeparator = time;
    return settings;
}

struct State {
    std::mutex lock;
    bool loaded = false;
    RegionalSettings settings;

    // Returning a reference lets SetRegionalSettingsForTesting assign through it after the load,
    // so a later lazy load does not replace the test values.
    RegionalSettings& Settings() {
        if (!loaded) {
            settings = SystemSettings();
            loaded = true;
        }
        return settings;
    }
};

State& TheState() {
    static State state;
    return state;
}

// Empty input returns at once. The first LCMapStringEx call has no buffer and yields the needed
// length; the second fills a buffer of that size. If sizing fails, the text comes back unchanged.
std::string MapCase(std::string_view aText, DWORD aFlags) {
    const std::wstring wide = WideText(aText);
    if (wide.empty()) return {};
    const int count = static_cast<int>(wide.size());
    const DWORD flags = aFlags | LCMAP_LINGUISTIC_CASING;
    const int length = LCMapStringEx(LOCALE_NAME_USER_DEFAULT, flags, wide.data(), count, nullptr, 0, nullptr,
                                     nullptr, 0);
    if (length <= 0) return std::string(aText);
    std::wstring mapped(static_cast<size_t>(length), L'\0');
    LCMapStringEx(LOCALE_NAME_USER_DEFAULT, flags, wide.data(), count, mapped.data(), length, nullptr, nullptr, 0);
    return Utf8Text(mapped);
}

}  // namespace

RegionalSettings GetRegionalSettings() {
    State& state = TheState();
    std::lock_guard guard(state.lock);
    return state.Settings();
}

void SetRegionalSettingsForTesting(const RegionalSettings& aSettings) {
    State& state = TheState();
    std::lock_guard guard(state.lock);
    state.Settings() = aSettings;
}

void ResetRegionalSettings() {
    State& state = TheState();
    std::lock_guard guard(state.lock);
    // Test settings stay in place until the next read reloads from the system.
    state.loaded = false;
}

std::string LocaleLowerCase(std::string_view aText) { return MapCase(aText, LCMAP_LOWERCASE); }

std::string LocaleUpperCase(std::string_view aText) { return MapCase(aText, LCMAP_UPPERCASE); }

}  // namespace zn
