/*
 * Wraps the shared PrinterCore in one mutex and routes each SOAP request, by its root element, to
 * the fiscal, non-fiscal, report or command handlers. Construction loads any saved state, opens
 * the data and paper files, applies the configured overrides and writes the state back at once.
 * After each handled request, refused or not, the state is saved through a temporary file whenever
 * the core's dirty flag is set. Locked gives callers the core under the same lock, and they call
 * SaveLocked themselves.
 */
#include "tools/fpmate-sim/printer.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "types/error.h"
#include "tools/fpmate-sim/commands.h"
#include "tools/fpmate-sim/fiscal_engine.h"
#include "tools/fpmate-sim/refusal.h"
#include "tools/fpmate-sim/reports.h"

namespace fpmate {

namespace {

namespace fs = std::filesystem;

// Builds the log label: the root name, plus the first child's local name and command attribute for
// printerCommand. For example, a directIO child with command 3103 gives "printerCommand/directIO
// 3103".
std::string Describe(const SoapRequest& aRequest) {
    std::string text = aRequest.rootName;
    const auto children = ElementChildren(aRequest.root);
    if (aRequest.rootName == "printerCommand" && !children.empty()) {
        text += "/" + LocalName(children.front());
        const std::string command = children.front().attribute("command").as_string();
        if (!command.empty()) text += " " + command;
    }
    return text;
}

}  // namespace

void ValidateSerial(const std::string& aSerial) {
    bool printable = aSerial.size() == 11;
    // The size test is folded into the loop. Bytes from space down and from 0x7f up fail whether
    // char is signed or not, so an 11-character serial containing a space is rejected.
    for (char c : aSerial) printable = printable && c > ' ' && c < 0x7f;
    if (!printable) throw zn::Error("The serial number must be 11 printable characters: '" + aSerial + "'");
}

Printer::Printer(PrinterConfig aConfig) {
    fCore.log = aConfig.log;
    std::string paperFile = aConfig.paperFile;
    if (!aConfig.stateDir.empty()) {
        std::error_code error;
        // A missing state.xml leaves the defaults, but one that exists and does not parse makes
        // LoadStateXml throw out of the constructor.
        fs::create_directories(aConfig.stateDir, error);
        if (error) throw zn::Error("Cannot create the state folder " + aConfig.stateDir + ": " + error.message());
        fStateFile = (fs::path(aConfig.stateDir) / "state.xml").string();
        std::ifstream in(fStateFile, std::ios::binary);
        if (in) {
            std::ostringstream text;
            text << in.rdbuf();
            fCore.state = LoadStateXml(text.str());
        }
        fCore.rtData.Open((fs::path(aConfig.stateDir) / "dati-rt").string());
        if (paperFile.empty()) paperFile = (fs::path(aConfig.stateDir) / "paper.txt").string();
    }
    // An explicit paperFile wins over the folder's paper.txt; with neither, no paper file is
    // opened.
    if (!paperFile.empty()) fCore.paper.Open(paperFile);
    // The overrides are applied after loading so they replace saved values. The serial is checked
    // only after them, so a bad saved serial passes when a valid one is configured.
    if (aConfig.serial) fCore.state.serial = *aConfig.serial;
    if (aConfig.mode) fCore.state.mode = *aConfig.mode;
    ValidateSerial(fCore.state.serial);
    // Forcing dirty writes the overrides, or a fresh state, to disk now rather than after the
    // first request.
    fCore.dirty = true;
    SaveLocked();
}

void Printer::Log(const std::string& aMessage) const {
    if (fCore.log) fCore.log(aMessage);
}

// Returns at once without a state folder or when nothing changed since the last save.
void Printer::SaveLocked() {
    if (!fCore.dirty || fStateFile.empty()) return;
    // Writing a sibling temporary file and renaming it over the state file keeps the old file
    // whole when writing fails; the braces close the stream before the rename.
    const std::string temporary = fStateFile + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << SaveStateXml(fCore.state);
        // On a write or rename failure it only logs and returns, leaving dirty set so the next
        // call tries again.
        if (!out) {
            Log("cannot write the state file " + temporary);
            return;
        }
    }
    std::error_code error;
    fs::rename(temporary, fStateFile, error);
    if (error) {
        Log("cannot replace the state file " + fStateFile + ": " + error.message());
        return;
    }
    fCore.dirty = false;
}

std::string Printer::Handle(const SoapRequest& aRequest) {
    // One lock covers dispatch, logging and saving, so requests are served one at a time.
    std::lock_guard<std::mutex> lock(fMutex);
    Answer answer;
    try {
        const std::string& root = aRequest.rootName;
        if (root == "printerFiscalReceipt") {
            answer = ProcessFiscalDocument(fCore, aRequest.root, false);
        } else if (root == "printerFiscalDocument") {
            // Both fiscal roots share one handler; the flag is true only for
            // printerFiscalDocument.
            answer = ProcessFiscalDocument(fCore, aRequest.root, true);
        } else if (root == "printerNonFiscal") {
            answer = ProcessNonFiscal(fCore, aRequest.root);
        } else if (root == "printerFiscalReport") {
            answer = ProcessReports(fCore, aRequest.root);
        } else if (root == "printerCommand") {
            answer = ProcessCommands(fCore, aRequest.root);
        } else {
            throw Refusal(kStatusNotProvided, "unknown request " + root);
        }
        Log(Describe(aRequest) + ": ok");
    } catch (const Refusal& refusal) {
        answer = Answer();
        answer.success = false;
        answer.code = refusal.Code();
        answer.status = refusal.Status();
        Log(Describe(aRequest) + ": refused with status " + std::to_string(refusal.Status()) + ", " +
            refusal.what());
    }
    // Runs after refusals too, since a handler may change the state before it refuses; the status
    // digits are read afterwards, so they show the new state.
    SaveLocked();
    return SerializeAnswer(answer, fCore.FpStatus());
}

// Builds a refusal without changing or saving anything; the lock only guards reading the status
// digits.
std::string Printer::RefusalAnswer(int aStatus, const std::string& aCode) {
    std::lock_guard<std::mutex> lock(fMutex);
    Answer answer;
    answer.success = false;
    answer.status = aStatus;
    answer.code = aCode;
    return SerializeAnswer(answer, fCore.FpStatus());
}

}  // namespace fpmate
