#pragma once

#include <string>
#include <vector>

namespace fpmate {

// What the printer has printed, document after document, newest last: kept
// in memory for the /paper page and appended to a text file when one is set.
class PaperRoll {
public:
    // Reads the documents already on the roll file and appends to it from now on.
    // Raises SimError when the file cannot be written.
    void Open(const std::string& aFileName);
    void Print(const std::vector<std::string>& aLines);

    const std::vector<std::vector<std::string>>& Documents() const { return fDocuments; }
    std::string Text() const;
    std::string Html() const;

    // The line that separates two documents on the roll.
    static const std::string& CutLine();

private:
    std::string fFileName;
    std::vector<std::vector<std::string>> fDocuments;
};

}  // namespace fpmate
