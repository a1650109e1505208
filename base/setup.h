#pragma once

#include <any>
#include <string>
#include <vector>

namespace zn {

// One named setting; the value holds any type and is empty by default.
class tZN_SetupEntry {
public:
    explicit tZN_SetupEntry(std::string aName, std::any aValue = {})
        : fName(std::move(aName)), fValue(std::move(aValue)) {}

    const std::string& Name() const { return fName; }
    const std::any& Value() const { return fValue; }
    void SetValue(std::any aValue) { fValue = std::move(aValue); }

private:
    std::string fName;
    std::any fValue;
};

// Key/value settings; names are matched without regard to letter case.
class tZN_Setup {
public:
    // Stores an empty value under aName.
    void Define(const std::string& aName);
    // Replaces the value of the entry named aName, or appends one.
    void SetValue(const std::string& aName, std::any aValue);
    // The entry's value; empty when there is no such entry.
    std::any GetValue(const std::string& aName) const;

    const std::vector<tZN_SetupEntry>& List() const { return fList; }

private:
    // Index of the entry named aName, or -1.
    int Find(const std::string& aName) const;

    std::vector<tZN_SetupEntry> fList;
};

}  // namespace zn
