/*
 * Builds the posted SOAP text of a printer request piece by piece. Start resets the state and
 * names the root. Add opens a command element and leaves it unclosed, so that later Set calls
 * append their attributes straight into it. CloseCommand writes the pending "/>" whenever another
 * command, a take or an append follows, and Text closes it only in its own copy. Set also records
 * the first non-blank description value.
 */
#include "fpmate/fpmate_request.h"

#include "documents/xml_document.h"
#include "fpmate/answer_fields.h"

namespace zn {

namespace {

// The envelope is in the namespace "s" itself, which makes it the default
// namespace of the whole request.
constexpr std::string_view kHead =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><Envelope xmlns=\"s\" "
    "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><Body>";
constexpr std::string_view kTail = "</Body></Envelope>";

}  // namespace

void kFpmateRequest::Start(std::string_view aRoot) {
    fRoot = aRoot;
    fCommands.clear();
    fCommandOpen = false;
    fFirstDescription.clear();
}

// Closing first keeps the previous element's attributes out of the new tag; the new tag stays
// open, so Add("a") leaves "<a" waiting for its attributes.
kFpmateRequest& kFpmateRequest::Add(std::string_view aName) {
    CloseCommand();
    fCommands += '<';
    fCommands += aName;
    fCommandOpen = true;
    return *this;
}

kFpmateRequest& kFpmateRequest::Set(std::string_view aName, std::string_view aValue) {
    AppendXmlAttribute(fCommands, aName, aValue);
    NoteDescription(aName, aValue);
    return *this;
}

kFpmateRequest& kFpmateRequest::Set(std::span<const XmlAttributeText> aAttributes) {
    AppendXmlAttributes(fCommands, aAttributes);
    for (const XmlAttributeText& attribute : aAttributes) NoteDescription(attribute.name, attribute.value);
    return *this;
}

std::string kFpmateRequest::TakeCommands() {
    CloseCommand();
    // The move leaves fCommands valid but unspecified, so the clear makes it empty for the
    // commands written next.
    std::string taken = std::move(fCommands);
    fCommands.clear();
    return taken;
}

void kFpmateRequest::AppendCommands(std::string_view aCommands) {
    CloseCommand();
    fCommands += aCommands;
}

std::string kFpmateRequest::Text() const {
    std::string text;
    // The root name appears twice, in the open and close tags; the few extra bytes cover the tag
    // punctuation.
    text.reserve(kHead.size() + 2 * fRoot.size() + fCommands.size() + kTail.size() + 8);
    text += kHead;
    text += '<';
    text += fRoot;
    // With no commands the root is self-closing, e.g. "<root/>".
    if (fCommands.empty()) {
        text += "/>";
    } else {
        text += '>';
        text += fCommands;
        // Text is const, so a still-open last command is closed only in this copy, and later Set
        // calls still go into it.
        if (fCommandOpen) text += "/>";
        text += "</";
        text += fRoot;
        text += '>';
    }
    text += kTail;
    return text;
}

void kFpmateRequest::NoteDescription(std::string_view aName, std::string_view aValue) {
    // Only the first non-blank description is kept; every later call returns here.
    if (!fFirstDescription.empty() || aName != "description") return;
    // The value is cut at the first NUL, so a value starting with NUL counts as blank.
    const std::string_view value = aValue.substr(0, aValue.find('\0'));
    if (!TrimBlanks(value).empty()) fFirstDescription = value;
}

void kFpmateRequest::CloseCommand() {
    if (fCommandOpen) fCommands += "/>";
    fCommandOpen = false;
}

}  // namespace zn
