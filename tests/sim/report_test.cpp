/*
 * Exercises the simulator's daily reports end to end: a Z report closes the day, zeroes the daily
 * totals, serves two data files from a dated folder over HTTP and restarts receipt numbering. An X
 * report reads the totals without closing. In MF mode the closing is read back line by line
 * through directIO and no files are written, and in training mode the files go to the demo folder.
 * The small helpers name the day folder, pull links out of listing pages and read right-aligned
 * values from the report text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "types/currency.h"
#include "types/datetime.h"
#include "sim_client.h"

namespace simtest {
namespace {

// Inner request bodies; Post wraps them in the SOAP envelope before sending.
const std::string kZReport = "<printerFiscalReport><printZReport operator=\"01\"/></printerFiscalReport>";
const std::string kXReport = "<printerFiscalReport><printXReport operator=\"01\"/></printerFiscalReport>";

// Zero-pads to at least two digits: 7 gives "07", 12 stays "12", and 123 keeps all three digits.
std::string Two(int aValue) {
    return (aValue < 10 ? "0" : "") + std::to_string(aValue);
}

// Folder name as full year, then two-digit month and day; month 3 and day 5 give the suffix "0305"
// after the year.
std::string DayFolder(fpmate::PrinterTime aTime) {
    const fpmate::TimeParts p = fpmate::PartsOf(aTime);
    return std::to_string(p.year) + Two(p.month) + Two(p.day);
}

// Collects every href value of a listing page in page order.
std::vector<std::string> Links(const std::string& aPage) {
    std::vector<std::string> links;
    const std::string open = "<a href=\"";
    // The next search starts from `at`, which has already moved past the previous opening, so each
    // anchor is taken once.
    for (size_t at = aPage.find(open); at != std::string::npos; at = aPage.find(open, at)) {
        at += open.size();
        // Without a closing `">` the count runs past the end and substr takes the rest of the
        // page.
        const size_t close = aPage.find("\">", at);
        links.push_back(aPage.substr(at, close - at));
    }
    return links;
}

// Splits on '\n'; a text ending in a newline yields no trailing empty line.
std::vector<std::string> SplitLines(const std::string& aText) {
    std::vector<std::string> lines;
    std::istringstream in(aText);
    for (std::string line; std::getline(in, line);) {
        // Drops the '\r' of CRLF line ends so labels and values compare exactly.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The value a reader of the Z report text takes from the line starting with aLabel.
std::string ValueOf(const std::vector<std::string>& aLines, const std::string& aLabel, size_t aWidth = 16) {
    for (const auto& line : aLines) {
        // rfind at position 0 is a starts-with test: only a line beginning with aLabel matches,
        // and the first such line wins.
        if (line.rfind(aLabel, 0) == 0) {
            // Values sit right-aligned in the last aWidth columns, so the line must be at least
            // aWidth long.
            std::string value = line.substr(line.size() - aWidth);
            // Strips the left padding; an all-blank column makes find_first_not_of return npos and
            // leaves an empty value.
            value.erase(0, value.find_first_not_of(' '));
            return value;
        }
    }
    // A sentinel instead of "" so a failing expectation shows that the label was not found.
    return "<missing>";
}

// Parses the text of the named child; a missing child contributes an empty text.
zn::Currency Amount(const pugi::xml_node& aNode, const char* aName) {
    return zn::Currency::Parse(aNode.child(aName).text().get());
}

class ReportTest : public SimulatorTest {
protected:
    // A receipt voiding document aNumber of closing 0001, dated today as day, month and four-digit
    // year, with the serial number. "000" + number yields four digits only for a number below 10:
    // VoidOf(2) gives "0001 0002".
    std::string VoidOf(int aNumber) {
        const fpmate::TimeParts p = fpmate::PartsOf(fSim->Clock());
        return "<printerFiscalReceipt><printRecMessage operator=\"01\" messageType=\"4\" message=\"VOID 0001 000" +
               std::to_string(aNumber) + " " + Two(p.day) + Two(p.month) + std::to_string(p.year) + " " +
               fSim->SerialNumber() + "\"/><endFiscalReceipt operator=\"01\"/></printerFiscalReceipt>";
    }
};

TEST_F(ReportTest, ZReportClosesTheDayWritesTheRtFilesAndResetsTheDailyTotals) {
    // The shared sale totals 12.00, the second receipt 12.20 and the void cancels document 2, so
    // the day holds 24.20 of sales, 12.20 of voids and three commercial documents.
    ASSERT_TRUE(Post(SaleReceipt()).success);
    ASSERT_TRUE(Post("<printerFiscalReceipt><beginFiscalReceipt operator=\"01\"/>" + Item("X", "1.000", "12.200") +
                     Cash("12.20") + "<endFiscalReceipt operator=\"01\"/></printerFiscalReceipt>")
                    .success);
    ASSERT_TRUE(Post(VoidOf(2)).success);
    // This directIO field is nonzero while the day holds totals; the same nine characters must
    // read all zeros after the closing.
    EXPECT_NE(DirectIoData("2050", "2400").substr(15, 9), "000000000");

    const FpAnswer z = Post(kZReport);
    ASSERT_TRUE(z.success) << z.http.body;
    // The first closing of a fresh state is number 1.
    EXPECT_EQ(z.Info("zRepNumber"), "1");

    // Daily counters return to zero while the grand totals keep the day: sales 12.00 + 12.20 =
    // 24.20 (the voided receipt stays in sales) and voids 12.20.
    const fpmate::SimulatorTotals totals = fSim->Totals();
    EXPECT_FALSE(totals.dayOpen);
    EXPECT_EQ(totals.daySales, fpmate::Amount());
    EXPECT_EQ(totals.dayVoids, fpmate::Amount());
    EXPECT_EQ(totals.dayCommercialDocuments, 0);
    EXPECT_EQ(totals.lastZNumber, 1);
    EXPECT_EQ(totals.grandSales, fpmate::Amount::FromCents(2420));
    EXPECT_EQ(totals.grandVoids, fpmate::Amount::FromCents(1220));
    EXPECT_EQ(DirectIoData("2050", "2400").substr(15, 9), "000000000");

    // The folder of the day lists the two files, named after the serial number.
    const std::string base = fSim->Url() + "/www/dati-rt/";
    const std::string folder = DayFolder(fSim->Clock());
    // The root listing ends with today's folder, written with a trailing slash.
    EXPECT_EQ(Links(Http("GET", base).body).back(), folder + "/");
    const std::vector<std::string> files = Links(Http("GET", base + folder + "/").body);
    ASSERT_EQ(files.size(), 2u);
    // Both file names start with serial, dash, the day folder and 'T'; the index order fixes the
    // XML first and the text report second.
    const std::string stem = fSim->SerialNumber() + "-" + folder + "T";
    EXPECT_EQ(files[0].rfind(stem, 0), 0u);
    EXPECT_NE(files[0].find("CORRISP.xml"), std::string::npos);
    EXPECT_NE(files[1].find("ZREPORT.txt"), std::string::npos);
    // These folders exist (status 200) but list nothing after a normal closing.
    for (const char* empty : {"demo/", "da-inviare/", "rifiutati/"}) {
        const HttpResult listing = Http("GET", base + empty);
        EXPECT_EQ(listing.status, 200);
        EXPECT_TRUE(Links(listing.body).empty()) << empty;
    }
    // A day without a closing has no folder and answers 404.
    EXPECT_EQ(Http("GET", base + "19990101/").status, 404);

    const std::vector<std::string> report = SplitLines(Http("GET", base + folder + "/" + files[1]).body);
    // The text report uses a decimal comma; sales include the voided 12.20 and no goods were
    // returned.
    EXPECT_EQ(ValueOf(report, "TOTALE GIORNO VENDITE"), "24,20");
    EXPECT_EQ(ValueOf(report, "TOTALE GIORNO RESO MERCE"), "0,00");
    EXPECT_EQ(ValueOf(report, "TOTALE GIORNO ANNULLAMENTI"), "12,20");
    EXPECT_EQ(ValueOf(report, "GRAN TOTALE VENDITE"), "24,20");
    EXPECT_EQ(ValueOf(report, "GRAN TOTALE ANNULLAMENTI"), "12,20");
    // The document count sits in a 10-wide column: two sales plus the void make 3.
    EXPECT_EQ(ValueOf(report, "NUMERO DOCUMENTI COMMERCIALI", 10), "3");

    const HttpResult takings = Http("GET", base + folder + "/" + files[0]);
    pugi::xml_document xml;
    ASSERT_TRUE(xml.load_string(takings.body.c_str()));
    const pugi::xml_node root = xml.document_element();
    // The transmission counter equals the closing number.
    EXPECT_EQ(std::string(root.child("Trasmissione").child("Progressivo").text().get()), "1");
    // The detection time must parse as ISO date-time; ParseISODateTime signals failure by
    // throwing.
    EXPECT_NO_THROW(zn::ParseISODateTime(root.child("DataOraRilevazione").text().get()));
    // Gross takings as a reader rebuilds them from the taxable amounts.
    zn::Currency sales;
    zn::Currency voids;
    // Each summary holds net amounts. The reader subtracts net voids and refunds, adds the tax,
    // then adds voids and refunds back grossed up at the rate. For example, a rate of 22 gives
    // factor 1.22, and a net void of 10.00 becomes 12.20.
    for (const pugi::xml_node summary : root.child("DatiRT").children("Riepilogo")) {
        const zn::Currency a = Amount(summary, "Ammontare");
        const zn::Currency v = Amount(summary, "TotaleAmmontareAnnulli");
        const zn::Currency r = Amount(summary, "TotaleAmmontareResi");
        const pugi::xml_node iva = summary.child("IVA");
        // A summary without an IVA node counts with rate 0 and no tax, so its factor is 1.
        const zn::Currency rate = iva ? Amount(iva, "AliquotaIVA") : zn::Currency();
        const zn::Currency tax = iva ? Amount(iva, "Imposta") : zn::Currency();
        const double factor = (100 + rate.ToDouble()) / 100;
        // Rounds to whole cents before converting, so each summary adds exact cents and the sum
        // compares equal to the text report.
        const zn::Currency grossVoids = zn::Currency::FromDouble(std::round(v.ToDouble() * factor * 100) / 100);
        const zn::Currency grossRefunds = zn::Currency::FromDouble(std::round(r.ToDouble() * factor * 100) / 100);
        sales += a - v - r + tax + grossVoids + grossRefunds;
        voids += grossVoids;
    }
    // The rebuilt totals must match the 24.20 and 12.20 of the text report.
    EXPECT_EQ(sales, zn::Currency::Parse("24.20"));
    EXPECT_EQ(voids, zn::Currency::Parse("12.20"));

    // The next day's receipts start again from 1 in closing 2.
    const FpAnswer next = Post(SaleReceipt());
    // After the closing, receipt numbers restart at 1 and the answer carries the next closing
    // number, 2.
    EXPECT_EQ(next.Info("fiscalReceiptNumber"), "1");
    EXPECT_EQ(next.Info("zRepNumber"), "2");
    // The closing also prints its heading on the paper roll.
    EXPECT_NE(fSim->PaperText().find("CHIUSURA GIORNALIERA"), std::string::npos);
}

TEST_F(ReportTest, XReportPrintsWithoutClosingTheDay) {
    ASSERT_TRUE(Post(SaleReceipt()).success);
    const FpAnswer x = Post(kXReport);
    ASSERT_TRUE(x.success);
    // An X report returns no closing number and leaves the day's 12.00 and the closing count of 0
    // in place.
    EXPECT_TRUE(x.Info("zRepNumber").empty());
    EXPECT_EQ(fSim->Totals().daySales, fpmate::Amount::FromCents(1200));
    EXPECT_EQ(fSim->Totals().lastZNumber, 0);
    EXPECT_NE(fSim->PaperText().find("LETTURA GIORNALIERA"), std::string::npos);

    // printXZReport does close the day, as closing 1.
    const FpAnswer xz = Post("<printerFiscalReport><printXZReport operator=\"01\"/></printerFiscalReport>");
    ASSERT_TRUE(xz.success);
    EXPECT_EQ(xz.Info("zRepNumber"), "1");
    // An unknown report element is refused with status 16 and changes nothing, so the closing
    // count stays 1.
    EXPECT_EQ(Post("<printerFiscalReport><printYReport operator=\"01\"/></printerFiscalReport>").status, 16);
    EXPECT_EQ(fSim->Totals().lastZNumber, 1);
}

TEST_F(ReportTest, MfZReportIsReadFromTheJournalAndWritesNoFiles) {
    fpmate::SimulatorOptions options = DefaultOptions();
    options.mode = fpmate::FiscalMode::MF;
    // Restart keeps the state folder but switches the fiscal mode.
    Restart(options);
    ASSERT_TRUE(Post(SaleReceipt()).success);
    ASSERT_TRUE(Post(kZReport).success);
    // In MF mode the closing writes no RT data files for the day.
    EXPECT_TRUE(fSim->RtDataFiles(DayFolder(fSim->Clock())).empty());

    // Journal read of today's Z reports, line by line after the login.
    const fpmate::TimeParts p = fpmate::PartsOf(fSim->Clock());
    // The journal request uses a two-digit year, unlike the four-digit folder name.
    const std::string day = Two(p.day) + Two(p.month) + Two(p.year % 100);
    // A fixed prefix plus today's date twice forms the 16 characters each answer echoes back; the
    // suffix "000" asks for the first line and "100" for each following one.
    const std::string prefix = "0115" + day + day;
    // Before the login call the journal read is refused with status 11.
    EXPECT_EQ(DirectIo("3103", prefix + "000").status, 11);
    DirectIoData("4038", "0280716" + std::string(35, ' '));
    std::vector<std::string> lines;
    FpAnswer answer = DirectIo("3103", prefix + "000");
    // Each line answer is 62 characters: the 16-character prefix followed by 46 characters of
    // journal text.
    while (answer.success && answer.Info("responseCommand") == "3103") {
        const std::string data = answer.Info("responseData");
        EXPECT_EQ(data.size(), 62u);
        EXPECT_EQ(data.substr(0, 16), prefix);
        lines.push_back(data.substr(16));
        answer = DirectIo("3103", prefix + "100");
    }
    // The end of the journal arrives as a successful answer under the other response command, not
    // as a failure.
    ASSERT_TRUE(answer.success);
    EXPECT_EQ(answer.Info("responseCommand"), "3102");

    // Substring search over all collected journal lines.
    auto has = [&](const std::string& aText) {
        for (const auto& line : lines) {
            if (line.find(aText) != std::string::npos) return true;
        }
        return false;
    };
    EXPECT_TRUE(has("RAPPORTO   FISCALE"));
    EXPECT_TRUE(has("TOTALE GIORNO  "));
    EXPECT_TRUE(has("SCONTRINI FISCALI"));
    EXPECT_TRUE(has("NUMERO AZZERAMENTI"));
    EXPECT_TRUE(has("SIGILLO FISCALE: "));
    // Date of the closing as day-month-two-digit-year followed by two spaces.
    const std::string dateLine = Two(p.day) + "-" + Two(p.month) + "-" + Two(p.year % 100) + "  ";
    EXPECT_TRUE(has(dateLine));
    // Another next-line request after the end is refused with status 11.
    EXPECT_EQ(DirectIo("3103", prefix + "100").status, 11);
}

TEST_F(ReportTest, TrainingModeClosingGoesToTheDemoFolder) {
    // Before the switch this directIO reads "010"; the call with "011" turns training mode on.
    EXPECT_EQ(DirectIoData("4214", "01"), "010");
    DirectIoData("4014", "011");
    EXPECT_TRUE(fSim->TrainingMode());
    // The 38th-offset character of this status answer flags training mode.
    EXPECT_EQ(DirectIoData("1138", "01").substr(38, 1), "1");
    ASSERT_TRUE(Post(SaleReceipt()).success);
    // Training sales stay out of the grand total.
    EXPECT_EQ(fSim->Totals().grandSales, fpmate::Amount());
    ASSERT_TRUE(Post(kZReport).success);
    // The training closing writes its two files into the demo folder and none into the day folder.
    EXPECT_EQ(fSim->RtDataFiles("demo").size(), 2u);
    EXPECT_TRUE(fSim->RtDataFiles(DayFolder(fSim->Clock())).empty());
}

}  // namespace
}  // namespace simtest
