// SPDX-License-Identifier: MIT
// The cross-layout stage: a key typed on one keyboard type becomes the key
// that means the same on another, or is dropped.
#pragma once

#include <cstdint>

#include "filter/library_state.h"
#include "translate/always_inline.h"
#include "translate/classify_key.h"
#include "translate/function_policy.h"
#include "translate/remap_key.h"
#include "translate/translation_plan.h"

namespace roravuze {

inline constexpr uint8_t kCtrlKey = 0x1D;
inline constexpr uint8_t kAltKey = 0x38;

// Turns right Ctrl (source types 0, 1, 6 and 11) and right Alt (types 0, 1
// and 11) into their left-hand keys: the secondary-key bit goes, the
// shift state shows the left key. Presses and releases alike.
RORAVUZE_ALWAYS_INLINE void foldRightModifiers(const TranslationPlan& plan, WorkingCopy& k) {
  const uint16_t flags = k.keyFlags();
  if ((flags & kSecondaryKey) == 0) return;
  const auto key = static_cast<uint8_t>(k.rawScan() & ~kReleaseBit);
  uint16_t state = k.shiftState();
  if ((plan.flags & kPlanFoldCtrl) && key == kCtrlKey) {
    state = static_cast<uint16_t>((state & ~kRightCtrl) | kCtrl | kLeftCtrl);
  } else if ((plan.flags & kPlanFoldAlt) && key == kAltKey) {
    state = static_cast<uint16_t>((state & ~kRightAlt) | kAlt | kLeftAlt);
  } else {
    return;
  }
  k.setShiftState(state);
  k.setKeyFlags(static_cast<uint16_t>(flags & ~kSecondaryKey));
}

// Different keyboard types: folds right-hand modifiers, remaps characters
// and retypes special keys; `remapped` tells whether the remap step rewrote
// the key. DEZID_OK or DEZID_DISCARD. kCountsBind: whether the entry's
// remap counts leave out part of a bound table (remapKey).
template <bool kCountsBind>
RORAVUZE_ALWAYS_INLINE uint16_t crossLayoutStage(const HandleEntry& entry,
                                                 const TranslationPlan& plan, WorkingCopy& work,
                                                 uint16_t& remapped) {
  foldRightModifiers(plan, work);
  if (remapKey<kCountsBind>(entry, plan, work, remapped) == DEZID_DISCARD) return DEZID_DISCARD;
  work.setNlsShift(0);
  // A remapped key is an ordinary character key on the destination.
  if (remapped == 1) return DEZID_OK;
  return applyFunctionPolicy(plan, work, classifyKey(plan, work));
}

}  // namespace roravuze
