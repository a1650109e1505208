/*
 * Checks that the Com channel kind carries no data. It counts as connected from construction on,
 * and it stays connected after Disconnect. Writes fail and reads answer empty, while ReadAll and
 * InputBufferContainsData raise Unsupported. Its log holds only the connect banner, with both
 * timeouts taken from the connection.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/com_channel.h"
#include "io_channels/channel_log.h"
#include "rtserver/plugin_test_util.h"

namespace zn {
namespace {

using test::LogOf;
using testing::ErrorOf;

using Lines = std::vector<std::string>;

TEST(ComChannel, ConnectsTriviallyAndTransfersNothing) {
    kConnection connection;
    connection.SetConnectTimeOut(1200);
    connection.SetReadTimeOut(3400);
    const Lines log = LogOf<kIOHandler_Com>(connection, [](kIOHandler_Com& aChannel) {
        aChannel.SetVersion("v");
        // Connected is already true here, before Connect has been called.
        EXPECT_TRUE(aChannel.Connected());
        EXPECT_TRUE(aChannel.Connect());
        // Unlike the DLL channel, whose Write answers true, this channel's Write answers false and
        // still sets no error.
        EXPECT_FALSE(aChannel.Write("lost"));
        EXPECT_EQ(aChannel.ReadUpTo({3}), "");
        EXPECT_EQ(aChannel.ReadChars(4), "");
        EXPECT_EQ(ErrorOf([&] { aChannel.ReadAll(); }), "ReadAll Unsupported");
        EXPECT_EQ(ErrorOf([&] { aChannel.InputBufferContainsData(); }), "InputBufferContainsData Unsupported");
        EXPECT_EQ(aChannel.DecodeError(2), "");
        aChannel.ClearBuffers();
        aChannel.SetParameter("a", "b");
        EXPECT_TRUE(aChannel.Disconnect());
        EXPECT_TRUE(aChannel.Connected());
        EXPECT_FALSE(aChannel.ErrorFound());
    });
    // The banner is 61 asterisks, the class name, the version set in the body, and then both
    // timeouts in milliseconds exactly as set on the connection.
    const Lines expected = {std::string(61, '*'), "kIOHandler_Com", "v", "ConnectTimeout=1200", "ReadTimeout=3400"};
    EXPECT_EQ(log, expected);
}

}  // namespace
}  // namespace zn
