#include "documents/xml_document.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "types/error.h"

namespace zn {

namespace {

constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

struct TextPosition {
    size_t line = 1;
    size_t column = 1;
};

// Line and column (in characters, both 1-based) of a byte offset.
TextPosition PositionOf(std::string_view aText, size_t aOffset) {
    TextPosition p;
    const size_t end = aOffset < aText.size() ? aOffset : aText.size();
    for (size_t i = 0; i < end; ++i) {
        const auto c = static_cast<unsigned char>(aText[i]);
        if (c == '\n') {
            ++p.line;
            p.column = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++p.column;
        }
    }
    return p;
}

[[noreturn]] void RaiseParseError(std::string_view aText, size_t aOffset, const std::string& aReason) {
    const TextPosition p = PositionOf(aText, aOffset);
    throw Error("XML parse error at line " + std::to_string(p.line) + ", column " + std::to_string(p.column) +
                " (offset " + std::to_string(aOffset) + "): " + aReason);
}

bool IsXmlChar(unsigned long aCode) {
    return aCode == 0x9 || aCode == 0xA || aCode == 0xD || (aCode >= 0x20 && aCode <= 0xD7FF) ||
           (aCode >= 0xE000 && aCode <= 0xFFFD) || (aCode >= 0x10000 && aCode <= 0x10FFFF);
}

// Value of a numeric character reference starting at aPos ("&#...;"), or
// false when the text there is not one (the parser reports those itself).
bool ReadCharacterReference(std::string_view aText, size_t aPos, unsigned long& aCode) {
    size_t i = aPos + 2;
    int base = 10;
    if (i < aText.size() && aText[i] == 'x') {
        base = 16;
        ++i;
    }
    unsigned long value = 0;
    size_t digits = 0;
    for (; i < aText.size() && aText[i] != ';'; ++i, ++digits) {
        const char c = aText[i];
        int d;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            d = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            d = c - 'A' + 10;
        } else {
            return false;
        }
        if (value <= 0x10FFFF) value = value * base + static_cast<unsigned long>(d);
    }
    if (i >= aText.size() || digits == 0) return false;
    aCode = value;
    return true;
}

// End of the run from aPos of bytes that need no check outside comments,
// CDATA and processing instructions: all but control characters, the lead
// byte 0xEF of the non-characters, '&' and the '!' and '?' that open a
// section after '<'. Sixteen bytes are tested at once: byte by byte the check
// took 85K of the 908K instructions of a 50-line PRINTFR, this way 16K.
size_t PlainRun(std::string_view aText, size_t aPos) {
    using Bytes = unsigned char __attribute__((vector_size(16)));
    while (aPos + sizeof(Bytes) <= aText.size()) {
        Bytes v;
        std::memcpy(&v, aText.data() + aPos, sizeof v);
        const Bytes stops = (v < 0x20) | (v == 0xEF) | (v == '!') | (v == '?') | (v == '&');
        uint64_t halves[2];
        std::memcpy(halves, &stops, sizeof halves);
        if ((halves[0] | halves[1]) != 0) break;
        aPos += sizeof(Bytes);
    }
    for (; aPos < aText.size(); ++aPos) {
        const auto c = static_cast<unsigned char>(aText[aPos]);
        if (c < 0x20 || c == 0xEF || c == '!' || c == '?' || c == '&') break;
    }
    return aPos;
}

// The parser's conversions that a text holding aByte needs.
unsigned ConversionsFor(char aByte) {
    switch (aByte) {
        case '&':
            return pugi::parse_escapes;
        case '\r':
            return pugi::parse_eol | pugi::parse_wconv_attribute;
        case '\t':
        case '\n':
            return pugi::parse_wconv_attribute;
        default:
            return 0;
    }
}

// Refuses the byte at aPos when it starts no character XML allows; answers
// the parser's conversions it needs.
unsigned CheckCharacter(std::string_view aText, size_t aPos) {
    const auto c = static_cast<unsigned char>(aText[aPos]);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
        RaiseParseError(aText, aPos, "Invalid character (code " + std::to_string(c) + ")");
    }
    if (c == 0xEF && aPos + 2 < aText.size() && static_cast<unsigned char>(aText[aPos + 1]) == 0xBF &&
        (static_cast<unsigned char>(aText[aPos + 2]) & 0xFE) == 0xBE) {
        RaiseParseError(aText, aPos, "Invalid character (not a character)");
    }
    return ConversionsFor(aText[aPos]);
}

