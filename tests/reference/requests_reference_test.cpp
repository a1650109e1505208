// docs/requests.md against the code: every element name, token and
// parameter the readers take is documented, and every request of examples/
// is read without error by the library.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "exports/host.h"
#include "reference/reference_support.h"

namespace zn::testing {
namespace {

// Sources whose string literals name request elements, codec tokens and
// driver parameters.
const std::vector<std::string> kRequestReaders = {"documents", "device/device_handler.cpp"};
// These places are files, not folders, so SourceFiles keeps each one as named, header included,
// without its .cpp filter.
const std::vector<std::string> kCodecTables = {"documents/krpt_util.cpp", "documents/receipt_line_kinds.h",
                                                "io/connection.cpp"};
// Every entry here is a folder, so each .cpp beneath it, at any depth, is scanned for parameter
// lookups.
const std::vector<std::string> kParameterReaders = {"device", "driver", "fpmate", "io", "rtserver"};

// A folder gives every .cpp beneath it at any depth, and anything else is kept as one path, so a
// misspelled or removed file still reaches ReadText and fails there with "cannot read" instead of
// being skipped.
std::vector<std::filesystem::path> SourceFiles(const std::vector<std::string>& aPlaces) {
    std::vector<std::filesystem::path> files;
    for (const std::string& place : aPlaces) {
        const std::filesystem::path path = SourcePath(place);
        if (!std::filesystem::is_directory(path)) {
            files.push_back(path);
            continue;
        }
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
            if (entry.path().extension() == ".cpp") files.push_back(entry.path());
        }
    }
    return files;
}

// Keeps capture group 1 of every match, so aPattern needs one group; the set drops repeats, so a
// name read in many places is checked once.
std::set<std::string> Matches(const std::string& aText, const std::regex& aPattern) {
    std::set<std::string> found;
    for (std::sregex_iterator it(aText.begin(), aText.end(), aPattern), end; it != end; ++it) {
        found.insert((*it)[1].str());
    }
    return found;
}

// Capitalised literals of the statements that read a request element by
// name, or compare an element's name.
std::set<std::string> ElementNames() {
    // A statement counts as a reading when it calls one of these lookups or compares a name to a
    // literal, for example FindXmlChild(aNode, "Taxes") or name == "Receipt".
    const std::regex reading(R"(GetNodeValueAs\w+\(|FindXmlChild\(|DocumentElement\(|RequiredSection\(|XmlNodeName\(|name [!=]= ")");
    // The whole literal must be a capital letter followed by letters and digits, so a literal with
    // blanks or punctuation in the same statement, such as a message, is not taken.
    const std::regex literal(R"re("([A-Z][A-Za-z0-9]*)")re");
    std::set<std::string> names;
    for (const auto& file : SourceFiles(kRequestReaders)) {
        const std::string text = ReadText(file);
        size_t start = 0;
        // The text is cut at every ;, { or } so that a literal is tied only to a lookup in its own
        // statement, not to neighbouring code.
        while (start < text.size()) {
            size_t end = text.find_first_of(";{}", start);
            if (end == std::string::npos) end = text.size();
            const std::string statement = text.substr(start, end - start);
            if (std::regex_search(statement, reading)) names.merge(Matches(statement, literal));
            // After the last statement end is text.size(), so start passes the size and the loop
            // ends.
            start = end + 1;
        }
    }
    return names;
}

// The lower-case tokens of the codec tables and token comparisons.
std::set<std::string> CodecTokens() {
    // A table entry is a lower-case literal that opens a braced initialiser and is followed by a
    // comma, as in {"productsale", ...}.
    const std::regex entry(R"re(\{"([a-z0-9]+)",)re");
    const std::regex comparison(R"re(== "([a-z0-9]+)")re");
    std::set<std::string> tokens;
    for (const auto& file : SourceFiles(kCodecTables)) {
        const std::string text = ReadText(file);
        tokens.merge(Matches(text, entry));
        tokens.merge(Matches(text, comparison));
    }
    // The request readers compare tokens too, so they are scanned for == literals, but not for
    // table entries.
    for (const auto& file : SourceFiles(kRequestReaders)) tokens.merge(Matches(ReadText(file), comparison));
    return tokens;
}

std::set<std::string> ParameterNames() {
    // The name may be the first argument or follow one plain identifier and ", ", as in
    // IsOn(aParams, "HexLog"), which gives HexLog; a longer expression before the name is not
    // matched.
    const std::regex lookup(R"re((?:GetParameter|ParameterExists|IsOn)\((?:\w+, )?"(\w+)")re");
    std::set<std::string> names;
    for (const auto& file : SourceFiles(kParameterReaders)) names.merge(Matches(ReadText(file), lookup));
    return names;
}

std::string Lowered(std::string aText) {
    // The cast to unsigned char keeps bytes above 127 from reaching std::tolower as negative
    // values, which it does not accept.
    std::transform(aText.begin(), aText.end(), aText.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return aText;
}

class RequestReference : public ::testing::Test {
protected:
    // A word counts as documented only inside backticks; the lowered copy lets codec tokens match
    // whatever case the reference gives them, while element and parameter names must match
    // exactly.
    RequestReference() : fReference(ReadText(SourcePath("docs/requests.md"))) {
        for (const std::string& word : Matches(fReference, std::regex("`([A-Za-z0-9_]+)`"))) {
            fDocumented.insert(word);
            fDocumentedLowered.insert(Lowered(word));
        }
    }

    std::string fReference;
    std::set<std::string> fDocumented;
    std::set<std::string> fDocumentedLowered;
};

TEST_F(RequestReference, NamesEveryElementTheReadersTake) {
    const std::set<std::string> names = ElementNames();
    // The scan itself must keep finding the readers.
    for (const char* known : {"Receipt", "Taxes", "Payment", "NFReceipt", "QRCodeMinVersion", "Connection", "URL"}) {
        EXPECT_EQ(names.count(known), 1u) << known;
    }
    // Each name the scan found must appear in backticks in the same case.
    for (const std::string& name : names) EXPECT_TRUE(fDocumented.count(name)) << "`" << name << "` undocumented";
}

TEST_F(RequestReference, NamesEveryTokenOfTheCodecs) {
    const std::set<std::string> tokens = CodecTokens();
    // These known tokens guard the scan: a regex that stopped matching would leave the set empty,
    // and the loop below would pass with nothing checked.
    for (const char* known : {"productsale", "collectamount", "mealvoucher", "center", "qrcode", "zreport", "http"}) {
        EXPECT_EQ(tokens.count(known), 1u) << known;
    }
    for (const std::string& token : tokens) {
        EXPECT_TRUE(fDocumentedLowered.count(token)) << "`" << token << "` undocumented";
    }
}

TEST_F(RequestReference, NamesEveryDriverParameter) {
    const std::set<std::string> names = ParameterNames();
    // Known parameters, for the same guard as the element and token tests.
    for (const char* known : {"RTServer", "LocalPassword", "GetReceiptImage", "HexLog"}) {
        EXPECT_EQ(names.count(known), 1u) << known;
    }
    for (const std::string& name : names) EXPECT_TRUE(fDocumented.count(name)) << "`" << name << "` undocumented";
}

TEST_F(RequestReference, StatesTheMissingTaxesError) {
    // The quotes, including the blank before the closing one, must appear in the reference exactly
    // as written here.
    EXPECT_NE(fReference.find("\"Unable to find Taxes node \""), std::string::npos);
}

// A stand-in for each placeholder the demo fills in.
std::string WithoutPlaceholders(std::string aText) {
    // Only upper-case letters and underscores between @ signs form a name; anything else, such as
    // @name@, stays in the text unchanged.
    static const std::regex placeholder("@([A-Z_]+)@");
    std::string out;
    std::sregex_iterator it(aText.begin(), aText.end(), placeholder), end;
    // last marks where the previous placeholder ended; the text from there to the next match is
    // copied as it is.
    size_t last = 0;
    for (; it != end; ++it) {
        const std::string name = (*it)[1].str();
        out += aText.substr(last, static_cast<size_t>(it->position()) - last);
        // Every name containing DATETIME gets the same timestamp as NOW, TODAY gets the date
        // alone, PRINTER_URL gets a loopback address, and every other placeholder becomes 1.
        if (name == "NOW" || name.find("DATETIME") != std::string::npos) {
            out += "2026-03-02T10:30:00";
        } else if (name == "TODAY") {
            out += "2026-03-02";
        } else if (name == "PRINTER_URL") {
            out += "http://127.0.0.1:9";
        } else {
            out += "1";
        }
        last = static_cast<size_t>(it->position() + it->length());
    }
    // The tail after the last placeholder, or the whole text when there is none, closes the
    // result.
    return out + aText.substr(last);
}

// The requests read their documents before they look for the device, so a
// handle no OPEN gave proves that everything before it was read.
TEST_F(RequestReference, EveryExampleIsReadAndLinked) {
    const LoadedLibrary library;
    // The export to call is the upper-case word that opens the first <!-- comment of the file.
    const std::regex exportName(R"(<!-- ([A-Z]+)\b)");
    const std::regex handle("<Handle>[^<]*</Handle>");
    size_t checked = 0;
    // Only .xml files directly in examples/ are tried; subfolders are not entered.
    for (const auto& entry : std::filesystem::directory_iterator(SourcePath("examples"))) {
        if (entry.path().extension() != ".xml") continue;
        const std::string file = "examples/" + entry.path().filename().string();
        const std::string text = ReadText(entry.path());
        std::smatch name;
        ASSERT_TRUE(std::regex_search(text, name, exportName)) << file << " names no export in its comment";
        const std::string request =
            std::regex_replace(WithoutPlaceholders(text), handle, "<Handle>2000000000</Handle>");
        const Answer answer = library.Call(name[1].str().c_str(), request);
        // Any other error, or none at all, means the request stopped somewhere else and fails the
        // example.
        EXPECT_EQ(answer.error, "Printer Handle not found") << file;
        // The reference must link the example by the path ../examples/<name>.xml and carry a
        // level-two heading that is exactly the export name.
        EXPECT_NE(fReference.find("(../" + file + ")"), std::string::npos) << file << " is not linked";
        EXPECT_NE(fReference.find("\n## " + name[1].str() + "\n"), std::string::npos) << name[1].str();
        ++checked;
    }
    // At least 20 examples must be found, so an emptied or moved folder cannot pass with nothing
    // checked.
    EXPECT_GE(checked, 20u);
}

}  // namespace
}  // namespace zn::testing
