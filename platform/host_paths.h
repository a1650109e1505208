#pragma once

#include <string>

namespace zn {

// The host executable's folder, without a trailing "/": $ZNRP_HOME when set
// and not empty, otherwise the folder of /proc/self/exe. Log folders and
// other per-installation files live below it.
std::string HostExecutableFolder();

// The host executable's file name without folder and extension ("till" for
// /opt/pos/till.bin).
std::string HostExecutableName();

}  // namespace zn
