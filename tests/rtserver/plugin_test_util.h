#pragma once

#include <cstdlib>
#include <functional>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "types/error.h"
#include "documents/xml_document.h"
#include "support/error_of.h"

namespace zn::testing {

// The message of the error aCall raises, "no error" when it raises none.
// The test plugins under their configured names (".dll" is tried as ".so").
inline std::string PluginPath(const std::string& aName) {
    return std::string(ZN_TEST_PLUGINS) + "/" + aName;
}
inline std::string SignerLibrary() { return PluginPath("test_signer.dll"); }

// An environment variable set for the life of the object, restored after.
class ScopedEnv {
public:
    ScopedEnv(std::string aName, const std::string& aValue) : fName(std::move(aName)) {
        if (const char* previous = std::getenv(fName.c_str())) fPrevious = previous;
        setenv(fName.c_str(), aValue.c_str(), 1);
    }
    ~ScopedEnv() {
        if (fPrevious) {
            setenv(fName.c_str(), fPrevious->c_str(), 1);
        } else {
            unsetenv(fName.c_str());
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string fName;
    std::optional<std::string> fPrevious;
};

inline std::string ReadText(const std::string& aPath) {
    std::ifstream in(aPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<std::string> ReadLines(const std::string& aPath) {
    std::ifstream in(aPath);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A document as one line without indentation, for comparing with fixtures.
inline std::string CompactXml(const std::string& aText) {
    return SerializeXml(XmlDocumentElement(*ParseXmlDocument(aText)));
}

inline std::string Fixture(const std::string& aName) {
    return ReadText(std::string(ZN_TEST_DATA) + "/rtserver/" + aName);
}

}  // namespace zn::testing
