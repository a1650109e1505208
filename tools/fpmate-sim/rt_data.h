#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fpmate {

// The RT data files the printer keeps for the tax authority, served below
// /www/dati-rt/: the folders demo/, da-inviare/, rifiutati/ and one folder
// per day (yyyymmdd/), each listed as an HTML page of links.
class RtDataStore {
public:
    static constexpr const char* kDemoFolder = "demo";
    static constexpr const char* kToSendFolder = "da-inviare";
    static constexpr const char* kRejectedFolder = "rifiutati";

    // Keeps the files under aDirectory from now on, reading those already there.
    void Open(const std::string& aDirectory);
    // Raises SimError when the file cannot be written to the directory; a
    // failed write leaves no partial file.
    void Write(const std::string& aFolder, const std::string& aName, const std::string& aContent);

    std::vector<std::string> Folders() const;
    bool HasFolder(const std::string& aFolder) const;
    std::vector<std::string> Files(const std::string& aFolder) const;
    std::optional<std::string> Read(const std::string& aFolder, const std::string& aName) const;

    // Listing page of the root (folders) or of one folder (files).
    std::string RootListing() const;
    std::string FolderListing(const std::string& aFolder) const;

private:
    std::string fDirectory;
    std::map<std::string, std::map<std::string, std::string>> fFolders;
};

}  // namespace fpmate
