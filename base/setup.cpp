/*
 * Keeps named settings of any type in insertion order and matches names without regard to letter
 * case, so Define, SetValue and GetValue all go through one linear search.
 */
#include "base/setup.h"

#include <algorithm>
#include <cctype>

namespace zn {

namespace {

// True only when both names have the same length and each pair of bytes matches after
// std::tolower; the unsigned char cast keeps bytes above 127 from reaching tolower as negative
// values.
bool SameText(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

// On a name that already exists this clears its value instead of leaving it as it was.
void tZN_Setup::Define(const std::string& aName) { SetValue(aName, std::any()); }

void tZN_Setup::SetValue(const std::string& aName, std::any aValue) {
    const int index = Find(aName);
    if (index >= 0) {
        fList[index].SetValue(std::move(aValue));
    } else {
        // The stored name keeps the letter case of the first call; later calls with other casing
        // update this same entry.
        fList.emplace_back(aName, std::move(aValue));
    }
}

std::any tZN_Setup::GetValue(const std::string& aName) const {
    const int index = Find(aName);
    return index >= 0 ? fList[index].Value() : std::any();
}

int tZN_Setup::Find(const std::string& aName) const {
    for (size_t i = 0; i < fList.size(); ++i) {
        if (SameText(fList[i].Name(), aName)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace zn
