#pragma once

#include <functional>
#include <string>

namespace zn {

// The please-wait notice. A library on this platform has no window to
// show, so the notice keeps its state and text for the host to read.
class tZN_Wait {
public:
    // aLanguage answers the application's current language code.
    explicit tZN_Wait(std::function<std::string()> aLanguage) : fLanguage(std::move(aLanguage)) {}

    // Sets the text (the language's wait text, then aText on a new line
    // when not empty) and marks the notice as shown.
    void Start(const std::string& aText = {});
    void Stop() { fStarted = false; }

    bool Started() const { return fStarted; }
    const std::string& Text() const { return fText; }

    const std::string fText_IT = "Attendere prego ...";
    const std::string fText_EN = "Wait please ...";

private:
    std::function<std::string()> fLanguage;
    std::string fText;
    bool fStarted = false;
};

}  // namespace zn
