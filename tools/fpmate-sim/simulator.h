#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "types/currency.h"
#include "types/datetime.h"
#include "tools/fpmate-sim/sim_types.h"

namespace fpmate {

struct SimulatorOptions {
    std::string host = "127.0.0.1";
    int port = 0;                       // 0: a free port
    std::optional<std::string> serial;  // 11 characters; replaces a saved one
    std::optional<FiscalMode> mode;     // replaces a saved one
    std::string stateDir;               // empty: the printer forgets everything when it stops
    std::string paperFile;              // empty: <stateDir>/paper.txt, or memory only
    std::string user;                   // digest authentication when not empty
    std::string password;
    std::function<void(const std::string&)> log;  // one line per request, from the server's threads
};

// The printer's counters, as the day and grand totals stand.
struct SimulatorTotals {
    zn::Currency daySales;
    zn::Currency dayRefunds;
    zn::Currency dayVoids;
    zn::Currency dayDiscounts;
    int dayCommercialDocuments = 0;
    int dayRefundDocuments = 0;
    int dayVoidDocuments = 0;
    int dayNonFiscalDocuments = 0;
    zn::Currency grandSales;
    zn::Currency grandRefunds;
    zn::Currency grandVoids;
    int lastZNumber = 0;
    int lastDocumentNumber = 0;  // within the open day
    bool dayOpen = false;
};

// One document of the electronic journal.
struct SimulatorDocument {
    std::string kind;  // sale, refund, void, invoice, nonfiscal, xreport, zreport
    int number = 0;
    int zNumber = 0;
    zn::TDateTime time = 0;
    zn::Currency total;
    bool refunded = false;
    bool voided = false;
    std::string lotteryCode;
    std::string lotteryState;
    std::vector<std::string> lines;
};

// A virtual RT fiscal printer serving the fpmate protocol over HTTP on
// loopback, for tests (in-process) and for the fpmate-sim program.
class Simulator {
public:
    // Loads the saved state when a state folder is given; raises zn::Error.
    explicit Simulator(SimulatorOptions aOptions = {});
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Starts serving on its own threads; raises zn::Error when it cannot listen.
    // After Stop it listens on the same port again.
    void Start();
    void Stop();
    int Port() const;
    // http://host:port, the printer's base address.
    std::string Url() const;

    // An empty user turns digest authentication off.
    void SetCredentials(const std::string& aUser, const std::string& aPassword);

    void InjectFault(const Fault& aFault);
    // Clears the waiting faults and the paper, cover and payment faults.
    void ClearFaults();
    void SetPaperState(PaperState aState);
    void SetCoverOpen(bool aOpen);
    void SetDrawerOpen(bool aOpen);
    // The next aCount EFT-POS payments are refused with aMessage.
    void DeclineNextPayments(int aCount, const std::string& aMessage = {});

    std::string SerialNumber() const;
    FiscalMode Mode() const;
    zn::TDateTime Clock() const;
    void SetClock(zn::TDateTime aDateTime);
    bool TrainingMode() const;
    bool DrawerOpen() const;
    std::string Display() const;
    std::string FpStatus() const;
    SimulatorTotals Totals() const;
    std::vector<SimulatorDocument> Journal() const;
    std::string PaperText() const;
    size_t PaperDocumentCount() const;
    // Files of an RT data folder ("20240325", "demo" ...) and their content.
    std::vector<std::string> RtDataFiles(const std::string& aFolder) const;
    std::optional<std::string> RtDataFile(const std::string& aFolder, const std::string& aName) const;
    // Sets the lottery transmission state (and error code) of a receipt; false when there is no such receipt
    // with a lottery code.
    bool SetLotteryState(int aZNumber, int aNumber, const std::string& aState, const std::string& aErrorCode = {});

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
};

}  // namespace fpmate
