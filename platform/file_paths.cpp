/*
 * String helpers over "/"-separated paths, shared by both platforms; only JoinPath asks the
 * platform, through IsRootedPath, what counts as rooted.
 */
#include "platform/file_system.h"

namespace zn {

std::string JoinPath(std::string_view aFolder, std::string_view aName) {
    if (aFolder.empty() || IsRootedPath(aName)) {
        return std::string(aName);
    }
    std::string path(aFolder);
    if (path.back() != '/') {
        path += '/';
    }
    path += aName;
    return path;
}

std::string ExtractFileName(std::string_view aPath) {
    const size_t slash = aPath.rfind('/');
    return std::string(slash == std::string_view::npos ? aPath : aPath.substr(slash + 1));
}

std::string ExtractFileDir(std::string_view aPath) {
    const size_t slash = aPath.rfind('/');
    if (slash == std::string_view::npos) {
        return {};
    }
    // A slash at index 0 keeps the root: "/log" gives "/", "a/b" gives "a", and "b" gives an empty
    // folder.
    return std::string(aPath.substr(0, slash == 0 ? 1 : slash));
}

std::string RemoveFileExtension(std::string_view aPath) {
    const size_t slash = aPath.rfind('/');
    const size_t dot = aPath.rfind('.');
    // The path stays whole when there is no dot, when the last dot is in a folder name, or when
    // the dot starts the last component: "a.b/c" and "dir/.profile" are unchanged, while
    // "dir/x.tar.gz" gives "dir/x.tar".
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash) ||
        dot == (slash == std::string_view::npos ? 0 : slash + 1)) {
        return std::string(aPath);
    }
    return std::string(aPath.substr(0, dot));
}

bool HasValidPathChars(std::string_view aPath) {
    for (const char c : aPath) {
        if (static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '<' || c == '>' || c == '|') {
            return false;
        }
    }
    return true;
}

}  // namespace zn
