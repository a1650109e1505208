#pragma once

#include <memory>

#include "io/http_transport.h"

namespace zn {

// A transport over libcurl.
std::unique_ptr<tZN_HttpTransport> NewHttpSession();

}  // namespace zn
