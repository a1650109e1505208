#pragma once

#include <memory>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace fpmate {

// Element name without its namespace prefix.
std::string LocalName(const pugi::xml_node& aNode);
// Element children of a node, in document order.
std::vector<pugi::xml_node> ElementChildren(const pugi::xml_node& aNode);

// The root element of a posted request (printerFiscalReceipt, printerCommand ...).
struct SoapRequest {
    std::unique_ptr<pugi::xml_document> document;
    pugi::xml_node root;
    std::string rootName;
};

// Parses the SOAP 1.1 envelope; false with a reason when the body is not one.
bool ParseSoapRequest(std::string_view aBody, SoapRequest& aRequest, std::string& aError);

// One child of addInfo: text, or child elements of its own.
struct InfoNode {
    std::string name;
    std::string text;
    std::vector<InfoNode> children;
};

struct Answer {
    bool success = true;
    std::string code;
    int status = 0;
    std::vector<InfoNode> addInfo;

    void Add(std::string aName, std::string aText) { addInfo.push_back({std::move(aName), std::move(aText), {}}); }
    void Add(InfoNode aNode) { addInfo.push_back(std::move(aNode)); }
};

// The answer envelope; aPrinterStatus goes into addInfo/printerStatus.
std::string SerializeAnswer(const Answer& aAnswer, const std::string& aPrinterStatus);

}  // namespace fpmate
