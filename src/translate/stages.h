// SPDX-License-Identifier: MIT
// The keyboard-specific stages the translation driver runs on a handle's
// working copy of the record.
#pragma once

#include <cstdint>

#include "filter/library_state.h"

namespace roravuze {

// DEZID_DISCARD for the key combinations that a Japanese 932 -> 942 handle
// must not pass, else GUARD_PASS. Changes nothing.
uint16_t cpGuardCheck(const HandleEntry& entry);

// Equal keyboard types: rebuilds work.nlsShift from the key's function.
// DEZID_OK or DEZID_DISCARD.
uint16_t sameLayoutStage(HandleEntry& entry, uint16_t countryCode);

// Different keyboard types: folds right-hand modifiers, remaps characters
// and retypes special keys. DEZID_OK or DEZID_DISCARD.
uint16_t crossLayoutStage(HandleEntry& entry, uint16_t countryCode);

}  // namespace roravuze