// The text closing the section whose second byte ('!' or '?') is at aPos,
// empty when no section opens there.
std::string_view SectionClosing(std::string_view aText, size_t aPos) {
    if (aPos == 0 || aText[aPos - 1] != '<') return {};
    const std::string_view rest = aText.substr(aPos - 1);
    if (rest.starts_with("<![CDATA[")) return "]]>";
    if (rest.starts_with("<!--")) return "-->";
    if (rest.starts_with("<?")) return "?>";
    return {};
}

// Checks the section from aPos on; answers the position of its last byte.
size_t CheckSection(std::string_view aText, size_t aPos, std::string_view aClosing, unsigned& aOptions) {
    for (; aPos < aText.size(); ++aPos) {
        aOptions |= CheckCharacter(aText, aPos);
        if (aText.substr(aPos, aClosing.size()) == aClosing) return aPos + aClosing.size() - 1;
    }
    return aText.size() - 1;
}

// The parser passes control characters and references to characters XML
// does not allow straight into the tree (a reference to 0 would cut a text
// short); such a text is not well-formed, so it is refused here. Answers the
// parser's options: only the conversions the text has anything for.
unsigned CheckCharacters(std::string_view aText) {
    unsigned options = pugi::parse_cdata;
    for (size_t i = PlainRun(aText, 0); i < aText.size(); i = PlainRun(aText, i + 1)) {
        options |= CheckCharacter(aText, i);
        if (const std::string_view closing = SectionClosing(aText, i); !closing.empty()) {
            i = CheckSection(aText, i, closing, options);
        } else if (aText[i] == '&' && i + 1 < aText.size() && aText[i + 1] == '#') {
            unsigned long code = 0;
            if (ReadCharacterReference(aText, i, code) && !IsXmlChar(code)) {
                RaiseParseError(aText, i, "Character reference to an invalid character");
            }
        }
    }
    return options;
}

// aName == aWanted, without measuring aName first: readers look children up
// by name many times over.
bool NameIs(const char* aName, std::string_view aWanted) {
    for (const char c : aWanted) {
        if (c == '\0' || *aName != c) return false;
        ++aName;
    }
    return *aName == '\0';
}

class StringWriter : public pugi::xml_writer {
public:
    explicit StringWriter(std::string& aOut) : fOut(aOut) {}
    void write(const void* aData, size_t aSize) override { fOut.append(static_cast<const char*>(aData), aSize); }

private:
    std::string& fOut;
};

std::string NamespaceDeclarationName(std::string_view aPrefix) {
    return aPrefix.empty() ? std::string("xmlns") : "xmlns:" + std::string(aPrefix);
}

// Namespace bound to aPrefix at aElement (searching it and its ancestors).
std::string ResolvePrefix(pugi::xml_node aElement, std::string_view aPrefix) {
    if (aPrefix == "xml") return std::string(kXmlNamespace);
    const std::string attributeName = NamespaceDeclarationName(aPrefix);
    for (pugi::xml_node n = aElement; n && n.type() == pugi::node_element; n = n.parent()) {
        const pugi::xml_attribute a = n.attribute(attributeName.c_str());
        if (a) return a.value();
    }
    return {};
}

pugi::xml_node DeclareIfNeeded(pugi::xml_node aElement, pugi::xml_node aParent, std::string_view aNamespaceUri) {
    if (!aElement) throw Error("Unable to add element to the XML document");
    if (aNamespaceUri.empty()) return aElement;
    const std::string_view prefix = XmlPrefix(aElement);
    if (ResolvePrefix(aParent, prefix) != aNamespaceUri) {
        aElement.append_attribute(NamespaceDeclarationName(prefix).c_str())
            .set_value(std::string(aNamespaceUri).c_str());
    }
    return aElement;
}

void AppendAttributeEscape(std::string& aOut, unsigned char aCode) {
    switch (aCode) {
        case '&':
            aOut += "&amp;";
            break;
        case '<':
            aOut += "&lt;";
            break;
        case '"':
            aOut += "&quot;";
            break;
        default:
            aOut += "&#";
            aOut += static_cast<char>('0' + aCode / 10);
            aOut += static_cast<char>('0' + aCode % 10);
            aOut += ';';
    }
}

// Bytes a value cannot hold as they are; a NUL ends the value.
bool NeedsAttributeEscape(unsigned char aCode) { return aCode < 0x20 || aCode == '&' || aCode == '<' || aCode == '"'; }

// Appends the value escaped, up to its first NUL.
void AppendEscapedValue(std::string& aOut, std::string_view aValue) {
    size_t plain = 0;
    for (size_t i = 0; i < aValue.size(); ++i) {
        const auto code = static_cast<unsigned char>(aValue[i]);
        if (!NeedsAttributeEscape(code)) continue;
        aOut += aValue.substr(plain, i - plain);
        if (code == '\0') return;
        AppendAttributeEscape(aOut, code);
        plain = i + 1;
    }
    aOut += aValue.substr(plain);
}

}  // namespace

