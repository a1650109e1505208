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
    // The fault of the next answer, if any.
    std::optional<Fault> Next();

private:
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
