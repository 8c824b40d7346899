// SPDX-License-Identifier: MIT
// The code page a handle with source code page 0 works with.
#pragma once

#include <cstdint>

namespace roravuze {

// Maps the system's first prepared code page: 932 and 942 to 932; 949, 950
// and 1381 to themselves; anything else, or no such entry, to 437.
uint16_t resolveSourceCodePage();

}  // namespace roravuze