std::unique_ptr<pugi::xml_document> ParseXmlDocument(std::string_view aUtf8Text) {
    const unsigned options = CheckCharacters(aUtf8Text);
    auto document = std::make_unique<pugi::xml_document>();
    // As a fragment, so that text or elements beside the document element
    // stay visible and can be refused below.
    const pugi::xml_parse_result result = document->load_buffer(aUtf8Text.data(), aUtf8Text.size(),
                                                                options | pugi::parse_fragment, pugi::encoding_utf8);
    if (!result) {
        RaiseParseError(aUtf8Text, static_cast<size_t>(result.offset), result.description());
    }
    bool haveElement = false;
    for (pugi::xml_node n : document->children()) {
        // Elements are located at their name; report the "<" before it.
        const ptrdiff_t at = n.offset_debug() - (n.type() == pugi::node_element ? 1 : 0);
        const size_t offset = at > 0 ? static_cast<size_t>(at) : 0;
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
            RaiseParseError(aUtf8Text, offset, "Text is not allowed outside the document element");
        }
        if (n.type() == pugi::node_element) {
            if (haveElement) RaiseParseError(aUtf8Text, offset, "Only one top level element is allowed");
            haveElement = true;
        }
    }
    if (!haveElement) RaiseParseError(aUtf8Text, aUtf8Text.size(), "No document element found");
    return document;
}

std::unique_ptr<pugi::xml_document> CreateXmlDocument() {
    auto document = std::make_unique<pugi::xml_document>();
    AddXmlDeclaration(*document);
    return document;
}

void ClearXmlDocument(pugi::xml_document& aDocument) { aDocument.reset(); }

void AddXmlDeclaration(pugi::xml_document& aDocument) {
    pugi::xml_node declaration = aDocument.prepend_child(pugi::node_declaration);
    declaration.append_attribute("version").set_value("1.0");
    declaration.append_attribute("encoding").set_value("utf-8");
}

pugi::xml_node XmlDocumentElement(const pugi::xml_document& aDocument) { return aDocument.document_element(); }

std::string XmlNodeName(const pugi::xml_node& aNode) {
    switch (aNode.type()) {
        case pugi::node_pcdata:
            return "#text";
        case pugi::node_cdata:
            return "#cdata-section";
        case pugi::node_document:
            return "#document";
        default:
            return aNode.name();
    }
}

std::string_view XmlLocalName(const pugi::xml_node& aNode) {
    const std::string_view name = aNode.name();
    const size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string_view XmlPrefix(const pugi::xml_node& aNode) {
    const std::string_view name = aNode.name();
    const size_t colon = name.find(':');
    return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
}

std::string XmlNamespaceUri(const pugi::xml_node& aNode) {
    if (aNode.type() != pugi::node_element) return {};
    return ResolvePrefix(aNode, XmlPrefix(aNode));
}

pugi::xml_node FindXmlChild(const pugi::xml_node& aParent, std::string_view aName) {
    for (pugi::xml_node n = aParent.first_child(); n; n = n.next_sibling()) {
        if (NameIs(n.name(), aName) && n.type() == pugi::node_element) return n;
    }
    return {};
}

void XmlChildren::Gather(const pugi::xml_node& aParent) {
    fChildren.clear();
    for (pugi::xml_node n = aParent.first_child(); n; n = n.next_sibling()) {
        if (n.type() == pugi::node_element) fChildren.push_back({n.name(), n});
    }
}

pugi::xml_node XmlChildren::Find(std::string_view aName) const {
    for (const Child& child : fChildren) {
        if (child.name == aName) return child.node;
    }
    return {};
}

pugi::xml_node FindXmlChildNS(const pugi::xml_node& aParent, std::string_view aLocalName,
                              std::string_view aNamespaceUri) {
    for (pugi::xml_node n = aParent.first_child(); n; n = n.next_sibling()) {
        if (n.type() == pugi::node_element && XmlLocalName(n) == aLocalName && XmlNamespaceUri(n) == aNamespaceUri) {
            return n;
        }
    }
    return {};
}

pugi::xml_node FindXmlChildByLocalName(const pugi::xml_node& aParent, std::string_view aLocalName) {
    for (pugi::xml_node n = aParent.first_child(); n; n = n.next_sibling()) {
        if (n.type() == pugi::node_element && XmlLocalName(n) == aLocalName) return n;
    }
    return {};
}

std::string XmlNodeText(const pugi::xml_node& aNode) {
    if (aNode.type() == pugi::node_pcdata || aNode.type() == pugi::node_cdata) return aNode.value();
    std::string text;
    for (pugi::xml_node n = aNode.first_child(); n; n = n.next_sibling()) {
        if (n.type() == pugi::node_element) {
            throw Error("Element " + XmlNodeName(aNode) + " holds child elements instead of a text");
        }
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) text += n.value();
    }
    return text;
}

