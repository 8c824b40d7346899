// SPDX-License-Identifier: MIT
// DBKBDTRANSLATE with the decision it reached, for the library's own tool,
// tests and web module; the C interface does not export it.
#pragma once

#include <cstdint>

#include "roravuze.h"
#include "translate/decision.h"

namespace roravuze {

// Exactly DBKBDTRANSLATE(handle, pKey), and the rule that decided the
// keystroke in *why (Rule::kNone when the call failed). `why` may be null.
uint16_t translateExplained(uint16_t handle, KeyRecord* pKey, Decision* why);

}  // namespace roravuze
