#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zn {

// Paths use "/". A folder and a name: the bare name when the folder is
// empty, the name when it is rooted, otherwise folder + "/" + name (no
// second "/" when the folder ends with one).
std::string JoinPath(std::string_view aFolder, std::string_view aName);
bool IsRootedPath(std::string_view aPath);
// The part after the last "/", and the part before it (no trailing "/").
std::string ExtractFileName(std::string_view aPath);
std::string ExtractFileDir(std::string_view aPath);
// The path without the extension of its last component.
std::string RemoveFileExtension(std::string_view aPath);

// The process's current directory with "/" separators; empty when the
// system cannot tell it.
std::string CurrentDirectory();

// Control characters and "<>| are refused in file and folder names, so that
// a name behaves the same wherever the library runs.
bool HasValidPathChars(std::string_view aPath);

// Creates the folder and its missing parents; false when it cannot.
bool ForceDirectories(const std::string& aFolder);
// Size in bytes, or -1 when the file's attributes cannot be read.
int64_t FileSize(const std::string& aPath);
bool FileExists(const std::string& aPath);
// Moves a file; fails rather than replace an existing target.
bool RenameFileNoReplace(const std::string& aFrom, const std::string& aTo);
// Opens for appending (creating the file when missing), writes the data with
// one write, closes. Appends of other writers never split the data; a write
// that fails part-way (a full disk) is taken back, so that no cut line stays.
// On failure aReason receives the system's text of the cause.
bool AppendToFile(const std::string& aPath, std::string_view aData);
bool AppendToFile(const std::string& aPath, std::string_view aData, std::string& aReason);

}  // namespace zn
