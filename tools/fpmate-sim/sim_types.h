#pragma once

#include <string>

namespace fpmate {

enum class FiscalMode { RT, MF };

enum class PaperState { Ok, NearEnd, Out };

enum class FaultKind {
    Delay,            // only the delay
    HttpStatus,       // an HTTP error status instead of the answer
    PrinterError,     // success="false" with the given status and code
    MalformedXml,     // an answer cut short: not well-formed XML
    CloseConnection,  // the connection closed without an answer
    Unauthorized,     // 401 with a digest challenge, whatever the credentials
    Answer,           // the given body as a 200 answer
    Reset,            // the answer breaks off after `bytes` bytes of its body: the connection is reset
    Stall,            // the answer stops after `bytes` bytes of its body and nothing follows for `delayMs`
};

// A fault for the next `count` answers of the fpmate service.
struct Fault {
    FaultKind kind = FaultKind::Delay;
    int count = 1;
    int delayMs = 0;  // waited before answering, with any kind
    int httpStatus = 500;
    int printerStatus = 2;
    std::string code = "PRINTER_ERROR";
    // HttpStatus, MalformedXml, CloseConnection: the printer runs the request
    // and only its answer is lost. Reset and Stall always run it.
    bool afterProcessing = false;
    std::string body;  // Answer
    int bytes = 0;     // Reset, Stall
    // Not empty: the fault waits for a request whose body contains this text,
    // and other requests are answered normally meanwhile.
    std::string match;
};

}  // namespace fpmate
