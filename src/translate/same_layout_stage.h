// SPDX-License-Identifier: MIT
// The same-layout stage: equal keyboard types keep the key and rebuild its
// NLS shift byte from the key's function.
#pragma once

#include <cstdint>

#include "base/always_inline.h"
#include "base/key_function.h"
#include "filter/handle_table.h"
#include "tables/nls_function_bits.h"
#include "translate/classify_key.h"
#include "translate/translation_plan.h"

namespace roravuze {

// ORs the NLS shift bits of `function` on the plan's country into
// work.nlsShift, unless the key carries the no-NLS-bits flag.
RORAVUZE_ALWAYS_INLINE void applyNlsFunction(const TranslationPlan& plan, WorkingCopy& work,
                                             KeyFunction function) {
  if (work.keyFlags() & kNoNlsBits) return;
  if (function == FN_CAPS_LOCK && (plan.flags & kPlanCapsLockNoBits)) return;
  const uint8_t bits = nlsBitsLookup.bits[plan.nlsColumn][function];
  if (bits != 0) work.setNlsShift(work.nlsShift() | bits);
}

// Equal keyboard types: rebuilds work.nlsShift from the key's function.
// DEZID_OK or DEZID_DISCARD. Handles in pass-through, and systems without
// keyboard tables, leave the record as it is: their plan skips this stage.
// `received` is the record that `work` was read from: the stage changes
// nothing the classifier reads, so it classifies the record in memory,
// which needs fewer registers.
RORAVUZE_ALWAYS_INLINE uint16_t sameLayoutStage(const TranslationPlan& plan,
                                                const KeyRecord& received, WorkingCopy& work) {
  work.setNlsShift(0);
  const KeyFunction f = classifyKey(plan, received);
  if (f == FN_BLOCKED) return DEZID_DISCARD;
  if (f != FN_NONE) applyNlsFunction(plan, work, f);
  return DEZID_OK;
}

}  // namespace roravuze
