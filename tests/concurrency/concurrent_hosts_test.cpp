// Host threads calling the exports at once, several of them on one printer.
// The library serialises the calls: every answer must come back whole and
// from its own printer, each printer must get every document exactly once,
// and each device log must hold every call's section, in an order the
// calling threads allow.

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "types/currency.h"
#include "exports/host.h"
#include "fpmate/fpmate_fixture.h"
#include "io_base/test_channel.h"
#include "receipts/receipt_xml.h"
#include "tools/fpmate-sim/simulator.h"

namespace zn::concurrency_test {
namespace {

using fpmate_test::Field;
using fpmate_test::Library;
using testing::Answer;
using testing::LogMessages;
using testing::TempFolder;

// Four emulated printers shared by eight threads, so every printer is called from several threads
// at once.
constexpr int kDevices = 4;
constexpr int kThreads = 8;
// Calls over the whole run, split among the threads by Plan.
constexpr int kDefaultCalls = 10000;

// Calls of the whole run; ZN_TEST_CONCURRENCY_CALLS lowers the count where
// every call is slow (under the thread sanitizer).
int TotalCalls() {
    const char* text = std::getenv("ZN_TEST_CONCURRENCY_CALLS");
    // atoi yields 0 for text that is not a number, so zero, a negative count or junk falls back to
    // the default.
    const int calls = text != nullptr ? std::atoi(text) : 0;
    return calls > 0 ? calls : kDefaultCalls;
}

enum class Kind { Status, Display, NonFiscal, Fiscal, OpenDrawer, DrawerStatus };

struct KindInfo {
    Kind kind;
    const char* exportName;
    const char* section;  // title of the call's log section
    const char* fields;   // the answer's elements, in order
    bool marked;          // the request carries the call's own text to the printer
    int weight;           // share of the calls
};

// Weights sum to 12. In every 12 calls there are on average 2 status reads, 3 display writes, 2
// non-fiscal receipts, 3 fiscal receipts, 1 drawer opening and 1 drawer status read.
const KindInfo kKinds[] = {
    {Kind::Status, "GETSTATUS", "GetStatus",
     "DayOpened DateTime PaperEnd PaperNearEnd CoverOpen FiscalReceiptOpen ReceiptOpen TrainingMode FirmwareVersion "
     "SerialNumber FiscalMode Error ErrorText LogFileName",
     false, 2},
    {Kind::Display, "DISPLAY", "WriteDisplay", "Error ErrorText LogFileName", true, 3},
    {Kind::NonFiscal, "PRINTNFR", "PrintNFReceipt", "NFReceiptDateTime NFReceiptNumber Error ErrorText LogFileName",
     true, 2},
    {Kind::Fiscal, "PRINTFR", "PrintReceipt",
     "ReceiptDateTime ReceiptNumber DeviceSerialNumber EJNumber EJClosingNumber ServerSerialNumber ReceiptText "
     "ReceiptImage InvoiceNumber InvoiceDateTime MessageText Error ErrorText LogFileName",
     true, 3},
    {Kind::OpenDrawer, "OPENDR", "OpenDrawer", "Error ErrorText LogFileName", false, 1},
    {Kind::DrawerStatus, "GETDRSTATUS", "GetDrawerStatus", "IsOpen Error ErrorText LogFileName", false, 1},
};

// Every Kind has a row in kKinds, so the found iterator is never the end.
const KindInfo& InfoOf(Kind aKind) {
    return *std::find_if(std::begin(kKinds), std::end(kKinds), [&](const KindInfo& i) { return i.kind == aKind; });
}

// One call a thread makes, fixed before the threads start.
struct PlannedCall {
    int thread = 0;
    int device = 0;
    Kind kind = Kind::Status;
    std::string marker;  // unique in the run
    fpmate::Amount price;  // fiscal receipts
};

// What came back, checked on the calling thread.
struct Outcome {
    bool ok = false;
    int receiptNumber = 0;
};

// Matches what MarkerOf produces: one thread digit, as kThreads is below 10, and a five-digit
// index.
const std::regex kMarker("T[0-9]N[0-9]{5}");

std::string MarkerOf(int aThread, int aIndex) {
    // T, one digit, N and five digits fill 8 of the 16 bytes while the thread stays below 10 and
    // the index below 100000.
    char text[16];
    std::snprintf(text, sizeof text, "T%dN%05d", aThread, aIndex);
    return text;
}

// Each thread's list comes from its own generator seeded with its index plus one, so the plan is
// the same on every run.
std::vector<std::vector<PlannedCall>> Plan(int aTotalCalls) {
    int totalWeight = 0;
    for (const KindInfo& info : kKinds) totalWeight += info.weight;
    std::vector<std::vector<PlannedCall>> plan(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        std::mt19937 random(static_cast<unsigned>(t + 1));
        // The remainder goes one each to the first threads: 10 calls over 8 threads give 2 to
        // threads 0 and 1 and 1 to the rest.
        const int calls = aTotalCalls / kThreads + (t < aTotalCalls % kThreads ? 1 : 0);
        for (int i = 0; i < calls; ++i) {
            PlannedCall call;
            call.thread = t;
            call.device = static_cast<int>(random() % kDevices);
            // pick falls in 0 to 11 and walks the weights: 0 and 1 give Status, 2 to 4 Display, 5
            // and 6 NonFiscal, 7 to 9 Fiscal, 10 OpenDrawer and 11 DrawerStatus.
            int pick = static_cast<int>(random() % static_cast<unsigned>(totalWeight));
            for (const KindInfo& info : kKinds) {
                if (pick < info.weight) {
                    call.kind = info.kind;
                    break;
                }
                pick -= info.weight;
            }
            call.marker = MarkerOf(t, i);
            call.price = fpmate::Amount::FromRaw(12500 * (1 + i % 8));  // 1.25 to 10.00
            plan[t].push_back(call);
        }
    }
    return plan;
}

// Builds the request's documents. Display, non-fiscal and fiscal requests carry the marker, so it
// can be found later in the log and on the printer; a status read sends none.
std::string Documents(const PlannedCall& aCall) {
    switch (aCall.kind) {
        case Kind::Display:
            return "<Display><Lines><Text><Value>" + aCall.marker +
                   "</Value><Alignment>left</Alignment></Text></Lines></Display>";
        case Kind::NonFiscal:
            return "<NFReceipt><Lines><Text><Value>" + aCall.marker +
                   "</Value><Size>1</Size><Alignment>left</Alignment></Text></Lines></NFReceipt>";
        case Kind::Fiscal: {
            const std::string price = aCall.price.Fixed(2);
            test::ReceiptXml receipt;
            receipt.lines = test::Sale("ART " + aCall.marker, price);
            receipt.payments = test::Payment("cash", price, "CONTANTI");
            return receipt.Text();
        }
        case Kind::OpenDrawer:
        case Kind::DrawerStatus:
            // Both drawer calls name drawer 1.
            return "<Drawer><Number>1</Number></Drawer>";
        case Kind::Status:
            break;
    }
    return {};
}

// Splits on whitespace, turning a KindInfo's field list into the names CheckAnswer compares.
std::vector<std::string> Words(const std::string& aText) {
    std::istringstream in(aText);
    return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

// One OPENed printer, each on an emulator of its own with its own serial
// number, so that an answer from the wrong printer shows.
struct Printer {
    std::unique_ptr<fpmate::Simulator> simulator;
    std::string serial;
    std::string logId;
    // 0 means not open or already closed; TearDown closes only nonzero handles.
    int handle = 0;
    std::string logFile;
    // The emulator's counters just after OPEN, so later checks compare differences and ignore what
    // OPEN did.
    fpmate::SimulatorTotals before;
    std::string display;  // as the calls left it
};

// A log section: its title and the call texts its posted requests carry.
struct Section {
    std::string title;
    std::vector<std::string> markers;
};

class ConcurrentHosts : public ::testing::Test {
protected:
    void SetUp() override {
        // ZNRP_HOME moves the host folder into the test's temporary folder, where the device logs
        // land.
        setenv("ZNRP_HOME", fHome.String().c_str(), 1);
        for (int d = 0; d < kDevices; ++d) {
            Printer& printer = fPrinters[d];
            // Serial numbers differ in the last digit, so a status or receipt from the wrong
            // printer fails the serial check.
            printer.serial = "99MEY00000" + std::to_string(d);
            printer.logId = "conc" + std::to_string(d);
            fpmate::SimulatorOptions options;
            options.serial = printer.serial;
            printer.simulator = std::make_unique<fpmate::Simulator>(options);
            printer.simulator->Start();
            // OPEN is called with handle 0 and answers the handle for later calls and the device's
            // log file.
            const Answer open = Library().Call("OPEN", Request(printer, 0, ""));
            ASSERT_EQ(open.result, 0) << open.error;
            printer.handle = std::stoi(Field(open.output, "Handle"));
            printer.logFile = Field(open.output, "LogFileName");
            printer.before = printer.simulator->Totals();
        }
    }

    void TearDown() override {
        for (Printer& printer : fPrinters) {
            // Closes what the test left open; the main test closes its printers itself and sets
            // their handles to 0.
            if (printer.handle != 0) Library().Call("CLOSE", Request(printer, printer.handle, ""));
        }
        // The emulators stop only after every CLOSE.
        for (Printer& printer : fPrinters) printer.simulator.reset();
        unsetenv("ZNRP_HOME");
    }

    static std::string Request(const Printer& aPrinter, int aHandle, const std::string& aDocuments) {
        return "<Request><Driver>ZNRP_EPSFPXML_20</Driver><Handle>" + std::to_string(aHandle) + "</Handle><LogId>" +
               aPrinter.logId + "</LogId><Connection><Type>http</Type><URL>" + aPrinter.simulator->Url() +
               "</URL></Connection><Parameters></Parameters>" + aDocuments + "</Request>";
    }

    // Runs one thread's calls; problems are kept, not asserted, so that a
    // broken run reports a few of them instead of thousands.
    void RunThread(const std::vector<PlannedCall>& aCalls, std::vector<Outcome>& aOutcomes,
                   std::vector<std::string>& aProblems) const {
        // Drawers this thread has opened. Once it has opened one, its status reads must report it
        // open, since no planned call closes a drawer.
        std::set<int> drawersOpened;
        for (size_t i = 0; i < aCalls.size(); ++i) {
            const PlannedCall& call = aCalls[i];
            const KindInfo& info = InfoOf(call.kind);
            const Printer& printer = fPrinters[call.device];
            const Answer answer = Library().Call(info.exportName, Request(printer, printer.handle, Documents(call)));
            const std::string problem = CheckAnswer(call, answer, printer, drawersOpened.contains(call.device));
            if (!problem.empty()) {
                aProblems.push_back(call.marker + " " + info.exportName + " on printer " +
                                    std::to_string(call.device) + ": " + problem);
                // A failed call gets no outcome: ok stays false and the receipt number stays 0.
                continue;
            }
            aOutcomes[i].ok = true;
            // CheckAnswer has already made sure ReceiptNumber is non-empty and all digits.
            if (call.kind == Kind::Fiscal) aOutcomes[i].receiptNumber = std::stoi(Field(answer.output, "ReceiptNumber"));
            if (call.kind == Kind::OpenDrawer) drawersOpened.insert(call.device);
        }
    }

    static std::string CheckAnswer(const PlannedCall& aCall, const Answer& aAnswer, const Printer& aPrinter,
                                   bool aDrawerOpened) {
        if (aAnswer.result != 0) return "result " + std::to_string(aAnswer.result) + ", " + aAnswer.error;
        // On success the error output must be null, not merely empty.
        if (!aAnswer.errorNull) return "error text \"" + aAnswer.error + "\" on success";
        pugi::xml_document fragment;
        // The output is several sibling elements; wrapping them gives pugixml one root to parse.
        const std::string wrapped = "<Answer>" + aAnswer.output + "</Answer>";
        if (!fragment.load_buffer(wrapped.data(), wrapped.size())) return "malformed answer " + aAnswer.output;
        std::vector<std::string> names;
        for (const pugi::xml_node child : fragment.document_element().children()) {
            if (child.type() == pugi::node_element) names.push_back(child.name());
        }
        // The names must equal the kind's list in order, so a missing, extra or reordered element
        // fails.
        if (names != Words(InfoOf(aCall.kind).fields)) return "unexpected elements in " + aAnswer.output;
        if (Field(aAnswer.output, "Error") != "False" || !Field(aAnswer.output, "ErrorText").empty()) {
            return "failure in " + aAnswer.output;
        }
        // Each device has its own log file, so a different file means the answer came from another
        // device.
        if (Field(aAnswer.output, "LogFileName") != aPrinter.logFile) return "another log in " + aAnswer.output;
        switch (aCall.kind) {
            case Kind::Status:
                if (Field(aAnswer.output, "SerialNumber") != aPrinter.serial) return "another printer's status";
                break;
            case Kind::Fiscal:
                if (Field(aAnswer.output, "DeviceSerialNumber") != aPrinter.serial) return "another printer's receipt";
                // Only a non-empty, all-digit number passes.
                if (Field(aAnswer.output, "ReceiptNumber").find_first_not_of("0123456789") != std::string::npos ||
                    Field(aAnswer.output, "ReceiptNumber").empty()) {
                    return "receipt number " + Field(aAnswer.output, "ReceiptNumber");
                }
                break;
            case Kind::DrawerStatus:
                // Checked only after this thread opened the drawer; before that it may be either
                // open or closed.
                if (aDrawerOpened && Field(aAnswer.output, "IsOpen") != "True") return "drawer opened reads closed";
                break;
            default:
                break;
        }
        return {};
    }

    // The device's log files, rolled-over ones first, in the order written.
    std::vector<std::string> LogFiles(const Printer& aPrinter) const {
        // Roll-over files carry the stem, an underscore and a timestamp, so sorting their names
        // gives the order they were written, and the current file is put last.
        const std::filesystem::path base(aPrinter.logFile);
        const std::string rolledPrefix = base.stem().string() + "_";
        std::vector<std::string> rolled;
        for (const auto& entry : std::filesystem::directory_iterator(base.parent_path())) {
            if (entry.path().filename().string().starts_with(rolledPrefix)) rolled.push_back(entry.path().string());
        }
        std::sort(rolled.begin(), rolled.end());
        rolled.push_back(base.string());
        return rolled;
    }

    std::vector<Section> Sections(const Printer& aPrinter) const {
        // A section starts with a message of 60 dashes and a space, and the rest of that message
        // is its title.
        const std::string rule = std::string(60, '-') + " ";
        std::vector<Section> sections;
        for (const std::string& file : LogFiles(aPrinter)) {
            for (const std::string& message : LogMessages(file)) {
                if (message.starts_with(rule)) {
                    sections.push_back({message.substr(rule.size()), {}});
                } else if (!sections.empty() && message.starts_with("Write [")) {
                    for (std::sregex_iterator m(message.begin(), message.end(), kMarker), end; m != end; ++m) {
                        sections.back().markers.push_back(m->str());
                    }
                }
            }
        }
        return sections;
    }

    TempFolder fHome;
    Printer fPrinters[kDevices];
};

// What the emulator of aDevice holds against the calls made on it.
void CheckPrinter(const Printer& aPrinter, const std::vector<const PlannedCall*>& aCalls,
                  const std::map<const PlannedCall*, Outcome>& aOutcomes, std::vector<std::string>& aProblems) {
    const fpmate::SimulatorTotals totals = aPrinter.simulator->Totals();
    int fiscal = 0;
    int nonFiscal = 0;
    fpmate::Amount sales;
    // Maps each receipt number to the call that was answered it.
    std::map<int, const PlannedCall*> byNumber;
    std::map<int, int> lastNumberOfThread;
    for (const PlannedCall* call : aCalls) {
        if (call->kind == Kind::NonFiscal) ++nonFiscal;
        if (call->kind != Kind::Fiscal) continue;
        ++fiscal;
        sales += call->price;
        const int number = aOutcomes.at(call).receiptNumber;
        // emplace fails on a number already taken, so a number answered to two calls is reported.
        if (!byNumber.emplace(number, call).second) aProblems.push_back("receipt number given twice: " + call->marker);
        int& last = lastNumberOfThread[call->thread];
        // A thread's entry starts at 0, and its receipts on one printer must be numbered in the
        // order it made them.
        if (number <= last) aProblems.push_back("receipt numbers of one thread not increasing at " + call->marker);
        last = number;
    }
    // The run's first receipt follows the number the printer had reached after OPEN.
    const int first = aPrinter.before.lastDocumentNumber + 1;
    // With unique numbers, fiscal of them, lowest equal to first and highest equal to first +
    // fiscal - 1, there are no gaps: with first 8 and 3 receipts, exactly 8, 9 and 10.
    if (!byNumber.empty() && (byNumber.begin()->first != first || byNumber.rbegin()->first != first + fiscal - 1)) {
        aProblems.push_back(aPrinter.serial + ": receipt numbers are not " + std::to_string(first) + " to " +
                            std::to_string(first + fiscal - 1));
    }
    // Counters are compared as differences from before. Fiscal receipts, the last document number,
    // the day's sales and the non-fiscal documents must each match the calls.
    if (totals.dayCommercialDocuments - aPrinter.before.dayCommercialDocuments != fiscal ||
        totals.lastDocumentNumber != aPrinter.before.lastDocumentNumber + fiscal ||
        totals.daySales - aPrinter.before.daySales != sales ||
        totals.dayNonFiscalDocuments - aPrinter.before.dayNonFiscalDocuments != nonFiscal) {
        aProblems.push_back(aPrinter.serial + ": the printer's counters differ from the calls made");
    }

    // Each receipt holds the sale of the call that was answered its number;
    // each non-fiscal text was printed once.
    std::multiset<std::string> printedTexts;
    for (const fpmate::SimulatorDocument& document : aPrinter.simulator->Journal()) {
        std::string text;
        for (const std::string& line : document.lines) text += line + "\n";
        // A sale must have been answered to some call, carry that call's marker in its lines and
        // total that call's price.
        if (document.kind == "sale") {
            const auto found = byNumber.find(document.number);
            if (found == byNumber.end()) {
                aProblems.push_back(aPrinter.serial + ": receipt " + std::to_string(document.number) + " unanswered");
            } else if (text.find(found->second->marker) == std::string::npos || document.total != found->second->price) {
                aProblems.push_back(aPrinter.serial + ": receipt " + std::to_string(document.number) +
                                    " is not the sale of " + found->second->marker);
            }
        } else if (document.kind == "nonfiscal") {
            for (std::sregex_iterator m(text.begin(), text.end(), kMarker), end; m != end; ++m) {
                printedTexts.insert(m->str());
            }
        }
    }
    std::multiset<std::string> sentTexts;
    for (const PlannedCall* call : aCalls) {
        if (call->kind == Kind::NonFiscal) sentTexts.insert(call->marker);
    }
    // Multisets, so a text printed twice or missing makes them differ.
    if (printedTexts != sentTexts) aProblems.push_back(aPrinter.serial + ": non-fiscal documents differ from the calls");
}

// The device log against the calls made on it: one section per call, with
// the call's text in its own section, each thread's calls in the order it
// made them.
void CheckLog(const Printer& aPrinter, std::vector<Section> aSections, const std::vector<const PlannedCall*>& aCalls,
              std::vector<std::string>& aProblems) {
    const auto report = [&](const std::string& aText) { aProblems.push_back(aPrinter.logId + " log: " + aText); };
    // OPEN's sections first, CLOSE's last.
    const std::vector<std::string> opening = {"Open", "GetStatus", "GetVATTable"};
    // At least the three opening sections and Close must be present.
    if (aSections.size() < opening.size() + 1) return report("sections missing");
    for (size_t i = 0; i < opening.size(); ++i) {
        if (aSections[i].title != opening[i]) return report("begins with " + aSections[i].title);
    }
    if (aSections.back().title != "Close") return report("ends with " + aSections.back().title);
    // Removing OPEN's three sections and CLOSE's one leaves only those of the test's calls.
    aSections.erase(aSections.begin(), aSections.begin() + static_cast<std::ptrdiff_t>(opening.size()));
    aSections.pop_back();

    std::map<std::string, int> expected;
    std::map<std::string, const PlannedCall*> byMarker;
    for (const PlannedCall* call : aCalls) {
        // expected counts every call by section title; byMarker holds only the kinds whose request
        // carries the marker.
        ++expected[InfoOf(call->kind).section];
        if (InfoOf(call->kind).marked) byMarker[call->marker] = call;
    }
    std::map<std::string, int> found;
    std::map<const PlannedCall*, size_t> position;
    for (size_t s = 0; s < aSections.size(); ++s) {
        const Section& section = aSections[s];
        ++found[section.title];
        const bool marked = std::any_of(std::begin(kKinds), std::end(kKinds), [&](const KindInfo& i) {
            return i.marked && section.title == i.section;
        });
        // A marked section must carry exactly one marker and an unmarked one none, so a section
        // with a second call's text shows calls mixed up.
        if (section.markers.size() != (marked ? 1u : 0u)) {
            report("section " + std::to_string(s) + " " + section.title + " carries " +
                   std::to_string(section.markers.size()) + " call texts");
            continue;
        }
        if (!marked) continue;
        const auto call = byMarker.find(section.markers.front());
        if (call == byMarker.end() || InfoOf(call->second->kind).section != section.title) {
            report(section.markers.front() + " in a " + section.title + " section");
        } else if (!position.emplace(call->second, s).second) {
            report(section.markers.front() + " written twice");
        }
    }
    if (found != expected) report("section counts differ from the calls");
    if (position.size() != byMarker.size()) report("call texts missing");
    // The last display section with a marker must match what the emulator shows, so the log's
    // order agrees with the order the printer received the display calls.
    const auto lastDisplay = std::find_if(aSections.rbegin(), aSections.rend(), [](const Section& aSection) {
        return aSection.title == InfoOf(Kind::Display).section && !aSection.markers.empty();
    });
    if (lastDisplay != aSections.rend() && !aPrinter.display.starts_with(lastDisplay->markers.front())) {
        report("the display shows \"" + aPrinter.display + "\", the last call wrote " + lastDisplay->markers.front());
    }

    // Sections of each title up to each position.
    std::map<std::string, std::vector<int>> before;
    // counts has one more entry than there are sections, and counts[s] is the number of that title
    // among the first s sections. For Display, Status, Display, Display's counts are 0, 1, 1, 2.
    for (const KindInfo& info : kKinds) before[info.section].assign(aSections.size() + 1, 0);
    for (size_t s = 0; s < aSections.size(); ++s) {
        for (auto& [title, counts] : before) counts[s + 1] = counts[s] + (aSections[s].title == title ? 1 : 0);
    }
    // A thread's calls come one after another: its earlier calls lie before
    // each of its marked sections, its later ones after it.
    for (int t = 0; t < kThreads; ++t) {
        std::vector<const PlannedCall*> own;
        for (const PlannedCall* call : aCalls) {
            if (call->thread == t) own.push_back(call);
        }
        std::map<std::string, int> total;
        for (const PlannedCall* call : own) ++total[InfoOf(call->kind).section];
        std::map<std::string, int> earlier;
        size_t lastPosition = 0;
        bool any = false;
        for (const PlannedCall* call : own) {
            const auto at = position.find(call);
            if (at != position.end()) {
                // A thread's marked calls must appear in the log in the order the thread made
                // them.
                if (any && at->second <= lastPosition) report(call->marker + " written before an earlier call");
                lastPosition = at->second;
                any = true;
                for (const auto& [title, counts] : before) {
                    // Sections of this title strictly before this one and strictly after it.
                    const int sectionsBefore = counts[at->second];
                    const int sectionsAfter = counts.back() - counts[at->second + 1];
                    const int callsBefore = earlier[title];
                    // The thread's later calls of this title, leaving out the current call when it
                    // has that title.
                    const int callsAfter = total[title] - callsBefore - (title == InfoOf(call->kind).section ? 1 : 0);
                    // Each earlier call of the thread needs a section of its title before this
                    // one, and each later call one after it. Fewer on either side means a section
                    // was logged out of order.
                    if (sectionsBefore < callsBefore || sectionsAfter < callsAfter) {
                        report(title + " sections out of order around " + call->marker);
                    }
                }
            }
            // Counted for every call, marked or not, since unmarked calls still place sections in
            // order.
            ++earlier[InfoOf(call->kind).section];
        }
    }
}

TEST_F(ConcurrentHosts, EightThreadsOnFourPrintersGetEveryCallDoneAndLogged) {
    // The plan is made before any thread starts and never changes, so pointers taken into it later
    // stay valid.
    const std::vector<std::vector<PlannedCall>> plan = Plan(TotalCalls());
    std::vector<std::vector<Outcome>> outcomes(kThreads);
    std::vector<std::vector<std::string>> problems(kThreads);
    {
        // jthreads join when the block ends, so every call has finished before the outcomes are
        // read.
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            outcomes[t].resize(plan[t].size());
            // Each thread writes only its own outcome and problem lists, so no lock is needed.
            threads.emplace_back([&, t] { RunThread(plan[t], outcomes[t], problems[t]); });
        }
    }
    std::vector<std::string> all;
    for (const auto& list : problems) all.insert(all.end(), list.begin(), list.end());

    std::vector<const PlannedCall*> calls[kDevices];
    std::map<const PlannedCall*, Outcome> outcomeOf;
    for (int t = 0; t < kThreads; ++t) {
        for (size_t i = 0; i < plan[t].size(); ++i) {
            calls[plan[t][i].device].push_back(&plan[t][i]);
            outcomeOf[&plan[t][i]] = outcomes[t][i];
        }
    }
    // The printer checks need every call's receipt number; after call problems they would only add
    // noise.
    if (all.empty()) {
        for (int d = 0; d < kDevices; ++d) CheckPrinter(fPrinters[d], calls[d], outcomeOf, all);
    }
    // CLOSE drains the device's log into its file.
    for (Printer& printer : fPrinters) {
        // The display is read before CLOSE, as the last display call left it.
        printer.display = printer.simulator->Display();
        const Answer close = Library().Call("CLOSE", Request(printer, printer.handle, ""));
        EXPECT_EQ(close.result, 0) << close.error;
        printer.handle = 0;
    }
    // Sections are read from the files only after every CLOSE.
    for (int d = 0; d < kDevices; ++d) CheckLog(fPrinters[d], Sections(fPrinters[d]), calls[d], all);

    std::string shown;
    // At most the first 20 problems are shown.
    for (size_t i = 0; i < all.size() && i < 20; ++i) shown += all[i] + "\n";
    EXPECT_TRUE(all.empty()) << all.size() << " problems, the first ones:\n" << shown;
}

// A printer that falls silent holds up its own device only: the status reads
// of another device finish while its call still waits for the answer.
TEST_F(ConcurrentHosts, AStalledPrinterDoesNotHoldUpTheOthers) {
    using Clock = std::chrono::steady_clock;
    // The default 10000 calls give 100 reads, and never fewer than 10.
    const int reads = std::max(10, TotalCalls() / 100);
    const Printer& healthy = fPrinters[1];
    const auto statusReads = [&] {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < reads; ++i) {
            const Answer answer = Library().Call("GETSTATUS", Request(healthy, healthy.handle, ""));
            EXPECT_EQ(answer.result, 0) << answer.error;
        }
        return Clock::now() - start;
    };
    // Baseline time for the reads while no printer stalls.
    const Clock::duration calm = statusReads();

    const Printer& stalled = fPrinters[0];
    fpmate::Fault silence;
    silence.kind = fpmate::FaultKind::Delay;
    // The stalled printer answers after 10 s, long after the other reads should have finished.
    silence.delayMs = 10000;
    stalled.simulator->InjectFault(silence);
    std::atomic<bool> stalledAnswered{false};
    std::thread stalledCall([&] {
        Library().Call("GETSTATUS", Request(stalled, stalled.handle, ""));
        stalledAnswered = true;
    });
    // The pause lets the stalled call reach the library before the other device's reads start.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const Clock::duration during = statusReads();
    // Read before the join: true only if the stalled call was still waiting when the reads ended.
    const bool overlapped = !stalledAnswered;
    stalledCall.join();

    EXPECT_TRUE(overlapped) << "the stalled call ended before the other device's reads";
    // The reads may run slower than the baseline, up to three times plus two seconds, but well
    // below the 10 s stall.
    EXPECT_LT(during, calm * 3 + std::chrono::seconds(2))
        << std::chrono::duration_cast<std::chrono::milliseconds>(during).count() << " ms against "
        << std::chrono::duration_cast<std::chrono::milliseconds>(calm).count() << " ms";
}

}  // namespace
}  // namespace zn::concurrency_test
