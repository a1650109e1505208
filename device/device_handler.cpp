/*
 * Reads the driver section of a request into a kDeviceHandler and builds the I/O channel that
 * section describes. Deserialize parses the XML, takes the scalar fields by name under the root
 * element, fills the connection through ReadConnection and collects every element under Parameters
 * with a lower-cased name. It then lets the DeviceName and ConnectTimeout parameters, when
 * present, replace the connection's own values. GetParameter and ParameterExists search that list
 * in order, and CreateIOHandler uses the connection type and the HexLog parameter, so Deserialize
 * must run before it.
 */
#include "device/device_handler.h"

#include <unordered_map>

#include "documents/krpt_util.h"
#include "documents/xml_document.h"
#include "types/ascii_case.h"
#include "io/channel_kinds.h"
#include "io/io_handler.h"

namespace zn {

namespace {

// Type is read first because the switch depends on it, and only the fields of that connection type
// are set; the rest stay as kConnection holds them. Com reads nothing beyond the two timeouts.
void ReadConnection(const pugi::xml_node& aNode, kConnection& aConnection) {
    aConnection.SetConnectionType(kConnection::ConvertConnectionType(krptUtil::GetNodeValueAsString(aNode, "Type")));
    aConnection.SetConnectTimeOut(krptUtil::GetNodeValueAsInteger(aNode, "ConnectTimeout"));
    aConnection.SetReadTimeOut(krptUtil::GetNodeValueAsInteger(aNode, "ReadTimeout"));
    switch (aConnection.ConnectionType()) {
        case znConnectionType::OPOS:
            aConnection.SetDeviceName(krptUtil::GetNodeValueAsString(aNode, "DeviceName"));
            break;
        case znConnectionType::TCP:
        case znConnectionType::HTTP:
            aConnection.SetAddress(krptUtil::GetNodeValueAsString(aNode, "Address"));
            aConnection.SetPort(krptUtil::GetNodeValueAsInteger(aNode, "Port"));
            aConnection.SetURL(krptUtil::GetNodeValueAsString(aNode, "URL"));
            aConnection.SetAuthType(kConnection::ConvertAuthType(krptUtil::GetNodeValueAsString(aNode, "AuthType")));
            aConnection.SetUser(krptUtil::GetNodeValueAsString(aNode, "User"));
            aConnection.SetPassword(krptUtil::GetNodeValueAsString(aNode, "Password"));
            break;
        case znConnectionType::Serial:
            aConnection.SetSerialPort(krptUtil::GetNodeValueAsString(aNode, "SerialPort"));
            aConnection.SetSpeed(krptUtil::GetNodeValueAsInteger(aNode, "Speed"));
            aConnection.SetDataBits(krptUtil::GetNodeValueAsInteger(aNode, "DataBits"));
            aConnection.SetParity(kConnection::ConvertParity(krptUtil::GetNodeValueAsString(aNode, "Parity")));
            aConnection.SetStopBits(krptUtil::GetNodeValueAsInteger(aNode, "StopBits"));
            break;
        case znConnectionType::DLL:
            aConnection.SetLibraryName(krptUtil::GetNodeValueAsString(aNode, "LibraryName"));
            break;
        case znConnectionType::Spool:
            aConnection.SetPrinterName(krptUtil::GetNodeValueAsString(aNode, "PrinterName"));
            break;
        case znConnectionType::Com:
            break;
    }
}

}  // namespace

kDeviceHandler::~kDeviceHandler() = default;

std::unique_ptr<pugi::xml_document> kDeviceHandler::Deserialize(const std::string& aXml) {
    auto document = ParseXmlDocument(aXml);
    const pugi::xml_node root = XmlDocumentElement(*document);

    fDriver = krptUtil::GetNodeValueAsString(root, "Driver");
    fMethod = krptUtil::GetNodeValueAsString(root, "Method");
    fDeviceHandle = krptUtil::GetNodeValueAsInteger(root, "Handle");
    fLogId = krptUtil::GetNodeValueAsString(root, "LogId");

    if (const pugi::xml_node connection = FindXmlChild(root, "Connection")) {
        ReadConnection(connection, fConnection);
    }

    if (const pugi::xml_node parameters = FindXmlChild(root, "Parameters")) {
        // A repeated name takes the value of its first occurrence.
        std::unordered_map<std::string, std::string> firstValues;
        // Every element child counts as a parameter, whatever its name; text and comment nodes are
        // skipped.
        for (const pugi::xml_node child : parameters.children()) {
            if (child.type() != pugi::node_element) {
                continue;
            }
            const std::string name = child.name();
            auto found = firstValues.find(name);
            if (found == firstValues.end()) {
                // The cache is keyed by the exact name, not the lower-cased one, so <HexLog> and
                // <hexlog> are looked up separately even though both are stored as hexlog.
                found = firstValues.emplace(name, krptUtil::GetNodeValueAsString(parameters, name)).first;
            }
            // Every occurrence is appended, so duplicates stay in the list, and look-ups stop at
            // the first lower-cased match.
            fParameters.emplace_back(AsciiLowerCase(name), found->second);
        }
    }

    // Parameters are applied after the Connection element, so a DeviceName or ConnectTimeout
    // parameter overrides the value read from there.
    if (ParameterExists("DeviceName")) {
        fConnection.SetDeviceName(GetParameter("DeviceName"));
    }
    if (ParameterExists("ConnectTimeout")) {
        fConnection.SetConnectTimeOut(krptUtil::StrToInteger(GetParameter("ConnectTimeout")));
    }
    return document;
}

std::string kDeviceHandler::GetParameter(const std::string& aName) const {
    // The query is lower-cased to match the stored names, so GetParameter("HEXLOG") finds hexlog.
    // The first matching entry wins.
    const std::string name = AsciiLowerCase(aName);
    for (const auto& [lineName, value] : fParameters) {
        if (lineName == name) {
            return value;
        }
    }
    return {};
}

bool kDeviceHandler::ParameterExists(const std::string& aName) const {
    const std::string name = AsciiLowerCase(aName);
    for (const auto& parameter : fParameters) {
        if (parameter.first == name) {
            return true;
        }
    }
    return false;
}

std::unique_ptr<kIOHandler> kDeviceHandler::CreateIOHandler(const std::string& aLogDir) const {
    // The registered factory picks the channel kind from the connection type. The log name joins
    // driver and log id, so "drv" and "bench" give "drv_bench".
    auto channel = kChannelKinds::Global().Create(fConnection.ConnectionType(), fConnection, aLogDir,
                                                  fDriver + "_" + fLogId);
    // The comparison ignores case, so "TRUE" turns hex logging on, while an absent parameter or
    // any other text leaves it off.
    channel->SetHexLog(AsciiLowerCase(GetParameter("HexLog")) == "true");
    return channel;
}

}  // namespace zn
