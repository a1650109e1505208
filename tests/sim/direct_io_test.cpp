/*
 * Checks the simulator's direct I/O commands through SimulatorTest: reading and writing the serial
 * number, clock, VAT slots, departments, activities, settings, display text and day counters, plus
 * the status and drawer queries. Most tests go through DirectIoData for a successful answer's data
 * and DirectIo to inspect a refused command's status. Several checks print a sale with
 * Post(SaleReceipt()) to show which writes are refused once the day holds a receipt. Restart
 * switches between RT and MF mode, which changes certain answers.
 */
#include <gtest/gtest.h>

#include "types/datetime.h"
#include "sim_client.h"

namespace simtest {
namespace {

// Pads to two digits for comparison with the clock answer: 5 gives "05" and 12 gives "12".
std::string Two(int aValue) {
    return (aValue < 10 ? "0" : "") + std::to_string(aValue);
}

class DirectIoTest : public SimulatorTest {};

TEST_F(DirectIoTest, SerialNumberIsSplitOverRtStatusAndSerialAnswers) {
    fpmate::SimulatorOptions options = DefaultOptions();
    options.serial = "96ABC654321";
    Restart(options);
    const std::string rt = DirectIoData("1138", "01");
    const std::string serial = DirectIoData("3217", "01");
    ASSERT_GE(rt.size(), 39u);
    ASSERT_GE(serial.size(), 12u);
    EXPECT_EQ(rt.substr(3, 2), "02");
    EXPECT_EQ(rt.substr(38, 1), "0");
    // The serial appears in pieces: characters 10–11 of the serial answer give "96", character 2
    // of the RT answer gives "A", characters 8–9 give "BC" and characters 2–7 give "654321".
    EXPECT_EQ(serial.substr(10, 2) + rt.substr(2, 1) + serial.substr(8, 2) + serial.substr(2, 6), "96ABC654321");

    options.mode = fpmate::FiscalMode::MF;
    Restart(options);
    // In MF mode the same RT answer carries "01" at characters 3–4 instead of "02", while the
    // serial number stays unchanged.
    EXPECT_EQ(DirectIoData("1138", "01").substr(3, 2), "01");
    EXPECT_EQ(fSim->SerialNumber(), "96ABC654321");
}

TEST_F(DirectIoTest, ClockReadsAndSetsWithTheFiscalChecks) {
    const std::string clock = DirectIoData("4201", "");
    ASSERT_GE(clock.size(), 10u);
    const zn::DateTimeParts now = zn::DecodeDateTime(fSim->Clock());
    // The clock answer begins with the day and the month, two digits each.
    EXPECT_EQ(clock.substr(0, 4), Two(now.day) + Two(now.month));

    // Written as DDMMYYHHMMSS: "050131090700" sets 5 January 2031 at 09:07:00, and reading back
    // gives its first ten characters.
    DirectIoData("4001", "050131090700");
    EXPECT_EQ(DirectIoData("4201", "").substr(0, 10), "0501310907");
    const zn::DateTimeParts set = zn::DecodeDateTime(fSim->Clock());
    EXPECT_EQ(set.year, 2031);
    EXPECT_EQ(set.hour, 9);

    // An impossible date (31 February) gets status 10, while a short string or letters in the time
    // get status 13.
    EXPECT_EQ(DirectIo("4001", "310224120000").status, 10);
    EXPECT_EQ(DirectIo("4001", "0501312500").status, 13);
    EXPECT_EQ(DirectIo("4001", "05013109AA00").status, 13);

    ASSERT_TRUE(Post(SaleReceipt()).success);
    // An open day keeps its date, and no date goes before the last receipt.
    EXPECT_EQ(DirectIo("4001", "060131090700").status, 17);
    EXPECT_EQ(DirectIo("4001", "040131090700").status, 9);
    EXPECT_TRUE(DirectIo("4001", "050131235900").success);
}

TEST_F(DirectIoTest, VatSlotsReadAndWrite) {
    // Each answer starts with the two-digit slot asked for; slot 09 reads as all zeros.
    EXPECT_EQ(DirectIoData("4205", "01"), "01220000");
    EXPECT_EQ(DirectIoData("4205", "09"), "09000000");
    DirectIoData("4005", "05075000");
    EXPECT_EQ(DirectIoData("4205", "05"), "05075000");
    EXPECT_EQ(DirectIo("4205", "10").status, 13);
    EXPECT_EQ(DirectIo("4205", "xx").status, 13);
    // A write shorter than the eight characters of a slot record is refused.
    EXPECT_EQ(DirectIo("4005", "0122").status, 13);

    ASSERT_TRUE(Post(SaleReceipt()).success);
    // Once the day holds a receipt, changing a VAT slot is refused with the same status as
    // changing the date.
    EXPECT_EQ(DirectIo("4005", "06100000").status, 17);

    fpmate::SimulatorOptions options = DefaultOptions();
    options.mode = fpmate::FiscalMode::MF;
    Restart(options);
    // In MF mode slot 05 cannot be read, while slot 04 still answers.
    EXPECT_EQ(DirectIo("4205", "05").status, 13);
    EXPECT_EQ(DirectIoData("4205", "04"), "04050000");
}

TEST_F(DirectIoTest, DepartmentsAndActivitiesReadAndWrite) {
    std::string department = DirectIoData("4202", "03");
    ASSERT_EQ(department.size(), 73u);
    EXPECT_EQ(department.substr(0, 22), "03REPARTO 03          ");
    EXPECT_EQ(department.substr(50, 2), "03");

    // A 72-character department record: slot "07", a 20-character name, 27 zeros, one more digit,
    // "10" at offset 50, and the remaining fields ending with "02" at offset 70.
    const std::string record = "07" + std::string("ALIMENTARI          ") + std::string(27, '0') + "0" + "10" +
                               std::string(9, '0') + "00" + "00" + "  " + "1" + "00" + "02";
    ASSERT_EQ(record.size(), 72u);
    DirectIoData("4002", record);
    // The answer is one character longer than the written record, so its last field sits at offset
    // 71 rather than 70.
    department = DirectIoData("4202", "07");
    EXPECT_EQ(department.substr(2, 20), "ALIMENTARI          ");
    EXPECT_EQ(department.substr(50, 2), "10");
    EXPECT_EQ(department.substr(67, 1), "1");
    EXPECT_EQ(department.substr(71, 2), "02");

    std::string emptySlot = record;
    // Changing the value at offset 50 to "08" gets status 22 instead of 13.
    emptySlot.replace(50, 2, "08");
    EXPECT_EQ(DirectIo("4002", emptySlot).status, 22);
    // Slot 26 and a record cut to 60 characters are both refused with 13.
    EXPECT_EQ(DirectIo("4002", "26" + record.substr(2)).status, 13);
    EXPECT_EQ(DirectIo("4002", record.substr(0, 60)).status, 13);

    // An activity record is a two-digit slot, six digits, two single flags and nine spaces.
    EXPECT_EQ(DirectIoData("4237", "02"), "02000000" "0" "1" "         ");
    DirectIoData("4037", "02471100" "1" "1" "         ");
    EXPECT_EQ(DirectIoData("4237", "02").substr(0, 9), "024711001");
    EXPECT_EQ(DirectIo("4237", "04").status, 13);
    // A letter where a digit flag belongs is refused.
    EXPECT_EQ(DirectIo("4037", "01123456" "x" "1" "         ").status, 13);
}

TEST_F(DirectIoTest, SettingsDisplayDayDataAndReset) {
    EXPECT_EQ(DirectIoData("4214", "11"), "110");
    DirectIoData("4014", "111");
    EXPECT_EQ(DirectIoData("4214", "11"), "111");
    EXPECT_EQ(DirectIoData("4215", "27"), "2700");
    DirectIoData("4015", "2701");
    EXPECT_EQ(DirectIoData("4215", "27"), "2701");
    EXPECT_EQ(DirectIo("4214", "00").status, 13);

    // Four 20-character parts' worth of text: 9 + 11 + 12 + 8 = 40 characters, which the simulator
    // shows unchanged.
    const std::string text = "BENVENUTI" + std::string(11, ' ') + "TOTALE 12,00" + std::string(8, ' ');
    DirectIoData("1062", "011" + text + "00");
    EXPECT_EQ(fSim->Display(), text);

    std::string day = DirectIoData("2050", "2400");
    ASSERT_GE(day.size(), 24u);
    // Characters 15–23 of this day answer count up from 000000000 to 000000001 after one printed
    // sale.
    EXPECT_EQ(day.substr(15, 9), "000000000");
    ASSERT_TRUE(Post(SaleReceipt()).success);
    day = DirectIoData("2050", "2400");
    EXPECT_EQ(day.substr(15, 9), "000000001");
    EXPECT_EQ(DirectIo("2050", "24AB").status, 13);
    EXPECT_EQ(DirectIo("2050", "9900").status, 13);

    EXPECT_EQ(DirectIoData("1088", "01"), "01");
}

TEST_F(DirectIoTest, PrinterStatusAndDrawer) {
    FpAnswer status = Post("<printerCommand><queryPrinterStatus operator=\"01\"/></printerCommand>");
    ASSERT_TRUE(status.success);
    // With the drawer shut and paper present the status reads "00010"; an open drawer sets
    // character 2 to "1" and paper near its end sets character 0 to "2".
    EXPECT_EQ(status.Info("fpStatus"), "00010");
    EXPECT_FALSE(status.Info("cpuRel").empty());

    ASSERT_TRUE(Post("<printerCommand><openDrawer operator=\"01\"/></printerCommand>").success);
    EXPECT_TRUE(fSim->DrawerOpen());
    status = Post("<printerCommand><queryPrinterStatus operator=\"01\"/></printerCommand>");
    EXPECT_EQ(status.Info("fpStatus").substr(2, 1), "1");
    fSim->SetDrawerOpen(false);
    EXPECT_EQ(fSim->FpStatus(), "00010");

    fSim->SetPaperState(fpmate::PaperState::NearEnd);
    EXPECT_EQ(fSim->FpStatus(), "20010");
    // Paper near its end still lets a sale print.
    EXPECT_TRUE(Post(SaleReceipt()).success);
}

TEST_F(DirectIoTest, UnknownAndMalformedCommandsAreRefused) {
    struct Case {
        const char* command;
        std::string data;
        int status;
    };
    // Each entry is a command, its data and the status of the refusal; unknown or empty commands
    // all get 16.
    const Case cases[] = {
        {"9999", "", 16},
        {"ABCD", "01", 16},
        {"", "", 16},
        {"1090", std::string(60, '0'), 11},
        {"4038", "", 13},
        {"9205", "1" + std::string(11, ' ') + "31022024" + "00010001", 10},
        {"9205", "3" + std::string(11, ' ') + "01012024" + "00010001", 13},
        {"9205", "1" + std::string(11, ' ') + "01012024" + "0A010001", 13},
        {"9218", "short", 13},
        {"1135", "01ABCDEFGH", 13},
        {"3103", "011501012401012400", 11},
    };
    for (const Case& c : cases) {
        const FpAnswer answer = DirectIo(c.command, c.data);
        EXPECT_FALSE(answer.success) << c.command << " " << c.data;
        EXPECT_EQ(answer.status, c.status) << c.command << " " << c.data << ": " << answer.http.body;
    }
    // Two directIO elements in one printerCommand answer with one responseData each, in order, so
    // the second holds slot 02.
    const FpAnswer several = Post("<printerCommand><directIO command=\"4205\" data=\"01\"/><directIO command=\"4205\" "
                                  "data=\"02\"/></printerCommand>");
    ASSERT_TRUE(several.success);
    EXPECT_EQ(std::string(several.addInfo.child("responseData").next_sibling("responseData").text().get()),
              "02100000");
    // resetPrinter is refused with the same status as an unknown direct I/O command.
    EXPECT_EQ(Post("<printerCommand><resetPrinter operator=\"01\"/></printerCommand>").status, 16);
}

}  // namespace
}  // namespace simtest
