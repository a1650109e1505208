/*
 * Each POST to /cgi-bin/fpmate.cgi is parsed into a PostedRequest, stored, and answered with the
 * SOAP text that AnswerText builds from the script's PrinterAnswer. Each GET, of any path, is
 * recorded and answered with the page set through Page, or with 404. One mutex guards the script,
 * the pages and both records, so a test can swap the script, add pages, read the records or Clear
 * them while requests are being answered.
 */
#pragma once

// A scripted fpmate printer on loopback: every POST is recorded and answered
// by a script; GETs serve pages as the printer's RT data folders.

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "support/http_server.h"

namespace zn::testing {

struct PostedRequest {
    // URL query parameters as name=value pairs joined by &, for example
    // devid=local_printer&timeout=9000.
    std::string query;
    // Root command element name ("directIO", "printZReport" ...) and its attributes.
    std::string command;
    std::map<std::string, std::string> attributes;
};

// What the printer answers to one POST.
struct PrinterAnswer {
    // A failed answer also carries the code ERR; a successful one carries an empty code.
    bool success = true;
    int status = 0;
    // responseData is written only when responseCommand is set; on its own it is dropped.
    std::string responseCommand;
    std::string responseData;
    // Extra addInfo children, as XML text.
    std::string addInfo;
};

// Builds a response element with success, code and status attributes, and an addInfo that always
// holds an elementList, then the optional command and data, then aAnswer.addInfo inserted as raw
// text, which must therefore be well-formed XML.
inline std::string AnswerText(const PrinterAnswer& aAnswer) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
        "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\"><soapenv:Body>"
        "<response success=\"" +
        std::string(aAnswer.success ? "true" : "false") + "\" code=\"" + (aAnswer.success ? "" : "ERR") +
        "\" status=\"" + std::to_string(aAnswer.status) + "\"><addInfo><elementList>x</elementList>";
    if (!aAnswer.responseCommand.empty()) {
        text += "<responseCommand>" + aAnswer.responseCommand + "</responseCommand><responseData>" +
                aAnswer.responseData + "</responseData>";
    }
    return text + aAnswer.addInfo + "</addInfo></response></soapenv:Body></soapenv:Envelope>";
}

class FakeFpmate {
public:
    using Script = std::function<PrinterAnswer(const PostedRequest&)>;

    // With an empty script, every POST gets a default PrinterAnswer: success, status 0 and no
    // response command.
    explicit FakeFpmate(Script aScript = {})
        : fScript(std::move(aScript)),
          fServer([this](httplib::Server& aServer) {
              aServer.Post("/cgi-bin/fpmate.cgi", [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
                  // The body is parsed before the lock is taken; recording and the script run
                  // under it, so SetScript waits while an answer is being made.
                  PostedRequest posted = Parse(aRequest);
                  std::lock_guard lock(fMutex);
                  fPosts.push_back(posted);
                  const PrinterAnswer answer = fScript ? fScript(posted) : PrinterAnswer();
                  aResponse.set_content(AnswerText(answer), "text/xml");
              });
              // The pattern matches any path, folder paths ending in / included, which the tests
              // register as listing pages.
              aServer.Get(".*", [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
                  std::lock_guard lock(fMutex);
                  fGets.push_back(aRequest.path);
                  const auto page = fPages.find(aRequest.path);
                  // A path without a page is still recorded in Gets before the 404.
                  if (page == fPages.end()) {
                      aResponse.status = 404;
                      return;
                  }
                  aResponse.set_content(page->second, "text/html");
              });
          }) {}

    std::string Url() const { return fServer.Url(""); }
    void SetScript(Script aScript) {
        std::lock_guard lock(fMutex);
        fScript = std::move(aScript);
    }
    // Registering the same path again replaces its body.
    void Page(const std::string& aPath, const std::string& aBody) {
        std::lock_guard lock(fMutex);
        fPages[aPath] = aBody;
    }
    // Returns copies, so a test can inspect them while later requests keep arriving.
    std::vector<PostedRequest> Posts() const {
        std::lock_guard lock(fMutex);
        return fPosts;
    }
    std::vector<std::string> Gets() const {
        std::lock_guard lock(fMutex);
        return fGets;
    }
    // The script and the pages are kept; only the records are emptied.
    void Clear() {
        std::lock_guard lock(fMutex);
        fPosts.clear();
        fGets.clear();
    }

private:
    static PostedRequest Parse(const httplib::Request& aRequest) {
        PostedRequest posted;
        for (const auto& [name, value] : aRequest.params) {
            posted.query += (posted.query.empty() ? "" : "&") + name + "=" + value;
        }
        pugi::xml_document document;
        // If the body does not parse, the document stays empty; the chain of first_child calls
        // then yields a null node, whose name is empty and which has no attributes.
        document.load_string(aRequest.body.c_str());
        // Envelope / Body / root / command
        const pugi::xml_node command = document.first_child().first_child().first_child().first_child();
        posted.command = command.name();
        for (const pugi::xml_attribute attribute : command.attributes()) {
            posted.attributes[attribute.name()] = attribute.value();
        }
        return posted;
    }

    mutable std::mutex fMutex;
    Script fScript;
    std::map<std::string, std::string> fPages;
    std::vector<PostedRequest> fPosts;
    std::vector<std::string> fGets;
    // Declared last, so the server is built after, and destroyed before, the mutex, script, pages
    // and records that its handlers use.
    test::HttpServer fServer;
};

}  // namespace zn::testing
