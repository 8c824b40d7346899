// SPDX-License-Identifier: MIT
// When a handle arms the code-page 942 guard.
#include "translate/cp_guard.h"

#include "base/country_codes.h"

namespace roravuze {

void updateCpGuard(HandleEntry& entry, uint16_t countryCode) {
  // A Japanese source of 949, 950 or 1381 gets no guard either, so the flag
  // never keeps a value from an earlier handle of the same entry.
  entry.cpGuard =
      countryCode == kJapan && entry.srcCodePage == 932 && entry.dstCodePage != entry.srcCodePage
          ? 1
          : 0;
}

}  // namespace roravuze
