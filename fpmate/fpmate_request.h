#pragma once

#include <string>
#include <span>
#include <string_view>

#include "documents/xml_document.h"

namespace zn {

// A request to the printer, written as the posted text while it is built
// rather than as a tree printed afterwards: the envelope, one root element
// and a flat run of command elements that carry only attributes.
class kFpmateRequest {
public:
    // Forgets the request before; aRoot will hold the commands.
    void Start(std::string_view aRoot);
    // Appends a command element; Set adds its attributes in order.
    kFpmateRequest& Add(std::string_view aName);
    kFpmateRequest& Set(std::string_view aName, std::string_view aValue);
    kFpmateRequest& Set(std::span<const XmlAttributeText> aAttributes);

    // The commands written so far, taken out, so that others can be written
    // before them and these appended again.
    std::string TakeCommands();
    void AppendCommands(std::string_view aCommands);

    // The first description attribute that is not blank; empty without one.
    const std::string& FirstDescription() const { return fFirstDescription; }
    // The text posted: declaration, envelope, root and commands.
    std::string Text() const;

private:
    void CloseCommand();
    void NoteDescription(std::string_view aName, std::string_view aValue);

    std::string fRoot;
    std::string fCommands;
    bool fCommandOpen = false;
    std::string fFirstDescription;
};

}  // namespace zn
