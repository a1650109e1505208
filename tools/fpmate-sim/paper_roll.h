#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fpmate {

// The printer's fonts all keep the 46 columns; codes 2 and 4 print at double
// height, 3 and 4 in bold.
enum class PrintFont { Normal, DoubleHeight, Bold, DoubleHeightBold };

PrintFont FontOf(std::string_view aCode);

// A barcode or QR code as a printBarCode element asks for it.
struct PrintedSymbol {
    std::string codeType;
    std::string data;
    bool humanReadable = true;
};

// One line on the paper: its text is what the text view shows, the font and
// the symbol only what the paper page draws.
struct PaperLine {
    PaperLine(std::string aText) : text(std::move(aText)) {}
    PaperLine(std::string aText, PrintFont aFont) : text(std::move(aText)), font(aFont) {}

    std::string text;
    PrintFont font = PrintFont::Normal;
    std::optional<PrintedSymbol> symbol;
};

std::vector<std::string> TextOf(const std::vector<PaperLine>& aLines);

// What the printer has printed, document after document, newest last: kept
// in memory for the /paper page and appended to a text file when one is set.
// Documents read back from the file are text only.
class PaperRoll {
public:
    // Reads the documents already on the roll file and appends to it from now on.
    // Raises SimError when the file cannot be written.
    void Open(const std::string& aFileName);
    void Print(const std::vector<PaperLine>& aLines);
    void Print(const std::vector<std::string>& aLines);

    const std::vector<std::vector<PaperLine>>& Documents() const { return fDocuments; }
    std::string Text() const;
    std::string Html() const;

    // The line that separates two documents on the roll.
    static const std::string& CutLine();

private:
    std::string fFileName;
    std::vector<std::vector<PaperLine>> fDocuments;
};

}  // namespace fpmate
