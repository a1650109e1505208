/*
 * Builds each new transport from one process-wide factory, falling back to the libcurl session
 * while that factory is empty.
 */
#include "io/http_transport.h"

#include <utility>

#include "io/http_session.h"

namespace zn {

namespace {

znHttpTransportFactory& Factory() {
    static znHttpTransportFactory factory;
    return factory;
}

}  // namespace

std::unique_ptr<tZN_HttpTransport> NewHttpTransport() { return Factory() ? Factory()() : NewHttpSession(); }

void SetHttpTransportFactory(znHttpTransportFactory aFactory) { Factory() = std::move(aFactory); }

}  // namespace zn