std::string_view XmlNodeTextView(const pugi::xml_node& aNode, std::string& aJoined) {
    // Every node call goes into the parser's library: the type answers for an
    // absent child too.
    const pugi::xml_node first = aNode.first_child();
    const pugi::xml_node_type type = first.type();
    if ((type == pugi::node_pcdata || type == pugi::node_cdata) && !first.next_sibling()) return first.value();
    aJoined = XmlNodeText(aNode);
    return aJoined;
}

std::string XmlGetAttribute(const pugi::xml_node& aElement, std::string_view aName) {
    for (pugi::xml_attribute a = aElement.first_attribute(); a; a = a.next_attribute()) {
        if (aName == a.name()) return a.value();
    }
    return {};
}

void XmlSetAttribute(pugi::xml_node aElement, std::string_view aName, std::string_view aValue) {
    XmlSetAttribute(aElement, std::string(aName).c_str(), aValue);
}

void XmlSetAttribute(pugi::xml_node aElement, const char* aName, std::string_view aValue) {
    pugi::xml_attribute a = aElement.attribute(aName);
    if (!a) a = aElement.append_attribute(aName);
    // A value ends at its first NUL, as a C string does.
    const std::string_view value = aValue.substr(0, aValue.find('\0'));
    if (!a || !a.set_value(value.data(), value.size())) {
        throw Error("Unable to set attribute " + std::string(aName) + " on " + XmlNodeName(aElement));
    }
}

pugi::xml_node AddXmlElement(pugi::xml_node aParent, std::string_view aName, std::string_view aNamespaceUri) {
    return DeclareIfNeeded(aParent.append_child(std::string(aName).c_str()), aParent, aNamespaceUri);
}

pugi::xml_node InsertXmlElementBefore(pugi::xml_node aSibling, std::string_view aName,
                                      std::string_view aNamespaceUri) {
    pugi::xml_node parent = aSibling.parent();
    return DeclareIfNeeded(parent.insert_child_before(std::string(aName).c_str(), aSibling), parent, aNamespaceUri);
}

void AppendXmlAttribute(std::string& aOut, std::string_view aName, std::string_view aValue) {
    size_t plain = 0;
    while (plain < aValue.size() && !NeedsAttributeEscape(static_cast<unsigned char>(aValue[plain]))) ++plain;
    // The name, the value's plain start and, when that is all of it (most
    // values), the closing quote in one growth: piece by piece the attributes
    // of a 50-line receipt took 79K instructions, this way 60K.
    const bool allPlain = plain == aValue.size();
    const size_t at = aOut.size();
    aOut.resize(at + aName.size() + plain + (allPlain ? 4 : 3));
    char* out = aOut.data() + at;
    *out++ = ' ';
    out = std::copy(aName.begin(), aName.end(), out);
    *out++ = '=';
    *out++ = '"';
    out = std::copy(aValue.begin(), aValue.begin() + static_cast<ptrdiff_t>(plain), out);
    if (allPlain) {
        *out = '"';
        return;
    }
    AppendEscapedValue(aOut, aValue.substr(plain));
    aOut += '"';
}

void AppendXmlAttributes(std::string& aOut, std::span<const XmlAttributeText> aAttributes) {
    size_t growth = 0;
    for (const XmlAttributeText& attribute : aAttributes) growth += attribute.name.size() + attribute.value.size() + 4;
    // Plain values (most) copied as they are checked, all in one growth of
    // the string: one by one, the seven attributes of a receipt line's item
    // took 1.3K instructions, six this way 0.77K.
    const size_t at = aOut.size();
    aOut.resize(at + growth);
    char* out = aOut.data() + at;
    for (const XmlAttributeText& attribute : aAttributes) {
        *out++ = ' ';
        out = std::copy(attribute.name.begin(), attribute.name.end(), out);
        *out++ = '=';
        *out++ = '"';
        for (const char c : attribute.value) {
            if (NeedsAttributeEscape(static_cast<unsigned char>(c))) {
                aOut.resize(at);
                for (const XmlAttributeText& each : aAttributes) AppendXmlAttribute(aOut, each.name, each.value);
                return;
            }
            *out++ = c;
        }
        *out++ = '"';
    }
}

std::string SerializeXml(const pugi::xml_node& aNode) {
    std::string out;
    StringWriter writer(out);
    aNode.print(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return out;
}

}  // namespace zn
