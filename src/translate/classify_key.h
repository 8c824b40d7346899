// SPDX-License-Identifier: MIT
// The special-key classifier: the function of a keystroke on the source
// keyboard, independent of the keyboard.
#pragma once

#include <cstdint>

#include "filter/library_state.h"
#include "translate/key_function.h"

namespace roravuze {

// Looks the key of entry.work up in the group of the source keyboard type
// and returns the function of its shift column; FN_NONE for a key the group
// does not list, or when the country has no groups. Changes nothing.
KeyFunction classifyKey(const HandleEntry& entry, uint16_t countryCode);

}  // namespace roravuze
