// Every connection type but OPOS and spool builds its channel, in the core
// and through the shared library as a host loads it.

#include <gtest/gtest.h>

#include <string>

#include "exports/host.h"
#include "io/channel_kinds.h"
#include "io/io_handler.h"
#include "io_base/test_channel.h"
#include "rtserver/plugin_test_util.h"

namespace zn {
namespace {

// A single connection serves all five kinds. It carries a serial port, stop bits and a library
// path together, so whichever kind is built finds the settings it reads.
TEST(ChannelKindsRegistered, ByteStreamLibraryAndComChannels) {
    kConnection connection;
    connection.SetSerialPort("COM1");
    connection.SetStopBits(1);
    // The DLL kind loads its library when built, so this path must name a real plugin.
    connection.SetLibraryName(testing::PluginPath("test_signer.dll"));
    const struct {
        znConnectionType type;
        const char* className;
    } cases[] = {
        {znConnectionType::TCP, "kIOHandler_TCP"},       {znConnectionType::HTTP, "kIOHandler_HTTP"},
        {znConnectionType::Serial, "kIOHandler_Serial"}, {znConnectionType::DLL, "kIOHandler_Dll"},
        {znConnectionType::Com, "kIOHandler_Com"},
    };
    for (const auto& c : cases) {
        // Both checks stream the expected class name, so a failure names the kind that went wrong.
        EXPECT_TRUE(kChannelKinds::Global().IsAvailable(c.type)) << c.className;
        // The class name shows which concrete channel the global registry built for each type.
        EXPECT_EQ(kChannelKinds::Global().Create(c.type, connection, "", "")->ClassName(), c.className);
    }
}

// The fpmate printer is reached over HTTP only: the other channels are built
// and then refused by the device, or fail on their own settings.
TEST(ChannelKindsRegistered, OpenThroughTheLibraryBuildsTheChannel) {
    // Points the library's home at a fresh folder, which is removed when the test ends.
    testing::TempFolder home;
    const testing::ScopedEnv homeEnv("ZNRP_HOME", home.String());
    const testing::LoadedLibrary library;
    const std::string signer = testing::PluginPath("test_signer.dll");
    // The type is spelled in mixed case across the cases, and the messages report it in lower
    // case. Some channels are built and then refused by the driver. Others fail on their own
    // settings: no stop bits reads as 0, "COMX" is not an integer, and a missing library reports
    // the loader's text with error 2.
    const struct {
        std::string connection;
        std::string message;
    } cases[] = {
        {"<Type>com</Type>", "Connection Type com is not supported by the fpmate printer: use http"},
        {"<Type>Serial</Type><SerialPort>COM9</SerialPort><Speed>9600</Speed><DataBits>8</DataBits>"
         "<Parity>none</Parity><StopBits>1</StopBits>",
         "Connection Type serial is not supported by the fpmate printer: use http"},
        {"<Type>serial</Type><SerialPort>COM9</SerialPort><Parity>none</Parity>", "Stop Bits 0 invalid"},
        {"<Type>serial</Type><SerialPort>COMX</SerialPort><Parity>none</Parity><StopBits>1</StopBits>",
         "'X' is not a valid integer value"},
        {"<Type>dll</Type><LibraryName>" + signer + "</LibraryName>",
         "Connection Type dll is not supported by the fpmate printer: use http"},
        {"<Type>DLL</Type><LibraryName>/nowhere/vendor.dll</LibraryName>",
         "Unable to Load Library /nowhere/vendor.dll. /nowhere/vendor.dll: cannot open shared object file: No such "
         "file or directory [2]"},
    };
    for (const auto& c : cases) {
        // Every case goes through the exported OPEN with the same driver and must answer -1 with
        // the expected error text.
        const testing::Answer answer = library.Call(
            "OPEN", testing::Request(0, "ZNRP_EPSFPXML_20", "<Connection>" + c.connection + "</Connection>"));
        EXPECT_EQ(answer.result, -1) << c.connection;
        EXPECT_EQ(answer.error, c.message) << c.connection;
    }
}

}  // namespace
}  // namespace zn
