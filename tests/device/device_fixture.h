#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "device/receipt_printer_handler.h"
#include "recording_device.h"
#include "io/channel_kinds.h"
#include "io_base/test_channel.h"
#include "platform/regional_settings.h"

namespace zn::testing {

// Devices log below a temporary host folder, through the test channel
// registered for "com" connections, under Italian regional settings.
class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("ZNRP_HOME", fHome.String().c_str(), 1);
        RegisterChannelKind(znConnectionType::Com, TestChannelFactory());
        RegionalSettings italian;
        italian.decimalSeparator = ",";
        italian.thousandSeparator = ".";
        italian.shortDateFormat = "dd/mm/yyyy";
        SetRegionalSettingsForTesting(italian);
    }
    void TearDown() override {
        ResetRegionalSettings();
        RegisterChannelKind(znConnectionType::Com, nullptr);
        unsetenv("ZNRP_HOME");
    }

    static std::string Request(const std::string& aBody, const std::string& aParameters = "") {
        return "<Request><Driver>ZNRP_TEST</Driver><LogId>till1</LogId><Connection><Type>com</Type></Connection>"
               "<Parameters>" + aParameters + "</Parameters>" + aBody + "</Request>";
    }

    // A device built from a request with these parameters.
    std::unique_ptr<kRecordingDevice> MakeDevice(const std::string& aParameters = "") {
        kReceiptPrinterHandler handler;
        handler.Deserialize(Request("", aParameters), {});
        return std::make_unique<kRecordingDevice>(handler);
    }

    TempFolder fHome;
};

}  // namespace zn::testing
