/*
 * Builds the wait notice: English text when the language code lower-cases to "en", Italian for any
 * other code, then flags the notice as shown.
 */
#include "base/wait_window.h"

#include "platform/regional_settings.h"

namespace zn {

void tZN_Wait::Start(const std::string& aText) {
    fText = LocaleLowerCase(fLanguage()) == "en" ? fText_EN : fText_IT;
    if (!aText.empty()) {
        fText += "\n" + aText;
    }
    fStarted = true;
}

}  // namespace zn
