/*
 * Keeps the printed documents in memory and mirrors them to an optional text file, with a dashed
 * cut line after each document. Open reloads such a file by splitting it at the cut lines. Print
 * appends to memory and to the file together, and Text rebuilds the file's format from memory.
 * Html renders the same documents as a page that polls the text view and reloads when its count of
 * cut lines no longer matches the count it was rendered with.
 */
#include "tools/fpmate-sim/paper_roll.h"

#include <fstream>
#include <sstream>

#include "types/error.h"
#include "tools/fpmate-sim/print_layout.h"

namespace fpmate {

const std::string& PaperRoll::CutLine() {
    // Built once: "- " pairs are added while they fit, so a width of 46 gives 23 pairs and exactly
    // 46 characters, while a width of 45 would give 44.
    static const std::string line = [] {
        std::string text;
        while (text.size() + 2 <= kLineWidth) text += "- ";
        return text;
    }();
    return line;
}

void PaperRoll::Open(const std::string& aFileName) {
    fFileName = aFileName;
    fDocuments.clear();
    // A missing file reads as no lines, so the roll starts empty; a printed line equal to the cut
    // line would split its document when read back.
    std::ifstream in(aFileName);
    std::vector<std::string> current;
    for (std::string line; std::getline(in, line);) {
        if (line == CutLine()) {
            fDocuments.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(line);
        }
    }
    // Lines after the last cut line still form a final document.
    if (!current.empty()) fDocuments.push_back(std::move(current));
    // Opening for append creates the file if needed and fails before any print when it cannot be
    // written.
    std::ofstream out(aFileName, std::ios::app);
    if (!out) throw zn::Error("Cannot write the paper roll " + aFileName);
}

void PaperRoll::Print(const std::vector<std::string>& aLines) {
    fDocuments.push_back(aLines);
    // Without a file the roll is memory only; with one, the file is reopened and appended to for
    // each document.
    if (fFileName.empty()) return;
    std::ofstream out(fFileName, std::ios::app);
    for (const auto& line : aLines) out << line << '\n';
    out << CutLine() << '\n';
}

std::string PaperRoll::Text() const {
    std::string text;
    for (const auto& document : fDocuments) {
        for (const auto& line : document) text += line + "\n";
        text += CutLine() + "\n";
    }
    return text;
}

std::string PaperRoll::Html() const {
    std::ostringstream out;
    out << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>fpmate-sim paper roll</title>\n"
        << "<style>body{background:#8a8f96;margin:0;padding:24px 0}"
        << ".roll{font:14px/1.25 'DejaVu Sans Mono',Consolas,monospace;width:" << kLineWidth
        << "ch;margin:0 auto;background:#fffef8;padding:8px 14px;box-shadow:0 0 8px #444}"
        << "pre{font:inherit;margin:0;white-space:pre}"
        << ".cut{border-top:2px dashed #999;margin:14px -14px}"
        << ".empty{color:#777;text-align:center}</style></head>\n"
        << "<body><div class=\"roll\">\n";
    if (fDocuments.empty()) out << "<p class=\"empty\">Nothing printed yet</p>\n";
    // Cut markers go only between documents here, while the script counts the cut lines in
    // /paper.txt, which Text ends every document with, so both counts equal the document count.
    for (size_t i = 0; i < fDocuments.size(); ++i) {
        if (i > 0) out << "<div class=\"cut\"></div>\n";
        out << "<pre>";
        for (const auto& line : fDocuments[i]) out << HtmlEscape(line) << "\n";
        out << "</pre>\n";
    }
    // Newest last: open at the bottom, and reload when something more is printed.
    out << "</div><a id=\"end\"></a>\n<script>window.scrollTo(0,document.body.scrollHeight);\n"
        << "setInterval(function(){fetch('/paper.txt').then(function(r){return r.text()}).then(function(t){"
        << "if(t.split('" << CutLine() << "').length-1!==" << fDocuments.size() << ")location.reload()})"
        << ".catch(function(){})},2000);</script></body></html>\n";
    return out.str();
}

}  // namespace fpmate
