/*
 * Carries fpmate requests to the printer over HTTP and interprets the XML answers. NewRequest
 * starts fRequest under a root element chosen by kind, and SendRequest posts its text. On a 401 it
 * retries once with digest authentication when the channel has none, and it records any failure on
 * the channel as a custom error. DirectIO sends a single directIO command and copies the
 * responseData text into fDirectIOResponseData, which the table readers parse, while AddDirectIO
 * only appends to the request being built. Each send first clears the response nodes, so a failed
 * exchange leaves nothing from an earlier answer.
 */
#include <string>

#include "types/error.h"
#include "documents/krpt_util.h"
#include "documents/xml_document.h"
#include "fpmate/fiscal_printer_epsfpxml.h"
#include "io/http_client.h"
#include "io/http_channel.h"

namespace zn {

namespace {

// The printer's built-in credential, answered to a challenge of a channel
// configured without authentication.
constexpr const char* kBuiltInUser = "vqrmt";
constexpr const char* kBuiltInPassword = "vqrmt";

// Maps a request kind to its root element name; any other kind throws before anything is sent.
const char* RootElementName(int32_t aRootKind) {
    switch (aRootKind) {
        case 0:
            return "printerFiscalReport";
        case 1:
            return "printerNonFiscal";
        case 2:
            return "printerFiscalReceipt";
        case 3:
            return "printerCommand";
        case 4:
            return "printerFiscalDocument";
        default:
            throw Error("Unknown fpmate request root " + std::to_string(aRootKind));
    }
}

// By node name, or by local name within aNamespace (any namespace when empty).
pugi::xml_node FindAnswerChild(const pugi::xml_node& aParent, std::string_view aName, bool aSameNamespace) {
    // A null parent yields a null node, so a missing Body carries through the chained lookups
    // without a check at each step.
    if (!aParent) {
        return {};
    }
    // An exact node-name match is tried before the namespace lookups.
    if (pugi::xml_node child = FindXmlChild(aParent, aName)) {
        return child;
    }
    if (aSameNamespace) {
        // Looks for the local name in the namespace of aParent.
        return FindXmlChildNS(aParent, aName, XmlNamespaceUri(aParent));
    }
    // Otherwise any child with a matching local name, in any namespace.
    return FindXmlChildByLocalName(aParent, aName);
}

}  // namespace

std::string kFiscalPrinter_EPSFPXML::GetPrinterErrorText(int32_t aStatus) {
    // A status without an entry, including the -1 used for an unreadable status, gives the generic
    // text.
    switch (aStatus) {
        case 2: return "CARTA SCONTRINO";
        case 3: return "OFFLINE";
        case 7: return "SLIP KO";
        case 8: return "TASTO ERRATO";
        case 9: return "DATA INFERIORE";
        case 10: return "DATA ERRATA";
        case 11: return "SEQUENZA ERRATA";
        case 12: return "DATI INESISTENTI";
        case 13: return "VALORE ERRATO";
        case 14: return "PROG MATRICOLA";
        case 15: return "GIA ESISTENTE";
        case 16: return "NON PREVISTO";
        case 17: return "IMPOSSIBILE ORA";
        case 18: return "NON POSSIBILE";
        case 19: return "SCRITTA INVALIDA";
        case 20: return "SUPERA VALORE";
        case 21: return "SUPERA LIMITE";
        case 22: return "NON PROGRAMMATO";
        case 23: return "CHIUDI SCONTRINO";
        case 24: return "CHIUDI PAGAMENTO";
        case 25: return "MANCA OPERATORE";
        case 26: return "CASSA INFERIORE";
        case 27: return "OLTRE PROGRAMMAZIONE";
        case 28: return "P.C. NON CONNESSO";
        case 29: return "MANCA MODULO";
        case 30: return "CHECKSUM ERRATO";
        case 34: return "MANCA ATTIVAZIONE";
        case 35: return "SLIP:CONNESSIONE ?";
        case 37: return "RIMUOVERE MODULO";
        case 38: return "EFT-POS in ERRORE";
        default: return "ERRORE SCONOSCIUTO";
    }
}

kFpmateRequest& kFiscalPrinter_EPSFPXML::NewRequest(int32_t aRootKind, const std::string& aCommand) {
    fRequest.Start(RootElementName(aRootKind));
    return fRequest.Add(aCommand);
}

std::string kFiscalPrinter_EPSFPXML::RequestText() const { return fRequest.Text(); }

bool kFiscalPrinter_EPSFPXML::SendRequest() {
    // Cleared first, so a failed send leaves no nodes from the previous answer.
    fXmlResponseNode = pugi::xml_node();
    fXmlResponseCommandNode = pugi::xml_node();
    kIOHandler* channel = fIOHandler.get();
    // The URL's timeout is the sum of the channel's connect and read timeouts: 5 and 30 give
    // timeout=35.
    const std::string url =
        fIOHandlerHTTP->URL() + "&timeout=" + std::to_string(channel->ConnectTimeout() + channel->ReadTimeout());

    ZN_HttpClient& http = fIOHandlerHTTP->HttpClient();
    bool posted = http.Post(url, RequestText());
    // Retries once with the built-in digest credential, and only when the channel was set up
    // without authentication. A configured login that gets a 401 fails without a retry.
    if (http.LastStatusCode() == 401 && fIOHandlerHTTP->AuthType() == at_None) {
        http.SetAuthType(at_Digest);
        http.SetUser(kBuiltInUser);
        http.SetPassword(kBuiltInPassword);
        posted = http.Post(url, RequestText());
    }
    if (!posted) {
        const int32_t code = http.LastStatusCode();
        std::string text = fIOHandlerHTTP->DecodeError(code);
        // No HTTP answer at all: the status text alone would hide the cause.
        if (code > 0 && code < 100) {
            text += " - " + http.LastStatusText() + " [" + std::to_string(code) + "]";
        }
        // The code goes with the text, so the host sees both.
        channel->SetCustomError(code, text);
        return false;
    }

    fXmlResponse = ParseXmlDocument(http.Response());
    const pugi::xml_node body = FindAnswerChild(XmlDocumentElement(*fXmlResponse), "Body", true);
    fXmlResponseNode = FindAnswerChild(body, "response", false);

    const bool success = XmlGetAttribute(fXmlResponseNode, "success") == "true";
    // Clears any earlier custom error once an answer has been parsed, before the printer's own
    // verdict is recorded.
    channel->ResetCustomError();
    if (success) {
        return true;
    }
    int32_t status = -1;
    // A missing or non-numeric status becomes -1, which maps to the generic error text.
    if (!krptUtil::TryStrToInteger(XmlGetAttribute(fXmlResponseNode, "status"), status)) {
        status = -1;
    }
    channel->SetCustomError(status,
                            XmlGetAttribute(fXmlResponseNode, "code") + " - " + GetPrinterErrorText(status));
    return false;
}

bool kFiscalPrinter_EPSFPXML::SendRequest(int32_t aReadTimeout) {
    fIOHandler->SetTemporaryReadTimeout(aReadTimeout);
    // The guard restores the read timeout however SendRequest ends, including by an exception
    // thrown while parsing.
    struct RestoreReadTimeout {
        kIOHandler& channel;
        ~RestoreReadTimeout() { channel.ResetTemporaryReadTimeout(); }
    } restore{*fIOHandler};
    return SendRequest();
}

bool kFiscalPrinter_EPSFPXML::LastAnswerLost() { return fIOHandlerHTTP->HttpClient().AnswerLost(); }

pugi::xml_node kFiscalPrinter_EPSFPXML::ResponseAddInfo() const {
    // Walks Body, response and addInfo again from fXmlResponse instead of using the stored node.
    const pugi::xml_node body = FindAnswerChild(XmlDocumentElement(*fXmlResponse), "Body", true);
    return FindAnswerChild(FindAnswerChild(body, "response", false), "addInfo", false);
}

bool kFiscalPrinter_EPSFPXML::DirectIO(const std::string& aCommand, const std::string& aData,
                                       const std::string& aComment) {
    fXmlResponseNode = pugi::xml_node();
    fXmlResponseCommandNode = pugi::xml_node();
    // Cleared so that readers of fDirectIOResponseData see an empty string after any failure.
    fDirectIOResponseData.clear();
    NewRequest(rr_Command, "directIO").Set("command", aCommand).Set("data", aData).Set("comment", aComment);
    if (!SendRequest()) {
        return false;
    }
    const pugi::xml_node addInfo = ResponseAddInfo();
    if (!addInfo) {
        // Without it the answer carries no data: a failure, and the host
        // must learn of it.
        fIOHandler->SetCustomError(-1, "Printer answer to " + aComment + " without addInfo");
        return false;
    }
    // responseData may be absent; the call still succeeds, with empty data.
    fXmlResponseCommandNode = FindXmlChild(addInfo, "responseCommand");
    fXmlResponseNode = FindXmlChild(addInfo, "responseData");
    if (fXmlResponseNode) {
        fDirectIOResponseData = XmlNodeText(fXmlResponseNode);
    }
    return true;
}

bool kFiscalPrinter_EPSFPXML::AddDirectIO(const std::string& aCommand, const std::string& aData,
                                          const std::string& aComment) {
    // Appends to the request already started without sending it, and always returns true.
    fRequest.Add("directIO").Set("command", aCommand).Set("data", aData).Set("comment", aComment);
    return true;
}

}  // namespace zn
