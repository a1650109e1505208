/*
 * Keeps the RT data files in memory as folder, then file name, then content, mirrored to a
 * directory on disk once Open has set one. Open loads the recognised folders from disk. Write
 * updates memory and then the disk. The read and listing methods serve only the in-memory copy, so
 * files added to the directory later stay unseen until the next Open.
 */
#include "tools/fpmate-sim/rt_data.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "types/error.h"
#include "tools/fpmate-sim/print_layout.h"

namespace fpmate {

namespace {

namespace fs = std::filesystem;

bool IsFixedFolder(const std::string& aFolder) {
    return aFolder == RtDataStore::kDemoFolder || aFolder == RtDataStore::kToSendFolder ||
           aFolder == RtDataStore::kRejectedFolder;
}

bool IsDayFolder(const std::string& aFolder) {
    // A day folder is exactly eight ASCII digits; the date itself is not checked, so 99999999
    // passes.
    if (aFolder.size() != 8) return false;
    for (char c : aFolder) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

std::string ReadFile(const fs::path& aPath) {
    // A file that cannot be opened reads as empty text, with no error.
    std::ifstream in(aPath, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string ListingPage(const std::string& aTitle, const std::vector<std::string>& aLinks) {
    std::ostringstream out;
    // The title and every link pass through HtmlEscape before going into the page.
    out << "<html><head><title>Index of " << HtmlEscape(aTitle) << "</title></head><body>\n<h1>Index of "
        << HtmlEscape(aTitle) << "</h1>\n<ul>\n";
    for (const auto& link : aLinks) {
        out << "<li><a href=\"" << HtmlEscape(link) << "\">" << HtmlEscape(link) << "</a></li>\n";
    }
    out << "</ul>\n</body></html>\n";
    return out.str();
}

}  // namespace

void RtDataStore::Open(const std::string& aDirectory) {
    fDirectory = aDirectory;
    // Reopening drops everything held from the previous directory.
    fFolders.clear();
    std::error_code error;
    fs::create_directories(aDirectory, error);
    if (error) throw zn::Error("Cannot create the RT data folder " + aDirectory + ": " + error.message());
    for (const auto& folder : fs::directory_iterator(aDirectory)) {
        const std::string name = folder.path().filename().string();
        // Loose files and oddly named folders are ignored, and so are nested folders inside a
        // recognised folder.
        if (!folder.is_directory() || !(IsFixedFolder(name) || IsDayFolder(name))) continue;
        auto& files = fFolders[name];
        for (const auto& file : fs::directory_iterator(folder.path())) {
            if (file.is_regular_file()) files[file.path().filename().string()] = ReadFile(file.path());
        }
    }
}

void RtDataStore::Write(const std::string& aFolder, const std::string& aName, const std::string& aContent) {
    // Memory is updated before the disk, so after a failed disk write the file is still served
    // from memory. With no directory set, files live in memory only.
    fFolders[aFolder][aName] = aContent;
    if (fDirectory.empty()) return;
    const fs::path folder = fs::path(fDirectory) / aFolder;
    std::error_code error;
    fs::create_directories(folder, error);
    std::ofstream out(folder / aName, std::ios::binary | std::ios::trunc);
    out << aContent;
    if (error || !out) throw zn::Error("Cannot write the RT data file " + (folder / aName).string());
}

std::vector<std::string> RtDataStore::Folders() const {
    // The three fixed folders always come first, even when empty, followed by the day folders in
    // ascending name order from the map.
    std::vector<std::string> folders = {kDemoFolder, kToSendFolder, kRejectedFolder};
    for (const auto& [name, files] : fFolders) {
        if (IsDayFolder(name)) folders.push_back(name);
    }
    return folders;
}

bool RtDataStore::HasFolder(const std::string& aFolder) const {
    // Fixed folders count as existing even before any file is written to them.
    return IsFixedFolder(aFolder) || fFolders.count(aFolder) != 0;
}

std::vector<std::string> RtDataStore::Files(const std::string& aFolder) const {
    std::vector<std::string> names;
    const auto it = fFolders.find(aFolder);
    if (it == fFolders.end()) return names;
    for (const auto& [name, content] : it->second) names.push_back(name);
    return names;
}

std::optional<std::string> RtDataStore::Read(const std::string& aFolder, const std::string& aName) const {
    const auto folder = fFolders.find(aFolder);
    if (folder == fFolders.end()) return std::nullopt;
    const auto file = folder->second.find(aName);
    if (file == folder->second.end()) return std::nullopt;
    return file->second;
}

std::string RtDataStore::RootListing() const {
    std::vector<std::string> links;
    for (const auto& folder : Folders()) links.push_back(folder + "/");
    return ListingPage("/www/dati-rt/", links);
}

std::string RtDataStore::FolderListing(const std::string& aFolder) const {
    return ListingPage("/www/dati-rt/" + aFolder + "/", Files(aFolder));
}

}  // namespace fpmate
