// SPDX-License-Identifier: MIT
// The code page a handle with source code page 0 works with, and the code
// pages that need no keyboard work.
#pragma once

#include <cstdint>

namespace roravuze {

// Maps the system's first prepared code page: 932 and 942 to 932; 949, 950
// and 1381 to themselves; anything else, or no such entry, to 437.
uint16_t resolveSourceCodePage();

// Single-byte and Simplified Chinese source code pages: the record goes back
// as it came.
constexpr bool needsNoKeyboardWork(uint16_t srcCodePage) {
  switch (srcCodePage) {
    case 437:
    case 850:
    case 1381:
      return true;
    default:
      return false;
  }
}

}  // namespace roravuze
