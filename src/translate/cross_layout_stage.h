// SPDX-License-Identifier: MIT
// The cross-layout stage: a key typed on one keyboard type becomes the key
// that means the same on another, or is dropped.
#pragma once

#include <cstdint>

#include "base/inline_step.h"
#include "translate/classify_key.h"
#include "translate/decision.h"
#include "translate/function_policy.h"
#include "translate/handle_state.h"
#include "translate/keyboards.h"
#include "translate/remap_key.h"

namespace roravuze {

inline constexpr uint8_t kCtrlKey = 0x1D;
inline constexpr uint8_t kAltKey = 0x38;

// Turns right Ctrl and right Alt into their left-hand keys where the source
// keyboard's rules say so: the secondary-key bit goes, the shift state
// shows the left key. Presses and releases alike. True when it folded one.
template <typename Why>
RORAVUZE_INLINE_STEP bool foldRightModifiers(const Keyboards& keyboards, KeyRecord& key, Why& why) {
  const uint16_t flags = keyFlags(key);
  if ((flags & kSecondaryKey) == 0) return false;
  const auto keyCode = static_cast<uint8_t>(key.rawScan & ~kReleaseBit);
  uint16_t state = shiftState(key);
  if (keyboards.source().foldsRightCtrl && keyCode == kCtrlKey)
    state = static_cast<uint16_t>((state & ~kRightCtrl) | kCtrl | kLeftCtrl);
  else if (keyboards.source().foldsRightAlt && keyCode == kAltKey)
    state = static_cast<uint16_t>((state & ~kRightAlt) | kAlt | kLeftAlt);
  else
    return false;
  setShiftState(key, state);
  setKeyFlags(key, static_cast<uint16_t>(flags & ~kSecondaryKey));
  why.folded = keyCode;
  return true;
}

// Folds right-hand modifiers, remaps characters and retypes special keys:
// DEZID_OK or DEZID_DISCARD. `remap` receives what the remap step did.
template <typename Why>
RORAVUZE_INLINE_STEP uint16_t crossLayoutStage(const HandleState& handle,
                                               const Keyboards& keyboards, KeyRecord& work,
                                               Remap& remap, Why& why) {
  // 1. Fold right-hand modifiers.
  const bool folded = foldRightModifiers(keyboards, work, why);
  // 2. Remap; a discard changes nothing further.
  remap = remapKey(handle, keyboards, work, why);
  if (remap == Remap::kDiscarded) return DEZID_DISCARD;
  // 3. Clear the NLS shift byte. 4. A remapped key is an ordinary key.
  work.nlsShift = 0;
  if (remap == Remap::kMoved) return DEZID_OK;
  // 5. Classify, and act on the function.
  const KeyFunction f = classifyKey(keyboards, work, why);
  return applyFunctionPolicy(keyboards, work, f, folded, why);
}

}  // namespace roravuze
