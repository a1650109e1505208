// Helpers shared by the test plugins: BSTR texts, the environment switches
// that make a plugin refuse or answer a given text, and the call log.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include <pugixml.hpp>

#include "znrp/znrp_plugins.h"

#if defined(_WIN32)
// The link strips the stdcall decoration, so hosts find the plain names.
#define ZN_PLUGIN_EXPORT extern "C" __declspec(dllexport)
#else
#define ZN_PLUGIN_EXPORT extern "C" ZN_EXPORT
#endif

namespace plugin {

inline std::string FromBstr(BSTR aText) {
    std::string out;
    if (aText == nullptr) return out;
    const uint32_t length = SysStringLen(aText);
    for (uint32_t i = 0; i < length; ++i) {
        uint32_t c = aText[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length) {
            c = 0x10000 + ((c - 0xD800) << 10) + (aText[++i] - 0xDC00);
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

inline BSTR ToBstr(const std::string& aText) {
    std::u16string wide;
    for (size_t i = 0; i < aText.size();) {
        const auto b = static_cast<unsigned char>(aText[i]);
        uint32_t c = b;
        size_t extra = 0;
        if (b >= 0xF0) {
            c = b & 0x07;
            extra = 3;
        } else if (b >= 0xE0) {
            c = b & 0x0F;
            extra = 2;
        } else if (b >= 0xC0) {
            c = b & 0x1F;
            extra = 1;
        }
        for (size_t k = 1; k <= extra && i + k < aText.size(); ++k) {
            c = (c << 6) | (static_cast<unsigned char>(aText[i + k]) & 0x3F);
        }
        i += extra + 1;
        if (c >= 0x10000) {
            c -= 0x10000;
            wide += static_cast<char16_t>(0xD800 + (c >> 10));
            wide += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            wide += static_cast<char16_t>(c);
        }
    }
    return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(wide.data()), static_cast<uint32_t>(wide.size()));
}

inline std::string Env(const std::string& aName) {
    const char* value = std::getenv(aName.c_str());
    return value != nullptr ? value : "";
}

// aEntry is listed (comma-separated) in the variable aPrefix + "_FAIL".
inline bool Fails(const std::string& aPrefix, const std::string& aEntry) {
    const std::string list = "," + Env(aPrefix + "_FAIL") + ",";
    return list.find("," + aEntry + ",") != std::string::npos;
}

// The text of aPrefix + "_ANSWER_" + aEntry when that variable is set (an
// empty value included): what the plugin answers instead of its own document.
inline std::optional<std::string> AnswerOverride(const std::string& aPrefix, const std::string& aEntry) {
    const char* value = std::getenv((aPrefix + "_ANSWER_" + aEntry).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

// One line appended to the file named by aPrefix + "_LOG".
inline void Log(const std::string& aPrefix, const std::string& aLine) {
    const std::string path = Env(aPrefix + "_LOG");
    if (path.empty()) return;
    if (FILE* file = std::fopen(path.c_str(), "a")) {
        std::fprintf(file, "%s\n", aLine.c_str());
        std::fclose(file);
    }
}

// The whole text written to the file named by aPrefix + "_" + aWhat.
inline void Dump(const std::string& aPrefix, const std::string& aWhat, const std::string& aText) {
    const std::string path = Env(aPrefix + "_" + aWhat);
    if (path.empty()) return;
    if (FILE* file = std::fopen(path.c_str(), "w")) {
        std::fwrite(aText.data(), 1, aText.size(), file);
        std::fclose(file);
    }
}

// A document without declaration or indentation.
inline std::string Serialize(const pugi::xml_document& aDocument) {
    struct Writer : pugi::xml_writer {
        std::string text;
        void write(const void* aData, size_t aSize) override { text.append(static_cast<const char*>(aData), aSize); }
    } writer;
    aDocument.save(writer, "", pugi::format_raw | pugi::format_no_declaration);
    return writer.text;
}

inline std::string NowIso() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#if defined(_WIN32)
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// Cents as a "." amount with two decimals.
inline std::string Amount(long long aCents) {
    char text[48];
    const long long magnitude = aCents < 0 ? -aCents : aCents;
    std::snprintf(text, sizeof text, "%s%lld.%02lld", aCents < 0 ? "-" : "", magnitude / 100, magnitude % 100);
    return text;
}

// A "." decimal text in cents, rounded half away from zero.
inline long long Cents(const std::string& aText) {
    return std::llround(std::strtod(aText.c_str(), nullptr) * 100.0);
}

}  // namespace plugin
