// SPDX-License-Identifier: MIT
// The steps of the cross-layout stage, run in this order on entry.work.
#pragma once

#include <cstdint>

#include "filter/library_state.h"
#include "translate/key_function.h"

namespace roravuze {

// Turns right Ctrl (source types 0, 1, 6 and 11) and right Alt (types 0, 1
// and 11) into their left-hand keys: the secondary-key bit goes, the
// shift state shows the left key. Presses and releases alike.
void foldRightModifiers(HandleEntry& entry);

// Moves the character of a key listed in the source remap table to the
// first key and column of the destination table that delivers it, and sets
// entry.remapped. DEZID_DISCARD when the source column has no counterpart or
// the destination has no such character; DEZID_OK otherwise.
uint16_t remapKey(HandleEntry& entry, uint16_t countryCode);

// What a key of function `function` may do on the destination keyboard:
// DEZID_DISCARD, or DEZID_OK (Caps Lock retyped for the destination).
uint16_t applyFunctionPolicy(HandleEntry& entry, uint16_t countryCode, KeyFunction function);

// Retypes the key as the first key and column of the destination keyboard's
// group that carries `function`. 0 when rewritten, NO_FUNCTION_KEY when the
// destination has no such key (the record is then unchanged).
uint16_t rewriteForFunction(HandleEntry& entry, uint16_t countryCode, KeyFunction function);

}  // namespace roravuze
