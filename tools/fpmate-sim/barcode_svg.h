#pragma once

#include <string>

#include "tools/fpmate-sim/paper_roll.h"

namespace fpmate {

// The symbol drawn as an inline SVG element; empty when its code type is
// unknown or its data cannot be encoded in it.
std::string BarcodeSvg(const PrintedSymbol& aSymbol);

}  // namespace fpmate
