#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

namespace zn {

// Parses a complete document. The text is UTF-8 whatever its declaration
// claims (it was converted from a wide string before it got here). Raises
// zn::Error with the position and the reason when the text is not
// well-formed. Comments and processing instructions are not kept.
std::unique_ptr<pugi::xml_document> ParseXmlDocument(std::string_view aUtf8Text);

// A new document holding only the declaration version "1.0", encoding "utf-8".
std::unique_ptr<pugi::xml_document> CreateXmlDocument();
// Removes every node, the declaration included.
void ClearXmlDocument(pugi::xml_document& aDocument);
// Adds the declaration version "1.0", encoding "utf-8" as first node.
void AddXmlDeclaration(pugi::xml_document& aDocument);

// The document element (the first element child of the document).
pugi::xml_node XmlDocumentElement(const pugi::xml_document& aDocument);

// Node name as written, prefix included; text-like nodes get the DOM names
// "#text" and "#cdata-section".
std::string XmlNodeName(const pugi::xml_node& aNode);
std::string_view XmlLocalName(const pugi::xml_node& aNode);
std::string_view XmlPrefix(const pugi::xml_node& aNode);
// Namespace URI of an element, resolved through the declarations in scope.
std::string XmlNamespaceUri(const pugi::xml_node& aNode);

// The first direct child whose node name equals aName exactly, or an empty node.
pugi::xml_node FindXmlChild(const pugi::xml_node& aParent, std::string_view aName);
// The direct child elements of one element by name, gathered in one walk:
// readers that look up many children of one element use it rather than
// FindXmlChild, which walks the children again for every name.
class XmlChildren {
public:
    XmlChildren() = default;
    explicit XmlChildren(const pugi::xml_node& aParent) { Gather(aParent); }

    // Forgets the children gathered before.
    void Gather(const pugi::xml_node& aParent);
    // What FindXmlChild answers for the parent gathered.
    pugi::xml_node Find(std::string_view aName) const;

private:
    struct Child {
        std::string_view name;
        pugi::xml_node node;
    };
    std::vector<Child> fChildren;
};

// The first direct child element whose local name is aLocalName and whose
// namespace is aNamespaceUri.
pugi::xml_node FindXmlChildNS(const pugi::xml_node& aParent, std::string_view aLocalName,
                              std::string_view aNamespaceUri);
// The first direct child element whose local name is aLocalName, in any namespace.
pugi::xml_node FindXmlChildByLocalName(const pugi::xml_node& aParent, std::string_view aLocalName);

// Text of an element: the concatenation of its text and CDATA children, empty
// when it has no content. Raises zn::Error when it holds child elements.
// For a text or CDATA node, its value.
std::string XmlNodeText(const pugi::xml_node& aNode);

// XmlNodeText without a copy when the text is one node; otherwise aJoined
// receives it and the answer points into aJoined.
std::string_view XmlNodeTextView(const pugi::xml_node& aNode, std::string& aJoined);
// An absent attribute reads as empty text.
std::string XmlGetAttribute(const pugi::xml_node& aElement, std::string_view aName);
// Sets the value, appending the attribute when it is not there yet.
void XmlSetAttribute(pugi::xml_node aElement, std::string_view aName, std::string_view aValue);
// The same for a name that is a C string, which needs no copy.
void XmlSetAttribute(pugi::xml_node aElement, const char* aName, std::string_view aValue);

// Appends a child element. With an empty aNamespaceUri the element takes the
// parent's namespace. A namespace that is not in scope under the element's
// prefix (the default namespace for an unprefixed name) is declared on it.
pugi::xml_node AddXmlElement(pugi::xml_node aParent, std::string_view aName, std::string_view aNamespaceUri = {});
// Same rules; the new element stands immediately before aSibling.
pugi::xml_node InsertXmlElementBefore(pugi::xml_node aSibling, std::string_view aName,
                                      std::string_view aNamespaceUri = {});

// Appends ` aName="aValue"` as SerializeXml prints an attribute: & < " and
// control characters escaped, > and ' as they are; the value ends at its
// first NUL. For documents written straight as text.
void AppendXmlAttribute(std::string& aOut, std::string_view aName, std::string_view aValue);

struct XmlAttributeText {
    std::string_view name;
    std::string_view value;
};
// AppendXmlAttribute for each in turn.
void AppendXmlAttributes(std::string& aOut, std::span<const XmlAttributeText> aAttributes);

// The tree as text without indentation or line breaks. A document is written
// with its declaration when it has one; an element never is.
std::string SerializeXml(const pugi::xml_node& aNode);

}  // namespace zn
