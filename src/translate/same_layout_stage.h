// SPDX-License-Identifier: MIT
// The same-layout stage: equal keyboard types keep the key and rebuild its
// NLS shift byte from the key's function.
#pragma once

#include <cstdint>

#include "base/inline_step.h"
#include "base/key_function.h"
#include "tables/keyboard_type_rules.h"
#include "tables/nls_function_bits.h"
#include "translate/classify_key.h"
#include "translate/decision.h"
#include "translate/handle_state.h"
#include "translate/keyboards.h"

namespace roravuze {

// ORs the NLS shift bits of `function` on the country into the record's
// nlsShift, unless the key carries the no-NLS-bits flag.
RORAVUZE_INLINE_STEP void applyNlsFunction(const Keyboards& keyboards, KeyRecord& work,
                                           KeyFunction function) {
  if (keyFlags(work) & kNoNlsBits) return;
  // Caps Lock sets bits from some keyboard types only (in Taiwan, type 0).
  if (function == FN_CAPS_LOCK && !keyboards.source().capsLockSetsNlsBits) return;
  work.nlsShift |= nlsBitsOf(keyboards.country, function);
}

// Rebuilds the record's nlsShift from the key's function: DEZID_OK, or
// DEZID_DISCARD for a special key under a modifier where it does nothing.
template <typename Why>
RORAVUZE_INLINE_STEP uint16_t sameLayoutStage(const HandleState& handle, const Keyboards& keyboards,
                                              KeyRecord& work, Why& why) {
  // 1. Pass-through. 2. A country without keyboard tables.
  if (handle.settings.nlsPassThrough == 1) {
    why.rule = Rule::kPassThrough;
    return DEZID_OK;
  }
  if (!hasKeyboardTables(keyboards.country)) {
    why.rule = Rule::kNoKeyboardTables;
    return DEZID_OK;
  }
  // 3. Clear the NLS shift byte. 4. Classify the key.
  work.nlsShift = 0;
  const KeyFunction f = classifyKey(keyboards, work, why);
  // 5-7. Drop a special key under a modifier where it does nothing, keep an
  // ordinary key, set the bits of an input-mode key.
  if (f == FN_BLOCKED) {
    why.rule = Rule::kInputModeKeyBlocked;
    return DEZID_DISCARD;
  }
  if (f == FN_NONE) {
    why.rule = Rule::kOrdinaryKey;
    return DEZID_OK;
  }
  applyNlsFunction(keyboards, work, f);
  why.rule = Rule::kInputModeKey;
  why.detail = work.nlsShift;
  return DEZID_OK;
}

}  // namespace roravuze
