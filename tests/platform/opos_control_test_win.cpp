// The OPOS channel over the Windows control, against the fake automation
// server registered as "OPOS.FiscalPrinter" for the current user.

#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "io/connection.h"
#include "io/opos_channel.h"
#include "io_channels/channel_log.h"
#include "platform/fake_opos_control_win.h"
#include "types/datetime.h"
#include "types/error.h"
#include "support/error_of.h"

namespace zn {
namespace {

using Lines = std::vector<std::string>;

// The ProgID key, placed under Software\Classes of whichever root it is written to.
constexpr wchar_t kProgIdKey[] = L"Software\\Classes\\OPOS.FiscalPrinter";
const std::wstring kClassKey = std::wstring(L"Software\\Classes\\CLSID\\") + kFakeOposControlId;

// Writes the value; false when the key cannot be made (the machine's
// classes need an administrator).
bool SetValue(HKEY aRoot, const std::wstring& aKey, const wchar_t* aName, const std::wstring& aValue) {
    // Opens the key, creating it if needed, with only set-value access.
    HKEY key = nullptr;
    if (RegCreateKeyExW(aRoot, aKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    // The byte count includes the terminating null; for example, "Apartment" is 9 characters,
    // which makes 20 bytes.
    const LONG written = RegSetValueExW(key, aName, 0, REG_SZ, reinterpret_cast<const BYTE*>(aValue.c_str()),
                                        static_cast<DWORD>((aValue.size() + 1) * sizeof(wchar_t)));
    // The key is closed whether or not the write succeeded.
    RegCloseKey(key);
    return written == ERROR_SUCCESS;
}

// The fake, this program's own DLL, registered as the control while the
// object lives: in the current user's classes, as a host's installer would,
// and in the machine's where allowed, since wine's class root shows only
// those.
class FakeControlRegistration {
public:
    // The fake DLL is already loaded because the test links it, so GetModuleHandleW finds it
    // without loading it again. Registration failures in either root are ignored.
    FakeControlRegistration() {
        wchar_t path[MAX_PATH] = {};
        GetModuleFileNameW(GetModuleHandleW(L"fake_opos_control.dll"), path, MAX_PATH);
        for (const HKEY root : Roots()) {
            Register(root, path);
        }
    }
    // Both trees are removed from every root, whether or not the constructor managed to create
    // them.
    ~FakeControlRegistration() {
        for (const HKEY root : Roots()) {
            RegDeleteTreeW(root, kProgIdKey);
            RegDeleteTreeW(root, kClassKey.c_str());
        }
    }
    FakeControlRegistration(const FakeControlRegistration&) = delete;
    FakeControlRegistration& operator=(const FakeControlRegistration&) = delete;

private:
    static std::vector<HKEY> Roots() { return {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}; }

    static void Register(HKEY aRoot, const std::wstring& aPath) {
        // The class entries are written only when the ProgID key could be written in that root.
        // InprocServer32's default value points COM at the DLL, and "Apartment" asks COM to create
        // the control in a single-threaded apartment.
        if (SetValue(aRoot, kProgIdKey + std::wstring(L"\\CLSID"), nullptr, kFakeOposControlId)) {
            SetValue(aRoot, kClassKey + L"\\InprocServer32", nullptr, aPath);
            SetValue(aRoot, kClassKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment");
        }
    }
};

Currency Amount(const char* aText) { return Currency::Parse(aText); }

using zn::testing::ErrorOf;

// The lines after the first one equal to aLine.
Lines After(const Lines& aLog, const std::string& aLine) {
    // The post-increment steps past the matching line before the loop stops. For example,
    // {"a","b","c"} with "a" gives {"b","c"}, and no match gives an empty list.
    auto line = aLog.begin();
    while (line != aLog.end() && *line++ != aLine) {
    }
    return {line, aLog.end()};
}

// An OPOS connection to "printer1"; the channel makes the platform's control.
class OposControlTest : public ::testing::Test {
protected:
    // The Script persists across tests in the process, so it is reset before each test.
    // fRegistration is a member, so it is already registered when this body runs. The timeout of
    // 2500 reappears as ClaimDevice(2500).
    OposControlTest() {
        FakeOposReset();
        fConnection.SetConnectionType(znConnectionType::OPOS);
        fConnection.SetDeviceName("printer1");
        fConnection.SetConnectTimeOut(2500);
    }

    template <class Body>
    Lines LogOf(Body aBody) {
        return test::LogOf<kIOHandler_OPOS>(fConnection, aBody);
    }

    // Declared before fConnection, so it is destroyed after it and the registry entries outlive
    // the connection.
    FakeControlRegistration fRegistration;
    kConnection fConnection;
};

TEST_F(OposControlTest, ConnectsPrintsAReceiptAndDisconnects) {
    const Lines log = LogOf([](kIOHandler_OPOS& aChannel) {
        ASSERT_TRUE(aChannel.Connect());
        EXPECT_TRUE(aChannel.BeginFiscalReceipt());
        EXPECT_TRUE(aChannel.PrintRecItem("A1", "Caffe' lungo", Amount("1.5"), "pz", 1, Amount("2.00"),
                                          Amount("3.00")));
        EXPECT_TRUE(aChannel.PrintRecItem("A2", "Tè", Amount("1"), "", 2, Amount("1.20"), Amount("-1.2")));
        EXPECT_TRUE(aChannel.PrintRecTotal(Amount("1.8"), Amount("5"), "CONTANTI"));
        EXPECT_TRUE(aChannel.EndFiscalReceipt());
        EXPECT_TRUE(aChannel.Disconnect());
        EXPECT_FALSE(aChannel.Connected());
    });
    // The channel log doubles quotes inside texts, while the fake shows them unchanged. The
    // quantity 1.5 is passed as 1500 thousandths, and every DeviceEnabled put is followed by a
    // read back.
    EXPECT_EQ(After(log, "DeviceName=printer1"),
              (Lines{"[Connect]->Open(printer1)", "[Connect]->ClaimDevice(2500)", "[Connect]->DeviceEnabled:=true",
                     "[BeginFiscalReceipt]->BeginFiscalReceipt(true)",
                     "[PrintRecItem]->PrintRecItem('Caffe'' lungo',3,1,1,2,'pz')",
                     "[PrintRecItem]->PrintRecItem('Tè',-1.2,1,2,1.2,'')",
                     "[PrintRecTotal]->PrintRecTotal(1.8,5,'CONTANTI')", "[EndFiscalReceipt]->EndFiscalReceipt(false)",
                     "[Disconnect]->DeviceEnabled:=false", "[Disconnect]->ReleaseDevice", "[Disconnect]->Close"}));
    // Texts as BSTR, amounts as currency, quantities in thousandths.
    EXPECT_EQ(FakeOposCallList(),
              (Lines{"Open('printer1')", "ClaimDevice(2500)", "DeviceEnabled=true", "DeviceEnabled?",
                     "BeginFiscalReceipt(true)", "PrintRecItem('Caffe' lungo',3.0000,1500,1,2.0000,'pz')",
                     "PrintRecItem('Tè',-1.2000,1000,2,1.2000,'')", "PrintRecTotal(1.8000,5.0000,'CONTANTI')",
                     "EndFiscalReceipt(false)", "DeviceEnabled=false", "DeviceEnabled?", "ReleaseDevice()",
                     "Close()"}));
    // Each name is looked up once, even though PrintRecItem is called twice and DeviceEnabled is
    // set and read twice each.
    EXPECT_EQ(FakeOposLookups("PrintRecItem"), 1);
    EXPECT_EQ(FakeOposLookups("DeviceEnabled"), 1);
    EXPECT_EQ(FakeOposLiveControls(), 0) << "released with the channel";
}

TEST_F(OposControlTest, ByReferenceArgumentsBringBackTheControlsAnswers) {
    // The answers are keyed by argument position: GetData's third argument, GetDate's first, and
    // DirectIO's second and third.
    FakeOposAnswer("GetData.2", "Totale 12,50 €");
    FakeOposAnswer("GetDate.0", "311220231530");
    FakeOposAnswer("DirectIO.1", "42");
    FakeOposAnswer("DirectIO.2", "0105");
    LogOf([](kIOHandler_OPOS& aChannel) {
        std::string data = "stale";
        EXPECT_TRUE(aChannel.GetData(8, 3, data));
        EXPECT_EQ(data, "Totale 12,50 €");
        TDateTime date = 0;
        EXPECT_TRUE(aChannel.GetDate(date));
        EXPECT_EQ(FormatISODateTime(date, true), "2023-12-31T15:30:00.000");
        int32_t value = 7;
        std::string text = "01";
        EXPECT_TRUE(aChannel.DirectIO(1074, value, text));
        EXPECT_EQ(value, 42);
        EXPECT_EQ(text, "0105");
    });
    // The call list keeps the values passed in. GetData receives an empty text rather than
    // "stale", and DirectIO receives 7 and '01' before their answers replace them.
    EXPECT_EQ(FakeOposCallList(), (Lines{"GetData(8,&3,&'')", "GetDate(&'')", "DirectIO(1074,&7,&'01')"}));
}

TEST_F(OposControlTest, AFailingCallGivesItsResultCodeAndExtendedCode) {
    // The scripted result 114 makes the call fail. The channel then reads ResultCodeExtended and
    // ErrorString to build the message it reports.
    FakeOposAnswer("PrintRecTotal", "114");
    FakeOposAnswer("ResultCodeExtended", "203");
    FakeOposAnswer("ErrorString", "Carta esaurita");
    const std::string text = "[114] OPOS_E_EXTENDED [203] OPOS_EFPTR_REC_EMPTY - Carta esaurita";
    const Lines log = LogOf([&](kIOHandler_OPOS& aChannel) {
        EXPECT_FALSE(aChannel.PrintRecTotal(Amount("1"), Amount("1"), "CONTANTI"));
        EXPECT_TRUE(aChannel.ErrorFound());
        EXPECT_EQ(aChannel.ErrorCode(), 114);
        EXPECT_EQ(aChannel.ErrorMessage(), text);
    });
    EXPECT_EQ(log, (Lines{"[PrintRecTotal]->PrintRecTotal(1,1,'CONTANTI')", "ERROR - " + text}));
}

TEST_F(OposControlTest, PropertiesAreReadAndSetWithTheirTypes) {
    // DayOpened is not scripted, so it reads false and overwrites day's initial true.
    FakeOposAnswer("CoverOpen", "true");
    FakeOposAnswer("PrinterState", "3");
    FakeOposAnswer("RemainingFiscalMemory", "1500");
    LogOf([](kIOHandler_OPOS& aChannel) {
        bool cover = false;
        bool day = true;
        int32_t state = 0;
        int32_t memory = 0;
        EXPECT_TRUE(aChannel.GetCoverOpen(cover));
        EXPECT_TRUE(aChannel.GetDayOpened(day));
        EXPECT_TRUE(aChannel.PrinterState(state));
        EXPECT_TRUE(aChannel.RemainingFiscalMemory(memory));
        EXPECT_TRUE(cover);
        EXPECT_FALSE(day);
        EXPECT_EQ(state, 3);
        EXPECT_EQ(memory, 1500);
        aChannel.SetAdditionalTrailerLine("A", false);
        aChannel.SetAdditionalTrailerLine("B", false);
        aChannel.SetPreLine("Sconto");
        aChannel.SetFiscalReceiptType(4);
    });
    // Each trailer line is read and then put back with "\r\n" appended. Because a put stores its
    // value, the second read already sees "A\r\n".
    EXPECT_EQ(FakeOposCallList(),
              (Lines{"CoverOpen?", "DayOpened?", "PrinterState?", "RemainingFiscalMemory?", "AdditionalTrailer?",
                     "AdditionalTrailer='A\\r\\n'", "AdditionalTrailer?", "AdditionalTrailer='A\\r\\nB\\r\\n'",
                     "PreLine='Sconto'", "FiscalReceiptType=4"}));
}

TEST_F(OposControlTest, ErrorsTheControlRaisesBecomeReadableErrors) {
    // The raised Open makes Connect fail and is logged as an error, while the raised
    // BeginFiscalReceipt surfaces as a thrown Error carrying the description.
    FakeOposAnswer("raise.Open", "Device printer1 is not configured");
    FakeOposAnswer("raise.BeginFiscalReceipt", "Printer busy");
    const Lines log = LogOf([](kIOHandler_OPOS& aChannel) {
        EXPECT_FALSE(aChannel.Connect());
        EXPECT_FALSE(aChannel.Connected());
        EXPECT_EQ(ErrorOf([&] { aChannel.BeginFiscalReceipt(); }), "OPOS control BeginFiscalReceipt: Printer busy");
    });
    EXPECT_EQ(After(log, "DeviceName=printer1"),
              (Lines{"[Connect]->Open(printer1)",
                     "ERROR - [Connect]:OPOS control Open: Device printer1 is not configured",
                     "[BeginFiscalReceipt]->BeginFiscalReceipt(true)"}));
}

// The host's threads keep their own COM state; the control sees one thread.
TEST_F(OposControlTest, CallsFromAnyHostThreadReachTheControlOnItsOwnThread) {
    // The test thread joins the multithreaded apartment first. The later S_FALSE shows that the
    // channel left that initialisation in place, and the two CoUninitialize calls balance both
    // successful CoInitializeEx calls.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    LogOf([](kIOHandler_OPOS& aChannel) {
        ASSERT_TRUE(aChannel.Connect());
        std::thread other([&] { EXPECT_TRUE(aChannel.PrintRecMessage("Arrivederci")); });
        other.join();
    });
    // One distinct thread reached the control, although the calls came from two host threads.
    EXPECT_EQ(FakeOposCallingThreads(), 1);
    EXPECT_EQ(FakeOposLiveControls(), 0);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE) << "still the host's apartment";
    CoUninitialize();
    CoUninitialize();
}

// A plain test without the fixture, so nothing is registered and creating the control by its
// ProgID fails.
TEST(OposControl, AControlThatIsNotRegisteredFailsTheConnect) {
    kConnection connection;
    connection.SetConnectionType(znConnectionType::OPOS);
    connection.SetDeviceName("printer1");
    const Lines log = test::LogOf<kIOHandler_OPOS>(connection, [](kIOHandler_OPOS& aChannel) {
        EXPECT_FALSE(aChannel.Connect());
        EXPECT_FALSE(aChannel.Connected());
    });
    const Lines lines = After(log, "[Connect]->Open(printer1)");
    ASSERT_EQ(lines.size(), 1u);
    const std::string start = "ERROR - [Connect]:Unable to create the OPOS control OPOS.FiscalPrinter: ";
    EXPECT_EQ(lines[0].substr(0, start.size()), start) << lines[0];
    // The last 13 characters are the space, the brackets and the ten-character hexadecimal code.
    EXPECT_EQ(lines[0].substr(lines[0].size() - 13), " [0x800401F3]") << "CO_E_CLASSSTRING: " << lines[0];
}

}  // namespace
}  // namespace zn
