/*
 * Helpers for the reference tests: resolve a path under the source root ZN_SOURCE_DIR, and read a
 * whole file as bytes, throwing std::runtime_error when it cannot be opened.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace zn::testing {

inline std::filesystem::path SourcePath(const std::string& aRelative) {
    return std::filesystem::path(ZN_SOURCE_DIR) / aRelative;
}

inline std::string ReadText(const std::filesystem::path& aPath) {
    std::ifstream file(aPath, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + aPath.string());
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace zn::testing
