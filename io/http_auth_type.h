#pragma once

namespace zn {

// Authentication scheme of an HTTP connection; the ordinals are stored and
// compared, so they must not change.
enum znHTTPAuthType { at_None = 0, at_Basic = 1, at_Digest = 2, at_Bearer = 3 };

}  // namespace zn
