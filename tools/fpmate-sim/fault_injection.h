#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "tools/fpmate-sim/sim_types.h"

namespace fpmate {

// Faults waiting for the next answers, first in first out.
class FaultQueue {
public:
    void Add(const Fault& aFault);
    void Clear();
    // The fault of the answer to a request with aBody, if any: the first
    // waiting fault that matches it.
    std::optional<Fault> Next(const std::string& aBody);
    // Like Next for the other pages of the printer's web server: only faults
    // whose match is found in aPath reach them.
    std::optional<Fault> NextAimed(const std::string& aPath);

private:
    std::optional<Fault> Take(const std::string& aText, bool aAimedOnly);

    std::mutex fMutex;
    std::deque<Fault> fFaults;
};

// What a POST /sim/fault asks for.
struct FaultCommand {
    enum class Action { Inject, Clear, Paper, Cover, Drawer, Decline };
    Action action = Action::Inject;
    Fault fault;
    PaperState paper = PaperState::Ok;
    bool open = false;  // cover or drawer
    int count = 1;
    std::string message;
};

// Reads the parameters of POST /sim/fault, for example kind=http&status=503&count=2.
// False with a reason when they do not describe a fault.
bool ParseFaultCommand(const std::map<std::string, std::string>& aParameters, FaultCommand& aCommand,
                       std::string& aError);

// The parameters of a query string or form body ("a=1&b=x%20y").
std::map<std::string, std::string> ParseParameters(const std::string& aText);

}  // namespace fpmate
