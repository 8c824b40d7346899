// SPDX-License-Identifier: MIT
// The system's code page as a handle's source code page.
#include "translate/source_code_page.h"

#include "platform/os2_services.h"

namespace roravuze {

uint16_t resolveSourceCodePage() {
  uint16_t list[10] = {};
  uint16_t length = 0;
  os2::DosGetCp(sizeof list, list, &length);
  // Entry 1 is the first code page prepared for the system; without it the
  // handle works as a single-byte one.
  if (length < 2 * sizeof list[0]) return 437;
  switch (list[1]) {
    case 932:
    case 942:
      return 932;
    case 949:
      return 949;
    case 950:
      return 950;
    case 1381:
      return 1381;
    default:
      return 437;
  }
}

}  // namespace roravuze
