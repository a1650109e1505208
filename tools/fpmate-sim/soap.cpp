/*
 * Turns a posted SOAP 1.1 envelope into the single request element inside its Body, and builds the
 * answer envelope the printer sends back. Elements are matched by local name, so any prefix the
 * host uses is accepted. ParseSoapRequest keeps the parsed document inside the SoapRequest,
 * because the root node it hands out points into that document. SerializeAnswer always writes
 * printerStatus as the first addInfo child, and then every Answer entry in order.
 */
#include "tools/fpmate-sim/soap.h"

#include <sstream>

namespace fpmate {

namespace {

// Only answers carry this URI, under the soapenv prefix; requests are matched by local name alone,
// so their namespace is never compared.
constexpr const char* kSoapNamespace = "http://schemas.xmlsoap.org/soap/envelope/";

// Text and comment nodes are skipped. A null aLocalName takes the first element of any name. When
// nothing matches, an empty node comes back, which tests false.
pugi::xml_node FirstElementChild(const pugi::xml_node& aNode, const char* aLocalName) {
    for (pugi::xml_node child : aNode.children()) {
        if (child.type() == pugi::node_element && (aLocalName == nullptr || LocalName(child) == aLocalName)) {
            return child;
        }
    }
    return {};
}

// Recurses through the InfoNode tree, so the XML nesting mirrors it exactly. The text is set only
// when it is non-empty, so a node with only children gets no text content.
void AppendInfo(pugi::xml_node aParent, const InfoNode& aInfo) {
    pugi::xml_node node = aParent.append_child(aInfo.name.c_str());
    if (!aInfo.text.empty()) node.text() = aInfo.text.c_str();
    for (const auto& child : aInfo.children) AppendInfo(node, child);
}

}  // namespace

// "soapenv:Body" gives "Body". Only the first colon splits the name, and a name without a colon
// comes back whole.
std::string LocalName(const pugi::xml_node& aNode) {
    const std::string name = aNode.name();
    const size_t colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

std::vector<pugi::xml_node> ElementChildren(const pugi::xml_node& aNode) {
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node child : aNode.children()) {
        if (child.type() == pugi::node_element) out.push_back(child);
    }
    return out;
}

bool ParseSoapRequest(std::string_view aBody, SoapRequest& aRequest, std::string& aError) {
    // Any document already held by aRequest is replaced, which leaves its old root node dangling,
    // so root is always reassigned below.
    aRequest.document = std::make_unique<pugi::xml_document>();
    const pugi::xml_parse_result parsed =
        aRequest.document->load_buffer(aBody.data(), aBody.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) {
        // parsed.offset is the byte position in aBody where parsing stopped.
        aError = std::string("malformed XML at offset ") + std::to_string(parsed.offset) + ": " + parsed.description();
        return false;
    }
    const pugi::xml_node envelope = aRequest.document->document_element();
    if (LocalName(envelope) != "Envelope") {
        aError = "the document is not a SOAP envelope";
        return false;
    }
    const pugi::xml_node body = FirstElementChild(envelope, "Body");
    if (!body) {
        aError = "the envelope has no Body";
        return false;
    }
    // The first element of any name (printerFiscalReceipt, printerCommand ...) becomes the
    // request. Any later sibling elements are ignored.
    aRequest.root = FirstElementChild(body, nullptr);
    if (!aRequest.root) {
        aError = "the Body is empty";
        return false;
    }
    aRequest.rootName = LocalName(aRequest.root);
    return true;
}

std::string SerializeAnswer(const Answer& aAnswer, const std::string& aPrinterStatus) {
    pugi::xml_document doc;
    pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "utf-8";
    pugi::xml_node envelope = doc.append_child("soapenv:Envelope");
    envelope.append_attribute("xmlns:soapenv") = kSoapNamespace;
    pugi::xml_node body = envelope.append_child("soapenv:Body");
    pugi::xml_node response = body.append_child("response");
    response.append_attribute("success") = aAnswer.success ? "true" : "false";
    response.append_attribute("code") = aAnswer.code.c_str();
    response.append_attribute("status") = aAnswer.status;

    pugi::xml_node addInfo = response.append_child("addInfo");
    std::string names = "printerStatus";
    // With addInfo entries named "a" and "b", elementList reads "printerStatus,a,b", matching the
    // order of the children written next.
    for (const auto& info : aAnswer.addInfo) names += "," + info.name;
    addInfo.append_child("elementList").text() = names.c_str();
    addInfo.append_child("printerStatus").text() = aPrinterStatus.c_str();
    for (const auto& info : aAnswer.addInfo) AppendInfo(addInfo, info);

    std::ostringstream out;
    // format_raw writes no indentation or line breaks. The declaration appears because it was
    // appended as a node above.
    doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    return out.str();
}

}  // namespace fpmate
