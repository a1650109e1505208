/*
 * Wraps one emulated fiscal printer behind a small control API. An HTTP server answers the fpmate
 * service, fed by the printer, a fault queue and a digest authenticator, all owned by a private
 * Impl. Start and Stop run the server. The other methods inject faults, change the printer's
 * hardware state, clock and lottery states, or read totals, journal, paper and RT data. Every
 * access to printer state goes through Printer::Locked, and changes that must survive a restart
 * are saved inside that same lock.
 */
#include "tools/fpmate-sim/simulator.h"

#include "types/error.h"
#include "tools/fpmate-sim/digest_auth.h"
#include "tools/fpmate-sim/fault_injection.h"
#include "tools/fpmate-sim/http_server.h"
#include "tools/fpmate-sim/printer.h"

namespace fpmate {

namespace {

// Copies only the printer's options; host, port and credentials stay with the server and the
// authenticator.
PrinterConfig ConfigOf(const SimulatorOptions& aOptions) {
    PrinterConfig config;
    config.serial = aOptions.serial;
    config.mode = aOptions.mode;
    config.stateDir = aOptions.stateDir;
    config.paperFile = aOptions.paperFile;
    config.log = aOptions.log;
    return config;
}

}  // namespace

struct Simulator::Impl {
    // Members are built in declaration order, so the printer, fault queue and authenticator exist
    // before the server that takes references to them, and the server is destroyed first.
    explicit Impl(const SimulatorOptions& aOptions)
        : options(aOptions), printer(ConfigOf(aOptions)), server(printer, faults, authenticator, aOptions.log) {
        authenticator.SetCredentials(aOptions.user, aOptions.password);
    }

