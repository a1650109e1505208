#pragma once

#include <memory>
#include <string>
#include <vector>

#include "io/connection.h"
#include "io_base/test_channel.h"

namespace zn::test {

// Runs aBody on the channel aMake(directory, file name) builds, logging to a
// temporary folder, and answers the messages of its log between the START
// and STOP banners, once the channel is gone. A message holding a line break
// spans two entries.
template <class Make, class Body>
std::vector<std::string> LogOfChannel(Make aMake, Body aBody) {
    testing::TempFolder folder;
    std::string fileName;
    {
        auto channel = aMake(folder.String(), "T_1");
        fileName = channel->GetLogFileName();
        aBody(*channel);
    }
    std::vector<std::string> lines = testing::LogMessages(fileName);
    if (lines.size() < 2) {
        return lines;
    }
    return {lines.begin() + 1, lines.end() - 1};
}

// The same for a channel of class Channel built from aConnection.
template <class Channel, class Body>
std::vector<std::string> LogOf(const kConnection& aConnection, Body aBody) {
    return LogOfChannel(
        [&](const std::string& aDirectory, const std::string& aFileName) {
            return std::make_unique<Channel>(&aConnection, aDirectory, aFileName);
        },
        aBody);
}

inline kConnection Connection(const std::string& aAddress, int32_t aPort, int32_t aReadTimeout = 1000) {
    kConnection connection;
    connection.SetAddress(aAddress);
    connection.SetPort(aPort);
    connection.SetReadTimeOut(aReadTimeout);
    return connection;
}

}  // namespace zn::test
