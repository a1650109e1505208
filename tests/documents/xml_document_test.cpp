/*
 * Tests the XML helpers built on pugixml. On the parsing side it checks ParseXmlDocument's error
 * messages with line, column and offset, its treatment of declared encodings, line ends,
 * references and invalid characters, and the accessors that read text, find children and read
 * attributes. On the building side it checks that attributes appended as plain text match what the
 * DOM serializer prints byte for byte, that namespaces are declared only where needed, and how
 * declarations survive clearing and serialization.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "types/error.h"
#include "types/unicode.h"
#include "documents/xml_document.h"

namespace zn {
namespace {

// Returns the message of the Error thrown by parsing, or an empty string when the text parses.
std::string ParseErrorOf(const std::string& aText) {
    try {
        ParseXmlDocument(aText);
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

// The declared encoding is ignored and the bytes are read as UTF-8 in every case. A leading byte
// order mark is skipped, and a parsed declaration is not written back by SerializeXml.
TEST(XmlParse, DeclarationClaimingAnotherEncodingIsReadAsUtf8) {
    for (const char* encoding : {"UTF-16", "utf-16", "ISO-8859-1", "windows-1252"}) {
        const std::string text = std::string("<?xml version=\"1.0\" encoding=\"") + encoding +
                                 "\"?><r><d>caff\xC3\xA8 \xE2\x82\xAC</d></r>";
        const auto doc = ParseXmlDocument(text);
        EXPECT_EQ(XmlNodeText(FindXmlChild(XmlDocumentElement(*doc), "d")), "caff\xC3\xA8 \xE2\x82\xAC") << encoding;
        EXPECT_EQ(SerializeXml(*ParseXmlDocument("\xEF\xBB\xBF" + text)), "<r><d>caff\xC3\xA8 \xE2\x82\xAC</d></r>")
            << "with a byte order mark";
    }
}

TEST(XmlParse, MalformedTextsGiveThePosition) {
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"<r>\n  <a></b>\n</r>", "XML parse error at line 2, column 8 (offset 11): Start-end tags mismatch"},
        {"", "XML parse error at line 1, column 1 (offset 0): No document element found"},
        {"  \n ", "XML parse error at line 2, column 2 (offset 4): No document element found"},
        {"<a/><b/>", "XML parse error at line 1, column 5 (offset 4): Only one top level element is allowed"},
        {"junk<a/>", "XML parse error at line 1, column 1 (offset 0): Text is not allowed outside the document element"},
        {"<a/>junk", "XML parse error at line 1, column 5 (offset 4): Text is not allowed outside the document element"},
        {"<\xC3\xA0 x='1' y>", "XML parse error at line 1, column 11 (offset 11): Error parsing element attribute"},
        {"<r>a\x01" "b</r>", "XML parse error at line 1, column 5 (offset 4): Invalid character (code 1)"},
        {"<r>a&#0;b</r>", "XML parse error at line 1, column 5 (offset 4): Character reference to an invalid character"},
        {"<r>&#x1F;</r>", "XML parse error at line 1, column 4 (offset 3): Character reference to an invalid character"},
        {"<r>&#xFFFE;</r>", "XML parse error at line 1, column 4 (offset 3): Character reference to an invalid character"},
        {"<r>\xEF\xBF\xBF</r>", "XML parse error at line 1, column 4 (offset 3): Invalid character (not a character)"},
        {"<r a='&#1;'/>", "XML parse error at line 1, column 7 (offset 6): Character reference to an invalid character"},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseErrorOf(c.text), c.message) << c.text;
}

// Long texts are scanned in blocks: a fault is found wherever it falls in one.
TEST(XmlParse, CharacterFaultsAnywhereInALongText) {
    // The cases cover a raw control byte, a noncharacter, a bad reference, and bad bytes inside a
    // comment and inside CDATA.
    const struct {
        std::string fault;
        std::string reason;
    } cases[] = {
        {"\x1F", "Invalid character (code 31)"},
        {"\xEF\xBF\xBE", "Invalid character (not a character)"},
        {"&#0;", "Character reference to an invalid character"},
        {"<!-- \x02 -->", "Invalid character (code 2)"},
        {"<![CDATA[\x03]]>", "Invalid character (code 3)"},
    };
    for (const auto& c : cases) {
        for (size_t padding = 0; padding < 40; ++padding) {
            // The prefix "<r>" is 3 bytes and the comment is 17, so the fault starts at offset 20
            // plus padding. The comment's &#0;, ! and ? must not be reported, because references
            // inside comments are literal.
            const std::string text = "<r>" + std::string(padding, 'x') + "<!-- &#0; ! ? -->" + c.fault + "</r>";
            const std::string error = ParseErrorOf(text);
            EXPECT_NE(error.find(c.reason), std::string::npos) << padding << ": " << error;
            // For a fault wrapped in a comment or CDATA, the reported offset is that of the bad
            // byte inside it, not of the opening '<'.
            const size_t at = c.fault.starts_with("<") ? c.fault.find_first_of("\x02\x03") : 0;
            EXPECT_NE(error.find("(offset " + std::to_string(20 + padding + at) + ")"), std::string::npos)
                << padding << ": " << error;
        }
    }
    // A processing instruction may hold &#0;, and a byte order mark inside text is an allowed
    // character, so this text parses with no error.
    EXPECT_EQ(ParseErrorOf("<r>" + std::string(100, 'x') + "<?pi a&#0;b ?>!?&amp;\xEF\xBB\xBF</r>"), "");
}

// The parser converts only what a text holds: each conversion on its own.
TEST(XmlParse, LineEndsBlanksAndReferencesAreConverted) {
    // Text turns CR and CRLF into LF and keeps tabs and LF. Attribute values turn tab, LF and CRLF
    // into a single blank each. References are resolved in both.
    const struct {
        std::string text;
        std::string value;
        std::string attribute;
    } cases[] = {
        {"<r a='x'>a\r\nb\rc</r>", "a\nb\nc", "x"},
        {"<r a='x'><![CDATA[a\r\nb]]></r>", "a\nb", "x"},
        {"<r a='x\ty\nz'>t</r>", "t", "x y z"},
        {"<r a='x\r\ny'>t</r>", "t", "x y"},
        {"<r a='&lt;&#65;'>&amp;&#x41;</r>", "&A", "<A"},
        {"<r a='x'>a\tb\nc</r>", "a\tb\nc", "x"},
    };
    for (const auto& c : cases) {
        const auto doc = ParseXmlDocument(c.text);
        const pugi::xml_node root = XmlDocumentElement(*doc);
        EXPECT_EQ(XmlNodeText(root), c.value) << c.text;
        EXPECT_EQ(XmlGetAttribute(root, "a"), c.attribute) << c.text;
    }
}

TEST(XmlParse, ReferencesInsideCdataAndCommentsAreLiteral) {
    // CDATA keeps &#0; and <x> as literal text, while references in ordinary text are resolved.
    // Comments produce no nodes.
    const auto doc = ParseXmlDocument("<r><!-- &#0; --><a><![CDATA[&#0;<x>]]></a><b>&#x20AC;&#65;</b></r>");
    const pugi::xml_node root = XmlDocumentElement(*doc);
    EXPECT_EQ(XmlNodeText(FindXmlChild(root, "a")), "&#0;<x>");
    EXPECT_EQ(XmlNodeText(FindXmlChild(root, "b")), "\xE2\x82\xAC" "A");
    EXPECT_EQ(XmlNodeName(root.first_child()), "a") << "comments are not kept";
}

TEST(XmlParse, ReplacementCharactersOfUnpairedSurrogatesPassThrough) {
    // Utf16ToUtf8 writes each unpaired surrogate as the replacement character, and the parser
    // accepts it unchanged.
    const std::u16string wide = u"<r><d>a\xD800" "b\xDC00</d></r>";
    const auto doc = ParseXmlDocument(Utf16ToUtf8(wide));
    EXPECT_EQ(Utf8ToUtf16(XmlNodeText(FindXmlChild(XmlDocumentElement(*doc), "d"))), u"a\xFFFD" "b\xFFFD");
}

TEST(XmlParse, DeepNestingAndLargeTexts) {
    // Parsing and serializing 200000 nested levels must work and round-trip exactly. Reading text
    // from the root throws because the root holds a child element.
    constexpr int kDepth = 200000;
    std::string deep;
    deep.reserve(kDepth * 8);
    for (int i = 0; i < kDepth; ++i) deep += "<a>";
    deep += "x";
    for (int i = 0; i < kDepth; ++i) deep += "</a>";
    const auto doc = ParseXmlDocument(deep);
    EXPECT_EQ(SerializeXml(*doc), deep);
    EXPECT_THROW(XmlNodeText(XmlDocumentElement(*doc)), Error);

    // An 8 MiB text node must come back at full length.
    const std::string big(8 * 1024 * 1024, 'z');
    const auto large = ParseXmlDocument("<r><d>" + big + "</d></r>");
    EXPECT_EQ(XmlNodeText(FindXmlChild(XmlDocumentElement(*large), "d")).size(), big.size());
}

TEST(XmlText, EmptyTextCdataAndElementContent) {
    // A text made only of blanks reads as empty, while " 12.5 " keeps its blanks. CDATA and the
    // text after it are joined together.
    const auto doc = ParseXmlDocument(
        "<r><empty/><closed></closed><t> 12.5 </t><c><![CDATA[a<b]]>c</c><e><x>1</x></e><blank>   </blank></r>");
    const pugi::xml_node root = XmlDocumentElement(*doc);
    EXPECT_EQ(XmlNodeText(FindXmlChild(root, "empty")), "");
    EXPECT_EQ(XmlNodeText(FindXmlChild(root, "closed")), "");
    EXPECT_EQ(XmlNodeText(FindXmlChild(root, "t")), " 12.5 ");
    EXPECT_EQ(XmlNodeText(FindXmlChild(root, "c")), "a<bc");
    EXPECT_EQ(XmlNodeText(FindXmlChild(root, "blank")), "");
    try {
        XmlNodeText(FindXmlChild(root, "e"));
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "Element e holds child elements instead of a text");
    }
}

TEST(XmlFind, ExactNameFirstMatchDirectChildrenOnly) {
    // FindXmlChild matches the full qualified name exactly and case-sensitively, takes the first
    // match and looks only at direct children. FindXmlChildNS resolves the prefix through the
    // xmlns declarations in scope.
    const auto doc = ParseXmlDocument(
        "<r xmlns:p='urn:p'><deep><Name>d</Name></deep><name>l</name><Name>1</Name><Name>2</Name>"
        "<p:Body>b</p:Body></r>");
    const pugi::xml_node root = XmlDocumentElement(*doc);
    EXPECT_EQ(XmlNodeText(FindXmlChild(root, "Name")), "1");
    EXPECT_FALSE(FindXmlChild(root, "NAME"));
    EXPECT_FALSE(FindXmlChild(root, "Body"));
    EXPECT_EQ(XmlNodeText(FindXmlChild(root, "p:Body")), "b");
    EXPECT_EQ(XmlNodeText(FindXmlChildNS(root, "Body", "urn:p")), "b");
    EXPECT_FALSE(FindXmlChildNS(root, "Body", "urn:q"));
    EXPECT_EQ(XmlNodeText(FindXmlChildByLocalName(root, "Body")), "b");
    EXPECT_EQ(XmlPrefix(FindXmlChild(root, "p:Body")), "p");
    EXPECT_EQ(XmlLocalName(FindXmlChild(root, "p:Body")), "Body");
}

TEST(XmlAttributes, AbsentReadsEmptySetKeepsOrderAndEscapes) {
    auto doc = CreateXmlDocument();
    pugi::xml_node e = AddXmlElement(*doc, "e");
    // Setting an existing attribute again replaces its value in place, so b stays before a. The
    // serializer escapes ", < and & but leaves > as it is.
    XmlSetAttribute(e, "b", "1");
    XmlSetAttribute(e, "a", "x\"<&>");
    XmlSetAttribute(e, "b", "2");
    EXPECT_EQ(XmlGetAttribute(e, "a"), "x\"<&>");
    EXPECT_EQ(XmlGetAttribute(e, "missing"), "");
    EXPECT_EQ(SerializeXml(e), "<e b=\"2\" a=\"x&quot;&lt;&amp;>\"/>");
    // A value is cut at its first NUL, so "ab\0cd" is stored as "ab".
    XmlSetAttribute(e, "c", std::string_view("ab\0cd", 5));
    XmlSetAttribute(e, "d", std::string(40, 'x'));
    EXPECT_EQ(XmlGetAttribute(e, "c"), "ab");
    EXPECT_EQ(XmlGetAttribute(e, "d"), std::string(40, 'x'));
}

// Documents written straight as text must stay byte for byte what the DOM
// printed: every byte value, and the cut at a NUL.
TEST(XmlAttributes, AppendedAsTextAsTheTreePrintsThem) {
    // Bytes 1 to 255 are covered here; byte 0 is covered by the values that hold a NUL.
    std::string everyByte;
    for (int c = 1; c < 256; ++c) everyByte += static_cast<char>(c);
    for (const std::string& value : {everyByte, std::string("ab\0cd", 5), std::string(), std::string("'\"<&>"),
                                     std::string("\0ab", 3), std::string("a<b\0c&", 7), std::string("plain")}) {
        auto doc = CreateXmlDocument();
        pugi::xml_node e = AddXmlElement(*doc, "e");
        XmlSetAttribute(e, "a", value);
        std::string text = "<e";
        AppendXmlAttribute(text, "a", value);
        EXPECT_EQ(text + "/>", SerializeXml(e));
    }
}

TEST(XmlAttributes, SeveralAppendedAsOneByOne) {
    const std::string withNul("a\0b", 3);
    // The lists include an empty one, and appending an empty list must leave the text unchanged.
    const std::vector<std::vector<XmlAttributeText>> lists = {
        {},
        {{"a", "plain"}, {"b", ""}, {"c", "x y"}},
        {{"a", "plain"}, {"b", "<&\""}, {"c", "z"}},
        {{"a", withNul}, {"b", "after"}},
        {{"a", "line\nbreak"}},
    };
    for (const auto& list : lists) {
        std::string oneByOne = "<e";
        for (const XmlAttributeText& attribute : list) AppendXmlAttribute(oneByOne, attribute.name, attribute.value);
        std::string together = "<e";
        AppendXmlAttributes(together, list);
        EXPECT_EQ(together, oneByOne);
    }
}

TEST(XmlBuild, NamespacesDeclaredOnlyWhereNotInScope) {
    auto doc = CreateXmlDocument();
    // Clearing right after creation gives an empty document, which shows that CreateXmlDocument
    // had added content, namely the declaration seen in the next test.
    ClearXmlDocument(*doc);
    EXPECT_EQ(SerializeXml(*doc), "");
    // The third argument is a namespace URI. Here it is declared as the default namespace, and
    // children with the same URI inherit it without a declaration, as command's resolved URI
    // shows.
    pugi::xml_node envelope = AddXmlElement(*doc, "Envelope", "s");
    pugi::xml_node body = AddXmlElement(envelope, "Body", "s");
    XmlSetAttribute(envelope, "xmlns:s", "http://schemas.xmlsoap.org/soap/envelope/");
    pugi::xml_node command = AddXmlElement(body, "printerCommand");
    AddXmlElement(command, "directIO");
    AddXmlElement(command, "other", "urn:o");
    // A prefixed element gets no declaration when the prefix is already bound to the same URI on
    // an ancestor, even when the binding was set after Body was added. The unbound q prefix is
    // declared on Extra.
    AddXmlElement(envelope, "s:Header", "http://schemas.xmlsoap.org/soap/envelope/");
    AddXmlElement(envelope, "q:Extra", "urn:q");
    EXPECT_EQ(SerializeXml(*doc),
              "<Envelope xmlns=\"s\" xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><Body><printerCommand>"
              "<directIO/><other xmlns=\"urn:o\"/></printerCommand></Body><s:Header/>"
              "<q:Extra xmlns:q=\"urn:q\"/></Envelope>");
    EXPECT_EQ(XmlNamespaceUri(command), "s");
    EXPECT_EQ(XmlNamespaceUri(FindXmlChild(envelope, "s:Header")), "http://schemas.xmlsoap.org/soap/envelope/");
}

TEST(XmlBuild, DeclarationInsertBeforeAndRebuild) {
    // A new document carries a declaration, which is printed only when the whole document is
    // serialized and not when the root node is.
    auto doc = CreateXmlDocument();
    pugi::xml_node root = AddXmlElement(*doc, "root");
    pugi::xml_node last = AddXmlElement(root, "last");
    AddXmlElement(root, "first");
    // The new element goes immediately before last, so it lands first because first was appended
    // after last.
    pugi::xml_node middle = InsertXmlElementBefore(last, "middle");
    middle.text().set("m");
    EXPECT_EQ(SerializeXml(*doc),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?><root><middle>m</middle><last/><first/></root>");
    EXPECT_EQ(SerializeXml(root), "<root><middle>m</middle><last/><first/></root>");

    // Clearing also removes the declaration, so AddXmlDeclaration must add it back before the new
    // root.
    ClearXmlDocument(*doc);
    AddXmlDeclaration(*doc);
    AddXmlElement(*doc, "again");
    EXPECT_EQ(SerializeXml(*doc), "<?xml version=\"1.0\" encoding=\"utf-8\"?><again/>");
}

}  // namespace
}  // namespace zn
