/*
 * Runs the library's RT data reader against the files the simulator writes after a day with two
 * sales, a refund and a void. It checks the day and grand totals the reader draws from them and
 * that the reader downloads both files of the closing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "types/datetime.h"
#include "rtdata/fp_rt_data.h"
#include "sim_client.h"

namespace simtest {
namespace {

// The library's RT data reader against the files the emulator writes.
class RtDataReaderTest : public SimulatorTest {};

TEST_F(RtDataReaderTest, ReaderDrawsTheDayTotalsAndDownloadsTheFiles) {
    ASSERT_TRUE(Post(SaleReceipt()).success);
    ASSERT_TRUE(Post(SaleReceipt()).success);
    const fpmate::TimeParts p = fpmate::PartsOf(fSim->Clock());
    // Today as two-digit day, two-digit month and four-digit year, the date format of the refund
    // and void messages.
    const std::string day = std::string(p.day < 10 ? "0" : "") + std::to_string(p.day) + (p.month < 10 ? "0" : "") +
                            std::to_string(p.month) + std::to_string(p.year);
    // A refund of 10.00 referring to closing 0001, document 0001; the refunded item is paid back
    // as cash.
    ASSERT_TRUE(Post("<printerFiscalReceipt><printRecMessage operator=\"01\" messageType=\"4\" message=\"REFUND 0001 "
                     "0001 " +
                     day + " " + fSim->SerialNumber() + "\"/>" + Item("VINO", "1.000", "10.000") + Cash("10.00") +
                     "<endFiscalReceipt operator=\"01\"/></printerFiscalReceipt>")
                    .success);
    // Voids document 0002 of closing 0001, the second 12.00 sale.
    ASSERT_TRUE(Post("<printerFiscalReceipt><printRecMessage operator=\"01\" messageType=\"4\" message=\"VOID 0001 "
                     "0002 " +
                     day + " " + fSim->SerialNumber() + "\"/><endFiscalReceipt operator=\"01\"/></printerFiscalReceipt>")
                    .success);
    ASSERT_TRUE(Post("<printerFiscalReport><printZReport operator=\"01\"/></printerFiscalReport>").success);

    // Today at midnight; the range of GetRTData below ends at 23:59:59.999 of the same day.
    const zn::TDateTime today = zn::EncodeDate(p.year, p.month, p.day);
    zn::kFPRTData reader;
    reader.SetAddress(fSim->Url());
    reader.SetSerialNumber(fSim->SerialNumber());
    // The log callback discards every message.
    reader.SetOnWriteLog([](const std::string&, const std::string&, zn::tZN_MessageType) {});
    std::vector<std::string> lines;
    zn::Currency sales, refunds, voids, gtSales, gtRefunds, gtVoids;
    int32_t documents = 0;
    ASSERT_TRUE(reader.GetRTData(today, today + zn::EncodeTime(23, 59, 59, 999), lines, sales, refunds, voids,
                                 gtSales, gtRefunds, gtVoids, documents));
    // Two 12.00 sales give 24, the refund 10, the void 12; the first closing makes the grand
    // totals equal the day's, and four documents were issued.
    EXPECT_EQ(sales, zn::Currency::Parse("24"));
    EXPECT_EQ(refunds, zn::Currency::Parse("10"));
    EXPECT_EQ(voids, zn::Currency::Parse("12"));
    EXPECT_EQ(gtSales, zn::Currency::Parse("24"));
    EXPECT_EQ(gtRefunds, zn::Currency::Parse("10"));
    EXPECT_EQ(gtVoids, zn::Currency::Parse("12"));
    EXPECT_EQ(documents, 4);
    EXPECT_FALSE(lines.empty());

    const std::string output = fStateDir + "/download";
    int32_t count = 0;
    // Downloads the files of the closing into the output folder and reports how many it fetched.
    EXPECT_TRUE(reader.GetRTFiles(today, today + 1, output, count));
    EXPECT_EQ(count, 2);
    size_t saved = 0;
    for (const auto& entry : std::filesystem::directory_iterator(output)) {
        // Every saved file keeps the name that starts with the serial number and a dash.
        EXPECT_EQ(entry.path().filename().string().rfind(fSim->SerialNumber() + "-", 0), 0u);
        ++saved;
    }
    EXPECT_EQ(saved, 2u);
}

}  // namespace
}  // namespace simtest
