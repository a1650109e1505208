/*
 * Tests kIOHandler_OPOS through FakeOposFiscalPrinter, checking each behaviour twice: in the
 * channel's log lines and in the calls the fake recorded. The fixture keeps one kConnection and
 * one FakeOposState. Every LogOf builds a fresh channel over a new fake bound to that state, runs
 * the body, and returns the log once the channel is destroyed, so a test can script fState before
 * a run and inspect it afterwards. Cases that run several channels reassign fState, since scripted
 * results and recorded calls otherwise carry over. A last test goes through kDeviceHandler on a
 * system without OPOS.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "types/error.h"
#include "device/device_handler.h"
#include "io/opos_channel.h"
#include "io_channels/channel_log.h"
#include "opos_channel/fake_opos_fiscal_printer.h"
#include "platform/clock.h"

namespace zn {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;
using ::zn::testing::FakeOposFiscalPrinter;
using ::zn::testing::FakeOposState;

using Lines = std::vector<std::string>;

Currency Amount(const char* aText) { return Currency::Parse(aText); }

// The channel over a fake control. The log of a run is read once the channel
// is gone, so it ends with what the destruction wrote.
class OposChannelTest : public ::testing::Test {
protected:
    // The device name and connect timeout reappear in the connect banner and as the ClaimDevice
    // argument.
    OposChannelTest() {
        fConnection.SetDeviceName("FP1");
        fConnection.SetConnectTimeOut(2500);
    }

    template <class Body>
    Lines LogOf(Body aBody) {
        // LogOfChannel supplies the log directory and file name. The channel takes ownership of
        // the fake, which still writes into fState, and receives a pointer to fConnection, so both
        // fixture members must outlive it.
        return test::LogOfChannel(
            [&](const std::string& aDirectory, const std::string& aFileName) {
                auto channel = std::make_unique<kIOHandler_OPOS>(std::make_unique<FakeOposFiscalPrinter>(fState),
                                                                 &fConnection, aDirectory, aFileName);
                // The version becomes the third banner line.
                channel->SetVersion("v1");
                return channel;
            },
            aBody);
    }

    // The log after the connect banner and the device name line.
    template <class Body>
    Lines LogAfterConnectBanner(Body aBody) {
        const Lines log = LogOf(aBody);
        // Six lines: the row of 61 asterisks, class name, version, ConnectTimeout, ReadTimeout and
        // DeviceName=FP1.
        return log.size() >= 6 ? Lines(log.begin() + 6, log.end()) : log;
    }

    kConnection fConnection;
    FakeOposState fState;
};

TEST_F(OposChannelTest, ResultCheckNamesTheCodeAndTheExtendedCode) {
    const struct {
        int32_t result;
        int32_t extended;
        std::string text;
    } cases[] = {
        {0, 0, ""},
        {106, 0, "[106] OPOS_E_ILLEGAL - boom"},
        {114, 203, "[114] OPOS_E_EXTENDED [203] OPOS_EFPTR_REC_EMPTY - boom"},
        {114, 230, "[114] OPOS_E_EXTENDED [230] UNKNOWN - boom"},
        {99, 0, "[99] UNKNOWN - boom"},
        {101, 0, "[101] OPOS_E_CLOSED - boom"},
        {115, 0, "[115] OPOS_E_DEPRECATED - boom"},
        {116, 0, "[116] UNKNOWN - boom"},
        {114, 201, "[114] OPOS_E_EXTENDED [201] OPOS_EFPTR_COVER_OPEN - boom"},
        {114, 224, "[114] OPOS_E_EXTENDED [224] OPOS_EFPTR_DAY_END_REQUIRED - boom"},
        {114, 200, "[114] OPOS_E_EXTENDED [200] UNKNOWN - boom"},
        // No extended code to name.
        {114, 0, "[114] OPOS_E_EXTENDED - boom"},
        // Only OPOS_E_EXTENDED carries an extended code.
        {111, 203, "[111] OPOS_E_FAILURE - boom"},
    };
    // Messages read "[code] NAME - ErrorString", with "[ext] NAME" inserted only for code 114.
    // Codes without a name show UNKNOWN; e.g. 114 with 230 gives "[114] OPOS_E_EXTENDED [230]
    // UNKNOWN - boom".
    for (const auto& c : cases) {
        // fState is not reset between cases; each case overwrites the BeginFiscalReceipt result
        // and the extended code, and the recorded calls simply grow.
        fState.results["BeginFiscalReceipt"] = c.result;
        fState.resultCodeExtended = c.extended;
        const Lines log = LogOf([&](kIOHandler_OPOS& aChannel) {
            // The stale custom error is replaced by the outcome of the next checked call, so a
            // success leaves ErrorFound false, code 0 and an empty message.
            aChannel.SetCustomError(1, "stale");
            EXPECT_EQ(aChannel.BeginFiscalReceipt(), c.text.empty()) << c.text;
            EXPECT_EQ(aChannel.ErrorFound(), !c.text.empty()) << c.text;
            EXPECT_EQ(aChannel.ErrorCode(), c.result) << c.text;
            EXPECT_EQ(aChannel.ErrorMessage(), c.text);
        });
        // Without Connect no banner is written, and destroying an unconnected channel adds
        // nothing, so only the call line and any error line remain.
        Lines expected = {"[BeginFiscalReceipt]->BeginFiscalReceipt(true)"};
        if (!c.text.empty()) {
            expected.push_back("ERROR - " + c.text);
        }
        EXPECT_EQ(log, expected) << c.text;
    }
}

TEST_F(OposChannelTest, PrintRecItemQuotesTheDescriptionAndSendsThousandths) {
    const Lines log = LogOf([&](kIOHandler_OPOS& aChannel) {
        // Arguments are item code, description, quantity, unit, VAT, unit price, amount. The
        // control gets the amount as its price and the quantity in thousandths, so 1.5 becomes
        // 1500.
        EXPECT_TRUE(aChannel.PrintRecItem("A1", "Caffe' lungo", Amount("1.5"), "pz", 1, Amount("2.00"),
                                          Amount("3.00")));
        // -0.0015 is -1.5 thousandths and reaches the control as -1, so the scaling truncates
        // toward zero.
        EXPECT_TRUE(aChannel.PrintRecItem("A2", "Resa", Amount("-0.0015"), "kg", 2, Amount("0.05"), Amount("-12.5")));
        // 2147483.647 scales to 2147483647, the largest int32_t and the edge of the accepted
        // range.
        EXPECT_TRUE(aChannel.PrintRecItem("A3", "Tutto", Amount("2147483.647"), "", 3, Amount("1"), Amount("1")));
    });
    // The log quotes the description with apostrophes doubled and shows only the whole part of the
    // quantity, so 1.5 logs as 1 and -0.0015 as 0.
    EXPECT_EQ(log, (Lines{"[PrintRecItem]->PrintRecItem('Caffe'' lungo',3,1,1,2,'pz')",
                          "[PrintRecItem]->PrintRecItem('Resa',-12.5,0,2,0.05,'kg')",
                          "[PrintRecItem]->PrintRecItem('Tutto',1,2147483,3,1,'')"}));
    // Description, price = the amount, quantity, VAT, unit price, unit; the
    // item code is not sent.
    EXPECT_EQ(fState.calls, (Lines{"PrintRecItem Caffe' lungo|3|1500|1|2|pz", "PrintRecItem Resa|-12.5|-1|2|0.05|kg",
                                   "PrintRecItem Tutto|1|2147483647|3|1|"}));
}

TEST_F(OposChannelTest, QuantityBeyondTheControlsRangeRaisesBeforeAnyCall) {
    LogOf([&](kIOHandler_OPOS& aChannel) {
        // One thousandth above the largest accepted quantity overflows int32_t once scaled, and
        // -3000000 scales to -3000000000, below its minimum. Both throw from the channel itself.
        EXPECT_THAT([&] { aChannel.PrintRecItem("", "X", Amount("2147483.648"), "", 1, Amount("1"), Amount("1")); },
                    ThrowsMessage<Error>(StrEq("Quantity 2147483.648 is out of range")));
        EXPECT_THAT(
            [&] { aChannel.PrintRecItemVoid("", "X", Amount("-3000000"), "", 1, Amount("1"), Amount("1")); },
            ThrowsMessage<Error>(StrEq("Quantity -3000000 is out of range")));
    });
    // Nothing was recorded, so the range check runs ahead of any control call.
    EXPECT_TRUE(fState.calls.empty());
}

TEST_F(OposChannelTest, WrappersLogTheirCallAndCheckItsResult) {
    using Call = std::function<bool(kIOHandler_OPOS&)>;
    const struct {
        Call call;
        std::string line;
        std::string controlCall;
    } cases[] = {
        {[](kIOHandler_OPOS& c) { return c.BeginFiscalReceipt(); }, "[BeginFiscalReceipt]->BeginFiscalReceipt(true)",
         "BeginFiscalReceipt true"},
        {[](kIOHandler_OPOS& c) { return c.EndFiscalReceipt(); }, "[EndFiscalReceipt]->EndFiscalReceipt(false)",
         "EndFiscalReceipt false"},
        {[](kIOHandler_OPOS& c) {
             // Same mapping as PrintRecItem: quantity 2.5 is sent as 2500 thousandths and the
             // final amount 3 as the price.
             return c.PrintRecItemVoid("C1", "Pane", Amount("2.5"), "kg", 2, Amount("1.20"), Amount("3"));
         },
         "[PrintRecItemVoid]->PrintRecItemVoid('Pane',3,2,1.2,'kg')", "PrintRecItemVoid Pane|3|2500|2|1.2|kg"},
        {[](kIOHandler_OPOS& c) {
             // Only the description, an amount of 4.5 and VAT 3 reach the control; the item code,
             // quantity and unit are not sent.
             return c.PrintRecRefund("C1", "Reso l'olio", Amount("1"), "pz", 3, Amount("4.5"), Amount("4.50"));
         },
         "[PrintRecRefund]->PrintRecRefund('Reso l''olio',4.5,3)", "PrintRecRefund Reso l'olio|4.5|3"},
        {[](kIOHandler_OPOS& c) { return c.PrintRecItemAdjustment(1, "Sconto", Amount("0.05"), 1); },
         "[PrintRecItemAdjustment]->PrintRecItemAdjustment(1,'Sconto',0.05,1)",
         "PrintRecItemAdjustment 1|Sconto|0.05|1"},
        {[](kIOHandler_OPOS& c) { return c.PrintRecSubtotal(Amount("12.50")); },
         "[PrintRecSubtotal]->PrintRecSubTotal(12.5)", "PrintRecSubtotal 12.5"},
        {[](kIOHandler_OPOS& c) { return c.PrintRecSubtotalAdjustment(2, "Magg.", Amount("-1.5")); },
         "[PrintRecSubtotalAdjustment]->PrintRecSubtotalAdjustment(2,'Magg.',-1.5)",
         "PrintRecSubtotalAdjustment 2|Magg.|-1.5"},
        {[](kIOHandler_OPOS& c) { return c.PrintRecTotal(Amount("12.5"), Amount("20"), "Contanti"); },
         "[PrintRecTotal]->PrintRecTotal(12.5,20,'Contanti')", "PrintRecTotal 12.5|20|Contanti"},
        {[](kIOHandler_OPOS& c) { return c.PrintRecNotPaid(Amount("3"), "Non riscosso"); },
         "[PrintRecNotPaid]->PrintRecNotPaid('Non riscosso',3)", "PrintRecNotPaid Non riscosso|3"},
        {[](kIOHandler_OPOS& c) { return c.PrintRecMessage("Grazie"); }, "[PrintRecMessage]->PrintRecMessage('Grazie')",
         "PrintRecMessage Grazie"},
        {[](kIOHandler_OPOS& c) { return c.PrintRecTaxid("IT01234567890"); },
         "[PrintRecTaxid]->PrintRecTaxid('IT01234567890')", "PrintRecTaxID IT01234567890"},
        {[](kIOHandler_OPOS& c) { return c.BeginNonFiscal(); }, "[BeginNonFiscal]->BeginNonFiscal", "BeginNonFiscal"},
        {[](kIOHandler_OPOS& c) { return c.PrintNormal("l'ultima riga"); },
         "[PrintNormal]->PrintNormal(2,'l''ultima riga')", "PrintNormal 2|l'ultima riga"},
        {[](kIOHandler_OPOS& c) { return c.EndNonFiscal(); }, "[EndNonFiscal]->EndNonFiscal", "EndNonFiscal"},
        {[](kIOHandler_OPOS& c) { return c.ResetPrinter(); }, "[ResetPrinter]->ResetPrinter", "ResetPrinter"},
        {[](kIOHandler_OPOS& c) { return c.PrintXReport(); }, "[PrintXReport]->PrintXReport", "PrintXReport"},
        {[](kIOHandler_OPOS& c) { return c.PrintZReport(); }, "[PrintZReport]->PrintZReport", "PrintZReport"},
        {[](kIOHandler_OPOS& c) { return c.BeginTraining(); }, "[BeginTraining]->BeginTraining", "BeginTraining"},
        {[](kIOHandler_OPOS& c) { return c.EndTraining(); }, "[EndTraining]->EndTraining", "EndTraining"},
        {[](kIOHandler_OPOS& c) { return c.SetDate(EncodeDateTime({2024, 3, 5, 7, 8, 59, 900})); },
         "[SetDate]->SetDate('050320240708')", "SetDate 050320240708"},
    };
    // SetDate sends day, month, year, hour and minute as twelve digits; the 59.900 seconds are
    // dropped, not rounded into the next minute.
    for (const auto& c : cases) {
        // The first word of the recorded call is the control method name, used below to script
        // that method's failure.
        const std::string method = c.controlCall.substr(0, c.controlCall.find(' '));
        // Reset so the previous case's failing result does not leak into this success run.
        fState = FakeOposState{};
        EXPECT_EQ(LogOf([&](kIOHandler_OPOS& aChannel) { EXPECT_TRUE(c.call(aChannel)) << c.line; }),
                  Lines{c.line});
        EXPECT_EQ(fState.calls, Lines{c.controlCall});

        // With 111, which the expected line names OPOS_E_FAILURE, the wrapper answers false, keeps
        // the code and logs the error after the call line.
        fState.results[method] = 111;
        EXPECT_EQ(LogOf([&](kIOHandler_OPOS& aChannel) {
                      EXPECT_FALSE(c.call(aChannel)) << c.line;
                      EXPECT_EQ(aChannel.ErrorCode(), 111) << c.line;
                  }),
                  (Lines{c.line, "ERROR - [111] OPOS_E_FAILURE - boom"}));
    }
}

TEST_F(OposChannelTest, PropertyWrappersLogWhatTheyReadAndSet) {
    // Read-only properties come straight from the fake's state, so these wrappers record no
    // control call; only the two setters and GetDate appear in fState.calls.
    fState.coverOpen = true;
    fState.dayOpened = false;
    fState.recEmpty = true;
    fState.recNearEnd = true;
    fState.trainingModeActive = false;
    fState.printerState = 2;
    fState.remainingFiscalMemory = 1234;
    // GetDate fails while the getters succeed, to show that a later property read does not clear
    // the error.
    fState.results["GetDate"] = 111;
    const Lines log = LogOf([&](kIOHandler_OPOS& aChannel) {
        bool flag = false;
        int32_t number = 0;
        // Each getter answers true, fills its output, and logs the read followed by the value; the
        // wording differs between wrappers.
        EXPECT_TRUE(aChannel.GetCoverOpen(flag));
        EXPECT_TRUE(flag);
        EXPECT_TRUE(aChannel.GetDayOpened(flag));
        EXPECT_FALSE(flag);
        EXPECT_TRUE(aChannel.GetRecEmpty(flag));
        EXPECT_TRUE(flag);
        EXPECT_TRUE(aChannel.GetRecNearEnd(flag));
        EXPECT_TRUE(flag);
        EXPECT_TRUE(aChannel.GetTrainingModeActive(flag));
        EXPECT_FALSE(flag);
        EXPECT_TRUE(aChannel.PrinterState(number));
        EXPECT_EQ(number, 2);
        EXPECT_TRUE(aChannel.RemainingFiscalMemory(number));
        EXPECT_EQ(number, 1234);
        // String values are logged in quotes with apostrophes doubled but sent to the control
        // unchanged.
        EXPECT_TRUE(aChannel.SetPreLine("Pre 'x'"));
        EXPECT_TRUE(aChannel.SetFiscalReceiptType(4));
        // Not checked: an earlier failure stays in the error state.
        TDateTime date = 0;
        aChannel.GetDate(date);
        EXPECT_TRUE(aChannel.GetCoverOpen(flag));
        // The property read succeeded, yet ErrorCode still holds 111, unlike checked calls, which
        // replace the previous error state.
        EXPECT_EQ(aChannel.ErrorCode(), 111);
    });
    EXPECT_EQ(log, (Lines{"[GetCoverOpen]->CoverOpen(aResult)",
                          "[GetCoverOpen]->CoverOpen=True",
                          "[GetDayOpened]->DayOpened(aResult)",
                          "[GetDayOpened]->aResult=False",
                          "[GetRecEmpty]->RecEmpty(aResult)",
                          "[GetRecEmpty]->aResult=True",
                          "[GetRecNearEmpty]->RecNearEmpty(aResult)",
                          "[GetRecNearEmpty]->aResult=True",
                          "[GetTrainingModeActive]->TrainingModeActive(aResult)",
                          "[GetTrainingModeActive]->aResult=False",
                          "[PrinterState]->PrinterState(aPrinterState)",
                          "[PrinterState]->aPrinterState=2",
                          "[RemainingFiscalMemory]->RemainingFiscalMemory(aRemainingFiscalMemory)",
                          "[RemainingFiscalMemory]->aRemainingFiscalMemory=1234",
                          "[SetPreLine]->PreLine='Pre ''x'''",
                          "[SetFiscalReceiptType]->FiscalReceiptType=4",
                          "[GetDate]->GetDate",
                          "ERROR - [111] OPOS_E_FAILURE - boom",
                          "[GetCoverOpen]->CoverOpen(aResult)",
                          "[GetCoverOpen]->CoverOpen=True"}));
    EXPECT_EQ(fState.calls, (Lines{"SetPreLine Pre 'x'", "SetFiscalReceiptType 4", "GetDate"}));
}

TEST_F(OposChannelTest, AdditionalTrailerLinesAppendWithALineBreakOrReplace) {
    const Lines log = LogOf([&](kIOHandler_OPOS& aChannel) {
        // false appends the text plus CR LF to the control's current trailer, so after A and then
        // B it holds "A\r\nB\r\n".
        EXPECT_TRUE(aChannel.SetAdditionalTrailerLine("A", false));
        EXPECT_TRUE(aChannel.SetAdditionalTrailerLine("B", false));
        EXPECT_EQ(fState.additionalTrailer, "A\r\nB\r\n");
        // true replaces the trailer with the text exactly as given, with no line break; the log
        // then omits the '+' that marks an append.
        EXPECT_TRUE(aChannel.SetAdditionalTrailerLine("C'", true));
        EXPECT_EQ(fState.additionalTrailer, "C'");
    });
    EXPECT_EQ(log, (Lines{"[SetAdditionalTrailerLine]->AdditionalTrailer=+'A'",
                          "[SetAdditionalTrailerLine]->AdditionalTrailer=+'B'",
                          "[SetAdditionalTrailerLine]->AdditionalTrailer='C'''"}));
}

TEST_F(OposChannelTest, GetDataAnswersTheDataOrNothing) {
    fState.data = "0042";
    // Seeded with stale text to show the output is overwritten on success and cleared on failure.
    std::string output = "stale";
    EXPECT_EQ(LogOf([&](kIOHandler_OPOS& aChannel) { EXPECT_TRUE(aChannel.GetData(6, 0, output)); }),
              (Lines{"[GetData]->GetData(6,0,aOutput)", "[GetData]->aOutput=0042"}));
    EXPECT_EQ(output, "0042");
    EXPECT_EQ(fState.calls, Lines{"GetData 6|0"});

    // The fake still fills its output with "0042" here, so the empty result shows the channel
    // clears the output when the call fails.
    fState.results["GetData"] = 106;
    output = "stale";
    EXPECT_EQ(LogOf([&](kIOHandler_OPOS& aChannel) { EXPECT_FALSE(aChannel.GetData(7, 3, output)); }),
              (Lines{"[GetData]->GetData(7,3,aOutput)", "ERROR - [106] OPOS_E_ILLEGAL - boom"}));
    EXPECT_EQ(output, "");
}

TEST_F(OposChannelTest, DirectIOPassesDataBothWays) {
    fState.directIOData = 7;
    fState.directIOString = "ans'wer";
    int32_t data = 5;
    std::string text = "in'x";
    // The outgoing values are logged and sent as given; the control's answers are then written
    // back into data and text and logged.
    EXPECT_EQ(LogOf([&](kIOHandler_OPOS& aChannel) { EXPECT_TRUE(aChannel.DirectIO(1023, data, text)); }),
              (Lines{"[DirectIO]->DirectIO(1023,5,'in''x')", "[DirectIO]->Output(Data:=7, Obj:='ans''wer')"}));
    EXPECT_EQ(fState.calls, Lines{"DirectIO 1023|5|in'x"});
    EXPECT_EQ(data, 7);
    EXPECT_EQ(text, "ans'wer");

    // A failed call still answers what the control returned.
    fState.results["DirectIO"] = 114;
    // 114 with extended 207 is named OPOS_EFPTR_WRONG_STATE, and the outputs, here zero and empty,
    // are still copied back and logged before the error line.
    fState.resultCodeExtended = 207;
    fState.directIOData = 0;
    fState.directIOString = "";
    EXPECT_EQ(LogOf([&](kIOHandler_OPOS& aChannel) { EXPECT_FALSE(aChannel.DirectIO(1074, data, text)); }),
              (Lines{"[DirectIO]->DirectIO(1074,7,'ans''wer')", "[DirectIO]->Output(Data:=0, Obj:='')",
                     "ERROR - [114] OPOS_E_EXTENDED [207] OPOS_EFPTR_WRONG_STATE - boom"}));
    EXPECT_EQ(data, 0);
    EXPECT_EQ(text, "");
}

TEST_F(OposChannelTest, GetDateReadsTheControlsClockOrFallsBackToTheComputers) {
    // The twelve digits are read as day, month, year, hour and minute, with seconds and
    // milliseconds set to zero.
    fState.date = "311220231530";
    TDateTime date = 0;
    EXPECT_EQ(LogOf([&](kIOHandler_OPOS& aChannel) { EXPECT_TRUE(aChannel.GetDate(date)); }),
              (Lines{"[GetDate]->GetDate", "[GetDate]->aDate=311220231530"}));
    EXPECT_EQ(FormatISODateTime(date, true), "2023-12-31T15:30:00.000");

    const TDateTime now = EncodeDateTime({2025, 6, 7, 8, 9, 10, 11});
    // Pins the clock the channel reads when the control cannot supply a date.
    SetClockForTesting(now);
    fState.results["GetDate"] = 108;
    EXPECT_EQ(LogOf([&](kIOHandler_OPOS& aChannel) { EXPECT_FALSE(aChannel.GetDate(date)); }),
              (Lines{"[GetDate]->GetDate", "ERROR - [108] OPOS_E_OFFLINE - boom"}));
    // Restored straight after the run so later tests use the real clock again.
    SetClockForTesting(std::nullopt);
    // The failed GetDate answered the pinned time instead of leaving date untouched.
    EXPECT_EQ(date, now);
}

TEST_F(OposChannelTest, GetDateRaisesOnADateTextItCannotRead) {
    // Wrong length, an out-of-range day or hour, separators and empty text each make the channel
    // throw with the text in brackets, even though the control call itself succeeded.
    for (const std::string text : {"31122023", "321220231530", "3112202325", "31-12-202315:30", ""}) {
        fState.date = text;
        LogOf([&](kIOHandler_OPOS& aChannel) {
            TDateTime date = 0;
            EXPECT_THAT([&] { aChannel.GetDate(date); },
                        ThrowsMessage<Error>(StrEq("DateTime Format invalid: [" + text + "]")));
        });
    }
}

TEST_F(OposChannelTest, UnsupportedSlotsRaiseTheirNames) {
    LogOf([&](kIOHandler_OPOS& aChannel) {
        // Byte-stream operations throw an Error naming the operation on this channel.
        EXPECT_THAT([&] { aChannel.Write("x"); }, ThrowsMessage<Error>(StrEq("Write Unsupported")));
        EXPECT_THAT([&] { aChannel.ReadUpTo({0x0d}); }, ThrowsMessage<Error>(StrEq("ReadUpto Unsupported")));
        EXPECT_THAT([&] { aChannel.ReadChars(1); }, ThrowsMessage<Error>(StrEq("ReadChars Unsupported")));
        EXPECT_THAT([&] { aChannel.ReadAll(); }, ThrowsMessage<Error>(StrEq("ReadAll Unsupported")));
        EXPECT_THAT([&] { aChannel.InputBufferContainsData(); },
                    ThrowsMessage<Error>(StrEq("InputBufferContainsData Unsupported")));
        // These three do not throw, and none of them reaches the control.
        aChannel.ClearBuffers();
        aChannel.SetParameter("a", "b");
        EXPECT_EQ(aChannel.DecodeError(104), "");
    });
    EXPECT_TRUE(fState.calls.empty());
}

TEST_F(OposChannelTest, ConnectOpensClaimsAndEnablesAndTheDestructionDisconnects) {
    const Lines log = LogOf([&](kIOHandler_OPOS& aChannel) {
        EXPECT_EQ(aChannel.DeviceName(), "FP1");
        EXPECT_FALSE(aChannel.Connected());
        EXPECT_TRUE(aChannel.Connect());
        EXPECT_TRUE(aChannel.Connected());
        EXPECT_FALSE(aChannel.ErrorFound());
    });
    // Connect writes the six-line banner, opens the device by name, claims it with the 2500 ms
    // connect timeout and enables it. The destruction then disables, releases and closes, in
    // reverse.
    EXPECT_EQ(log, (Lines{std::string(61, '*'), "kIOHandler_OPOS", "v1", "ConnectTimeout=2500", "ReadTimeout=1000",
                          "DeviceName=FP1", "[Connect]->Open(FP1)", "[Connect]->ClaimDevice(2500)",
                          "[Connect]->DeviceEnabled:=true", "[Disconnect]->DeviceEnabled:=false",
                          "[Disconnect]->ReleaseDevice", "[Disconnect]->Close"}));
    EXPECT_EQ(fState.calls, (Lines{"Open FP1", "ClaimDevice 2500", "SetDeviceEnabled true", "SetDeviceEnabled false",
                                   "ReleaseDevice", "Close"}));
}

TEST_F(OposChannelTest, ConnectStopsAtTheFirstFailingStep) {
    const struct {
        const char* name;
        std::function<void(FakeOposState&)> arrange;
        bool connected;
        Lines log;
    } cases[] = {
        {"open fails", [](FakeOposState& s) { s.results["Open"] = 109; }, true,
         {"[Connect]->Open(FP1)", "ERROR - [109] OPOS_E_NOEXIST - boom"}},
        {"claim fails", [](FakeOposState& s) { s.results["ClaimDevice"] = 102; }, true,
         {"[Connect]->Open(FP1)", "[Connect]->ClaimDevice(2500)", "ERROR - [102] OPOS_E_CLAIMED - boom"}},
        // The control tells why in its result code.
        {"enable refused",
         [](FakeOposState& s) {
             // Enabling does not take, and the channel reports the control's ResultCode, here 107.
             s.refuseEnable = true;
             s.resultCode = 107;
         },
         true,
         {"[Connect]->Open(FP1)", "[Connect]->ClaimDevice(2500)", "[Connect]->DeviceEnabled:=true",
          "ERROR - [107] OPOS_E_NOHARDWARE - boom"}},
        {"open raises", [](FakeOposState& s) { s.raising = "Open"; }, false,
         {"[Connect]->Open(FP1)", "ERROR - [Connect]:control failure"}},
        {"enable raises", [](FakeOposState& s) { s.raising = "SetDeviceEnabled"; }, false,
         {"[Connect]->Open(FP1)", "[Connect]->ClaimDevice(2500)", "[Connect]->DeviceEnabled:=true",
          "ERROR - [Connect]:control failure"}},
    };
    // Coded failures stop Connect but leave Connected() true, so the destruction still
    // disconnects. A raised exception is logged as "[Connect]:" plus its message, leaves
    // Connected() false and does not set ErrorFound.
    for (const auto& c : cases) {
        fState = FakeOposState{};
        c.arrange(fState);
        const Lines log = LogAfterConnectBanner([&](kIOHandler_OPOS& aChannel) {
            EXPECT_FALSE(aChannel.Connect()) << c.name;
            EXPECT_EQ(aChannel.Connected(), c.connected) << c.name;
            // ErrorFound is expected only when the last line is a coded error, whose text starts
            // with "[1".
            EXPECT_EQ(aChannel.ErrorFound(), c.log.back().starts_with("ERROR - [1")) << c.name;
            // What the destruction does is another test's business.
            fState = FakeOposState{};
            fState.raising = "SetDeviceEnabled";
        });
        Lines expected = c.log;
        if (c.connected) {
            expected.push_back("[Disconnect]->DeviceEnabled:=false");
            expected.push_back("ERROR - [Disconnect]:control failure");
        }
        EXPECT_EQ(log, expected) << c.name;
    }
}

TEST_F(OposChannelTest, ConnectAfterAFailedOpenDisconnectsFirst) {
    fState.results["Open"] = 109;
    const Lines log = LogAfterConnectBanner([&](kIOHandler_OPOS& aChannel) {
        // The failed Open leaves Connected() true, so the next Connect disconnects first.
        EXPECT_FALSE(aChannel.Connect());
        EXPECT_EQ(aChannel.ErrorCode(), 109);
        fState.results["Open"] = 0;
        // From here on every disconnect fails at ReleaseDevice and stops before Close.
        fState.results["ReleaseDevice"] = 103;
        // Connect proceeds even though its own disconnect failed, and ends without an error once
        // its steps succeed.
        EXPECT_TRUE(aChannel.Connect());
        EXPECT_FALSE(aChannel.ErrorFound());
    });
    // The second Connect repeats the banner before its disconnect, and the destruction's
    // disconnect fails at ReleaseDevice again.
    EXPECT_EQ(log, (Lines{"[Connect]->Open(FP1)", "ERROR - [109] OPOS_E_NOEXIST - boom", std::string(61, '*'),
                          "kIOHandler_OPOS", "v1", "ConnectTimeout=2500", "ReadTimeout=1000", "DeviceName=FP1",
                          "[Disconnect]->DeviceEnabled:=false", "[Disconnect]->ReleaseDevice",
                          "ERROR - [103] OPOS_E_NOTCLAIMED - boom", "[Connect]->Open(FP1)",
                          "[Connect]->ClaimDevice(2500)", "[Connect]->DeviceEnabled:=true",
                          "[Disconnect]->DeviceEnabled:=false", "[Disconnect]->ReleaseDevice",
                          "ERROR - [103] OPOS_E_NOTCLAIMED - boom"}));
}

TEST_F(OposChannelTest, DisconnectStopsAtTheFirstFailingStep) {
    const struct {
        const char* name;
        std::function<void(FakeOposState&)> arrange;
        bool result;
        bool connected;
        Lines log;
    } cases[] = {
        {"all steps", [](FakeOposState&) {}, true, false,
         {"[Disconnect]->DeviceEnabled:=false", "[Disconnect]->ReleaseDevice", "[Disconnect]->Close"}},
        {"release fails", [](FakeOposState& s) { s.results["ReleaseDevice"] = 103; }, false, false,
         {"[Disconnect]->DeviceEnabled:=false", "[Disconnect]->ReleaseDevice",
          "ERROR - [103] OPOS_E_NOTCLAIMED - boom"}},
        {"close fails", [](FakeOposState& s) { s.results["Close"] = 101; }, false, false,
         {"[Disconnect]->DeviceEnabled:=false", "[Disconnect]->ReleaseDevice", "[Disconnect]->Close",
          "ERROR - [101] OPOS_E_CLOSED - boom"}},
        {"disable refused",
         [](FakeOposState& s) {
             // The disable does not take and ResultCode 113 explains why, so Disconnect stops
             // before ReleaseDevice.
             s.refuseDisable = true;
             s.resultCode = 113;
         },
         false, false, {"[Disconnect]->DeviceEnabled:=false", "ERROR - [113] OPOS_E_BUSY - boom"}},
        {"close raises", [](FakeOposState& s) { s.raising = "Close"; }, false, true,
         {"[Disconnect]->DeviceEnabled:=false", "[Disconnect]->ReleaseDevice", "[Disconnect]->Close",
          "ERROR - [Disconnect]:control failure"}},
    };
    // Coded failures make Disconnect answer false but leave Connected() false; only a raised
    // exception leaves the channel connected, so the destruction tries again.
    for (const auto& c : cases) {
        fState = FakeOposState{};
        Lines log = LogAfterConnectBanner([&](kIOHandler_OPOS& aChannel) {
            // Connect succeeds first; the failure is scripted only afterwards.
            ASSERT_TRUE(aChannel.Connect());
            c.arrange(fState);
            EXPECT_EQ(aChannel.Disconnect(), c.result) << c.name;
            EXPECT_EQ(aChannel.Connected(), c.connected) << c.name;
            // Makes the destruction's disconnect, if it runs, stop at its first step with known
            // lines.
            fState.raising = "SetDeviceEnabled";
        });
        ASSERT_GE(log.size(), 3u) << c.name;
        // Drops the three connect steps (Open, ClaimDevice, enable) so only the disconnect lines
        // remain.
        log.erase(log.begin(), log.begin() + 3);
        Lines expected = c.log;
        if (c.connected) {
            expected.push_back("[Disconnect]->DeviceEnabled:=false");
            expected.push_back("ERROR - [Disconnect]:control failure");
        }
        EXPECT_EQ(log, expected) << c.name;
    }
}

// Without OPOS on this system, an OPOS connection is still built, and the
// host learns why it cannot connect.
TEST(OposChannelKind, TheUnavailableControlAnswersNoService) {
    ::zn::testing::TempFolder folder;
    kDeviceHandler handler;
    // Type "opos" makes the handler build a kIOHandler_OPOS even where no OPOS control is
    // available.
    handler.Deserialize(
        "<R><Driver>D</Driver><LogId>1</LogId><Connection><Type>opos</Type><DeviceName>FP1</DeviceName>"
        "</Connection></R>");
    std::string logFile;
    {
        // The channel lives only in this block, so its destruction, and the STOP line it writes,
        // happen before the log file is read.
        const std::unique_ptr<kIOHandler> channel = handler.CreateIOHandler(folder.String());
        ASSERT_EQ(channel->ClassName(), "kIOHandler_OPOS");
        auto& opos = dynamic_cast<kIOHandler_OPOS&>(*channel);
        EXPECT_EQ(opos.DeviceName(), "FP1");
        // Every control call fails with 104 and a fixed message, so Connect answers false and
        // later calls fail the same way.
        EXPECT_FALSE(opos.Connect());
        EXPECT_TRUE(opos.ErrorFound());
        EXPECT_EQ(opos.ErrorCode(), 104);
        EXPECT_EQ(opos.ErrorMessage(), "[104] OPOS_E_NOSERVICE - OPOS is not available on this system");
        EXPECT_FALSE(opos.BeginFiscalReceipt());
        EXPECT_EQ(opos.ErrorCode(), 104);
        logFile = channel->GetLogFileName();
    }
    const Lines log = ::zn::testing::LogMessages(logFile);
    const Lines expected = {"[Connect]->Open(FP1)",
                            "ERROR - [104] OPOS_E_NOSERVICE - OPOS is not available on this system",
                            "[BeginFiscalReceipt]->BeginFiscalReceipt(true)",
                            "ERROR - [104] OPOS_E_NOSERVICE - OPOS is not available on this system",
                            "[Disconnect]->DeviceEnabled:=false",
                            "[Disconnect]->ReleaseDevice",
                            "ERROR - [104] OPOS_E_NOSERVICE - OPOS is not available on this system",
                            "*************************** STOP ****************************"};
    ASSERT_GE(log.size(), expected.size());
    // Only the tail is compared because the banner precedes it. The destruction's disconnect logs
    // the disable without an error, stops at ReleaseDevice, and is followed by the STOP line.
    EXPECT_EQ(Lines(log.end() - static_cast<std::ptrdiff_t>(expected.size()), log.end()), expected);
}

}  // namespace
}  // namespace zn
