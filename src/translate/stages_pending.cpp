// SPDX-License-Identifier: MIT
// Stand-ins for the keyboard stages until they land: every key passes.
#include "filter/result_codes.h"
#include "translate/stages.h"

namespace roravuze {

uint16_t cpGuardCheck(const HandleEntry&) { return GUARD_PASS; }

}  // namespace roravuze
