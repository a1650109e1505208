/*
 * Turns the parameters of a fault request into a FaultCommand, and keeps injected faults in a
 * mutex-guarded queue until answers use them up. ParseParameters splits a query string or form
 * body at '&' and percent-decodes each key and value into a map. ParseFaultCommand reads that map:
 * ReadInt checks the numeric ranges, and each kind checks the extra fields it needs.
 * FaultQueue::Add stores only faults with a positive count. Next and NextAimed both go through
 * Take, which hands out the oldest matching fault and removes it once its count is spent.
 */
#include "tools/fpmate-sim/fault_injection.h"

#include <algorithm>
#include <charconv>

namespace fpmate {

namespace {

// Returns true and leaves aValue as it was when the parameter is absent, so the caller's preset
// value stands. The whole text must parse as an int inside the range. For example, "12x" stops at
// 'x' and fails the end check, "" fails from_chars, and "-5" parses but fails the minimum of 1
// that count uses.
bool ReadInt(const std::map<std::string, std::string>& aParameters, const char* aName, int aMinimum, int aMaximum,
             int& aValue, std::string& aError) {
    const auto it = aParameters.find(aName);
    if (it == aParameters.end()) return true;
    const std::string& text = it->second;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < aMinimum || value > aMaximum) {
        aError = std::string(aName) + " must be a number from " + std::to_string(aMinimum) + " to " +
                 std::to_string(aMaximum);
        return false;
    }
    aValue = value;
    return true;
}

// A missing parameter and an empty one both give "". Callers that must tell them apart check the
// map themselves, as the "code" parameter of an error fault does.
std::string Get(const std::map<std::string, std::string>& aParameters, const char* aName) {
    const auto it = aParameters.find(aName);
    return it == aParameters.end() ? std::string() : it->second;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Form-style decoding: '+' becomes a blank, and '%' followed by two hex digits becomes one byte. A
// '%' without two valid hex digits after it is copied as it is, so "a%2" stays "a%2".
std::string Decode(const std::string& aText) {
    std::string out;
    for (size_t i = 0; i < aText.size(); ++i) {
        if (aText[i] == '+') {
            out += ' ';
        } else if (aText[i] == '%' && i + 2 < aText.size() && HexValue(aText[i + 1]) >= 0 &&
                   HexValue(aText[i + 2]) >= 0) {
            // The high digit counts sixteen times: "%20" gives 2*16+0 = 32, a blank. Adding 2
            // skips both digits, and the loop's own increment moves past them.
            out += static_cast<char>(HexValue(aText[i + 1]) * 16 + HexValue(aText[i + 2]));
            i += 2;
        } else {
            out += aText[i];
        }
    }
    return out;
}

}  // namespace

// A fault with a count of zero or less is dropped rather than queued; Take would otherwise hand it
// out once before erasing it.
void FaultQueue::Add(const Fault& aFault) {
    std::lock_guard<std::mutex> lock(fMutex);
    if (aFault.count > 0) fFaults.push_back(aFault);
}

void FaultQueue::Clear() {
    std::lock_guard<std::mutex> lock(fMutex);
    fFaults.clear();
}

std::optional<Fault> FaultQueue::Next(const std::string& aBody) {
    return Take(aBody, false);
}

std::optional<Fault> FaultQueue::NextAimed(const std::string& aPath) {
    return Take(aPath, true);
}

// Scans from the front, so the oldest matching fault wins. An empty match fits every body for Next
// but never fits for NextAimed. A non-empty match must occur as a substring of aText. The copy is
// taken before the decrement, so it carries the count it had before this use. A fault queued with
// count 2 comes back with 2 and then with 1, and the second call erases it.
std::optional<Fault> FaultQueue::Take(const std::string& aText, bool aAimedOnly) {
    std::lock_guard<std::mutex> lock(fMutex);
    const auto found = std::find_if(fFaults.begin(), fFaults.end(), [&](const Fault& aFault) {
        return aFault.match.empty() ? !aAimedOnly : aText.find(aFault.match) != std::string::npos;
    });
    if (found == fFaults.end()) return std::nullopt;
    Fault fault = *found;
    if (--found->count <= 0) fFaults.erase(found);
    return fault;
}

// The loop runs while start <= size, so the last segment is visited even after a trailing '&';
// empty segments such as the one between "&&" are skipped. A pair without '=' maps to "", and a
// repeated key keeps its last value. Each pair is split before decoding, so an encoded "%26" or
// "%3D" stays inside its key or value. For example, "a=1&b=x%20y" gives {a: "1", b: "x y"}.
std::map<std::string, std::string> ParseParameters(const std::string& aText) {
    std::map<std::string, std::string> parameters;
    size_t start = 0;
    while (start <= aText.size()) {
        size_t end = aText.find('&', start);
        if (end == std::string::npos) end = aText.size();
        const std::string pair = aText.substr(start, end - start);
        if (!pair.empty()) {
            const size_t equals = pair.find('=');
            if (equals == std::string::npos) {
                parameters[Decode(pair)] = "";
            } else {
                parameters[Decode(pair.substr(0, equals))] = Decode(pair.substr(equals + 1));
            }
        }
        // After the last segment, end is the size, so start passes it and the loop stops.
        start = end + 1;
    }
    return parameters;
}

// count, ms, bytes and "after" are read for every kind, even kinds that ignore them, so a bad
// count refuses even kind=clear. "after" is true only for the exact texts "1" and "true".
// aCommand.count mirrors fault.count after it is read.
bool ParseFaultCommand(const std::map<std::string, std::string>& aParameters, FaultCommand& aCommand,
                       std::string& aError) {
    const std::string kind = Get(aParameters, "kind");
    const std::string state = Get(aParameters, "state");
    Fault& fault = aCommand.fault;
    if (!ReadInt(aParameters, "count", 1, 1000000, fault.count, aError)) return false;
    if (!ReadInt(aParameters, "ms", 0, 600000, fault.delayMs, aError)) return false;
    if (!ReadInt(aParameters, "bytes", 0, 1000000, fault.bytes, aError)) return false;
    fault.afterProcessing = Get(aParameters, "after") == "1" || Get(aParameters, "after") == "true";
    fault.match = Get(aParameters, "match");
    aCommand.count = fault.count;

    // A delay is refused when delayMs is still zero after reading ms, because a zero delay would
    // do nothing.
    if (kind == "delay") {
        fault.kind = FaultKind::Delay;
        if (fault.delayMs == 0) {
            aError = "a delay needs ms";
            return false;
        }
    } else if (kind == "http") {
        fault.kind = FaultKind::HttpStatus;
        // Only an HTTP error status from 400 to 599 is accepted. When status is absent, the fault
        // keeps the httpStatus it already had.
        if (!ReadInt(aParameters, "status", 400, 599, fault.httpStatus, aError)) return false;
    } else if (kind == "error") {
        fault.kind = FaultKind::PrinterError;
        if (!ReadInt(aParameters, "status", -1, 999, fault.printerStatus, aError)) return false;
        // Checked with count rather than Get, so an explicit empty code still replaces the fault's
        // code, while an absent one leaves it alone.
        if (aParameters.count("code") != 0) fault.code = Get(aParameters, "code");
    } else if (kind == "malformed") {
        fault.kind = FaultKind::MalformedXml;
    } else if (kind == "close") {
        fault.kind = FaultKind::CloseConnection;
    } else if (kind == "401" || kind == "unauthorized") {
        fault.kind = FaultKind::Unauthorized;
    } else if (kind == "answer") {
        fault.kind = FaultKind::Answer;
        fault.body = Get(aParameters, "body");
    } else if (kind == "reset") {
        fault.kind = FaultKind::Reset;
    } else if (kind == "stall") {
        fault.kind = FaultKind::Stall;
        if (fault.delayMs == 0) {
            aError = "a stall needs ms";
            return false;
        }
    } else if (kind == "clear") {
        // The kinds from here on set aCommand.action and leave fault.kind untouched; the caller is
        // expected to look at action first.
        aCommand.action = FaultCommand::Action::Clear;
    } else if (kind == "paper") {
        aCommand.action = FaultCommand::Action::Paper;
        if (state == "ok") {
            aCommand.paper = PaperState::Ok;
        } else if (state == "near-end") {
            aCommand.paper = PaperState::NearEnd;
        } else if (state == "out") {
            aCommand.paper = PaperState::Out;
        } else {
            aError = "paper state must be ok, near-end or out";
            return false;
        }
    } else if (kind == "cover" || kind == "drawer") {
        aCommand.action = kind == "cover" ? FaultCommand::Action::Cover : FaultCommand::Action::Drawer;
        // The state must be exactly "open" or "closed"; an absent state is refused as well.
        if (state != "open" && state != "closed") {
            aError = kind + " state must be open or closed";
            return false;
        }
        aCommand.open = state == "open";
    } else if (kind == "decline") {
        aCommand.action = FaultCommand::Action::Decline;
        aCommand.message = Get(aParameters, "message");
    } else {
        // An absent kind also lands here, as the empty name ''.
        aError = "unknown fault kind '" + kind +
                 "' (delay, http, error, malformed, close, 401, answer, reset, stall, paper, cover, drawer, decline, clear)";
        return false;
    }
    return true;
}

}  // namespace fpmate
