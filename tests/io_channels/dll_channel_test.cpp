/*
 * Tests the DLL channel kind, which loads a shared library when it is built and unloads it when it
 * is destroyed, logging both steps. GetAddress looks up entry points by name and raises when a
 * name is absent. Apart from that, the channel carries no data: its read and write slots answer
 * fixed values or raise Unsupported. A library that fails to load makes creation raise, after the
 * channel's log has recorded the attempt and closed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "io/channel_kinds.h"
#include "io/dll_channel.h"
#include "io_channels/channel_log.h"
#include "rtserver/plugin_test_util.h"

namespace zn {
namespace {

using test::LogOf;
using testing::ErrorOf;
using testing::PluginPath;

using Lines = std::vector<std::string>;

// Sets only the type and the library, so every other setting keeps its default, such as the 1000
// ms timeouts the banner shows below.
kConnection LibraryConnection(const std::string& aName) {
    kConnection connection;
    connection.SetConnectionType(znConnectionType::DLL);
    connection.SetLibraryName(aName);
    return connection;
}

TEST(DllChannel, LoadsTheLibraryForItsLifeAndLogsIt) {
    const std::string name = PluginPath("test_signer.dll");
    const Lines log = LogOf<kIOHandler_Dll>(LibraryConnection(name), [](kIOHandler_Dll& aChannel) {
        // Both lookups run inside the body, while the channel lives, because the library is loaded
        // only between its Create and Destroy log lines.
        EXPECT_NE(aChannel.GetAddress("OPENTILL"), nullptr);
        EXPECT_NE(aChannel.GetAddress("XREPORT"), nullptr);
    });
    const Lines expected = {"kIOHandler_Dll.Create:Loading DLL " + name, "kIOHandler_Dll.Create:DLL Loaded successfully",
                            "kIOHandler_Dll.Destroy:Unloading DLL",
                            "kIOHandler_Dll.Destroy:DLL Unloaded Successfully"};
    EXPECT_EQ(log, expected);
}

TEST(DllChannel, MissingEntryPointRaises) {
    const kConnection connection = LibraryConnection(PluginPath("test_signer_no_xreport.dll"));
    // Built without a log folder or file name. GetAddress is called on a const channel.
    const kIOHandler_Dll channel(&connection, "", "");
    EXPECT_EQ(ErrorOf([&] { channel.GetAddress("XREPORT"); }), "Unable to get address for procedure XREPORT");
    // The driver's own exports, which the library links against, are not its entry points.
    EXPECT_EQ(ErrorOf([&] { channel.GetAddress("OPEN"); }), "Unable to get address for procedure OPEN");
    // An empty name is looked up like any other, and the message ends right after "procedure ".
    EXPECT_EQ(ErrorOf([&] { channel.GetAddress(""); }), "Unable to get address for procedure ");
}

TEST(DllChannel, SlotsOfAChannelWithoutMedium) {
    const std::string name = PluginPath("test_signer.dll");
    const Lines log = LogOf<kIOHandler_Dll>(LibraryConnection(name), [](kIOHandler_Dll& aChannel) {
        aChannel.SetVersion("v");
        EXPECT_TRUE(aChannel.Connected());
        EXPECT_TRUE(aChannel.Connect());
        // Write answers true although there is no medium to send to.
        EXPECT_TRUE(aChannel.Write("ignored"));
        EXPECT_EQ(aChannel.ReadUpTo({3}), "");
        EXPECT_EQ(aChannel.ReadChars(4), "");
        EXPECT_EQ(ErrorOf([&] { aChannel.ReadAll(); }), "ReadAll Unsupported");
        EXPECT_EQ(ErrorOf([&] { aChannel.InputBufferContainsData(); }), "InputBufferContainsData Unsupported");
        EXPECT_EQ(aChannel.DecodeError(2), "");
        aChannel.ClearBuffers();
        aChannel.SetParameter("a", "b");
        EXPECT_TRUE(aChannel.Disconnect());
        EXPECT_TRUE(aChannel.Connected());
    });
    // The connect banner only, between the loading and unloading lines.
    const Lines banner(log.begin() + 2, log.end() - 2);
    // The timeouts read 1000 because LibraryConnection sets none.
    EXPECT_EQ(banner, (Lines{std::string(61, '*'), "kIOHandler_Dll", "v", "ConnectTimeout=1000", "ReadTimeout=1000"}));
}

TEST(DllChannel, LibraryThatCannotBeLoadedIsNoChannel) {
    testing::TempFolder folder;
    const std::string text = (folder.Path() / "vendor.so").string();
    // The file holds text rather than a library, so the loader rejects it for its content, not its
    // path.
    std::ofstream(text) << "not a library";
    // Each message is "Unable to Load Library", the name, the loader's own text, and an error
    // number in brackets. That number is 2 for a missing file, 21 for a folder, and 0 for a file
    // that exists but is no library.
    const struct {
        std::string name;
        std::string message;
    } cases[] = {
        {"/nowhere/vendor.dll",
         "Unable to Load Library /nowhere/vendor.dll. /nowhere/vendor.dll: cannot open shared object file: No such "
         "file or directory [2]"},
        {folder.String(),
         "Unable to Load Library " + folder.String() + ". " + folder.String() + ": cannot read file data: Is a "
         "directory [21]"},
        // Not the system's fault: no error number.
        {text, "Unable to Load Library " + text + ". " + text + ": file too short [0]"},
    };
    for (const auto& c : cases) {
        // A fresh log folder for each case, so exactly one log file is expected in it.
        testing::TempFolder logs;
        // Going through the global registry, the error comes out of Create itself, so no channel
        // is handed back.
        EXPECT_EQ(ErrorOf([&] { kChannelKinds::Global().Create(znConnectionType::DLL, LibraryConnection(c.name),
                                                                logs.String(), "T_1"); }),
                  c.message);
        // The log tells what was tried and closes.
        ASSERT_EQ(std::distance(std::filesystem::directory_iterator(logs.Path()), {}), 1);
        // LogMessages keeps the START and STOP banners, which LogOf would drop. They show the log
        // opened and closed around the failed load, with no "DLL Loaded" line.
        const Lines log = testing::LogMessages(std::filesystem::directory_iterator(logs.Path())->path().string());
        const Lines expected = {"*************************** START ***************************",
                                "kIOHandler_Dll.Create:Loading DLL " + c.name,
                                "*************************** STOP ****************************"};
        EXPECT_EQ(log, expected);
    }
}

}  // namespace
}  // namespace zn
