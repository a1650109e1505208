#pragma once

#include <string_view>

namespace zn::fuzz {

// Linked into a fuzz program, this replaces the libcurl transport of every
// HTTP client and channel: every GET or POST takes the next scripted answer
// as a complete response, 200 unless the answer starts with a line
// "HTTP/1.1 NNN", and once the script is used up an exchange fails as with
// an unreachable server.

// Separates the answers of one input. 0xFF never occurs in an answer, since
// the real session hands on valid UTF-8 only.
constexpr char kAnswerSeparator = '\xff';

void SetScriptedAnswers(std::string_view aInput);

}  // namespace zn::fuzz