    SimulatorOptions options;
    Printer printer;
    FaultQueue faults;
    DigestAuthenticator authenticator;
    HttpServer server;
    bool running = false;
};

Simulator::Simulator(SimulatorOptions aOptions) : fImpl(std::make_unique<Impl>(aOptions)) {}

Simulator::~Simulator() {
    Stop();
}

void Simulator::Start() {
    // Starting twice is a no-op.
    if (fImpl->running) return;
    // Started again, the printer comes back at the address it had.
    const int port = fImpl->options.port != 0 ? fImpl->options.port : fImpl->server.Port();
    fImpl->server.Start(fImpl->options.host, port);
    fImpl->running = true;
}

void Simulator::Stop() {
    if (!fImpl->running) return;
    fImpl->server.Stop();
    fImpl->running = false;
}

int Simulator::Port() const {
    return fImpl->server.Port();
}

std::string Simulator::Url() const {
    const std::string& host = fImpl->options.host;
    // Any colon in the host is taken as an IPv6 literal, so ::1 is written as [::1] before the
    // port.
    const bool ipv6 = host.find(':') != std::string::npos;
    return "http://" + (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(Port());
}

void Simulator::SetCredentials(const std::string& aUser, const std::string& aPassword) {
    fImpl->authenticator.SetCredentials(aUser, aPassword);
}

void Simulator::InjectFault(const Fault& aFault) {
    fImpl->faults.Add(aFault);
}

void Simulator::ClearFaults() {
    // Besides emptying the queue, this undoes the printer conditions set through this API: paper
    // back to Ok, cover closed, no payments declined. The drawer and clock are left as they are.
    fImpl->faults.Clear();
    fImpl->printer.Locked([](PrinterCore& aCore) {
        aCore.paperState = PaperState::Ok;
        aCore.coverOpen = false;
        aCore.declinedPayments = 0;
    });
}

void Simulator::SetPaperState(PaperState aState) {
    fImpl->printer.Locked([&](PrinterCore& aCore) { aCore.paperState = aState; });
}

void Simulator::SetCoverOpen(bool aOpen) {
    fImpl->printer.Locked([&](PrinterCore& aCore) { aCore.coverOpen = aOpen; });
}

void Simulator::SetDrawerOpen(bool aOpen) {
    Printer& printer = fImpl->printer;
    printer.Locked([&](PrinterCore& aCore) {
        aCore.state.drawerOpen = aOpen;
        aCore.dirty = true;
        // Saved at once, inside the lock, because the drawer flag is part of the printer state
        // that is saved.
        printer.SaveLocked();
    });
}

void Simulator::DeclineNextPayments(int aCount, const std::string& aMessage) {
    fImpl->printer.Locked([&](PrinterCore& aCore) {
        // Replaces any earlier count and message.
        aCore.declinedPayments = aCount;
        aCore.declineMessage = aMessage;
    });
}

std::string Simulator::SerialNumber() const {
    return fImpl->printer.Locked([](PrinterCore& aCore) { return aCore.state.serial; });
}

FiscalMode Simulator::Mode() const {
    return fImpl->printer.Locked([](PrinterCore& aCore) { return aCore.state.mode; });
}

zn::TDateTime Simulator::Clock() const {
    return fImpl->printer.Locked([](PrinterCore& aCore) { return aCore.Now(); });
}

void Simulator::SetClock(zn::TDateTime aDateTime) {
    Printer& printer = fImpl->printer;
    printer.Locked([&](PrinterCore& aCore) {
        // Only the offset from the computer's clock is stored, so the printer clock keeps running
        // from the set time, and the offset survives a restart through the save below.
        aCore.state.clockOffset = aDateTime - ComputerNow();
        aCore.dirty = true;
        printer.SaveLocked();
    });
}

bool Simulator::TrainingMode() const {
    return fImpl->printer.Locked([](PrinterCore& aCore) { return aCore.state.TrainingMode(); });
}

bool Simulator::DrawerOpen() const {
    return fImpl->printer.Locked([](PrinterCore& aCore) { return aCore.state.drawerOpen; });
}

std::string Simulator::Display() const {
    return fImpl->printer.Locked([](PrinterCore& aCore) { return aCore.state.display; });
}

std::string Simulator::FpStatus() const {
    return fImpl->printer.Locked([](PrinterCore& aCore) { return aCore.FpStatus(); });
}

SimulatorTotals Simulator::Totals() const {
    // The totals are copied inside one lock, so the snapshot is consistent even while requests are
    // being processed.
    return fImpl->printer.Locked([](PrinterCore& aCore) {
        const PrinterState& state = aCore.state;
        SimulatorTotals totals;
        totals.daySales = state.day.Sales();
        totals.dayRefunds = state.day.Refunds();
        totals.dayVoids = state.day.Voids();
        totals.dayDiscounts = state.day.discounts;
        totals.dayCommercialDocuments = state.day.commercialDocuments;
        totals.dayRefundDocuments = state.day.refundDocuments;
        totals.dayVoidDocuments = state.day.voidDocuments;
        totals.dayNonFiscalDocuments = state.day.nonFiscalDocuments;
        totals.grandSales = state.grand.sales;
        totals.grandRefunds = state.grand.refunds;
        totals.grandVoids = state.grand.voids;
        totals.lastZNumber = state.lastZNumber;
        totals.lastDocumentNumber = state.lastDocumentNumber;
        totals.dayOpen = state.DayOpen();
        return totals;
    });
}

std::vector<SimulatorDocument> Simulator::Journal() const {
    return fImpl->printer.Locked([](PrinterCore& aCore) {
        std::vector<SimulatorDocument> documents;
        for (const auto& d : aCore.state.journal.Documents()) {
            // Each journal entry is copied, with its kind turned into a name, so callers get no
            // reference into the locked state.
            documents.push_back({DocumentKindName(d.kind), d.number, d.zNumber, d.time, d.total, d.refunded,
                                 d.voided, d.lotteryCode, d.lotteryState, d.lines});
        }
        return documents;
    });
}

std::string Simulator::PaperText() const {
    return fImpl->printer.Locked([](PrinterCore& aCore) { return aCore.paper.Text(); });
}

size_t Simulator::PaperDocumentCount() const {
    return fImpl->printer.Locked([](PrinterCore& aCore) { return aCore.paper.Documents().size(); });
}

std::vector<std::string> Simulator::RtDataFiles(const std::string& aFolder) const {
    return fImpl->printer.Locked([&](PrinterCore& aCore) { return aCore.rtData.Files(aFolder); });
}

std::optional<std::string> Simulator::RtDataFile(const std::string& aFolder, const std::string& aName) const {
    return fImpl->printer.Locked([&](PrinterCore& aCore) { return aCore.rtData.Read(aFolder, aName); });
}

bool Simulator::SetLotteryState(int aZNumber, int aNumber, const std::string& aState,
                                const std::string& aErrorCode) {
    Printer& printer = fImpl->printer;
    return printer.Locked([&](PrinterCore& aCore) {
        for (auto& d : aCore.state.journal.Documents()) {
            // Only a commercial document of that closing and number that carries a lottery code is
            // changed. The first match is updated and saved; false means none matched.
            if (d.IsCommercial() && d.zNumber == aZNumber && d.number == aNumber && !d.lotteryCode.empty()) {
                d.lotteryState = aState;
                d.lotteryError = aErrorCode;
                aCore.dirty = true;
                printer.SaveLocked();
                return true;
            }
        }
        return false;
    });
}

}  // namespace fpmate
