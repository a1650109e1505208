#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "io/connection.h"

namespace zn {

class kIOHandler;

// The driver section of one request: driver name, device handle, log
// identifier, connection settings and free parameters.
class kDeviceHandler {
public:
    kDeviceHandler() = default;
    virtual ~kDeviceHandler();

    kDeviceHandler(const kDeviceHandler&) = delete;
    kDeviceHandler& operator=(const kDeviceHandler&) = delete;

    // Parses the request, reads the driver section from the children of its
    // root element and hands back the parsed document for the caller's own
    // elements. A second call overwrites the fields but only appends to the
    // parameters, so earlier values keep answering look-ups.
    std::unique_ptr<pugi::xml_document> Deserialize(const std::string& aXml);

    // Case-insensitive; empty when absent.
    std::string GetParameter(const std::string& aName) const;
    // Also true for a parameter given with an empty value.
    bool ParameterExists(const std::string& aName) const;

    // A new channel for fConnection logging to aLogDir under the name
    // fDriver + "_" + fLogId; the caller owns it.
    std::unique_ptr<kIOHandler> CreateIOHandler(const std::string& aLogDir) const;

    std::string fDriver;
    std::string fMethod;
    kConnection fConnection;
    int32_t fDeviceHandle = 0;
    // Lower-cased name and value, in request order; duplicates are kept.
    std::vector<std::pair<std::string, std::string>> fParameters;
    std::string fLogId;
};

}  // namespace zn
